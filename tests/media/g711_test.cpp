/*
 * Checks the block functions of g711.h against the single-entry lookups, mostly by passing all 256
 * codes through them. Law 0 is mu-law and law 1 is A-law. Besides the conversions, the tests cover
 * in-place use, rejected arguments and the clamping of gains.
 */
#include "media/g711.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

namespace {

std::array<uint8_t, 256> allCodes()
{
    std::array<uint8_t, 256> codes;
    std::iota(codes.begin(), codes.end(), 0);
    return codes;
}

TEST(G711Blocks, ConvertThroughTheTables)
{
    const auto codes = allCodes();
    for (int law : {0, 1})
    {
        int16_t linear[256];
        uint8_t back[256];
        ASSERT_TRUE(g711ToLinear(codes.data(), linear, 256, law));
        ASSERT_TRUE(linearBlockToG711(linear, back, 256, law));
        for (int i = 0; i < 256; ++i)
        {
            EXPECT_EQ(linear[i], G711Tables::decode(law, codes[i]));
            EXPECT_EQ(back[i], linearToG711(linear[i], law));
        }
    }
}

TEST(G711Blocks, LawConversionWorksInPlace)
{
    auto bytes = allCodes();
    // Source and destination are the same buffer, so each byte must be read before it is
    // overwritten.
    alawToUlaw(bytes.data(), bytes.data(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(bytes[i], G711Tables::alawToUlaw(i));
    // The first conversion overwrote the codes, so they are filled in again.
    bytes = allCodes();
    ulawToAlaw(bytes.data(), bytes.data(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(bytes[i], G711Tables::ulawToAlaw(i));
}

TEST(G711Blocks, BadLawOrCountWritesNothing)
{
    const auto codes = allCodes();
    // The 7s are markers: any write by a rejected call would show in the final loop.
    int16_t linear[4] = {7, 7, 7, 7};
    uint8_t bytes[4] = {7, 7, 7, 7};
    struct Case
    {
        int n;
        int law;
    };
    // Two laws outside 0 and 1 with a valid count, then a negative count with a valid law.
    for (const Case c : {Case{4, 2}, Case{4, -1}, Case{-1, 0}})
    {
        EXPECT_FALSE(g711ToLinear(codes.data(), linear, c.n, c.law));
        EXPECT_FALSE(linearBlockToG711(linear, bytes, c.n, c.law));
        EXPECT_FALSE(applyG711Gain(codes.data(), bytes, c.n, 3, c.law));
    }
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(linear[i], 7);
        EXPECT_EQ(bytes[i], 7);
    }
}

TEST(G711Gain, ZeroDecibelsKeepsEveryByteButMuLawNegativeZero)
{
    const auto codes = allCodes();
    std::array<uint8_t, 256> out;
    ASSERT_TRUE(applyG711Gain(codes.data(), out.data(), 256, 0, 0));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(out[i], i == 0x7F ? 0xFF : i) << i;
    ASSERT_TRUE(applyG711Gain(codes.data(), out.data(), 256, 0, 1));
    EXPECT_EQ(out, codes);
}

TEST(G711Gain, GainIsClampedToTheTableRange)
{
    for (int law : {0, 1})
    {
        auto high = allCodes();
        auto top = allCodes();
        auto low = allCodes();
        auto bottom = allCodes();
        // 20 must act as 12 decibels, table step 12 + 10 = 22, and -40 as -10, step 0.
        applyG711Gain(high.data(), high.data(), 256, 20, law);
        applyG711Gain(top.data(), top.data(), 256, 12, law);
        applyG711Gain(low.data(), low.data(), 256, -40, law);
        applyG711Gain(bottom.data(), bottom.data(), 256, -10, law);
        EXPECT_EQ(high, top);
        EXPECT_EQ(low, bottom);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(top[i], G711Tables::gain(22, law, i));
    }
}

TEST(G711Gain, SixDecibelsRoughlyDoublesTheSample)
{
    const uint8_t code = linearToG711(1000, 0);
    uint8_t out = 0;
    applyG711Gain(&code, &out, 1, 6, 0);
    // 1000 is coded as 988; six decibels scale that to 1971, whose code decodes to 1980, 4 away
    // from the doubled 1976. The tolerance leaves room for the coarse steps at this level.
    EXPECT_NEAR(G711Tables::decode(0, out), 2 * G711Tables::decode(0, code), 80);
}

} // namespace
