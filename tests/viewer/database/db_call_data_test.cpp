// The call list's statement, letter for letter: rights set through the
// notification slots of a RecordingAccess over a hand-set sign-in, times a
// filter and the sort keys; the column table and the fatal assumptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QList>
#include <QString>

#include "fakes/fake_recording_access_session.h"
#include "scoped_time_zone.h"
#include "viewer/database/db_call_data.h"
#include "viewer/database/db_call_filter.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/session/recording_access.h"

namespace {

using Pemtor::DBCallData;
using Pemtor::DBCallFilter;
using Pemtor::DBCallSort;
using Pemtor::RecordingAccess;

// The statements expected below start with this text, so a change to the columns or joins in the
// code under test has to be repeated here. IsLast = 1 stands in the join conditions and not in
// WHERE, which keeps calls whose user or group has no current row and gives them NULL there; the
// <empty> filters look for that NULL.
const char* const kSelect =
    "SELECT IsEmergency, IsInbound, MediaType, CallTime, ExternalPartyNo, "
    "CONCAT(FirstName, CONVERT(' ' USING latin1), LastName) AS UserName, Duration, GroupName, "
    "CRID, FileName, NodeID, User.UserID, ACDGroupID FROM "
    "`Call` LEFT OUTER JOIN User ON (`Call`.UserID = User.UserID AND User.IsLast = 1) "
    "LEFT OUTER JOIN ACDGroup ON (`Call`.ACDGroupID = ACDGroup.GroupID AND ACDGroup.IsLast = 1)";

constexpr DB_ID kUser{0, 42};
constexpr DB_ID kProfile{1, 301};
constexpr DB_ID kNoProfile{0, -1};
// 2^32 + 101 and 2^32 + 201 in the database's 64-bit form.
constexpr qint64 kDanaId = 4294967397;
constexpr qint64 kSalesId = 4294967497;

DB_ID group(ESL_INT32 dbID)
{
    return DB_ID{0, dbID};
}

// The rights as the QJ system would send them: the six profile rights and
// the operator assignments in list order, a level 3 as a supervisor.
struct Rights
{
    // Either flag of a pair, manage or play, opens that kind of call; the cases with all rights
    // use both forms.
    bool managePersonal = false;
    bool playPersonal = false;
    bool manageGroup = false;
    bool playGroup = false;
    bool manageEmergency = false;
    bool playEmergency = false;
    std::vector<std::pair<DB_ID, int>> levels;
    // False sends kNoProfile and no profile data, and the rights still have to count as
    // initialised.
    bool hasProfile = true;
};

Rights allRights()
{
    Rights rights;
    rights.managePersonal = true;
    rights.playGroup = true;
    rights.manageEmergency = true;
    return rights;
}

// The personal right selects ACDGroupID = 4294967295, which is the 64-bit form of {0, -1}; the
// group right selects the ids that differ from it.
Rights personalOnly()
{
    Rights rights;
    rights.playPersonal = true;
    return rights;
}

Rights levelsOnly(std::vector<std::pair<DB_ID, int>> levels)
{
    Rights rights;
    rights.levels = std::move(levels);
    return rights;
}

AgentAssignment assignment(const DB_ID& groupId, int level)
{
    AgentAssignment a{};
    a.UserID = kUser;
    a.SystemServiceID = groupId;
    a.Enabled = true;
    a.IsSupervisor = level == Pemtor::gaSupervisor;
    // A supervisor is sent with no access level, so the flag alone has to grant the calls. Other
    // levels are cast, which requires the ga and cra values to match.
    a.CallRecordAccess = static_cast<TCallRecordingAccess>(a.IsSupervisor ? craNoAccess : level);
    return a;
}

// A RecordingAccess over a hand-set sign-in as user 42, fed the way the
// QJ system feeds it.
class Notified_Rights
{
public:
    Notified_Rights()
    {
        auto session = std::make_unique<Fake_Recording_Access_Session>();
        session->user = kUser;
        // Taken before the move, which leaves the local pointer null; session_ borrows the object
        // and must not delete it.
        session_ = session.get();
        access_ = std::make_unique<RecordingAccess>(std::move(session));
    }

