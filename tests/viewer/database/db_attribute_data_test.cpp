// The user and ACD group lists of the call filter, read through the tunnel
// from the sample data as the sample users: their statements, their order,
// the group rights behind the group list, names that cannot be shown as
// they are, and a statement the database rejects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QSignalSpy>

#include "common/captured_log.h"
#include "fakes/missing_table_data.h"
#include "signed_in_database.h"
#include "viewer/database/db_attribute_data.h"
#include "viewer/session/qj_connection.h"
#include "viewer/session/recording_access.h"
#include "viewer/translatable_string.h"

namespace {

// The upper 32 bits of an id hold the box and the lower 32 the dbID, so onBox1(106) is 4294967296
// + 106 = 4294967402. The shift needs the 64-bit operand; a 32-bit int cannot be shifted by 32.
constexpr qint64 kBox1 = qint64{1} << 32;
constexpr int kSignalWaitMs = 20000;

qint64 onBox1(int dbId)
{
    return kBox1 + dbId;
}

// Keeps the order of ids(), so comparing the result also checks the sort order of the list.
std::vector<QString> namesOf(const Pemtor::DBAttributeData& list)
{
    std::vector<QString> names;
    for (const qint64 id : list.ids())
        names.push_back(list.name(id));
    return names;
}

Signed_In_Database::Options signedInAs(const QString& login, Private_MariaDB* server = nullptr)
{
    Signed_In_Database::Options options;
    options.login = login;
    options.server = server;
    return options;
}

TEST(DBUserDataTest, ListsTheCurrentUsersInNameOrderWithTheirNamesIntact)
{
    // paul has personal rights only, yet sees the other users too: the statement has no rights
    // condition, so the test need not wait for the rights.
    Signed_In_Database session(signedInAs("paul"));
    ASSERT_TRUE(session.ready()) << session.failure();
    Pemtor::DBUserData users;
    EXPECT_EQ(users.statement(), "SELECT UserID, CONCAT(FirstName, CONVERT(' ' USING latin1), LastName) AS __name__ "
                                 "FROM User WHERE IsLast = 1 ORDER BY __name__");

    users.refresh();

    EXPECT_EQ(namesOf(users),
              (std::vector<QString>{"Bob Brown", "Carl Newman", "Dana Demo", "Lena Locked", "Nils Nobody", "Olga Owens",
                                    "Paul Private", "Rita Restricted", QString::fromUtf8("Zo\xC3\xAB Zimmer")}));
    // Id 106 comes first and 107 last, which an order by id could not give.
    EXPECT_EQ(users.ids().front(), onBox1(106));
    EXPECT_EQ(users.name(onBox1(107)), QString::fromUtf8("Zo\xC3\xAB Zimmer"));
    EXPECT_TRUE(users.name(onBox1(109)).isNull()) << "Greta Gone has no current row";
    EXPECT_TRUE(session.boxes().empty());
}

TEST(DBUserDataTest, AMissingOrEmptyNameShowsTheId)
{
    // Declared first so that it outlives the session that uses it.
    Private_MariaDB server;
    Signed_In_Database session(signedInAs("demo", &server));
    ASSERT_TRUE(session.ready()) << session.failure();
    // CONCAT gives NULL as soon as one part is NULL, so the user has no name although LastName is
    // set. The groups cover the empty string and NULL, the latter with a negative id: -4294967295
    // is -1 in the upper half and 1 in the lower.
    for (const char* statement :
         {"INSERT INTO User (UserID, FirstName, LastName, IsLast) VALUES (4294967407, NULL, 'Noname', 1)",
          "INSERT INTO ACDGroup (GroupID, GroupName, IsLast) VALUES (4294967500, '', 1)",
          "INSERT INTO ACDGroup (GroupID, GroupName, IsLast) VALUES (-4294967295, NULL, 1)"})
    {
        std::string error;
        ASSERT_TRUE(Signed_In_Database::runAsAdmin(server, statement, &error)) << error;
    }
    // The group statement is built from the rights, and demo's profile lets the new groups through
    // without an assignment to them.
    ASSERT_TRUE(session.waitForRights());
    Pemtor::DBUserData users;
    Pemtor::DBACDGroupData groups;

    users.refresh();
    groups.refresh();

    EXPECT_EQ(users.name(4294967407), "4294967407");
    EXPECT_EQ(groups.name(4294967500), "4294967500");
    EXPECT_EQ(groups.name(-4294967295), "-4294967295");
}

TEST(DBACDGroupDataTest, ListsTheGroupsTheUserHasRightsIn)
{
    struct Case
    {
        QString login;
        QString statement;
        std::vector<QString> names;
    };
    const Case cases[] = {
        // The profile grants group rights: every current group.
        {"demo",
         "SELECT GroupID, GroupName AS __name__ FROM ACDGroup WHERE IsLast = 1 ORDER BY __name__",
         {"Billing", "Sales", "Support"}},
        // Own calls in Support; no access in Sales lists nothing of it.
        {"olga",
         "SELECT GroupID, GroupName AS __name__ FROM ACDGroup WHERE (IsLast = 1) AND ((GroupID = 4294967498)) "
         "ORDER BY __name__",
         {"Support"}},
        // Personal rights only and no group.
        {"paul", "SELECT GroupID, GroupName AS __name__ FROM ACDGroup WHERE FALSE ORDER BY __name__", {}},
    };
    for (const Case& c : cases)
    {
        Signed_In_Database session(signedInAs(c.login));
        ASSERT_TRUE(session.ready()) << session.failure();
        // A session that is ready may still lack the rights, and the group condition is built from
        // them.
        ASSERT_TRUE(session.waitForRights()) << c.login.toStdString();
        Pemtor::DBACDGroupData groups;

        // With FALSE as the condition, as for paul, this leaves an empty list and shows no message
        // box.
        groups.refresh();

        EXPECT_EQ(groups.statement(), c.statement) << c.login.toStdString();
        EXPECT_EQ(namesOf(groups), c.names) << c.login.toStdString();
        EXPECT_TRUE(session.boxes().empty()) << c.login.toStdString();
    }
}

TEST(DBACDGroupDataTest, EachRightsLevelAboveNoneAddsItsGroupInKeyOrder)
{
    Signed_In_Database session(signedInAs("olga"));
    ASSERT_TRUE(session.ready()) << session.failure();
    ASSERT_TRUE(session.waitForRights());
    QSignalSpy changed(&session.rights(), &Pemtor::RecordingAccess::recordingAccessChanged);
    ASSERT_TRUE(session.peer().command("assignment-add " + session.viewer() + " Billing craViewAll supervisor",
                                       "notified " + session.viewer()));
    ASSERT_TRUE(changed.wait(kSignalWaitMs));

    // Keys decide the order here, so Support (2^32 + 202) precedes Billing (2^32 + 203); the list
    // below is sorted by name and puts Billing first.
    EXPECT_EQ(__groupRightCondition(), "(GroupID = 4294967498) OR (GroupID = 4294967499)");
    Pemtor::DBACDGroupData groups;
    groups.refresh();
    EXPECT_EQ(namesOf(groups), (std::vector<QString>{"Billing", "Support"}));
}

TEST(DBACDGroupDataTest, NobodySignedInMaySeeNoGroup)
{
    Signed_In_Database session(signedInAs("demo"));
    ASSERT_TRUE(session.ready()) << session.failure();
    ASSERT_TRUE(session.waitForRights());
    // Establishes that demo had access to the groups, so the FALSE below comes from the logout and
    // not from rights that had yet to arrive.
    ASSERT_EQ(__groupRightCondition(), "TRUE");

    session.connection().logout();

    EXPECT_EQ(__groupRightCondition(), "FALSE");
    // Asks for the condition without refresh(), as no signed-in connection is left to send a
    // statement over.
    EXPECT_EQ(Pemtor::DBACDGroupData().condition(), "FALSE");
}

TEST(DBAttributeDataTest, ARejectedStatementShowsTheNoResponseTextAndLeavesTheListEmpty)
{
    Signed_In_Database session(signedInAs("demo"));
    ASSERT_TRUE(session.ready()) << session.failure();
    Pemtor::DBUserData users;
    // A list that loads first shows that the connection works, so the failure below belongs to the
    // missing table.
    users.refresh();
    ASSERT_FALSE(users.ids().isEmpty());
    Missing_Table_Data missing;
    const Captured_Log log({{"db_connection", 0}});

    missing.refresh();

    EXPECT_TRUE(missing.ids().isEmpty());
    // Compares the whole list of boxes, so a second message for the same failure would break the
    // test too.
    EXPECT_EQ(session.takeBoxes(), std::vector<QString>{Pemtor::translate(tsNoResponse)});
    EXPECT_NE(log.text().find("DBConnection::traceError(): "), std::string::npos);
}

} // namespace
