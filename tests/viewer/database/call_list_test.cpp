// The call list's statement against the sample recordings, signed in to the
// test peer as its sample users: what each may see, a few filters checked
// against statements written by hand, and a rights change sent by the peer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "scoped_time_zone.h"
#include "signed_in_database.h"
#include "viewer/database/db_call_data.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/session/recording_access.h"

namespace {

using Pemtor::DBCallData;
using Pemtor::DBCallFilter;

constexpr int kWaitMs = 20000;
// Support's id in the database's 64-bit form (box 1, dbID 202).
constexpr const char* kSupportId = "4294967498";

struct Sample_User
{
    const char* login;
    // What the sign-in's notifications leave in the rights: the profile's
    // name and the number of groups with some access.
    const char* profileName;
    int groupsWithAccess;
    int visibleCalls; // testpeer/README.md
};

// The rights object outlives each sign-in, so waiting for "initialised" is
// not enough: wait until it holds this user's profile and groups.
bool waitForRightsOf(Signed_In_Database& db, const Sample_User& user)
{
    return QTest::qWaitFor(
        [&] {
            const Pemtor::RecordingAccess& rights = db.rights();
            return rights.isInitialized() && rights.profile().Profile_Name == QString::fromUtf8(user.profileName) &&
                   rights.groupAccess().size() == user.groupsWithAccess;
        },
        kWaitMs);
}

// Every row of the statement, fetched through the cursor as the call table
// fetches them; -1 when the statement fails.
int rowsListed(const DBCallData& data)
{
    std::unique_ptr<Pemtor::OptimalSqlSelectCursor> cursor(data.createCursor());
    if (!cursor->select())
        return -1;
    while (cursor->canFetchMore())
        cursor->fetchMore();
    return cursor->rowCount();
}

int rowsListed(const DBCallFilter& filter)
{
    DBCallData data;
    data.setFilter(filter);
    data.setSort({{Pemtor::VC_CALL_TIME, 1}});
    return rowsListed(data);
}

// A count by a statement of the test's own on the same connection.
int counted(const QString& where)
{
    QSqlQuery query("SELECT COUNT(*) FROM `Call` WHERE " + where);
    if (!query.next())
    {
        ADD_FAILURE() << query.lastError().text().toStdString();
        return -1;
    }
    return query.value(0).toInt();
}

class CallListTest : public ::testing::TestWithParam<Sample_User>
{};

TEST_P(CallListTest, SampleUserSeesWhatTheRightsAllow)
{
    const Sample_User& user = GetParam();
    Signed_In_Database::Options options;
    options.login = user.login;
    Signed_In_Database db(options);
    ASSERT_TRUE(db.ready()) << db.failure();
    ASSERT_TRUE(waitForRightsOf(db, user));
    EXPECT_EQ(rowsListed(DBCallFilter()), user.visibleCalls);
    EXPECT_TRUE(db.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(SampleUsers, CallListTest,
                         ::testing::Values(Sample_User{"demo", "Supervisors", 2, 49},
                                           Sample_User{"olga", "Agents", 1, 6},
                                           Sample_User{"paul", "Personal only", 0, 14}, Sample_User{"nils", "", 0, 0}),
                         [](const ::testing::TestParamInfo<Sample_User>& info) {
                             return std::string(info.param.login);
                         });

TEST(CallListFilterTest, FiltersAgreeWithHandWrittenStatements)
{
    const Sample_User demo{"demo", "Supervisors", 2, 49};
    Signed_In_Database db;
    ASSERT_TRUE(db.ready()) << db.failure();
    ASSERT_TRUE(waitForRightsOf(db, demo));

    DBCallFilter chats;
    chats.showCalls = false;
    EXPECT_EQ(rowsListed(chats), 2);
    EXPECT_EQ(rowsListed(chats), counted("MediaType = 1"));

    // "<empty>": calls without a user and calls whose user has no current row.
    DBCallFilter withoutUser;
    withoutUser.setUser(0);
    const int expectedWithoutUser =
        counted("UserID IS NULL OR UserID NOT IN (SELECT UserID FROM User WHERE IsLast = 1)");
    EXPECT_GT(expectedWithoutUser, 0);
    EXPECT_EQ(rowsListed(withoutUser), expectedWithoutUser);

    // 31 March 2024 in Berlin has 23 hours: 23:00 UTC the day before to 22:00 UTC.
    const Scoped_Time_Zone inBerlin("Europe/Berlin");
    DBCallFilter oneDay;
    oneDay.setFrom(QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::LocalTime));
    oneDay.setTo(QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59), Qt::LocalTime));
    const int expectedOneDay = counted("CallTime BETWEEN '2024-03-30 23:00:00' AND '2024-03-31 21:59:59'");
    EXPECT_GT(expectedOneDay, 0);
    EXPECT_EQ(rowsListed(oneDay), expectedOneDay);
    EXPECT_TRUE(db.boxes().empty());
}

TEST(CallListRightsTest, RightsChangeFromThePeerReachesTheNextStatement)
{
    const Sample_User olga{"olga", "Agents", 1, 6};
    Signed_In_Database::Options options;
    options.login = olga.login;
    Signed_In_Database db(options);
    ASSERT_TRUE(db.ready()) << db.failure();
    ASSERT_TRUE(waitForRightsOf(db, olga));
    ASSERT_EQ(rowsListed(DBCallFilter()), olga.visibleCalls);

    QSignalSpy changed(&db.rights(), &Pemtor::RecordingAccess::recordingAccessChanged);
    ASSERT_TRUE(
        db.peer().command("assignment-update " + db.viewer() + " Support craViewAll", "notified " + db.viewer()));
    ASSERT_TRUE(changed.count() > 0 || changed.wait(kWaitMs));

    DBCallData data;
    EXPECT_TRUE(data.getQuery().contains(QString("(ACDGroupID = %1)").arg(kSupportId)));
    EXPECT_EQ(rowsListed(data), counted(QString("ACDGroupID = %1 AND IsEmergency = 0").arg(kSupportId)));
    EXPECT_GT(rowsListed(data), olga.visibleCalls);
}

} // namespace