    // Delivers the sign-in's notifications: the assignment list, the user's
    // profile id and the profile's data.
    void receive(const Rights& rights)
    {
        std::vector<AgentAssignment> list;
        for (const auto& [groupId, level] : rights.levels)
            list.push_back(assignment(groupId, level));
        TChangeOpAssignBody body{};
        body.Type = TCOAT_Initial;
        body.Initial.List.count = static_cast<ESL_UINT32>(list.size());
        // The body points into list, so list has to live until opAssignment() returns.
        body.Initial.List.elements = list.data();
        access_->opAssignment(body);

        TChangeUserInfo info{};
        info.Type = NT_CUI_UserInfoUpdate;
        info.UpdateInfo.CallRecProfileID = rights.hasProfile ? kProfile : kNoProfile;
        access_->userInfo(info);
        if (rights.hasProfile)
        {
            char name[] = "Test profile";
            CallRecProfile profile{};
            profile.Profile_Name = name;
            profile.Manage_Personal = rights.managePersonal;
            profile.Play_Personal = rights.playPersonal;
            profile.Manage_Group = rights.manageGroup;
            profile.Play_Group = rights.playGroup;
            profile.Manage_Emergency = rights.manageEmergency;
            profile.Play_Emergency = rights.playEmergency;
            profile.Profile_ID = kProfile;
            access_->callRecProfileChanged(profile);
        }
        // A failed ASSERT leaves this method and not the calling test, and it compiles only in a
        // function returning void.
        ASSERT_TRUE(access_->isInitialized());
    }

    std::string query(const DBCallFilter& filter = DBCallFilter(), const QList<DBCallSort>& sort = {}) const
    {
        // Built anew for each call, so the text reflects the rights as they are now; only the text
        // is made and no database is needed.
        DBCallData data(access_.get());
        data.setFilter(filter);
        data.setSort(sort);
        return data.getQuery().toStdString();
    }

