/*
 * Checks the text put in front of debug messages for each print flag, with padding, large times
 * and overlong names. The tests start from one fixed set of parts, change what they need and
 * compare the built text. The wall time is printed in local time, so the fixture holds the time
 * zone at UTC while a test runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "esl/esl_debug_group_settings.h"
#include "esl/esl_debug_line_prefix.h"

namespace {

ESL_Debug_Line_Prefix::Parts sample_parts(unsigned long flags)
{
    ESL_Debug_Line_Prefix::Parts parts;
    parts.flags = flags;
    parts.level = 3;
    parts.group_name = "decoder";
    parts.thread_name = "";
    parts.thread_id = 0x1a2b3c4;
    parts.elapsed_ms = 12345;
    // 2024-03-05 14:07:09.042 UTC
    parts.wall_time.tv_sec = 1709647629;
    // The 999 nanoseconds are below a millisecond and must not show: the time ends in .042.
    parts.wall_time.tv_nsec = 42 * 1000000 + 999;
    return parts;
}

// Checks on each use that the returned length matches the terminated text.
std::string build(const ESL_Debug_Line_Prefix::Parts& parts)
{
    char buffer[ESL_Debug_Line_Prefix::BUFFER_SIZE];
    const size_t length = ESL_Debug_Line_Prefix::build(buffer, parts);
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
}

class ESL_Debug_Line_Prefix_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied, because the setenv below may invalidate the pointer getenv returned.
        saved_tz_ = tz ? tz : "";
        had_tz_ = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (had_tz_)
            ::setenv("TZ", saved_tz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string saved_tz_;
    // Tells an unset TZ from an empty one, so that tear-down unsets it rather than leaving it
    // empty.
    bool had_tz_ = false;
};

struct Flag_Case
{
    unsigned long flags;
    const char* expected;
};

TEST_F(ESL_Debug_Line_Prefix_Test, EachPrintFlagAddsItsPart)
{
    // The comma appears only when thread name and id are both asked for, and the elapsed time wins
    // over the wall time when both flags are set. 35 stands for thread id, elapsed time and group
    // name together.
    const Flag_Case cases[] = {
        {0, ""},
        {ESL_PRINT_TID, "{0x1a2b3c4} "},
        {ESL_PRINT_TNAME, "{} "},
        {ESL_PRINT_TID | ESL_PRINT_TNAME, "{, 0x1a2b3c4} "},
        {ESL_PRINT_MS_TIME, "[12.345] "},
        {ESL_PRINT_TIME, "[Mar 05 14:07:09.042] "},
        {ESL_PRINT_MS_TIME | ESL_PRINT_TIME, "[12.345] "},
        {ESL_PRINT_LEVEL, "3 "},
        {ESL_PRINT_GNAME, "[decoder] "},
        {35, "{0x1a2b3c4} [12.345] [decoder] "},
        {0x7f, "{, 0x1a2b3c4} [12.345] 3 [decoder] "},
    };
    for (const Flag_Case& c : cases)
        EXPECT_EQ(build(sample_parts(c.flags)), c.expected) << "flags " << c.flags;
}

TEST_F(ESL_Debug_Line_Prefix_Test, SmallNumbersArePadded)
{
    ESL_Debug_Line_Prefix::Parts parts = sample_parts(ESL_PRINT_TID | ESL_PRINT_MS_TIME);
    // The id is padded to three hex digits and the milliseconds to three decimal ones.
    parts.thread_id = 0x7;
    parts.elapsed_ms = 5;
    EXPECT_EQ(build(parts), "{0x007} [0.005] ");
}

TEST_F(ESL_Debug_Line_Prefix_Test, GlobalTimeSecondsBeyond32BitsAreNotWrapped)
{
    ESL_Debug_Line_Prefix::Parts parts = sample_parts(ESL_PRINT_MS_TIME);
    // Divided by 1000 this is 5000000000 seconds, above the 4294967295 that 32 bits hold.
    parts.elapsed_ms = 5000000000001ULL;
    EXPECT_EQ(build(parts), "[5000000000.001] ");
}

TEST_F(ESL_Debug_Line_Prefix_Test, LongPrefixIsCutAt98Characters)
{
    const std::string long_name(200, 'g');
    ESL_Debug_Line_Prefix::Parts parts = sample_parts(35 | ESL_PRINT_LEVEL);
    parts.group_name = long_name.c_str();
    const std::string prefix = build(parts);
    // 24 characters come before the name, so 74 of its 200 letters fit and the closing bracket is
    // cut off too.
    ASSERT_EQ(prefix.size(), 98u);
    EXPECT_EQ(prefix.substr(0, 28), "{0x1a2b3c4} [12.345] 3 [gggg");
}

TEST_F(ESL_Debug_Line_Prefix_Test, ThreadIdIsTheKernelThreadId)
{
    EXPECT_EQ(ESL_Debug_Line_Prefix::current_thread_id(), static_cast<ESL_UINT32>(::gettid()));
}

} // namespace
