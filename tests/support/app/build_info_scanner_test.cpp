/*
 * Tests how a build stamp is found in raw bytes and read out field by field. Most tests place a
 * sample stamp in filler bytes, hand them over as memory or as a file, and compare the fields with
 * the sample values. Missing or cut stamps must give null, while unfilled fields and bad field
 * numbers read "Unknown". The file cases put the stamp across the limits between blocks, where a
 * reader that works block by block could lose it.
 */
#include "support/app/build_info_scanner.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stamp_test_support.h"
#include "support/app/build_stamp_layout.h"

namespace layout = build_stamp_layout;

namespace {

// Frees through freeBuildInfo, so a result is released even when an ASSERT leaves the test early.
struct Build_Info_Deleter
{
    void operator()(BuildInfo* info) const { freeBuildInfo(info); }
};
using Build_Info_Ptr = std::unique_ptr<BuildInfo, Build_Info_Deleter>;

// `size` filler bytes with a stamp written at `offset` (cut at the end).
std::vector<char> bytesWithStamp(size_t size, size_t offset)
{
    std::vector<char> bytes(size, 'x');
    const std::vector<char> stamp = filledStamp(sampleStampValues());
    // An offset at or past size writes nothing, which is how a caller asks for bytes without a
    // stamp.
    for (size_t i = 0; i < stamp.size() && offset + i < size; ++i)
        bytes[offset + i] = stamp[i];
    return bytes;
}

// The marker is taken from the program's own stamp, which starts with it, so it need not be
// spelled out here. The text runs on past the marker, so callers must cut it at kMarkerLength.
const char* marker()
{
    return reinterpret_cast<const char*>(ownBuildStamp());
}

} // namespace

TEST(FindBuildMarkerTest, FindsTheFirstWholeOccurrence)
{
    const std::string m(marker(), layout::kMarkerLength);
    struct Case
    {
        std::string bytes;
        std::ptrdiff_t expected;
    };
    // The marker starts with "4295", so in "4295" + m the search matches four characters and then
    // meets a 4 instead of a 3. It must go back to a new start at 4 rather than skip what it has
    // compared. In the "!" case 35 characters match before the mismatch, and the whole marker
    // starts at 35 + 1 = 36.
    const Case cases[] = {
        {m + "tail", 0},
        {"ab" + m, 2},
        {"4" + m, 1},        // preceded by its own first character
        {"4295" + m + m, 4}, // and by its first four
        {m.substr(0, 35) + "!" + m, 36},
        {m.substr(0, 35), -1}, // shorter than the marker
        {"no marker at all, only text that is long enough", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findBuildMarker(c.bytes.data(), c.bytes.size(), m.data(), m.size()), c.expected) << c.bytes;
    EXPECT_EQ(findBuildMarker(nullptr, 100, m.data(), m.size()), -1);
    EXPECT_EQ(findBuildMarker(m.data(), m.size(), nullptr, m.size()), -1);
}

TEST(BuildInfoTest, ReadsFieldsFromMemory)
{
    const std::vector<char> bytes = bytesWithStamp(1000, 10);
    Build_Info_Ptr info(readBuildInfoFromMemory(bytes.data(), bytes.size()));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->source, "memory");
    EXPECT_STREQ(buildInfoAppName(info.get()), "pemtor");
    EXPECT_STREQ(buildInfoVersion(info.get()), "4.2.17");
    EXPECT_STREQ(buildInfoNumber(info.get()), "1234");
    EXPECT_STREQ(buildInfoDate(info.get()), "2024/03/09 07:05:01");
    EXPECT_STREQ(buildInfoHost(info.get()), "builder-01");
    EXPECT_STREQ(buildInfoServerVersion(info.get()), "4.2.0");
    // The six fields have the numbers 0 to 5, so 6 is the first one past the end.
    EXPECT_STREQ(buildInfoField(info.get(), 6), "Unknown");
    EXPECT_STREQ(buildInfoField(info.get(), -1), "Unknown");
}

TEST(BuildInfoTest, MemoryWithoutAWholeStampGivesNull)
{
    // This leaves 255 of the stamp's 256 bytes: the marker is whole, but the last byte is missing.
    const std::vector<char> cut = bytesWithStamp(10 + 255, 10);
    EXPECT_EQ(readBuildInfoFromMemory(cut.data(), cut.size()), nullptr);
    const std::vector<char> none(2000, 'x');
    EXPECT_EQ(readBuildInfoFromMemory(none.data(), none.size()), nullptr);
    EXPECT_EQ(readBuildInfoFromMemory(nullptr, 300), nullptr);
}

