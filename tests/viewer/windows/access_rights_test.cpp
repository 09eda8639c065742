// Which records the user may play or manage, from the profile, the group
// levels and the signed-in user, without a window.
#include <gtest/gtest.h>

#include <array>

#include <QSqlField>
#include <QSqlRecord>

#include "viewer/database/viewer_columns.h"
#include "viewer/windows/main_window.h"

namespace {

using Pemtor::MainWindow;

constexpr qint64 kSignedInUser = 102;
// Stands for somebody else's calls; it only has to differ from the signed-in user.
constexpr qint64 kOtherUser = 106;
// Support (box 1, dbID 202) and Sales (box 1, dbID 201) in 64-bit form.
constexpr qint64 kSupport = (1LL << 32) | 202;
// The box fills the upper 32 bits and the dbID the lower: 4294967296 + 201 = 4294967497, which
// must name the same group as kSalesId.
constexpr qint64 kSales = (1LL << 32) | 201;
const DB_ID kSupportId{1, 202};
const DB_ID kSalesId{1, 201};

// A row of the call query: the viewer columns first, then the ids.
QSqlRecord callRecord(bool emergency, const QVariant& group, const QVariant& user)
{
    QSqlRecord record;
    // One field for each viewer column in table order, so the VC_ constants work as field indexes
    // below.
    for (int column = 0; column < Pemtor::VIEWER_COLUMNS_NUMBER; ++column)
        record.append(QSqlField(QString::fromLatin1(Pemtor::viewerColumns[column].field), QMetaType(QMetaType::Int)));
    record.setValue(Pemtor::VC_IS_EMERGENCY, emergency ? 1 : 0);
    record.setValue(Pemtor::VC_MEDIA_TYPE, 0);
    record.append(QSqlField("ACDGroupID", QMetaType(QMetaType::LongLong)));
    record.append(QSqlField("UserID", QMetaType(QMetaType::LongLong)));
    record.setValue("ACDGroupID", group);
    record.setValue("UserID", user);
    return record;
}

struct Access_Case
{
    // Becomes the last part of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    bool emergency;
    QVariant group; // null: a call without a group
    QVariant user;
    // Profile flags: manage personal/group/emergency, play personal/group/emergency.
    std::array<bool, 6> flags;
    // Levels in Support and Sales; 0 leaves the group out.
    int supportLevel;
    int salesLevel;
    bool mayManage;
    bool mayPlay;
};

// A default QVariant holds no value and converts to the number 0, as does a text that is not a
// number.
const QVariant kNoGroup;

class AccessRightsTest : public ::testing::TestWithParam<Access_Case>
{};

TEST_P(AccessRightsTest, FollowsTheProfileThenTheGroupLevel)
{
    const Access_Case& c = GetParam();
    Pemtor::RecordingProfile profile;
    profile.Manage_Personal = c.flags[0];
    profile.Manage_Group = c.flags[1];
    profile.Manage_Emergency = c.flags[2];
    profile.Play_Personal = c.flags[3];
    profile.Play_Group = c.flags[4];
    profile.Play_Emergency = c.flags[5];
    QMap<DB_ID, Pemtor::GroupAccess> levels;
    // A level of 0 is not stored, so the check meets a group missing from the map rather than one
    // with level 0.
    if (c.supportLevel)
        levels.insert(kSupportId, c.supportLevel);
    if (c.salesLevel)
        levels.insert(kSalesId, c.salesLevel);
    const Pemtor::RecordingRights rights{profile, levels, kSignedInUser};
    const QSqlRecord record = callRecord(c.emergency, c.group, c.user);
    // Both rights are asked of the same record, so each case also shows which right its flags or
    // levels do not give.
    EXPECT_EQ(MainWindow::isAccessAllowed(&record, Pemtor::rrManage, rights), c.mayManage);
    EXPECT_EQ(MainWindow::isAccessAllowed(&record, Pemtor::rrPlay, rights), c.mayPlay);
    // Any other right is never granted.
    EXPECT_FALSE(MainWindow::isAccessAllowed(&record, 2, rights));
    EXPECT_FALSE(MainWindow::isAccessAllowed(nullptr, Pemtor::rrPlay, rights));
}

constexpr std::array<bool, 6> kNone{};
constexpr std::array<bool, 6> kAll{true, true, true, true, true, true};
// In the order of the flags field: index 0 is manage personal, index 3 is play personal.
constexpr std::array<bool, 6> kPersonal{true, false, false, true, false, false};
constexpr std::array<bool, 6> kGroupPlay{false, false, false, false, true, false};
constexpr std::array<bool, 6> kNoEmergency{true, true, false, true, true, false};
constexpr std::array<bool, 6> kEmergencyPlay{false, false, false, false, false, true};

// Emergency calls look only at the emergency flags: the first case refuses both rights despite
// level 3 and all the other flags. For other calls a profile flag is enough, the personal one
// without a group and the group one with it. Without a flag the level in the call's own group
// decides: level 1 in Support lets user 102 play their own call but not that of 106, level 2 also
// plays the call of 106, and level 3 in Sales allows managing too. Level 3 in Support gives
// nothing for a Sales call, and 7 matches no known level.
INSTANTIATE_TEST_SUITE_P(
    Records, AccessRightsTest,
    ::testing::Values(
        Access_Case{"EmergencyIgnoresEverythingElse", true, kSupport, kSignedInUser, kNoEmergency, 3, 3, false, false},
        Access_Case{"EmergencyFlagAlone", true, kNoGroup, kOtherUser, kEmergencyPlay, 0, 0, false, true},
        Access_Case{"PersonalFlagsForCallsWithoutGroup", false, kNoGroup, kOtherUser, kPersonal, 0, 0, true, true},
        Access_Case{"PersonalFlagsNotForGroupCalls", false, kSupport, kSignedInUser, kPersonal, 0, 0, false, false},
        Access_Case{"GroupFlagForAnyGroup", false, kSales, kOtherUser, kGroupPlay, 0, 0, false, true},
        Access_Case{"ViewOwnPlaysOwnCalls", false, kSupport, kSignedInUser, kNone, 1, 0, false, true},
        Access_Case{"ViewOwnNotOthersCalls", false, kSupport, kOtherUser, kNone, 1, 0, false, false},
        Access_Case{"ViewAllPlaysEveryCall", false, kSupport, kOtherUser, kNone, 2, 0, false, true},
        Access_Case{"SupervisorManagesToo", false, kSales, kOtherUser, kNone, 0, 3, true, true},
        Access_Case{"LevelOfAnotherGroupDoesNotCount", false, kSales, kOtherUser, kNone, 3, 0, false, false},
        Access_Case{"UnknownLevelGrantsNothing", false, kSupport, kSignedInUser, kNone, 7, 0, false, false},
        Access_Case{"NotANumberCountsAsNoGroup", false, QVariant("x"), kOtherUser, kPersonal, 0, 0, true, true},
        Access_Case{"AllFlags", false, kSupport, kOtherUser, kAll, 0, 0, true, true}),
    [](const ::testing::TestParamInfo<Access_Case>& info) { return std::string(info.param.name); });

TEST(AccessRightsTest, ACallIsARecordWhoseMediaTypeIsFalse)
{
    QSqlRecord call = callRecord(false, kNoGroup, kOtherUser);
    EXPECT_TRUE(MainWindow::isCallRecording(&call));
    // The record starts with media type 0, which reads as false and so as a call; 1 reads as true
    // and makes it something else.
    call.setValue(Pemtor::VC_MEDIA_TYPE, 1);
    EXPECT_FALSE(MainWindow::isCallRecording(&call));
    EXPECT_FALSE(MainWindow::isCallRecording(nullptr));
}

} // namespace