    Fake_Recording_Access_Session& session() { return *session_; }
    RecordingAccess& access() { return *access_; }

private:
    Fake_Recording_Access_Session* session_ = nullptr;
    std::unique_ptr<RecordingAccess> access_;
};

// The rights start without notifications, so a test that skips receive() works on uninitialised
// rights, as two tests below do.
class DBCallDataTest : public ::testing::Test
{
protected:
    Notified_Rights rights_;
};

DBCallFilter chatsOnly()
{
    DBCallFilter filter;
    filter.showCalls = false;
    return filter;
}

DBCallFilter nothingShown()
{
    DBCallFilter filter;
    filter.showCalls = false;
    filter.showChats = false;
    return filter;
}

// Id 0 selects the <empty> entry, which is not the same as leaving the user unset. It matches
// calls without a user and calls whose user has no current row, since both lack a joined User row.
DBCallFilter withoutUser()
{
    DBCallFilter filter;
    filter.setUser(0);
    return filter;
}

DBCallFilter withoutGroup()
{
    DBCallFilter filter;
    filter.setGroup(0);
    return filter;
}

DBCallFilter danaInSales()
{
    DBCallFilter filter;
    filter.setUser(kDanaId);
    filter.setGroup(kSalesId);
    return filter;
}

struct Statement_Case
{
    const char* name;
    Rights rights;
    DBCallFilter filter;
    QList<DBCallSort> sort;
    const char* rest; // what follows the select and FROM parts
};

// Rights and filter each give a condition. One that restricts nothing is dropped, rights that
// allow nothing give FALSE whatever the filter says, and two restrictions are each put in brackets
// and joined with AND.
TEST(DBCallDataStatementTest, StatementFromRightsFilterAndSort)
{
    // Upper half 0x80000001 and lower half 0xFFFFFFFE, read as one signed number, give
    // -9223372036854775808 + 4294967296 + 4294967294 = -9223372028264841218. An unsigned
    // conversion would print a positive id.
    const DB_ID negativeId{0x80000001u, -2}; // 64-bit form below zero
    const Statement_Case cases[] = {
        {"all rights, newest first",
         allRights(),
         DBCallFilter(),
         {{Pemtor::VC_CALL_TIME, 1}},
         " ORDER BY CallTime DESC"},
        {"all rights through the play flags",
         [] {
             Rights r;
             r.playPersonal = r.playGroup = r.playEmergency = true;
             return r;
         }(),
         DBCallFilter(),
         {},
         ""},
        {"level 1 in group 17 for user 42",
         levelsOnly({{group(17), Pemtor::gaViewOwn}}),
         DBCallFilter(),
         {},
         " WHERE ((ACDGroupID = 17 AND `Call`.UserID = 42)) AND IsEmergency != 1"},
        {"no right at all: the filter is not built",
         Rights(),
         nothingShown(),
         {{Pemtor::VC_DURATION, 0}},
         " WHERE FALSE ORDER BY Duration ASC"},
        {"no profile and only a no-access assignment",
         [] {
             // A no-access level adds no term, and with no term at all the condition is FALSE.
             Rights r = levelsOnly({{group(18), Pemtor::gaNoAccess}});
             r.hasProfile = false;
             return r;
         }(),
         DBCallFilter(),
         {},
         " WHERE FALSE"},
        {"both show flags off", allRights(), nothingShown(), {}, " WHERE (MediaType != 0) AND (MediaType != 1)"},
        {"chats only", allRights(), chatsOnly(), {}, " WHERE (MediaType != 0)"},
        {"the <empty> user", allRights(), withoutUser(), {}, " WHERE (User.UserID IS NULL)"},
        {"the <empty> group", allRights(), withoutGroup(), {}, " WHERE (ACDGroup.GroupID IS NULL)"},
        {"supervisor counts as all calls, in key order",
         levelsOnly({{group(18), Pemtor::gaViewAll}, {group(17), Pemtor::gaSupervisor}}),
         DBCallFilter(),
         {},
         " WHERE ((ACDGroupID = 17) OR (ACDGroupID = 18)) AND IsEmergency != 1"},
        {"emergency right keeps emergency calls",
         [] {
             // The emergency right replaces the closing IsEmergency != 1 by a term of its own. The
             // group right does not swallow the level's term, which follows the terms of the
             // profile.
             Rights r = levelsOnly({{group(17), Pemtor::gaViewOwn}});
             r.manageGroup = true;
             r.playEmergency = true;
             return r;
         }(),
         DBCallFilter(),
         {},
         " WHERE (ACDGroupID != 4294967295) OR (IsEmergency = 1) OR (ACDGroupID = 17 AND `Call`.UserID = 42)"},
        {"rights and filter both restrict",
         [] {
             // These two rights cover both sides of the group comparison, yet the condition stays,
             // because emergency calls are still excluded.
             Rights r;
             r.managePersonal = true;
             r.manageGroup = true;
             return r;
         }(),
         danaInSales(),
         {},
         " WHERE (((ACDGroupID = 4294967295) OR (ACDGroupID != 4294967295)) AND IsEmergency != 1) AND "
         "((User.UserID = 4294967397) AND (ACDGroup.GroupID = 4294967497))"},
        {"64-bit ids stay signed 64-bit",
         levelsOnly({{negativeId, Pemtor::gaViewOwn}}),
         DBCallFilter(),
         {},
         " WHERE ((ACDGroupID = -9223372028264841218 AND `Call`.UserID = 42)) AND IsEmergency != 1"},
        {"two keys",
         allRights(),
         DBCallFilter(),
         {{Pemtor::VC_CALL_TIME, 1}, {Pemtor::VC_DURATION, 0}},
         " ORDER BY CallTime DESC, Duration ASC"},
        {"computed column sorts by its alias; any nonzero is descending",
         allRights(),
         DBCallFilter(),
         {{Pemtor::VC_USER_NAME, 0}, {Pemtor::VC_IS_EMERGENCY, 2}},
         " ORDER BY UserName ASC, IsEmergency DESC"},
    };
    for (const Statement_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Notified_Rights fresh;
        fresh.receive(c.rights);
        EXPECT_EQ(fresh.query(c.filter, c.sort), std::string(kSelect) + c.rest);
    }
}

TEST_F(DBCallDataTest, PersonalRightWithDateBoundInZoneOneHourAhead)
{
    // Set before the dates are made, since local midnight depends on it: Berlin is one hour ahead
    // on 1 March, so the bound is 23:00 UTC on 29 February, 2024 being a leap year.
    const Scoped_Time_Zone inZone("Europe/Berlin");
    rights_.receive(personalOnly());
    DBCallFilter filter;
    filter.showChats = false;
    filter.setFrom(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(rights_.query(filter), std::string(kSelect) +
                                         " WHERE (((ACDGroupID = 4294967295)) AND IsEmergency != 1) AND "
                                         "((MediaType != 1) AND (CallTime >= 20240229230000))");
}

TEST_F(DBCallDataTest, DayBoundsAcrossTheChangeToSummerTime)
{
    // Midnight lies one hour ahead of UTC and 23:59:59 two hours, because the clock changes in
    // between. The bounds become 23:00:00 on the 30th and 21:59:59 on the 31st.
    const Scoped_Time_Zone inZone("Europe/Berlin");
    rights_.receive(allRights());
    DBCallFilter filter;
    filter.setFrom(QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::LocalTime));
    filter.setTo(QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59), Qt::LocalTime));
    EXPECT_EQ(rights_.query(filter),
              std::string(kSelect) + " WHERE (CallTime >= 20240330230000) AND (CallTime <= 20240331215959)");
}

TEST_F(DBCallDataTest, RightsAreReadAfreshForEveryStatement)
{
    rights_.receive(levelsOnly({{group(17), Pemtor::gaViewOwn}}));
    // Kept through the changes below: condition() has to follow the rights without a new object.
    DBCallData data(&rights_.access());
    EXPECT_EQ(data.condition(), "((ACDGroupID = 17 AND `Call`.UserID = 42)) AND IsEmergency != 1");

    // An update for a group already listed replaces its level, so one term remains and loses its
    // user part.
    TChangeOpAssignBody update{};
    update.Type = TCOAT_Update;
    update.Update = assignment(group(17), Pemtor::gaViewAll);
    rights_.access().opAssignment(update);
    EXPECT_EQ(data.condition(), "((ACDGroupID = 17)) AND IsEmergency != 1");

    // Deleting both leaves the rights empty but still initialised; otherwise condition() would end
    // in its assertion.
    rights_.access().callRecProfileDeleted(kProfile);
    TChangeOpAssignBody removal{};
    removal.Type = TCOAT_Delete;
    removal.Delete = UserSystemServiceAssignment{kUser, group(17)};
    rights_.access().opAssignment(removal);
    EXPECT_EQ(data.condition(), "FALSE");
}

