/*
 * Checks how FMS_ReadFile walks a WAV header and serves the sample data, first from memory and
 * then from files on disk. WavBytes chains chunks into a byte vector, MemoryFmsFile serves that
 * vector, and readerError turns a rejected header into its error text for comparison. The disk
 * tests run FMS_WriteFile and FMS_ReadFile over separate FMS_File objects on one path, so what a
 * reader sees there depends on the order of write, flush and read.
 */
#include "media/fms_read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "esl/esl_exception.h"
#include "fakes/memory_fms_file.h"
#include "media/fms_file.h"
#include "media/fms_write_file.h"
#include "common/temp_folder.h"

namespace {

// Builds WAV bytes chunk by chunk, so each test states only what differs.
class WavBytes
{
public:
    WavBytes& riff(const char* id = "RIFF")
    {
        text(id);
        // The RIFF size stays 0 here, yet tests expect such files to be read, so the reader must
        // not depend on it.
        le32(0);
        return text("WAVE");
    }
    WavBytes& fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t chunkSize = 16,
                  const char* id = "fmt ")
    {
        text(id);
        le32(chunkSize);
        le16(tag);
        le16(channels);
        le32(rate);
        le32(rate * channels * bits / 8);
        le16(static_cast<uint16_t>(channels * bits / 8));
        le16(bits);
        // Only a size above 16 adds filler: 18 gives two bytes. The test also keeps the unsigned
        // subtraction from wrapping for smaller sizes.
        bytes.insert(bytes.end(), chunkSize > 16 ? chunkSize - 16 : 0, 0xEE);
        return *this;
    }
    WavBytes& muLawFmt() { return fmt(7, 1, 8000, 8); }
    WavBytes& chunk(const char* id, uint32_t size)
    {
        text(id);
        le32(size);
        bytes.insert(bytes.end(), size, 0xCC);
        return *this;
    }
    // The stated size is independent of the bytes appended, so a test can claim 50 bytes and
    // supply 10.
    WavBytes& data(const std::vector<uint8_t>& samples, uint32_t statedSize)
    {
        text("data");
        le32(statedSize);
        bytes.insert(bytes.end(), samples.begin(), samples.end());
        return *this;
    }

    // The chained calls return an lvalue reference, so taking this from a temporary builder copies
    // the vector before the builder dies.
    std::vector<uint8_t> bytes;

private:
    // Copies exactly four characters without a terminator, so an id needs its padding, as in "fmt
    // " with the space.
    WavBytes& text(const char* s)
    {
        bytes.insert(bytes.end(), s, s + 4);
        return *this;
    }
    void le16(uint16_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Low half first: 8000 is 0x1F40 and becomes 40 1F 00 00.
    void le32(uint32_t v)
    {
        le16(static_cast<uint16_t>(v));
        le16(static_cast<uint16_t>(v >> 16));
    }
};

// The step 7 is odd, so the values repeat only after 256 bytes and a read from a slightly wrong
// offset shows up.
std::vector<uint8_t> ramp(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7);
    return v;
}

// Only the constructor runs, so any text returned comes from the header walk and not from reading
// samples.
std::string readerError(std::vector<uint8_t> bytes, int conversion = 2)
{
    MemoryFmsFile file(std::move(bytes));
    try
    {
        FMS_ReadFile reader(file, conversion, false);
    }
    catch (const ESL_Exception& e)
    {
        return e.message();
    }
    return "(accepted)";
}

struct HeaderCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
};

