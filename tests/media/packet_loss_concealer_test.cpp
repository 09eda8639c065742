#include "media/packet_loss_concealer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr int kBlock = PacketLossConcealer::kBlockSize;
constexpr int kDelay = PacketLossConcealer::kDelay;
constexpr int kPeriod = 50; // 160 Hz
constexpr int kAmplitude = 10000;

int16_t toneSample(int i)
{
    return static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * i / kPeriod)));
}

std::vector<int16_t> tone(int first, int count)
{
    std::vector<int16_t> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = toneSample(first + i);
    return samples;
}

// Feeds blocks of the tone, with the blocks in lost replaced by erasures;
// returns the whole output.
std::vector<int16_t> run(PacketLossConcealer& plc, int blocks, const std::vector<bool>& lost)
{
    std::vector<int16_t> out(blocks * kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        const auto input = tone(b * kBlock, kBlock);
        const bool isLost = b < static_cast<int>(lost.size()) && lost[b];
        plc.process(isLost ? nullptr : input.data(), out.data() + b * kBlock, kBlock);
    }
    return out;
}

std::vector<bool> lostBlocks(int blocks, int firstLost, int lostCount)
{
    std::vector<bool> lost(blocks, false);
    for (int b = firstLost; b < firstLost + lostCount; ++b)
        lost[b] = true;
    return lost;
}

int peak(const std::vector<int16_t>& samples, int from, int count)
{
    int result = 0;
    for (int i = from; i < from + count; ++i)
        result = std::max(result, std::abs(int{samples[i]}));
    return result;
}

TEST(PacketLossConcealer, GoodAudioComesOutUnchangedButLate)
{
    PacketLossConcealer plc;
    const auto out = run(plc, 20, {});
    for (int i = 0; i < kDelay; ++i)
        EXPECT_EQ(out[i], 0);
    for (int i = kDelay; i < 20 * kBlock; ++i)
        ASSERT_EQ(out[i], toneSample(i - kDelay)) << i;
}

TEST(PacketLossConcealer, ShortGapIsBridgedByRepeatingThePitch)
{
    PacketLossConcealer plc;
    const int firstLost = 10;
    const auto out = run(plc, 16, lostBlocks(16, firstLost, 2));

    EXPECT_EQ(plc.pitchPeriod() % kPeriod, 0) << plc.pitchPeriod();
    // The first lost block continues the waveform almost exactly.
    const int start = firstLost * kBlock + kDelay;
    for (int i = start; i < start + kBlock - kDelay; ++i)
        EXPECT_NEAR(out[i], toneSample(i - kDelay), 300) << i;
    // The output never jumps more than the tone itself can between samples.
    const int maxStep = static_cast<int>(kAmplitude * 2 * std::numbers::pi / kPeriod) + 200;
    for (int i = kDelay + 1; i < 16 * kBlock; ++i)
        ASSERT_LE(std::abs(out[i] - out[i - 1]), maxStep) << i;
    // Good audio is back unchanged once the fade-in is over.
    for (int i = (firstLost + 3) * kBlock + kDelay; i < 16 * kBlock; ++i)
        ASSERT_EQ(out[i], toneSample(i - kDelay));
}

TEST(PacketLossConcealer, LongGapFadesToSilenceFromTheSeventhBlock)
{
    PacketLossConcealer plc;
    const int firstLost = 10;
    const int lostCount = 9;
    const auto out = run(plc, 22, lostBlocks(22, firstLost, lostCount));

    int previousPeak = kAmplitude + 1;
    for (int b = firstLost + 1; b < firstLost + 6; ++b)
    {
        const int blockPeak = peak(out, b * kBlock + kDelay, kBlock);
        EXPECT_LT(blockPeak, previousPeak) << "lost block " << b - firstLost;
        previousPeak = blockPeak;
    }
    // From the seventh lost block on (30 samples late) the output is silent.
    const int silentFrom = (firstLost + 6) * kBlock + kDelay;
    for (int i = silentFrom; i < (firstLost + lostCount) * kBlock + kDelay; ++i)
        ASSERT_EQ(out[i], 0) << i;
    // The next good block is faded in over all its 80 samples (the overlap
    // has grown past a block) and the synthetic part has no weight left.
    const int backInput = (firstLost + lostCount) * kBlock;
    const int increment = 32768 / kBlock;
    for (int i = 0; i < kBlock; ++i)
        EXPECT_EQ(out[backInput + kDelay + i], (toneSample(backInput + i) * increment * (i + 1)) >> 15) << i;
    EXPECT_EQ(plc.erasedBlocks(), 0);
}

TEST(PacketLossConcealer, FineSearchFindsAnOddPitch)
{
    // A 73-sample sawtooth: no multiple of the period fits the search range,
    // and 120 - 73 is odd, so only the fine search can land on it.
    constexpr int kSawPeriod = 73;
    PacketLossConcealer plc;
    int16_t block[kBlock];
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
            block[i] = static_cast<int16_t>(((b * kBlock + i) % kSawPeriod) * 300 - 11000);
        plc.process(block, block, kBlock);
    }
    plc.process(nullptr, block, kBlock);
    EXPECT_EQ(plc.pitchPeriod(), kSawPeriod);
}

TEST(PacketLossConcealer, IsDeterministic)
{
    PacketLossConcealer a;
    PacketLossConcealer b;
    const auto lost = lostBlocks(30, 5, 4);
    EXPECT_EQ(run(a, 30, lost), run(b, 30, lost));
}

TEST(PacketLossConcealer, LossAtTheStartIsSilenceWithTheLongestPitch)
{
    PacketLossConcealer plc;
    int16_t out[kBlock];
    std::fill(std::begin(out), std::end(out), int16_t{5});
    plc.process(nullptr, out, kBlock);
    for (int16_t s : out)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(plc.pitchPeriod(), PacketLossConcealer::kMaxPitch);
}

TEST(PacketLossConcealer, RestBelowOneBlockIsLeftAlone)
{
    PacketLossConcealer plc;
    PacketLossConcealer fresh;
    auto input = tone(0, kBlock + 40);
    std::vector<int16_t> out(kBlock + 40, 9);
    plc.process(input.data(), out.data(), 40);
    for (int16_t s : out)
        ASSERT_EQ(s, 9);
    plc.process(input.data(), out.data(), kBlock + 40);
    for (int i = kBlock; i < kBlock + 40; ++i)
        EXPECT_EQ(out[i], 9);
    // The short call changed no state: both concealers go on alike.
    std::vector<int16_t> freshOut(kBlock + 40, 9);
    fresh.process(input.data(), freshOut.data(), kBlock + 40);
    EXPECT_EQ(out, freshOut);
}

TEST(PacketLossConcealer, WorksInPlace)
{
    PacketLossConcealer inPlace;
    PacketLossConcealer separate;
    auto buffer = tone(0, 4 * kBlock);
    std::vector<int16_t> out(4 * kBlock);
    separate.process(buffer.data(), out.data(), 4 * kBlock);
    inPlace.process(buffer.data(), buffer.data(), 4 * kBlock);
    EXPECT_EQ(buffer, out);
}

} // namespace
