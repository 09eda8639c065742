/*
 * Exercises the G.711 tone generators by comparing their encoded bytes with each other or with
 * directly encoded samples. Most tests produce the same signal in two ways, for instance as a flat
 * sweep and a plain tone, and require identical output. The rest pin single peak samples or check
 * that refused parameters leave the buffer alone.
 */
#include "media/tone_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/g711.h"

namespace {

// The filler value 7 makes it visible when a refused call writes into the buffer.
std::vector<uint8_t> buffer(int n)
{
    return std::vector<uint8_t>(n, 7);
}

TEST(ToneGenerator, ThousandHertzRepeatsEveryEightSamples)
{
    // At 8000 samples per second one period is 8 samples, so sample 0 is the zero crossing and
    // sample 2 the positive peak.
    auto out = buffer(64);
    ASSERT_TRUE(singleTone(1000, 64, 16383, out.data(), 0, 0));
    for (int i = 8; i < 64; ++i)
        EXPECT_EQ(out[i], out[i - 8]) << i;
    EXPECT_EQ(out[0], linearToG711(0, 0));
    EXPECT_EQ(out[2], linearToG711(16383, 0));
}

TEST(ToneGenerator, StartSampleContinuesThePhase)
{
    // Forty samples of 440 Hz are 2.2 periods, so a tail that restarted at phase zero would not
    // match.
    auto whole = buffer(100);
    auto tail = buffer(60);
    singleTone(440, 100, 12000, whole.data(), 1, 0);
    singleTone(440, 60, 12000, tail.data(), 1, 40);
    EXPECT_EQ(std::vector<uint8_t>(whole.begin() + 40, whole.end()), tail);
}

TEST(ToneGenerator, FullScaleFormsAgree)
{
    // A flat sweep, a 0 dB tone and a full-amplitude tone are the same signal.
    auto sweep = buffer(400);
    auto db = buffer(400);
    auto amplitude = buffer(400);
    ASSERT_TRUE(sweepTone(425, 425, 400, 0, sweep.data(), 0));
    ASSERT_TRUE(singleToneDb(425, 400, 0, db.data(), 0, 0));
    ASSERT_TRUE(singleTone(425, 400, 16383, amplitude.data(), 0, 0));
    EXPECT_EQ(sweep, amplitude);
    EXPECT_EQ(db, amplitude);
}

TEST(ToneGenerator, GainIsAppliedToTheBytes)
{
    auto plain = buffer(80);
    auto louder = buffer(80);
    singleToneDb(300, 80, 0, plain.data(), 0, 0);
    singleToneDb(300, 80, 6, louder.data(), 0, 0);
    // The gain works in place on encoded bytes. Scaling the linear amplitude before encoding could
    // round to other codes.
    applyG711Gain(plain.data(), plain.data(), 80, 6, 0);
    EXPECT_EQ(plain, louder);
}

TEST(ToneGenerator, DualAndTripleTonesSumTheirParts)
{
    // The added tones have amplitude 0, so each sum must reduce to the 350 Hz tone alone.
    auto two = buffer(160);
    auto three = buffer(160);
    auto one = buffer(160);
    ASSERT_TRUE(twoTones(350, 440, 160, 8000, 0, two.data(), 0, 0));
    ASSERT_TRUE(threeTones(350, 440, 620, 160, 8000, 0, 0, three.data(), 0, 0));
    ASSERT_TRUE(singleTone(350, 160, 8000, one.data(), 0, 0));
    EXPECT_EQ(two, one);
    EXPECT_EQ(three, one);
}

TEST(ToneGenerator, ZeroDecibelPairHasHalfTheTableAmplitudeEach)
{
    auto out = buffer(8);
    ASSERT_TRUE(twoTonesDb(1000, 1000, 8, 0, 0, out.data(), 0, 0));
    // Both tones peak together: (4096 + 4096) x 16383 >> 13.
    EXPECT_EQ(out[2], linearToG711(16383, 0));
    // A 0 Hz partner stays at sine 0 and adds nothing, which leaves 4096 x 16383 >> 13 = 8191.
    ASSERT_TRUE(twoTonesDb(1000, 0, 8, 0, 0, out.data(), 0, 0));
    EXPECT_EQ(out[2], linearToG711(16383 / 2, 0));
}

TEST(ToneGenerator, BadParametersWriteNothing)
{
    auto out = buffer(16);
    const auto untouched = out;
    // A frequency of 8000 is refused while 7999 passes in the next test.
    EXPECT_FALSE(singleTone(8000, 16, 100, out.data(), 0, 0));
    EXPECT_FALSE(singleTone(-1, 16, 100, out.data(), 0, 0));
    EXPECT_FALSE(singleTone(400, 16, 100, out.data(), 2, 0));
    EXPECT_FALSE(singleTone(400, -1, 100, out.data(), 0, 0));
    EXPECT_FALSE(singleTone(400, 16, 100, out.data(), 0, -5));
    EXPECT_FALSE(singleToneDb(9000, 16, 0, out.data(), 0, 0));
    EXPECT_FALSE(twoTones(400, 8000, 16, 1, 1, out.data(), 0, 0));
    EXPECT_FALSE(twoTonesDb(400, 500, 16, 0, 0, out.data(), 1, -1));
    EXPECT_FALSE(threeTones(400, 500, 12000, 16, 1, 1, 1, out.data(), 0, 0));
    EXPECT_FALSE(sweepTone(300, 8000, 16, 0, out.data(), 0));
    EXPECT_EQ(out, untouched);
}

TEST(ToneGenerator, LargeStartSampleDoesNotOverflowThePhase)
{
    auto late = buffer(8);
    auto early = buffer(8);
    // The start sample still fits in 32 bits, but its product with the frequency, about 1.6e13,
    // does not.
    ASSERT_TRUE(singleTone(7999, 8, 1000, late.data(), 0, 2000000000));
    // 7999 x 2000000000 is a multiple of 8000.
    ASSERT_TRUE(singleTone(7999, 8, 1000, early.data(), 0, 0));
    EXPECT_EQ(late, early);
}

} // namespace