TEST(FmsReadFileTest, HeaderWalkRejectsWhatItCannotPlay)
{
    const std::vector<uint8_t> samples = ramp(8);
    // The expected id is "junk" read as a little-endian number: 'j' is 0x6a in the lowest byte and
    // 'k' is 0x6b in the highest. The LIST size 1025 is one more than the 1024 accepted in the
    // next test. Without a data chunk, the walk fails on reading the next 8-byte chunk header.
    const HeaderCase cases[] = {
        {"not riff", WavBytes().riff("RIFX").muLawFmt().data(samples, 8).bytes, "wav-file RIFF header corrupted"},
        {"fmt id", WavBytes().riff().fmt(7, 1, 8000, 8, 16, "junk").data(samples, 8).bytes,
         "header id " + std::to_string(0x6b6e756a) + " is wrong"},
        {"pcm file", WavBytes().riff().fmt(1, 1, 8000, 16).data(samples, 8).bytes, "unable to use wav format tag 1"},
        {"rate", WavBytes().riff().fmt(7, 1, 16000, 8).data(samples, 8).bytes, "unable to use samples rate 16000 Hz"},
        {"stereo", WavBytes().riff().fmt(7, 2, 8000, 8).data(samples, 8).bytes, "unable to use stereo wav"},
        {"bits", WavBytes().riff().fmt(7, 1, 8000, 16).data(samples, 8).bytes, "unable to use 16 bits per sample"},
        {"chunk too long", WavBytes().riff().muLawFmt().chunk("LIST", 1025).data(samples, 8).bytes,
         "chunk size 1025 too long"},
        {"no data chunk", WavBytes().riff().muLawFmt().chunk("LIST", 4).bytes, "cannot read 8 bytes"},
        {"short header", std::vector<uint8_t>{'R', 'I', 'F', 'F'}, "cannot read 8 bytes"},
        {"unknown conversion", WavBytes().riff().muLawFmt().data(samples, 8).bytes, "unknown conversion 3"},
    };
    // The case name also selects conversion 3, so renaming that case would make its header
    // acceptable and fail the comparison.
    for (const HeaderCase& c : cases)
        EXPECT_EQ(readerError(c.bytes, std::string(c.name) == "unknown conversion" ? 3 : 2), c.error) << c.name;
}

TEST(FmsReadFileTest, SkipsExtraChunksAndFormatBytes)
{
    const std::vector<uint8_t> samples = ramp(10);
    MemoryFmsFile file(
        WavBytes().riff().fmt(7, 1, 8000, 8, 18).chunk("LIST", 1024).chunk("fact", 4).data(samples, 10).bytes);
    FMS_ReadFile reader(file, 2, false);
    EXPECT_EQ(reader.DataSize(), 10u);
    std::vector<uint8_t> read(10);
    EXPECT_EQ(reader.Read(read.data(), 10), 10u);
    EXPECT_EQ(read, samples);
}

TEST(FmsReadFileTest, CompleteFileReadsAndSeeksAreCutToTheData)
{
    const std::vector<uint8_t> samples = ramp(100);
    std::vector<uint8_t> bytes = WavBytes().riff().muLawFmt().data(samples, 100).bytes;
    bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'}); // a chunk after the data is not sample data
    MemoryFmsFile file(bytes);
    FMS_ReadFile reader(file, 2, false);
    std::vector<uint8_t> read(200);
    EXPECT_EQ(reader.Read(read.data(), 60), 60u);
    EXPECT_EQ(reader.GetPos(), 60u);
    // After 60 of 100 bytes only 40 remain, so the count is cut and the "tail" bytes stay out of
    // the result.
    EXPECT_EQ(reader.Read(read.data() + 60, 60), 40u);
    read.resize(100);
    EXPECT_EQ(read, samples);
    EXPECT_EQ(reader.Read(read.data(), 10), 0u);

    // A seek beyond the data stops at its end, 100, instead of failing.
    reader.SetPos(1000);
    EXPECT_EQ(reader.GetPos(), 100u);
    EXPECT_EQ(reader.Remaining(), 0u);
    reader.SetPos(90);
    EXPECT_EQ(reader.Remaining(), 10u);
}

TEST(FmsReadFileTest, DataChunkLongerThanTheFileThrowsOnRead)
{
    // The header itself is valid, so construction succeeds; the missing 40 bytes surface only when
    // they are read.
    MemoryFmsFile file(WavBytes().riff().muLawFmt().data(ramp(10), 50).bytes);
    FMS_ReadFile reader(file, 2, false);
    uint8_t buffer[50];
    EXPECT_THROW(reader.Read(buffer, 50), ESL_Exception);
}

