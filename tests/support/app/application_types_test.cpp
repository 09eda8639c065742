/*
 * Pins the numbers and names of application and board types, so that a reordered or renamed row
 * fails here. Lookup by number ends the program when the index is out of range, while lookup by
 * name returns false, and both outcomes are tested. The program's own info is read as an unstamped
 * build gives it.
 */
#include "support/app/application_types.h"

#include <gtest/gtest.h>

#include "ipc/own_application_type.h"

TEST(ApplicationTypesTest, NamesTheRowsTheSystemUses)
{
    EXPECT_EQ(ownApplicationType(), AT_QUIB);
    EXPECT_EQ(ownApplicationType(), 36);
    struct Row
    {
        int type;
        const char* name;
    };
    for (const Row& row : {Row{AT_SC, "SC"}, Row{1, "TDM"}, Row{2, "IpSwitch"}, Row{3, "IpTel"}, Row{4, "DSP"},
                           Row{AT_FILE_MANAGER, "FileManager"}, Row{AT_CLIENT_GATE, "ClientGate"}, Row{AT_QUIB, "QUIB"},
                           Row{AT_VRM, "VRM"}})
        EXPECT_STREQ(applicationTypeName(row.type), row.name) << row.type;
    for (int type = 0; type < AT_TOTAL; ++type)
        EXPECT_NE(applicationTypeName(type), nullptr) << type;
}

TEST(ApplicationTypesTest, BoardTypesByIndexAndName)
{
    const char* names[] = {"SC", "TDM", "IpSwitch", "IpTel", "DSP", "FXS", "FXO"};
    // The bound is BT_TOTAL, so a new board type also needs its entry in names, at the same
    // position.
    for (int type = 0; type < BT_TOTAL; ++type)
        EXPECT_STREQ(boardTypeName(type), names[type]);

    int index = -1;
    EXPECT_TRUE(boardTypeByName(&index, "ipswitch"));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(boardTypeByName(&index, "fXo"));
    EXPECT_EQ(index, 6);
    // 99 is no board index, so finding it again below shows that a failed lookup leaves the output
    // alone.
    index = 99;
    EXPECT_FALSE(boardTypeByName(&index, "IpSwitch2"));
    EXPECT_FALSE(boardTypeByName(&index, ""));
    EXPECT_FALSE(boardTypeByName(&index, nullptr));
    EXPECT_EQ(index, 99);
}

TEST(ApplicationTypesTest, FillsTheProgramsOwnInfo)
{
    ApplicationInfo info{};
    fillApplicationInfo(&info);
    EXPECT_STREQ(info.appType, "QUIB");
    // This test program is not stamped.
    for (const char* text : {info.appName, info.version, info.buildNumber, info.buildDate, info.buildHost})
        EXPECT_STREQ(text, "Unknown");
}

TEST(ApplicationTypesDeathTest, IndexesOutsideTheTablesAreFatal)
{
    // The expected text is the failed condition itself, so rewording that check breaks this test.
    EXPECT_DEATH(applicationTypeName(AT_TOTAL), "app_type >= 0 && app_type < AT_TOTAL");
    EXPECT_DEATH(applicationTypeName(-1), "app_type >= 0 && app_type < AT_TOTAL");
    EXPECT_DEATH(boardTypeName(BT_TOTAL), "b_type >= 0 && b_type < BT_TOTAL");
    EXPECT_DEATH(boardTypeName(-3), "b_type >= 0 && b_type < BT_TOTAL");
}
