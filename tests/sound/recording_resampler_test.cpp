/*
 * Feeds signals through a resampler that makes two output samples of every eleven input samples
 * and compares the results exactly. The resampler object carries filter history from one call to
 * the next, so the tests use a fresh object, or reset one, wherever a signal has to start from
 * silence.
 */
#include "sound/recording_resampler.h"

#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace {

using SoundEngine::RecordingResampler;

// The resampler comes in by reference because its history must survive to the caller's next block.
std::vector<double> resample(RecordingResampler& resampler, const std::vector<double>& input)
{
    std::vector<double> output(RecordingResampler::outputRoom(static_cast<int>(input.size())));
    const int produced =
        resampler.process(input.data(), static_cast<int>(input.size()), output.data(), static_cast<int>(output.size()));
    // The room asked for may exceed what was produced, so the tail is cut off and sizes can be
    // compared.
    output.resize(produced);
    return output;
}

std::vector<double> tone(size_t n, double hz)
{
    std::vector<double> samples(n);
    for (size_t i = 0; i < n; ++i)
        samples[i] = 10000.0 * std::sin(2 * M_PI * hz * i / 44100.0);
    return samples;
}

// Either phase sums half of the symmetric filter.
const double phase_gain = 0.004787658958 + 0.010804668634 + 0.015983309922 + 0.026582164855 + 0.036512771554 +
                          0.049410190211 + 0.061336763617 + 0.073490663935 + 0.083248396359 + 0.090706434009 +
                          0.094480206245;

TEST(RecordingResamplerTest, OneSecondAt44100HzBecomesOneSecondAt8000Hz)
{
    RecordingResampler resampler;
    // 44100 leaves remainder 1 by 11, so 44099 samples go in: 4009 groups of eleven, giving 8018
    // outputs.
    const std::vector<double> output = resample(resampler, std::vector<double>(44100 - 44100 % 11, 1000.0));
    EXPECT_EQ(8018u, output.size());
    // Once the history is full, a constant comes out scaled by the phase gain.
    for (size_t i = 2; i < output.size(); ++i)
        ASSERT_NEAR(1000.0 * phase_gain, output[i], 1e-9) << i;
    EXPECT_LT(output[0], output[2]) << "the history starts silent";
}

TEST(RecordingResamplerTest, BlocksJoinAsIfResampledInOnePiece)
{
    const std::vector<double> input = tone(11 * 400, 440.0);
    RecordingResampler whole;
    const std::vector<double> expected = resample(whole, input);

    RecordingResampler pieces;
    std::vector<double> joined;
    size_t offset = 0;
    // The lengths add up to the 4400 input samples, each a multiple of 11, with an empty block in
    // the middle that must not disturb the history.
    for (size_t length : {11u, 550u, 0u, 1111u, 11u * 248})
    {
        const std::vector<double> part = resample(pieces, {input.begin() + offset, input.begin() + offset + length});
        EXPECT_EQ(2 * length / 11, part.size());
        joined.insert(joined.end(), part.begin(), part.end());
        offset += length;
    }
    ASSERT_EQ(input.size(), offset);
    // Doubles are compared exactly: a block boundary may not change even the rounding.
    EXPECT_EQ(expected, joined);

    pieces.reset();
    EXPECT_EQ(expected, resample(pieces, input)) << "reset starts a new recording";
}

TEST(RecordingResamplerTest, TwoChannelsGoThroughTheSameFilter)
{
    const std::vector<double> left = tone(11 * 100, 300.0);
    const std::vector<double> right = tone(11 * 100, 1700.0);
    RecordingResampler leftOnly;
    RecordingResampler rightOnly;
    RecordingResampler both;
    std::vector<double> outLeft(RecordingResampler::outputRoom(1100));
    std::vector<double> outRight(outLeft.size());
    const int produced = both.processTwoChannels(left.data(), right.data(), 1100, outLeft.data(), outRight.data(),
                                                 static_cast<int>(outLeft.size()));
    ASSERT_EQ(200, produced);
    outLeft.resize(200);
    outRight.resize(200);
    // The single-channel resamplers are unused until here, so they start from the same silence as
    // the pair.
    EXPECT_EQ(resample(leftOnly, left), outLeft);
    EXPECT_EQ(resample(rightOnly, right), outRight);
}

TEST(RecordingResamplerDeathTest, TooSmallAnOutputIsFatal)
{
    RecordingResampler resampler;
    const std::vector<double> input(110, 1.0);
    std::vector<double> output(5);
    // 110 samples yield 20 outputs, which do not fit in 5; the text must appear in the dying
    // process's error output.
    EXPECT_DEATH(resampler.process(input.data(), 110, output.data(), 5), "num_out <= num_out_allocated");
}

} // namespace