// A temporary folder, removed with its files at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = temporary_root() + "/fms_test_XXXXXX";
        // mkdtemp replaces the X characters inside pattern and returns that same buffer, so the
        // path is copied before pattern goes away.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TEST(FmsReadFileTest, GrowingFileIsReadWhileTheWriterWrites)
{
    // Declared before the files so that it is destroyed after them, even when an ASSERT leaves the
    // test early.
    TempFolder folder;
    const std::string path = folder.file("growing.wav");
    FMS_File out(path.c_str(), false);
    FMS_WriteFile writer(out, 2);
    // Pushes the header to disk, because both readers parse it in their constructors through their
    // own file objects.
    out.Flush();

    FMS_File in(path.c_str(), true);
    FMS_ReadFile growing(in, 2, true);
    FMS_File in2(path.c_str(), true);
    // Same bytes on disk, but without the growing flag this reader keeps to the data size of 0
    // found in the header.
    FMS_ReadFile complete(in2, 2, false);
    EXPECT_EQ(growing.DataSize(), 0u);

    const std::vector<uint8_t> samples = ramp(320);
    uint8_t read[160];
    for (int frame = 0; frame < 2; ++frame)
    {
        writer.Write(samples.data() + 160 * frame, 160);
        // Without this flush the frame could still sit in the writer's buffer when the reader asks
        // for it.
        out.Flush();
        ASSERT_EQ(growing.Read(read, 160), 160u);
        EXPECT_EQ(std::vector<uint8_t>(read, read + 160),
                  std::vector<uint8_t>(samples.begin() + 160 * frame, samples.begin() + 160 * (frame + 1)));
        EXPECT_EQ(complete.Read(read, 160), 0u) << "sizes still say 0 without growing";
    }
    EXPECT_EQ(growing.GetPos(), 320u);
    // A growing reader throws at the current end of the file, where a complete one returns a short
    // count.
    EXPECT_THROW(growing.Read(read, 1), ESL_Exception) << "nothing beyond what was written";
    writer.Write(samples.data(), 1);
    out.Flush();
    EXPECT_EQ(growing.Read(read, 1), 1u) << "a read after the end sees bytes written since";
}

TEST(FmsReadFileTest, RoundTripThroughFilesOnDisk)
{
    TempFolder folder;
    const std::string path = folder.file("round.wav");
    const std::vector<uint8_t> samples = ramp(16000);
    {
        // Locals die in reverse order, so the writer goes before its file, and both are gone
        // before the path is reopened.
        FMS_File out(path.c_str(), false);
        FMS_WriteFile writer(out, 2);
        writer.Write(samples.data(), 16000);
        writer.Finish();
    }
    FMS_File in(path.c_str(), true);
    FMS_ReadFile reader(in, 2, false);
    EXPECT_EQ(reader.DataSize(), 16000u);
    std::vector<uint8_t> read(16000);
    // The request exceeds the buffer and fits only because Read cuts it to the 16000 bytes of
    // data.
    EXPECT_EQ(reader.Read(read.data(), 20000), 16000u);
    EXPECT_EQ(read, samples);
}

TEST(FmsFileTest, FailuresCarryTheirTexts)
{
    try
    {
        FMS_File file("/nonexistent/folder/x.wav", true);
        FAIL();
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_STREQ(e.message(), "can not open file /nonexistent/folder/x.wav");
    }
    TempFolder folder;
    const std::string path = folder.file("short");
    // The temporary file object is destroyed at the end of this statement, before the path is
    // opened for reading.
    FMS_File(path.c_str(), false).Write("abc", 3);
    FMS_File file(path.c_str(), true);
    char buffer[8];
    try
    {
        file.Read(buffer, 4);
        FAIL();
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_STREQ(e.message(), "cannot read 4 bytes");
    }
}

} // namespace
