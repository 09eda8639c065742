/*
 * Checks how "key=value" entries turn into booleans and into the settings of a debug group. The
 * entries are pushed straight into a string list, so no file and no running manager is needed.
 */
#include <gtest/gtest.h>

#include <climits>

#include "esl/esl_debug_config_values.h"

namespace {

struct Bool_Case
{
    const char* entry;
    bool expected;
};

TEST(ESL_Debug_Config_Values_Test, OnlyATrimmedOneIsTrue)
{
    // Blanks and tabs around the value are dropped and the key's case is ignored; what remains
    // must be exactly "1", so "01" and "1 1" are false, as is a missing key.
    const Bool_Case cases[] = {
        {"enabled=1", true},     {"enabled= 1 ", true},  {"enabled=\t1\t", true}, {"ENABLED=1", true},
        {"enabled=true", false}, {"enabled=yes", false}, {"enabled=2", false},    {"enabled=01", false},
        {"enabled=1 1", false},  {"enabled=", false},    {"other=1", false},
    };
    for (const Bool_Case& c : cases)
    {
        ESL_String_List entries;
        entries.push(c.entry);
        EXPECT_EQ(ESL_Debug_Config_Values::is_true(entries, "enabled"), c.expected) << c.entry;
    }
}

TEST(ESL_Debug_Config_Values_Test, GroupSettingsStartFromNothing)
{
    ESL_String_List entries;
    entries.push("enabled=1");
    const ESL_Debug_Group_Settings settings = ESL_Debug_Config_Values::group_settings(entries);
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.max_level, 0);
    EXPECT_EQ(settings.flags, 0u);
}

TEST(ESL_Debug_Config_Values_Test, GroupSettingsReadEveryFlagAndTheLevel)
{
    ESL_String_List entries;
    for (const char* entry : {"enabled=0", "max_level=7x", "print_tid=1", "print_tname=1", "print_gname=1",
                              "print_ms_time=1", "print_time=1", "print_level=1"})
        entries.push(entry);
    const ESL_Debug_Group_Settings settings = ESL_Debug_Config_Values::group_settings(entries);
    EXPECT_FALSE(settings.enabled);
    // The number ends at the first character that is not a digit, so "7x" reads as 7.
    EXPECT_EQ(settings.max_level, 7);
    // The six print keys together give 64 + 32 + 16 + 8 + 2 + 1; no key sets the bit of value 4.
    EXPECT_EQ(settings.flags, 123u);
}

TEST(ESL_Debug_Config_Values_Test, OutOfRangeLevelIsHeldAtTheLimit)
{
    ESL_String_List high;
    high.push("max_level=99999999999");
    EXPECT_EQ(ESL_Debug_Config_Values::group_settings(high).max_level, INT32_MAX);
    ESL_String_List low;
    low.push("max_level= -99999999999");
    EXPECT_EQ(ESL_Debug_Config_Values::group_settings(low).max_level, INT32_MIN);
}

} // namespace
