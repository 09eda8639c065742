/*
 * Checks the bytes and sizes that FMS_WriteFile produces, using MemoryFmsFile so that the header
 * can be inspected in place. The writer puts out a 44-byte header with zero sizes, counts the data
 * as it is written, and fills in the RIFF size at offset 4 and the data size at offset 40 when
 * finished. Further tests cover the size limit and writes that fail.
 */
#include "media/fms_write_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "esl/esl_exception.h"
#include "fakes/memory_fms_file.h"

namespace {

// Catches ESL_Exception only; any other exception escapes and fails the calling test.
std::string thrownText(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const ESL_Exception& e)
    {
        return e.message();
    }
    return "(nothing thrown)";
}

TEST(FmsWriteFileTest, EmptyMuLawFileIsTheExactHeader)
{
    MemoryFmsFile file;
    FMS_WriteFile writer(file, 2);
    writer.Finish();
    // The 36 is the 44-byte header less the 8 bytes of RIFF id and size; 0x40, 0x1F is 8000, as
    // both sample rate and byte rate.
    const std::vector<uint8_t> expected = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                           ' ', 16,  0,   0,   0,  7, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F,
                                           0,   0,   1,   0,   8,  0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    EXPECT_EQ(file.bytes, expected);
    EXPECT_EQ(file.pos, 44u);
}

TEST(FmsWriteFileTest, HeaderSizesStayZeroUntilFinished)
{
    MemoryFmsFile file;
    FMS_WriteFile writer(file, 2);
    const std::vector<uint8_t> samples(16000, 0x55);
    writer.Write(samples.data(), 8000);
    writer.Write(samples.data(), 8000);
    EXPECT_EQ(file.le32At(4), 0u);
    EXPECT_EQ(file.le32At(40), 0u);
    EXPECT_EQ(writer.Count(), 16000u);

    writer.Finish();
    EXPECT_EQ(file.bytes.size(), 44u + 16000u);
    EXPECT_EQ(file.le32At(4), 16036u);
    EXPECT_EQ(file.le32At(40), 16000u);
    // Left after the data header.
    EXPECT_EQ(file.pos, 44u);
}

TEST(FmsWriteFileTest, DiscardedBytesAreLeftOutOfTheSizes)
{
    MemoryFmsFile file;
    FMS_WriteFile writer(file, 2);
    const std::vector<uint8_t> samples(800, 0x55);
    writer.Write(samples.data(), 800);
    writer.DiscardAfter(480);
    EXPECT_EQ(writer.Count(), 480u);
    EXPECT_EQ(writer.DataStart(), 44u);
    writer.Finish();
    // The discarded 320 bytes are not counted: 480 + 36 = 516.
    EXPECT_EQ(file.le32At(4), 480u + 36u);
    EXPECT_EQ(file.le32At(40), 480u);
}

TEST(FmsWriteFileTest, LinearConversionHeader)
{
    MemoryFmsFile file;
    FMS_WriteFile(file, 0).Finish();
    EXPECT_EQ(file.bytes[20], 1);       // format tag
    EXPECT_EQ(file.le32At(24), 8000u);  // rate
    EXPECT_EQ(file.le32At(28), 16000u); // byte rate
    EXPECT_EQ(file.bytes[32], 2);       // block align
    EXPECT_EQ(file.bytes[34], 16);      // bits
}

TEST(FmsWriteFileTest, UnknownConversionThrowsAfterTheFirstTwelveBytes)
{
    MemoryFmsFile file;
    EXPECT_EQ(thrownText([&] { FMS_WriteFile writer(file, 1); }), "unknown conversion 1");
    // The RIFF id, size and WAVE are already out when the conversion is looked up.
    EXPECT_EQ(file.bytes.size(), 12u);
}

TEST(FmsWriteFileTest, NeverPassesTheRiffSizeLimit)
{
    MemoryFmsFile file;
    // Only the position advances, so nearly 4 GiB can be written without holding it.
    file.keepBytes = false;
    FMS_WriteFile writer(file, 2);
    std::vector<uint8_t> block(1 << 24);
    uint64_t left = FMS_WriteFile::kMaxDataBytes;
    while (left > 0)
    {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, block.size()));
        writer.Write(block.data(), n);
        left -= n;
    }
    const uint64_t sizeAtLimit = file.pos;
    EXPECT_THROW(writer.Write(block.data(), 1), ESL_Exception);
    EXPECT_EQ(writer.Count(), FMS_WriteFile::kMaxDataBytes);
    EXPECT_EQ(file.pos, sizeAtLimit) << "nothing written past the limit";

    // Finish writes into the header, so bytes are kept again, with 44 zeros standing for the
    // header that was only counted. The largest data size is UINT32_MAX - 36, which brings the
    // RIFF size to exactly UINT32_MAX.
    file.keepBytes = true;
    file.bytes.assign(44, 0);
    writer.Finish();
    EXPECT_EQ(file.le32At(4), UINT32_MAX);
    EXPECT_EQ(file.le32At(40), UINT32_MAX - 36);
}

TEST(FmsWriteFileTest, FailedWriteDoesNotGrowTheCount)
{
    MemoryFmsFile file;
    FMS_WriteFile writer(file, 2);
    const uint8_t frame[160] = {};
    writer.Write(frame, sizeof frame);
    // Set after one good frame, so the count must stay at 160 when the second fails.
    file.failWrites = true;
    EXPECT_EQ(thrownText([&] { writer.Write(frame, sizeof frame); }), "writing error");
    EXPECT_EQ(writer.Count(), 160u);
    EXPECT_THROW(writer.Finish(), ESL_Exception);
    // A Finish that throws still leaves the writer finished.
    EXPECT_TRUE(writer.IsFinished());
}

TEST(FmsWriteFileTest, DestructorFinishesAndNeverThrows)
{
    MemoryFmsFile file;
    {
        // No call to Finish: leaving the block must fill in the sizes, 160 + 36 = 196.
        FMS_WriteFile writer(file, 2);
        const uint8_t frame[160] = {};
        writer.Write(frame, sizeof frame);
    }
    EXPECT_EQ(file.le32At(4), 196u);
    EXPECT_EQ(file.le32At(40), 160u);

    MemoryFmsFile failing;
    // Allocated on the heap so that the destructor runs inside the EXPECT_NO_THROW; writes start
    // failing only once the constructor has written its header.
    auto* writer = new FMS_WriteFile(failing, 2);
    failing.failWrites = true;
    EXPECT_NO_THROW(delete writer);
}

} // namespace
