/*
 * Checks the small system helpers of ESL_OS, the bit set functions and the message of ESL_ASSERT.
 * The bit set tests keep their bits in 32-bit words and pass the number of valid bits with each
 * call, so the same words can be tested under different sizes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_os.h"

TEST(EslOs, CopyStringAlwaysTerminates)
{
    char buf[4] = {'x', 'x', 'x', 'x'};
    ESL_OS::copy_string(buf, "abcdef", sizeof buf);
    EXPECT_STREQ(buf, "abc");

    ESL_OS::copy_string(buf, "ab", sizeof buf);
    EXPECT_STREQ(buf, "ab");

    // A size of 0 leaves no room even for the terminator, so nothing may be written.
    buf[0] = 'q';
    ESL_OS::copy_string(buf, "zz", 0);
    EXPECT_EQ(buf[0], 'q');
}

TEST(EslOs, DirName)
{
    const struct
    {
        const char* path;
        const char* dir;
    } cases[] = {
        {"", "./"},  {"config.ini", "./"}, {"/etc/pemtor/config.ini", "/etc/pemtor/"}, {"logs/a.log", "logs/"},
        {"/", "//"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ESL_OS::get_dir_name(c.path), c.dir) << c.path;

    // A path longer than the work buffer is cut, never overrun.
    std::string long_path(2000, 'a');
    // The slash lies in the part cut off, so what remains looks like a bare file name.
    long_path[1500] = '/';
    EXPECT_EQ(ESL_OS::get_dir_name(long_path.c_str()), "./");
}

TEST(EslOs, ClocksAgree)
{
    const ESL_INT64 ms = ESL_OS::now_ms();
    const timespec ts = ESL_OS::now();
    // ms is read first, so its second equals that of ts or, if a second ends between the calls, is
    // one less: 1999 ms gives 1, then tv_sec is 2.
    EXPECT_LE(ms / 1000, ts.tv_sec);
    EXPECT_LE(ts.tv_sec - ms / 1000, 1);
    EXPECT_EQ(ts.tv_nsec % 1000, 0); // microsecond resolution
}

TEST(EslOs, DropPrivilegesWithoutSetIdChangesNothing)
{
    testing::internal::CaptureStderr();
    ESL_OS::drop_privileges();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(EslBitset, SetClearTestOutsideSize)
{
    ESL_UINT32 words[2] = {0, 0};
    // 35 = 32 + 3, so this is bit 3 of the second word.
    esl_bitset_set(words, 35, 40);
    EXPECT_EQ(words[1], 1u << 3);
    EXPECT_EQ(esl_bitset_test(words, 35, 40), 1);
    EXPECT_EQ(esl_bitset_test(words, 40, 40), 0);

    esl_bitset_set(words, 40, 40); // beyond the size: ignored
    EXPECT_EQ(words[1], 1u << 3);

    esl_bitset_clear(words, 35, 35); // index == size: ignored
    EXPECT_EQ(esl_bitset_test(words, 35, 40), 1);
    esl_bitset_clear(words, 35, 40);
    EXPECT_EQ(words[1], 0u);
}

TEST(EslBitset, Any)
{
    ESL_UINT32 words[2] = {0, 0};
    EXPECT_FALSE(esl_bitset_any(words, 40));
    esl_bitset_set(words, 35, 40);
    EXPECT_TRUE(esl_bitset_any(words, 40));
    EXPECT_FALSE(esl_bitset_any(words, 35)); // bit 35 lies outside the first 35
    EXPECT_TRUE(esl_bitset_any(words, 36));

    words[1] = 0;
    words[0] = 1u << 31;
    // 32 bits take in the whole word, bit 31 included; a size of 31 just leaves it out.
    EXPECT_TRUE(esl_bitset_any(words, 32));
    EXPECT_FALSE(esl_bits_any(words[0], 31));
    EXPECT_TRUE(esl_bits_any(0x4, 3));
    EXPECT_FALSE(esl_bits_any(0x4, 2));
}

TEST(EslAssertDeathTest, ReportsConditionFileAndLine)
{
    // The condition is reported as written; its plus is escaped because the pattern is a regular
    // expression.
    EXPECT_DEATH(ESL_ASSERT(1 + 1 == 3),
                 "Assertion failed:\nline [0-9]+, file '.*esl_os_test.cpp'\nCondition: '1 \\+ 1 == 3'");
}
