/*
 * Tests the levelling of recorded sound block by block, with square waves whose swing is known
 * exactly. The expected gain is 33 divided by the swing in whole percents of full scale, kept
 * between 1 and 10. One leveller carries its gain from block to block, so tests of later blocks
 * first feed it a quiet one.
 */
#include "sound/recording_leveller.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using SoundEngine::RecordingLeveller;

// Alternating samples around `centre`, `spread` apart.
template <typename Sample>
std::vector<Sample> block(int centre, int spread, int n = 100)
{
    std::vector<Sample> samples(n);
    // Even indexes lie below the centre and odd ones above, so the last of 100 samples is a high
    // one.
    for (int i = 0; i < n; ++i)
        samples[i] = static_cast<Sample>(centre + (i % 2 ? spread / 2 : -spread / 2));
    return samples;
}

TEST(RecordingLevellerTest, FirstBlockIsRaisedTowardsAThirdOfFullScale)
{
    struct Case
    {
        int spread;
        int swing;
        double gain;
        int level;
    };
    // A spread of 10486 is 16 percent of 65535, and 33 / 16 is 2.0625. At 50 percent the gain
    // stays 1 rather than dropping, at 1 percent it stops at 10 instead of 33, and silence keeps
    // 1.
    for (const Case& c : {Case{10486, 16, 2.0625, 33}, Case{32768, 50, 1.0, 50}, Case{656, 1, 10.0, 10},
                          Case{0, 0, 1.0, 0}, Case{21628, 33, 1.0, 33}})
    {
        RecordingLeveller leveller;
        std::vector<int16_t> samples = block<int16_t>(0, c.spread);
        const RecordingLeveller::Result result = leveller.level(samples.data(), 100, 0);
        EXPECT_EQ(c.swing, result.swingPercents) << c.spread;
        EXPECT_DOUBLE_EQ(c.gain, result.gain) << c.spread;
        EXPECT_EQ(c.level, result.levelPercents) << c.spread;
        EXPECT_EQ(static_cast<int16_t>(c.spread / 2 * c.gain), samples[99]) << c.spread;
    }
}

TEST(RecordingLevellerTest, FirstBlockLosesItsOffset)
{
    RecordingLeveller leveller;
    std::vector<int16_t> samples = block<int16_t>(1000, 10486);
    leveller.level(samples.data(), 100, 0);
    // The offset goes before the gain is applied: -4243 - 1000 is -5243, times 2.0625 is -10813
    // after truncation.
    EXPECT_EQ(-10813, samples[0]);
    EXPECT_EQ(10813, samples[1]);
}

TEST(RecordingLevellerTest, LaterBlocksOnlyLowerTheGainAndGlideToIt)
{
    RecordingLeveller leveller;
    std::vector<int16_t> quiet = block<int16_t>(0, 10486);
    EXPECT_DOUBLE_EQ(2.0625, leveller.level(quiet.data(), 100, 0).gain);

    std::vector<int16_t> loud = block<int16_t>(0, 22282);
    const RecordingLeveller::Result result = leveller.level(loud.data(), 100, 100);
    EXPECT_EQ(34, result.swingPercents);
    EXPECT_DOUBLE_EQ(1.0, result.gain);
    EXPECT_EQ(34, result.levelPercents);
    // From the old gain at the block's start to the new one at its end.
    EXPECT_EQ(static_cast<int16_t>(-11141 * (2.0625 + (1.0 - 2.0625) * (1.0 / 100))), loud[0]);
    EXPECT_EQ(11141, loud[99]);

    std::vector<int16_t> quietAgain = block<int16_t>(0, 656);
    const RecordingLeveller::Result after = leveller.level(quietAgain.data(), 100, 200);
    EXPECT_DOUBLE_EQ(1.0, after.gain) << "a pause is not pumped up";
    EXPECT_EQ(1, after.levelPercents);
}

TEST(RecordingLevellerTest, GlidingDownFromAHighGainClipsAtFullScale)
{
    RecordingLeveller leveller;
    std::vector<int16_t> quiet = block<int16_t>(0, 656);
    EXPECT_DOUBLE_EQ(10.0, leveller.level(quiet.data(), 100, 0).gain);

    std::vector<int16_t> louder = block<int16_t>(0, 19660);
    EXPECT_DOUBLE_EQ(33.0 / 29, leveller.level(louder.data(), 100, 100).gain);
    // The glide has barely begun, so the gain is still about 9.91 and -9830 becomes roughly
    // -97400, far outside 16 bits.
    EXPECT_EQ(-32768, louder[0]);
    EXPECT_EQ(32767, louder[1]);
    EXPECT_EQ(static_cast<int16_t>(9830 * (33.0 / 29)), louder[99]);
}

TEST(RecordingLevellerTest, EightBitSamplesAreLevelledAround128)
{
    RecordingLeveller leveller;
    std::vector<uint8_t> samples = block<uint8_t>(128, 30);
    const RecordingLeveller::Result result = leveller.level(samples.data(), 100, 0);
    // 30 of 255 is 11.8 percent, cut to 11, so the gain is 33 / 11 = 3 and the 15 either side of
    // 128 become 45.
    EXPECT_EQ(11, result.swingPercents);
    EXPECT_DOUBLE_EQ(3.0, result.gain);
    EXPECT_EQ(33, result.levelPercents);
    EXPECT_EQ(83, samples[0]);
    EXPECT_EQ(173, samples[1]);
}

} // namespace
