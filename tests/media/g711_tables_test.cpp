/*
 * Checks the G711Tables entries against independent reference coders. The decoders compute a value
 * from sign, segment and mantissa, while the encoders search the intervals for the one that holds
 * a sample. The parameterised tests run once for mu-law and once for A-law, choosing the reference
 * through referenceEncode and referenceDecode; the plain tests cover law conversion, gain factors
 * and the sine table.
 */
#include "media/g711_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "media/g711.h"

namespace {

constexpr int kMu = G711Tables::kMuLaw;
constexpr int kA = G711Tables::kALaw;

// Reference decoders written from the ITU tables in their 14/13-bit form,
// scaled to 16 bits.
int referenceDecodeMu(uint8_t code)
{
    // Mu-law codes are stored inverted. The cast drops the high bits that ~ sets after promotion
    // to int.
    const int v = static_cast<uint8_t>(~code);
    const int e = (v >> 4) & 7;
    const int m = v & 15;
    // Code 0x00 inverts to 0xFF, so e = 7 and m = 15: ((63 << 7) - 33) * 4 = 32124, and the set
    // sign bit makes it negative.
    const int magnitude = (((2 * m + 33) << e) - 33) * 4;
    return (v & 0x80) ? -magnitude : magnitude;
}

int referenceDecodeA(uint8_t code)
{
    // A-law inverts every other bit, and here a set sign bit means positive, the opposite of
    // mu-law.
    const int v = code ^ 0x55;
    const int e = (v >> 4) & 7;
    const int m = v & 15;
    // Segment 0 has no implied leading bit, so code 0x55 gives (0 + 1) * 8 with a negative sign,
    // -8.
    const int magnitude = e == 0 ? (2 * m + 1) * 8 : ((2 * m + 33) << (e - 1)) * 8;
    return (v & 0x80) ? magnitude : -magnitude;
}

// Reference encoders: search the quantisation intervals of every
// segment/mantissa pair for the one holding the sample.
uint8_t referenceEncodeMu(int sample)
{
    // The clip keeps the biased value at or below 32767, and the bias keeps it at 132 or more, so
    // it falls within the intervals searched, 128 to 32767. For example, 1000 becomes 1132, which
    // lies in 1088 to 1151: e = 3, m = 1, code 0xCE.
    const int biased = std::min(std::abs(sample), 32635) + 132;
    for (int e = 0; e < 8; ++e)
        for (int m = 0; m < 16; ++m)
            if (biased >= ((16 + m) << (e + 3)) && biased < ((17 + m) << (e + 3)))
                return static_cast<uint8_t>((e << 4 | m) ^ (sample < 0 ? 0x7F : 0xFF));
    ADD_FAILURE() << "no mu-law interval for " << sample;
    return 0;
}

uint8_t referenceEncodeA(int sample)
{
    // Negative samples are shifted by 8, so -8 to -1 all land in the first interval and -32768
    // becomes 32760, still inside the last one.
    const int magnitude = sample >= 0 ? sample : std::max(-sample - 8, 0);
    for (int e = 0; e < 8; ++e)
        for (int m = 0; m < 16; ++m)
        {
            // Segments 0 and 1 both use steps of 16; from segment 2 on the step doubles each time.
            const int low = e == 0 ? 16 * m : (16 + m) << (e + 3);
            const int width = e == 0 ? 16 : 1 << (e + 3);
            if (magnitude >= low && magnitude < low + width)
                return static_cast<uint8_t>((e << 4 | m) ^ (sample >= 0 ? 0xD5 : 0x55));
        }
    ADD_FAILURE() << "no A-law interval for " << sample;
    return 0;
}

uint8_t referenceEncode(int sample, int law)
{
    return law == kMu ? referenceEncodeMu(sample) : referenceEncodeA(sample);
}
int referenceDecode(uint8_t code, int law)
{
    return law == kMu ? referenceDecodeMu(code) : referenceDecodeA(code);
}

class G711LawTest : public testing::TestWithParam<int>
{};

TEST_P(G711LawTest, DecodeTableMatchesTheStandard)
{
    const int law = GetParam();
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(G711Tables::decode(law, code), referenceDecode(code, law)) << code;
}

TEST_P(G711LawTest, EncodeTableHoldsTheCodeOfEveryFourthSampleAndOfMinusOne)
{
    const int law = GetParam();
    for (int j = 0; j < 16384; ++j)
    {
        // The cast wraps the upper half to negative samples: entry 8192 is -32768 and entry 16383
        // is -4.
        const int sample = static_cast<int16_t>(static_cast<uint16_t>(j * 4));
        ASSERT_EQ(G711Tables::encode(law, j), referenceEncode(sample, law)) << "entry " << j;
    }
    // This extra entry serves -1 to -3, which would lose their sign if they were rounded to 0.
    EXPECT_EQ(G711Tables::encode(law, 16384), referenceEncode(-1, law));
}

TEST_P(G711LawTest, EveryCodeDecodesAndReencodesToItself)
{
    const int law = GetParam();
    for (int code = 0; code < 256; ++code)
    {
        const uint8_t again = linearToG711(G711Tables::decode(law, code), law);
        // Mu-law has a negative zero, which re-encodes as positive zero.
        const uint8_t expected = (law == kMu && code == 0x7F) ? 0xFF : code;
        EXPECT_EQ(again, expected) << code;
    }
}

TEST_P(G711LawTest, SampleEncodingRoundsTowardZeroAndSaturates)
{
    const int law = GetParam();
    struct Case
    {
        int sample;
        int encodedAs;
    };
    // encodedAs is the sample whose table entry must be used: a multiple of 4 towards zero, or -1
    // for -1 to -3. 40000 is first clamped to 32767 and then rounded to 32764.
    const Case cases[] = {{-1, -1},         {-2, -1},         {-3, -1},       {-4, -4},
                          {-5, -4},         {-7, -4},         {-8, -8},       {0, 0},
                          {3, 0},           {4, 4},           {32767, 32764}, {40000, 32764},
                          {-32768, -32768}, {-40000, -32768}, {1001, 1000},   {-1001, -1000}};
    for (const Case& c : cases)
        EXPECT_EQ(linearToG711(c.sample, law), referenceEncode(c.encodedAs, law)) << c.sample;
}

TEST_P(G711LawTest, GainTablesReencodeTheScaledSamples)
{
    const int law = GetParam();
    for (int step = 0; step < G711Tables::kGainSteps; ++step)
        for (int code = 0; code < 256; ++code)
        {
            // Gain factors are scaled by 4096, so step 10 leaves the sample unchanged. The shift
            // rounds negative products down.
            const int scaled = (referenceDecode(code, law) * G711Tables::gainStep(step)) >> 12;
            const int clamped = std::clamp(scaled, -32768, 32767);
            // Repeats the encoder's rounding: -7 becomes -4, and -3 becomes -1 to keep its sign.
            const int rounded = clamped >= 0 ? clamped / 4 * 4 : (clamped > -4 ? -1 : -((-clamped) / 4 * 4));
            ASSERT_EQ(G711Tables::gain(step, law, code), referenceEncode(rounded, law)) << step << " " << code;
        }
}

INSTANTIATE_TEST_SUITE_P(BothLaws, G711LawTest, testing::Values(kMu, kA),
                         [](const auto& info) { return info.param == kMu ? "MuLaw" : "ALaw"; });

TEST(G711Tables, KnownCodes)
{
    EXPECT_EQ(linearToG711(0, kMu), 0xFF);
    EXPECT_EQ(linearToG711(-1, kMu), 0x7F);
    EXPECT_EQ(G711Tables::decode(kMu, 0xFF), 0);
    EXPECT_EQ(G711Tables::decode(kMu, 0x00), -32124);
    EXPECT_EQ(linearToG711(0, kA), 0xD5);
    for (int s = -8; s <= -1; ++s)
        EXPECT_EQ(linearToG711(s, kA), 0x55) << s;
}

TEST(G711Tables, LawConversionDecodesInOneLawAndEncodesInTheOther)
{
    for (int code = 0; code < 256; ++code)
    {
        EXPECT_EQ(G711Tables::alawToUlaw(code), referenceEncodeMu(referenceDecodeA(code))) << code;
        EXPECT_EQ(G711Tables::ulawToAlaw(code), referenceEncodeA(referenceDecodeMu(code))) << code;
    }
}

TEST(G711Tables, GainStepsAreTruncatedDecibelFactors)
{
    for (int k = 0; k < G711Tables::kGainSteps; ++k)
    {
        // Step k stands for k - 10 decibels: step 0 gives 1295.27, cut to 1295, and step 22 gives
        // 16306.5, cut to 16306.
        const double factor = std::pow(10.0, (k - 10) / 20.0) * 4096;
        // Allow for pow landing a hair below an exact integer.
        EXPECT_EQ(G711Tables::gainStep(k), static_cast<int>(factor + 1e-9)) << k;
    }
    EXPECT_EQ(G711Tables::gainStep(0), 1295);
    EXPECT_EQ(G711Tables::gainStep(10), 4096);
    EXPECT_EQ(G711Tables::gainStep(22), 16306);
}

TEST(G711Tables, SineTableIsRoundedFullScaleSine)
{
    for (int i = 0; i < G711Tables::kSineEntries; ++i)
    {
        const double value = std::sin(2 * std::numbers::pi * i / 8000.0) * 16383;
        // Halves round away from zero on both sides, which keeps the two half-waves symmetric.
        const int rounded = value >= 0 ? static_cast<int>(value + 0.5) : -static_cast<int>(-value + 0.5);
        ASSERT_EQ(G711Tables::sine(i), rounded) << i;
    }
    EXPECT_EQ(G711Tables::sine(2000), 16383);
    EXPECT_EQ(G711Tables::sine(6000), -16383);
}

} // namespace