TEST(BuildInfoTest, UnfilledFieldsReadUnknown)
{
    BuildStampValues values = sampleStampValues();
    values.version = "*";
    // The leading asterisk alone marks a field as unfilled, whatever text follows it.
    values.builder = "*half filled";
    const std::vector<char> stamp = filledStamp(values);
    // newBuildInfo is given no length, so the block passed must be a whole stamp.
    Build_Info_Ptr info(newBuildInfo(stamp.data(), "x"));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(buildInfoVersion(info.get()), "Unknown");
    EXPECT_STREQ(buildInfoHost(info.get()), "Unknown");
    EXPECT_STREQ(buildInfoNumber(info.get()), "1234");

    const std::vector<char> unfilled = unfilledStamp();
    Build_Info_Ptr blank(newBuildInfo(unfilled.data(), "x"));
    for (int index = 0; index < 6; ++index)
        EXPECT_STREQ(buildInfoField(blank.get(), index), "Unknown") << index;
}

// A damaged stamp without zero bytes must not lead a reader past a field.
TEST(BuildInfoTest, FieldsOfAGarbageStampStayInsideTheirWidths)
{
    std::vector<char> stamp = unfilledStamp();
    // Only the bytes from kValuesOffset on are overwritten. The marker and layout text before them
    // stay, so the stamp is still recognised.
    std::fill(stamp.begin() + layout::kValuesOffset, stamp.end(), 'A');
    Build_Info_Ptr info(readBuildInfoFromMemory(stamp.data(), stamp.size()));
    ASSERT_NE(info, nullptr);
    // With no zero byte in the stamp, each field must be cut one short of its width to leave room
    // for the ending zero: a width of 12 would give 11 characters.
    for (size_t index = 0; index < layout::kFieldCount; ++index)
        EXPECT_EQ(std::strlen(buildInfoField(info.get(), static_cast<int>(index))), layout::kFields[index].width - 1);
}

TEST(BuildInfoTest, NewBuildInfoChecksItsArgumentsAndCutsTheSource)
{
    const std::vector<char> stamp = filledStamp(sampleStampValues());
    EXPECT_EQ(newBuildInfo(nullptr, "memory"), nullptr);
    EXPECT_EQ(newBuildInfo(stamp.data(), nullptr), nullptr);
    const std::string longPath(400, 'p');
    Build_Info_Ptr info(newBuildInfo(stamp.data(), longPath.c_str()));
    ASSERT_NE(info, nullptr);
    // The source keeps at most 255 characters, so a longer path is cut without an error.
    EXPECT_EQ(std::string(info->source), longPath.substr(0, 255));
    freeBuildInfo(nullptr);
}

TEST(BuildInfoTest, ReadsFromFilesWhereverTheStampLies)
{
    struct Case
    {
        const char* name;
        size_t size;
        size_t offset;
        bool found;
    };
    // The offsets count back from 16384, the end of the first block. At 16384 - 20 the marker has
    // 20 bytes before the limit and 16 after it; at 16384 - 35 only its last byte is in the next
    // block. At 16384 - 100 the marker is whole, but 156 bytes of the stamp follow in the next
    // block.
    const Case cases[] = {
        {"exactly one stamp", 256, 0, true},
        {"file shorter than a stamp", 255, 0, false},
        {"marker cut by the first block's end", 16384 + 1000, 16384 - 20, true},
        {"marker at the last possible start", 16384 + 1000, 16384 - 35, true},
        {"stamp crossing the first block's end", 16384 + 1000, 16384 - 100, true},
        {"stamp in the third block", 50000, 40000, true},
        {"stamp ending the file", 50000, 50000 - 256, true},
        {"marker in a short final block", 16348 + 255, 16400, false},
        {"no stamp", 50000, 60000, false},
    };
    for (const Case& c : cases)
    {
        const std::string path = tempPath("scan");
        writeFile(path, bytesWithStamp(c.size, c.offset));
        Build_Info_Ptr info(readBuildInfoFromFile(path.c_str()));
        // EXPECT rather than ASSERT, so a failing case still removes its file and the remaining
        // cases run.
        EXPECT_EQ(info != nullptr, c.found) << c.name;
        if (info)
        {
            EXPECT_STREQ(buildInfoVersion(info.get()), "4.2.17") << c.name;
            EXPECT_STREQ(buildInfoServerVersion(info.get()), "4.2.0") << c.name;
            EXPECT_STREQ(info->source, path.c_str()) << c.name;
        }
        std::remove(path.c_str());
    }
    EXPECT_EQ(readBuildInfoFromFile(tempPath("missing").c_str()), nullptr);
    EXPECT_EQ(readBuildInfoFromFile(nullptr), nullptr);
}
