// The recordings database as the viewer reaches it: log in, take the account
// the client gate hands out, and let the database driver talk through the
// Unix-socket proxy to channel "port:3306", which the peer relays to a private
// MariaDB server (started once for these tests, skipped when it cannot start).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ipc/login_types.h"
#include "ipc/pemtor.h"
#include "peer_over_tunnel.h"
#include "qjnet/pipe_qjn_proxy.h"
#include "qjnet/private_socket_path.h"
#include "qjnet/qjn_client_connection.h"
#include "qjnet/qjn_srv.h"

namespace {

const std::string kStartMariadb = PEMTOR_TESTPEER_DATA "/../../scripts/start-mariadb";
const char* const kConnectionName = "e2e-recordings";
constexpr int kSeededCalls = 49;

using ProxyHandle = std::unique_ptr<PipeQJN_Proxy, decltype(&pipe2qjn_proxy_close)>;

std::string sqlError(const QSqlQuery& query) { return query.lastError().text().toStdString(); }

class DatabaseProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A short folder: the server's socket path must fit sun_path.
    char pattern[] = "/tmp/pemtor-e2e.XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = new std::string(pattern);
    const std::string command = kStartMariadb + " --dir " + *folder_ + " > " + *folder_ + "/start.log 2>&1";
    if (std::system(command.c_str()) == 0) std::ifstream(*folder_ + "/port") >> databasePort_;
  }

  static void TearDownTestSuite() {
    if (!folder_) return;
    const std::string command = kStartMariadb + " --stop --dir " + *folder_ + " > /dev/null 2>&1";
    (void)std::system(command.c_str());
    std::filesystem::remove_all(*folder_);
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (databasePort_ <= 0)
      GTEST_SKIP() << "scripts/start-mariadb could not start a server (is mariadb-server installed?)";
    tunnel_ = std::make_unique<Peer_Over_Tunnel>(
        [](Testpeer_Options& options) { options.mysql_port = databasePort_; });
    ASSERT_TRUE(tunnel_->connected());
    gate_ = std::make_unique<QJN_Client_Connection>("qj:0;app:AT_CLIENT_GATE", tunnel_->viewer(), QJN_OBR_NO_BUFFER);
    stub_ = std::make_unique<IPC_Pemtor::Pemtor_client_stub>(gate_->connection());
  }

  void TearDown() override {
    QSqlDatabase::removeDatabase(kConnectionName);
    stub_.reset();
    gate_.reset();
    tunnel_.reset();
  }

  t_login_result login(const char* name, const char* password) {
    t_login_info info{};
    std::strncpy(info.Login, name, sizeof info.Login - 1);
    std::strncpy(info.Password, password, sizeof info.Password - 1);
    t_login_result result{};
    stub_->login(&result, &info);
    return result;
  }

  static std::string* folder_;
  static int databasePort_;
  std::unique_ptr<Peer_Over_Tunnel> tunnel_;
  std::unique_ptr<QJN_Client_Connection> gate_;
  std::unique_ptr<IPC_Pemtor::Pemtor_client_stub> stub_;
};

std::string* DatabaseProxyTest::folder_ = nullptr;
int DatabaseProxyTest::databasePort_ = 0;

TEST_F(DatabaseProxyTest, HandedOutAccountReadsTheRecordingsThroughTheProxyButCannotWrite) {
  const t_login_result session = login("demo", "demo");
  ASSERT_EQ(session.LoginResult, Login_Ok);
  IPC_Pemtor::CLNT_UI_MySQL_Login account{};
  stub_->get_mysql_login(&account);

  const ESL_String socketPath = Private_Socket_Path::for_login("demo", (*folder_ + "/sockets").c_str());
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
    QSqlQuery user(db);
    ASSERT_TRUE(user.exec(QString("SELECT FirstName, LastName FROM `User` WHERE UserID = %1 AND IsLast = 1")
                              .arg(userId)))
        << sqlError(user);
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toString(), "Dana");
    EXPECT_EQ(user.value(1).toString(), "Demo");

    for (const char* change : {"UPDATE `Call` SET Duration = 0", "DELETE FROM `Call`"}) {
      QSqlQuery refused(db);
      EXPECT_FALSE(refused.exec(change)) << change << ": the viewer's account is read-only";
    }
    ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM `Call`")) << sqlError(count);
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), kSeededCalls);
    db.close();
  }
  TID client = session.ClientId;
  stub_->logout(&client);
}

}  // namespace
