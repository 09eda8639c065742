/*
 * Tests the stamp from the placeholders linked into a program to the values read back from a
 * stamped file. The writer is first tried on blocks in memory, where the tests check what it
 * fills, what it must leave alone and when it refuses. The stamp tool is then run as a separate
 * process on a copy of this test program, and the scanner reads the result. This program itself
 * must stay unstamped, because its own stamp is expected to read "Unknown".
 */
#include "support/app/build_stamp.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "stamp_test_support.h"
#include "support/app/build_info_scanner.h"
#include "support/app/build_stamp_layout.h"
#include "support/app/build_stamp_writer.h"

namespace layout = build_stamp_layout;

namespace {

struct Build_Info_Deleter
{
    void operator()(BuildInfo* info) const { freeBuildInfo(info); }
};
using Build_Info_Ptr = std::unique_ptr<BuildInfo, Build_Info_Deleter>;

// Reads up to the first zero byte and does not look at the field's width, so the field must hold a
// zero.
std::string field(const std::vector<char>& block, size_t index)
{
    return std::string(block.data() + layout::kFields[index].offset);
}

// The arguments go through the shell, so callers put single quotes around paths and values with
// spaces. Error output is dropped, and only the exit code tells the outcomes apart; -1 means the
// tool did not exit normally.
int runStampTool(const std::string& arguments)
{
    const int status = std::system((std::string("'") + PEMTOR_STAMP_TOOL + "' " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// This test program is linked without stamping, so its own stamp still
// carries the placeholders.
TEST(BuildStampTest, UnfilledOwnStampReadsUnknown)
{
    for (const char* text :
         {buildAppName(), buildVersion(), buildNumber(), buildDate(), buildHost(), buildServerVersion()})
        EXPECT_STREQ(text, "Unknown");
    const unsigned char* own = ownBuildStamp();
    // Built in two pieces: a whole marker here would be a second one in this
    // program file, and the scanners take the first.
    const std::string marker = std::string("42953E3E-6FC6-49b5") + "-9964-F6F2B49774D5";
    EXPECT_EQ(std::memcmp(own, marker.data(), 36), 0);
    EXPECT_EQ(std::memcmp(own + 36, "256   48", 8), 0);
}

TEST(BuildStampWriterTest, FillsEveryFieldAndLeavesTheRestAlone)
{
    const std::vector<char> before = unfilledStamp();
    const std::vector<char> block = filledStamp(sampleStampValues());
    const char* expected[] = {"pemtor", "4.2.17", "1234", "2024/03/09 07:05:01", "builder-01", "4.2.0"};
    for (size_t i = 0; i < layout::kFieldCount; ++i)
    {
        EXPECT_EQ(field(block, i), expected[i]);
        const size_t end = layout::kFields[i].offset + layout::kFields[i].width;
        // The bytes after the value must be zero up to the field's end, or remains of the
        // placeholder would stay in the file. For "pemtor" the check starts 6 bytes into the
        // field.
        for (size_t at = layout::kFields[i].offset + std::strlen(expected[i]); at < end; ++at)
            ASSERT_EQ(block[at], '\0') << "field " << i << " not zero-filled at " << at;
    }
    // The marker and layout text in front of the values must survive, since a later search
    // recognises the stamp by them.
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + layout::kValuesOffset, before.begin()));
    EXPECT_TRUE(std::equal(block.begin() + 188, block.end(), before.begin() + 188));
}

TEST(BuildStampWriterTest, RefusesValuesThatDoNotFitAndBytesWithoutStamp)
{
    BuildStampValues tooLong = sampleStampValues();
    tooLong.version = "1.2.3.4.5.67"; // 12 characters leave no room for the zero byte
    std::vector<char> block = unfilledStamp();
    // Kept to show that a refusal changes nothing: a value that does not fit must be found before
    // any field is written.
    const std::vector<char> original = block;
    std::string error;
    EXPECT_FALSE(BuildStampWriter(tooLong).patchBytes(block.data(), block.size(), &error));
    EXPECT_NE(error.find("1.2.3.4.5.67"), std::string::npos);
    EXPECT_EQ(block, original);

    std::vector<char> noStamp(4096, 'x');
    EXPECT_FALSE(BuildStampWriter(sampleStampValues()).patchBytes(noStamp.data(), noStamp.size(), &error));
    EXPECT_EQ(error, "no build stamp found");
    // A marker without its layout text behind it is not a stamp.
    std::vector<char> strayOnly(block.begin(), block.begin() + 36);
    // 512 bytes would have room for a whole stamp, so the refusal comes from the missing layout
    // text and not from the length.
    strayOnly.resize(512, '\0');
    EXPECT_FALSE(BuildStampWriter(sampleStampValues()).patchBytes(strayOnly.data(), strayOnly.size(), &error));
}

TEST(BuildStampWriterTest, SkipsAStrayMarkerAndPatchesTheStampBehindIt)
{
    const std::vector<char> stamp = unfilledStamp();
    // The stray marker is at 0 and the real stamp at 300, so the version belongs at 300 + 100 =
    // 400. A writer that took the first marker would put it at byte 100, among the filler that the
    // last check covers.
    std::vector<char> bytes(stamp.begin(), stamp.begin() + 36);
    bytes.resize(300, 'g');
    const size_t stampAt = bytes.size();
    bytes.insert(bytes.end(), stamp.begin(), stamp.end());

    std::string error;
    ASSERT_TRUE(BuildStampWriter(sampleStampValues()).patchBytes(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(std::string(bytes.data() + stampAt + 100), "4.2.17");
    EXPECT_TRUE(std::all_of(bytes.begin() + 36, bytes.begin() + 300, [](char c) { return c == 'g'; }));
}

// The post-link step end to end: the tool fills a copy of this program and
// the file scanner reads the values back.
TEST(BuildStampToolTest, StampsAProgramFileInPlace)
{
    const std::string copy = tempPath("program_copy");
    // /proc/self/exe is the running program. Linux refuses to open a running program's file for
    // writing, and this one must stay unstamped, so a copy is stamped.
    std::filesystem::copy_file("/proc/self/exe", copy, std::filesystem::copy_options::overwrite_existing);

    Build_Info_Ptr unfilled(readBuildInfoFromFile(copy.c_str()));
    ASSERT_NE(unfilled, nullptr);
    EXPECT_STREQ(buildInfoVersion(unfilled.get()), "Unknown");

    // The order is file, application name, version, build number and server version; the options
    // follow.
    ASSERT_EQ(runStampTool("'" + copy + "' pemtor 7.1.3 987 7.1.0 --date '2025/01/31 23:59:58' --builder ci-host"), 0);
    Build_Info_Ptr filled(readBuildInfoFromFile(copy.c_str()));
    ASSERT_NE(filled, nullptr);
    EXPECT_STREQ(buildInfoAppName(filled.get()), "pemtor");
    EXPECT_STREQ(buildInfoVersion(filled.get()), "7.1.3");
    EXPECT_STREQ(buildInfoNumber(filled.get()), "987");
    EXPECT_STREQ(buildInfoDate(filled.get()), "2025/01/31 23:59:58");
    EXPECT_STREQ(buildInfoHost(filled.get()), "ci-host");
    EXPECT_STREQ(buildInfoServerVersion(filled.get()), "7.1.0");
    EXPECT_STREQ(filled->source, copy.c_str());

    // Without a date and builder the tool stamps the current time and host.
    ASSERT_EQ(runStampTool("'" + copy + "' pemtor 7.1.4 988 7.1.0"), 0);
    // The copy was already filled, so this also shows that stamping again replaces earlier values
    // and does not depend on the placeholders.
    Build_Info_Ptr restamped(readBuildInfoFromFile(copy.c_str()));
    ASSERT_NE(restamped, nullptr);
    EXPECT_STREQ(buildInfoVersion(restamped.get()), "7.1.4");
    // 19 is the length of a date such as "2025/01/31 23:59:58": 10 for the day, 1 space and 8 for
    // the time.
    EXPECT_EQ(std::strlen(buildInfoDate(restamped.get())), 19u);
    EXPECT_STRNE(buildInfoHost(restamped.get()), "Unknown");
    std::filesystem::remove(copy);
}

TEST(BuildStampToolTest, FailsOnAFileWithoutStampAndOnBadArguments)
{
    const std::string plain = tempPath("no_stamp");
    writeFile(plain, std::vector<char>(1000, 'z'));
    // The exit code is 1 when the command is well formed but the file has no stamp. It is 2 when
    // the command itself is wrong: below, first the server version is missing, then an option is
    // unknown.
    EXPECT_EQ(runStampTool("'" + plain + "' pemtor 1.0 1 1.0"), 1);
    EXPECT_EQ(runStampTool("'" + plain + "' pemtor 1.0"), 2);
    EXPECT_EQ(runStampTool("'" + plain + "' pemtor 1.0 1 1.0 --colour red"), 2);
    std::filesystem::remove(plain);
}
