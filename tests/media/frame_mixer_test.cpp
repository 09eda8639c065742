/*
 * Checks that FrameMixer sums spans into one 160-sample frame, limits the sums and encodes them as
 * mu-law.
 */
#include "media/frame_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FrameMixer, SaturatesSymmetricallyAt32767)
{
    FrameMixer mixer;
    mixer.Clear();
    const std::vector<int16_t> loud(160, 30000);
    const std::vector<int16_t> quiet(80, -32768);
    // The first half sums to 60000 and the second to -65536, so both limits are reached in one
    // frame.
    mixer.Add(0, loud.data(), 160);
    mixer.Add(0, loud.data(), 80);
    mixer.Add(80, quiet.data(), 80);
    mixer.Add(80, quiet.data(), 80);
    EXPECT_EQ(mixer.samples()[0], 32767);
    EXPECT_EQ(mixer.samples()[79], 32767);
    EXPECT_EQ(mixer.samples()[80], -32767) << "never -32768";
    uint8_t frame[160];
    mixer.ToMuLaw(frame);
    EXPECT_EQ(frame[0], 0x80);
    EXPECT_EQ(frame[159], 0x00);
}

TEST(FrameMixerDeathTest, RefusesASpanOutsideTheFrame)
{
    FrameMixer mixer;
    const std::vector<int16_t> samples(160, 0);
    // 80 + 160 runs past the 160-sample frame.
    EXPECT_DEATH(mixer.Add(80, samples.data(), 160), "position \\+ n <= kSamples");
}

} // namespace
