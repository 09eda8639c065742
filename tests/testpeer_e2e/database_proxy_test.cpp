// The recordings database as the viewer reaches it: log in, take the account
// the client gate hands out, and let the database driver talk through the
// Unix-socket proxy to channel "port:3306", which the peer relays to a private
// MariaDB server (started once for these tests, skipped when it cannot start).
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>

#include "ipc/login_types.h"
#include "ipc/pemtor.h"
#include "gate_client.h"
#include "peer_over_tunnel.h"
#include "common/private_mariadb.h"
#include "qjnet/proxy/pipe_qjn_proxy.h"
#include "qjnet/proxy/private_socket_path.h"
#include "qjnet/server/qjn_srv.h"

namespace {

// Names the Qt connection that the test adds and TearDown removes, so both must use the same
// string.
const char* const kConnectionName = "e2e-recordings";
// Number of rows expected in the `Call` table, checked before and again after the refused writes.
constexpr int kSeededCalls = 49;

using ProxyHandle = std::unique_ptr<PipeQJN_Proxy, decltype(&pipe2qjn_proxy_close)>;

std::string sqlError(const QSqlQuery& query)
{
    return query.lastError().text().toStdString();
}

class DatabaseProxyTest : public ::testing::Test
{
protected:
    // One server is shared by the whole suite. Whether it started is not checked here but in
    // SetUp, through its port.
    static void SetUpTestSuite() { database_ = new Private_MariaDB; }

    static void TearDownTestSuite()
    {
        delete database_;
        database_ = nullptr;
    }

    void SetUp() override
    {
        // A port of 0 means there is no server. FAIL returns from SetUp at once, so tunnel_ and
        // gate_ stay null and the test body does not run, but TearDown still does.
        if (database_->port() == 0)
            FAIL() << "scripts/start-mariadb could not start a server (scripts/install-deps installs mariadb-server)\n"
                   << database_->output();
        tunnel_ = std::make_unique<Peer_Over_Tunnel>(
            [](Testpeer_Options& options) { options.mysql_port = database_->port(); });
        ASSERT_TRUE(tunnel_->connected());
        gate_ = std::make_unique<Gate_Client>(tunnel_->viewer());
    }

    void TearDown() override
    {
        // Qt wants no QSqlDatabase or QSqlQuery still using a connection when it is removed, which
        // is why the test keeps its own in an inner block. If SetUp ended early the name was never
        // added, and the call does nothing. The gate goes before the tunnel whose viewer it was
        // built on.
        QSqlDatabase::removeDatabase(kConnectionName);
        gate_.reset();
        tunnel_.reset();
    }

    static Private_MariaDB* database_;
    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<Gate_Client> gate_;
};

Private_MariaDB* DatabaseProxyTest::database_ = nullptr;

TEST_F(DatabaseProxyTest, HandedOutAccountReadsTheRecordingsThroughTheProxyButCannotWrite)
{
    const t_login_result session = gate_->login("demo", "demo");
    ASSERT_EQ(session.LoginResult, Login_Ok);
    IPC_Pemtor::CLNT_UI_MySQL_Login account{};
    gate_->stub().get_mysql_login(&account);

    const ESL_String socketPath = Private_Socket_Path::for_login("demo", (database_->folder() + "/sockets").c_str());
    // The handle calls pipe2qjn_proxy_close when the test ends, also after a failed ASSERT. Being
    // declared outside the database block, it outlives the connection that runs through it.
    ProxyHandle proxy(pipe2qjn_proxy_try_create("qj:0;port:3306", socketPath.c_str()), &pipe2qjn_proxy_close);
    ASSERT_NE(proxy, nullptr);

    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", kConnectionName);
        ASSERT_TRUE(db.isValid()) << "the QMYSQL driver is missing (libqt6sql6-mysql)";
        db.setHostName("localhost");
        db.setConnectOptions(QString("UNIX_SOCKET=%1").arg(QString::fromUtf8(socketPath.c_str())));
        db.setDatabaseName("messagerecording");
        db.setUserName(QString::fromUtf8(account.Login));
        db.setPassword(QString::fromUtf8(account.Password));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        EXPECT_EQ(proxy->relay_count(), 1u) << "the driver came through the proxy";

        QSqlQuery count(db);
        ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM `Call`")) << sqlError(count);
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), kSeededCalls);

        // The logged-in user's own row, found by the id the login answered.
        const qint64 userId = (static_cast<qint64>(session.UrmId.boxID) << 32) + session.UrmId.dbID;
        // The id has boxID above the low 32 bits and dbID added: boxID 2 and dbID 5 give
        // 8589934597. The cast comes first so that the shift is done in 64 bits.
        QSqlQuery user(db);
        ASSERT_TRUE(
            user.exec(QString("SELECT FirstName, LastName FROM `User` WHERE UserID = %1 AND IsLast = 1").arg(userId)))
            << sqlError(user);
        ASSERT_TRUE(user.next());
        EXPECT_EQ(user.value(0).toString(), "Dana");
        EXPECT_EQ(user.value(1).toString(), "Demo");

        for (const char* change : {"UPDATE `Call` SET Duration = 0", "DELETE FROM `Call`"})
        {
            QSqlQuery refused(db);
            EXPECT_FALSE(refused.exec(change)) << change << ": the viewer's account is read-only";
        }
        // The DELETE has no WHERE clause, so had it worked the count would be 0. The UPDATE could
        // not change the count, and only its failed exec shows that it was refused.
        ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM `Call`")) << sqlError(count);
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), kSeededCalls);
        db.close();
    }
    // session is const and the stub takes a pointer, so the id is copied first.
    TID client = session.ClientId;
    gate_->stub().logout(&client);
}

} // namespace