TEST_F(DBCallDataTest, NotSignedInAllowsNothingEvenBeforeTheRightsArrive)
{
    // The sign-in is checked ahead of the initialisation: with the session left signed in, the
    // same uninitialised rights are fatal in condition(), as the last test shows.
    rights_.session().loggedIn = false;
    DBCallData data(&rights_.access());
    EXPECT_EQ(__callRightCondition(&rights_.access()), "FALSE");
    EXPECT_EQ(data.getQuery().toStdString(), std::string(kSelect) + " WHERE FALSE");
}

TEST(DBCallFilterTest, FilterConditionTermsInOrder)
{
    const Scoped_Time_Zone inZone("UTC");
    DBCallFilter filter;
    EXPECT_EQ(__callFilterCondition(filter), "TRUE");
    filter.showChats = false;
    // The setters run in another order than the expected terms, which come out as media type,
    // from, to, user, group.
    filter.setTo(QDateTime(QDate(2024, 4, 2), QTime(23, 59, 59), Qt::LocalTime));
    filter.setFrom(QDateTime(QDate(2024, 3, 27), QTime(0, 0), Qt::LocalTime));
    filter.setGroup(-5);
    // 2^53 + 1 has no exact double, so a detour through floating point would end in 992 instead of
    // 993.
    filter.setUser(Q_INT64_C(9007199254740993));
    EXPECT_EQ(__callFilterCondition(filter),
              "(MediaType != 1) AND (CallTime >= 20240327000000) AND (CallTime <= 20240402235959) AND "
              "(User.UserID = 9007199254740993) AND (ACDGroup.GroupID = -5)");
}

TEST(ViewerColumnsTest, TableMatchesTheCallList)
{
    struct Expected
    {
        const char* caption;
        const char* field;
        bool descending;
    };
    // The position in this array is the column id, and the loop runs to VIEWER_COLUMNS_NUMBER, so
    // a new column needs its entry here.
    const Expected expected[] = {
        {"", "IsEmergency", true},
        {"", "IsInbound", false},
        {"", "MediaType", false},
        {"Date and Time", "CallTime", true},
        {"External", "ExternalPartyNo", false},
        {"User", "UserName", false},
        {"Length", "Duration", true},
        {"Call Center", "GroupName", false},
    };
    for (int id = 0; id < Pemtor::VIEWER_COLUMNS_NUMBER; ++id)
    {
        const Pemtor::ViewerColumn& column = Pemtor::viewerColumns[Pemtor::viewerColumnIndex(id)];
        EXPECT_EQ(column.id, id);
        EXPECT_STREQ(column.caption, expected[id].caption) << id;
        EXPECT_STREQ(column.field, expected[id].field) << id;
        EXPECT_EQ(column.descending, expected[id].descending) << id;
    }
    EXPECT_EQ(std::string(Pemtor::viewerColumns[Pemtor::VC_EXTERNAL_PARTY].widthSample).size(), 23u);
    EXPECT_EQ(std::string(Pemtor::viewerColumns[Pemtor::VC_USER_NAME].widthSample).size(), 19u);
    EXPECT_STREQ(Pemtor::viewerColumns[Pemtor::VC_GROUP_NAME].widthSample, "OperatorsGroup");
}

using DBCallDataDeathTest = DBCallDataTest;

// EXPECT_DEATH runs its statement in a child process, so data can be used again afterwards. The
// patterns are regular expressions matched against the error output, hence the escaped brackets,
// and they contain the source text of the assertions: renaming a variable there means changing
// them here.
TEST_F(DBCallDataDeathTest, ViolatedAssumptionsAreFatal)
{
    DBCallData data(&rights_.access());
    EXPECT_DEATH(data.condition(), "recordingAccess->isInitialized\\(\\)");
    EXPECT_DEATH(data.setSort({{Pemtor::VIEWER_COLUMNS_NUMBER, 0}}),
                 "\\(\\*it\\)\\.column >= 0 && \\(\\*it\\)\\.column < VIEWER_COLUMNS_NUMBER");
    EXPECT_DEATH(data.setSort({{-1, 0}}), "column >= 0");
    // The ids run from 0 to 7, so 8 is the first unknown one.
    EXPECT_DEATH(Pemtor::viewerColumnIndex(8), "Unknown viewer column Id");
}

} // namespace
