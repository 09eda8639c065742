// The recordings database connection through the tunnel's socket proxy to a
// private MariaDB: the accepted and refused schema versions, a refused
// account, the socket path kept from the first login and left to another
// instance that listens there, closing, and the call list's cursor that runs
// only when asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/captured_log.h"
#include "qjnet/proxy/pipe_qjn_proxy.h"
#include "qjnet/proxy/private_socket_path.h"
#include "qjnet/proxy/private_unix_listener.h"
#include "signed_in_database.h"
#include "viewer/database/db_connection.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/translatable_string.h"

namespace {

// An empty path is turned away first, so the check also works when no connection has set a path.
// F_OK asks just whether the name exists in the file system; it does not tell whether anything
// listens there, so a leftover socket file counts as existing.
bool socketExists(const QString& path)
{
    return !path.isEmpty() && ::access(path.toLocal8Bit().constData(), F_OK) == 0;
}

// A session built without options has already opened the database, so the test starts from a
// working connection. The proxy and the socket path are static members of DBConnection and carry
// over from one test to the next in the same process.
TEST(DBConnectionTest, OpensThroughTheProxyAndCloseRemovesConnectionProxyAndSocket)
{
    Signed_In_Database session;
    ASSERT_TRUE(session.ready()) << session.failure();
    EXPECT_TRUE(session.boxes().empty());
    ASSERT_NE(DBConnection::proxy, nullptr);
    EXPECT_EQ(QString::fromLocal8Bit(DBConnection::proxy->socket_path().c_str()), DBConnection::socketPath);
    EXPECT_TRUE(socketExists(DBConnection::socketPath));
    EXPECT_TRUE(QSqlDatabase::database().isOpen());

    DBConnection::close();
    // Without an argument, contains() asks for Qt's default connection, the one that queries use
    // when they name no database.
    EXPECT_FALSE(QSqlDatabase::contains());
    EXPECT_EQ(DBConnection::proxy, nullptr);
    // The helper returns false for an empty path as well as for a removed file, so this holds
    // whether or not close() keeps the path.
    EXPECT_FALSE(socketExists(DBConnection::socketPath));
    // Nothing left to close.
    DBConnection::close();
    EXPECT_EQ(DBConnection::proxy, nullptr);
}

TEST(DBConnectionTest, TheSchemaVersionDecides)
{
    // Declared before the session, so it is destroyed after it; options.server is a bare pointer
    // to this object.
    Private_MariaDB server;
    Signed_In_Database::Options options;
    options.server = &server;
    options.openDatabase = false;
    Signed_In_Database session(options);
    ASSERT_TRUE(session.ready()) << session.failure();

    struct Case
    {
        std::vector<QString> change;
        bool accepted;
        QString shown; // the version text 17 names
        std::string logged;
    };
    // The cases share one server and build on each other, so their order matters. The row is first
    // set to 111 and then deleted, and 113 goes into the empty table. An empty table is reported
    // to the user as version 0 but has a log line of its own.
    const Case cases[] = {
        {{}, true, {}, {}},
        {{"UPDATE version SET Version = 111"},
         false,
         "111",
         "DBConnection::open(): Database version is 111, but the automatic call recording viewer supports versions "
         ">= 112\n"},
        {{"DELETE FROM version"},
         false,
         "0",
         "DBConnection::open(): Failed to read the database version number from the version table\n"},
        {{"INSERT INTO version (Version) VALUES (113)"}, true, {}, {}},
    };
    for (const Case& c : cases)
    {
        const std::string context = c.change.empty() ? "as seeded" : c.change.front().toStdString();
        for (const QString& statement : c.change)
        {
            std::string error;
            // A statement that fails ends the test, since the later cases would start from the
            // wrong table contents.
            ASSERT_TRUE(Signed_In_Database::runAsAdmin(server, statement, &error)) << error;
        }
        // Created after the statements have run and anew for each case, so the text searched below
        // belongs to this one attempt to open.
        const Captured_Log log({{"db_connection", 0}});
        EXPECT_EQ(session.openDatabase(), c.accepted) << context;
        // Taking the boxes has to leave the session's list empty, because each refused case
        // expects exactly one box of its own.
        const std::vector<QString> boxes = session.takeBoxes();
        if (c.accepted)
        {
            // An accepted version is silent: no box and no log line from DBConnection.
            EXPECT_TRUE(boxes.empty()) << context;
            EXPECT_EQ(log.text().find("DBConnection::"), std::string::npos) << context;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << context;
        EXPECT_EQ(boxes[0], Pemtor::translate(tsDatabaseIncompatible).arg(c.shown)) << context;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << context << "\n" << log.text();
    }
}

TEST(DBConnectionTest, ARefusedAccountShowsTheLoginTextAndLogsTheDatabaseError)
{
    Signed_In_Database::Options options;
    options.openDatabase = false;
    Signed_In_Database session(options);
    ASSERT_TRUE(session.ready()) << session.failure();
    const Captured_Log log({{"db_connection", 0}});

    // The user name is right and just the password is wrong, so the refusal comes from the
    // database's login check and not from the proxy or the schema version.
    EXPECT_FALSE(session.openDatabase(session.mysqlUser(), "wrong"));

    EXPECT_EQ(session.takeBoxes(), std::vector<QString>{Pemtor::translate(tsLoginFailed)});
    // The fixed beginning of the entry is compared; the text after the tab comes from the driver
    // and the server.
    EXPECT_NE(log.text().find("DBConnection::traceError(): The database reported an error:\n\t"), std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("wrong"), std::string::npos) << "the password is never logged";
    // The proxy stays until the next open or close.
    EXPECT_NE(DBConnection::proxy, nullptr);
    // Without arguments the session's own account is used. A failed login must not block the next
    // attempt, even with the earlier proxy still there.
    EXPECT_TRUE(session.openDatabase());
    EXPECT_TRUE(session.boxes().empty());
}

TEST(DBConnectionTest, TheFirstLoginsSocketPathIsKeptForTheWholeRun)
{
    Signed_In_Database::Options options;
    options.openDatabase = false;
    Signed_In_Database session(options);
    ASSERT_TRUE(session.ready()) << session.failure();
    // As at the start of a run.
    DBConnection::socketPath.clear();

    ASSERT_TRUE(session.openDatabase());
    const QString first = DBConnection::socketPath;
    EXPECT_EQ(first, QString::fromLocal8Bit(Private_Socket_Path::for_login("demo").c_str()));
    // A second login under another name, with the same database account. The path must stay the
    // one derived from "demo", and the new proxy must listen there and not at a path made from
    // "olga".
    ASSERT_TRUE(DBConnection::open("olga", "messagerecording", session.mysqlUser(), session.mysqlPassword()));
    EXPECT_EQ(DBConnection::socketPath, first);
    ASSERT_NE(DBConnection::proxy, nullptr);
    EXPECT_EQ(QString::fromLocal8Bit(DBConnection::proxy->socket_path().c_str()), first);
    EXPECT_TRUE(socketExists(first));
    EXPECT_FALSE(socketExists(QString::fromLocal8Bit(Private_Socket_Path::for_login("olga").c_str())));
}

class OptimalSqlSelectCursorTest : public ::testing::Test
{
protected:
    // The check stands here and not in a constructor because ASSERT macros return from a void
    // function. When it fails, gtest skips the test body.
    void SetUp() override { ASSERT_TRUE(session_.ready()) << session_.failure(); }

    // As a member of the fixture it outlives the cursors, which are local to the test bodies.
    Signed_In_Database session_;
};

TEST_F(OptimalSqlSelectCursorTest, RunsOnlyWhenSelectedAndBuildsItsFieldsFromTheFirstSuccess)
{
    // The handle names no connection, yet the select below finds rows, so the cursor works on the
    // default connection that the session opened.
    Pemtor::OptimalSqlSelectCursor cursor("SELECT UserID, FirstName FROM User WHERE IsLast = 1", QSqlDatabase());
    EXPECT_FALSE(cursor.query().isActive());
    EXPECT_TRUE(cursor.query().lastQuery().isEmpty());
    EXPECT_FALSE(cursor.isPopulated());
    EXPECT_EQ(cursor.columnCount(), 0);

    // Filter and sort do not change the statement: all 9 rows come back, just as with the plain
    // select() that follows.
    ASSERT_TRUE(cursor.select("ignored filter", "ignored sort"));
    EXPECT_TRUE(cursor.isPopulated());
    EXPECT_EQ(cursor.fields().count(), 2);
    EXPECT_EQ(cursor.fields().fieldName(0), "UserID");
    EXPECT_EQ(cursor.rowCount(), 9);
    ASSERT_TRUE(cursor.select());
    EXPECT_EQ(cursor.rowCount(), 9);

    // exec() replaces the statement and rebuilds the fields, so the count goes from two to one.
    // The ORDER BY makes the first row predictable.
    ASSERT_TRUE(cursor.exec("SELECT GroupName FROM ACDGroup WHERE IsLast = 1 ORDER BY GroupName"));
    EXPECT_EQ(cursor.statement(), "SELECT GroupName FROM ACDGroup WHERE IsLast = 1 ORDER BY GroupName");
    ASSERT_EQ(cursor.fields().count(), 1);
    EXPECT_EQ(cursor.fields().fieldName(0), "GroupName");
    ASSERT_EQ(cursor.rowCount(), 3);
    EXPECT_EQ(cursor.data(cursor.index(0, 0)).toString(), "Billing");
}

TEST_F(OptimalSqlSelectCursorTest, AFailedStatementReportsFalseAndBuildsNoFields)
{
    // The table does not exist, so the server rejects the statement; the cursor must keep the
    // error and stay without rows.
    Pemtor::OptimalSqlSelectCursor cursor("SELECT * FROM NoSuchTable", QSqlDatabase());
    EXPECT_FALSE(cursor.select());
    EXPECT_FALSE(cursor.isPopulated());
    EXPECT_TRUE(cursor.lastError().isValid());
    EXPECT_EQ(cursor.rowCount(), 0);
}

// Another pemtor of the same login listens at the path asked for: the proxy
// takes a path of its own, the driver reaches the database through that one,
// and the other's socket is left as it was.
TEST(DBConnectionTest, AnotherInstancesSocketIsLeftAndTheDriverUsesTheProxysOwnPath)
{
    Signed_In_Database::Options options;
    options.openDatabase = false;
    Signed_In_Database session(options);
    ASSERT_TRUE(session.ready()) << session.failure();
    DBConnection::socketPath.clear();
    const std::string wanted = Private_Socket_Path::for_login("demo").c_str();
    // It takes the path before the database is opened and holds it to the end of the test, so the
    // last check can still find its socket.
    Private_Unix_Listener other(wanted.c_str());

    ASSERT_TRUE(session.openDatabase());
    // The static path remains the one asked for, although the proxy listens elsewhere. The address
    // in use has to be read from the proxy's socket_path().
    EXPECT_EQ(DBConnection::socketPath, QString::fromStdString(wanted));
    ASSERT_NE(DBConnection::proxy, nullptr);
    // Copied now, because close() resets the proxy and the name is needed afterwards.
    const std::string own = DBConnection::proxy->socket_path().c_str();
    EXPECT_NE(own, wanted);
    QSqlQuery query;
    // A query that succeeds shows that the driver was given the proxy's own path, since nothing
    // behind the other listener answers as a database.
    EXPECT_TRUE(query.exec("SELECT COUNT(*) FROM `Call`"));
    DBConnection::close();
    EXPECT_FALSE(socketExists(QString::fromStdString(own)));
    EXPECT_TRUE(socketExists(QString::fromStdString(wanted)));
}

} // namespace
