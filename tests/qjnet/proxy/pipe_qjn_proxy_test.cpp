// The Unix-socket proxy over a real tunnel pair: local connections become
// "port:" channels that the accepting side connects to a local TCP service,
// and the database driver reaches a private MariaDB server through it.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "esl/esl_exception.h"
#include "proxy_test_support.h"
#include "qjnet/proxy/pipe_qjn_proxy.h"
#include "qjnet/proxy/private_socket_path.h"
#include "qjnet/server/qjn_own_app.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/channels/qjn_routing_local_resolver.h"
#include "qjnet/server/qjn_srv.h"
#include "test_pki_suite.h"
#include "tunnel_test_support.h"

namespace {

constexpr ESL_UINT16 mysql_port = 3306;

using Proxy_Handle = std::unique_ptr<PipeQJN_Proxy, decltype(&pipe2qjn_proxy_close)>;

// Echoes what one connection sends until it closes.
void echo(int fd)
{
    char buffer[8192];
    for (;;)
    {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || ::send(fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
            return;
    }
}

// "sockets/pemtor.sock.demo" and a later proxy's ".N" (up to ".64").
constexpr size_t socket_room = 27;

class PipeQJN_Proxy_Test : public Test_PKI_Suite
{
protected:
    void SetUp() override
    {
        if (!temp_.why_not().empty())
            GTEST_SKIP() << temp_.why_not();
    }

    // The accepting side sends "port:3306" to the database's port, and every
    // other port to itself on loopback.
    void start_tunnel(int database_port = 0)
    {
        ASSERT_TRUE(pki_->ok) << "the openssl tool could not make the test certificates";
        use_test_identity(*pki_);
        QJN_address_resolver resolver = [database_port](IP_Addr& endpoint, ESL_UINT16 port, int) {
            if (port == mysql_port && database_port != 0)
                endpoint = IP_Addr::v4(0x7F000001, ESL_UINT16(database_port));
        };
        peer_ = std::make_unique<QJN_Srv>("qj:system", 10, nullptr, resolver, 60000, 250000,
                                          std::make_unique<QJN_routing_local_resolver>(qjn_parse_app_type, 0, true));
        const ESL_UINT16 port = free_loopback_port();
        ASSERT_GE(peer_->new_QJN_tunnel_acceptor_safe(port, 10), 0);
        viewer_ = std::make_unique<QJN_Srv>("pemtor:unknown_user", 10, nullptr, QJN_address_resolver(), 60000, 250000);
        ASSERT_GE(viewer_->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, port), kTunnelTimeoutMs, nullptr), 0);
        ASSERT_FALSE(temp_.path().empty());
        socket_path_ = Private_Socket_Path::for_login("demo", (temp_.path() + "/sockets").c_str()).c_str();
    }

    std::unique_ptr<PipeQJN_Proxy> proxy_to(int port)
    {
        const std::string destination = "qj:0;port:" + std::to_string(port);
        return std::make_unique<PipeQJN_Proxy>(viewer_.get(), destination.c_str(), socket_path_.c_str());
    }

    void TearDown() override
    {
        viewer_.reset();
        peer_.reset();
    }

    Short_Temp_Folder temp_{"pemtor-pxy-", socket_room};
    std::string socket_path_;
    std::unique_ptr<QJN_Srv> peer_;
    std::unique_ptr<QJN_Srv> viewer_;
};

TEST_F(PipeQJN_Proxy_Test, RelaysLargeDataBothWaysInOrder)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    Tcp_Service service(echo);
    auto proxy = proxy_to(service.port());

    const int first = connect_unix(socket_path_);
    const int second = connect_unix(socket_path_);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const std::string one = pattern(3000000, 1);
    const std::string two = pattern(700000, 2);
    std::thread writer_one([&] { EXPECT_TRUE(write_all(first, one)); });
    std::thread writer_two([&] { EXPECT_TRUE(write_all(second, two)); });
    const std::string back_two = read_up_to(second, two.size());
    const std::string back_one = read_up_to(first, one.size());
    writer_one.join();
    writer_two.join();
    EXPECT_EQ(one.size(), back_one.size());
    EXPECT_TRUE(back_one == one);
    EXPECT_EQ(two.size(), back_two.size());
    EXPECT_TRUE(back_two == two);
    EXPECT_EQ(2u, proxy->relay_count());

    ::close(first);
    ::close(second);
    EXPECT_TRUE(wait_for([&] { return proxy->relay_count() == 0; }));
}

// The service writes far more than the relay buffer and the channel window
// hold before the local program reads anything: once the channel stops, only
// reading the end again as the buffer drains moves the rest.
TEST_F(PipeQJN_Proxy_Test, DeliversEverythingToASlowReader)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    const std::string data = pattern(2000000, 7);
    Tcp_Service service([&](int fd) {
        write_all(fd, data);
        char byte;
        ::recv(fd, &byte, 1, 0);
    });
    auto proxy = proxy_to(service.port());

    const int client = connect_unix(socket_path_);
    ASSERT_GE(client, 0);
    // Small receive room, so the relay stops on a full local socket too.
    const int small = 4096;
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string received = read_up_to(client, data.size());
    EXPECT_EQ(data.size(), received.size());
    EXPECT_TRUE(received == data);
    ::close(client);
    EXPECT_TRUE(wait_for([&] { return proxy->relay_count() == 0; }));
}

TEST_F(PipeQJN_Proxy_Test, ClosingEitherSideEndsTheRelay)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    std::atomic<int> service_saw_close{0};
    Tcp_Service service([&](int fd) {
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0 && buffer[0] == 'q')
            return; // the service hangs up
        if (n == 0)
            ++service_saw_close;
    });
    auto proxy = proxy_to(service.port());

    const int hung_up_on = connect_unix(socket_path_);
    ASSERT_GE(hung_up_on, 0);
    ASSERT_TRUE(write_all(hung_up_on, "q"));
    EXPECT_TRUE(sees_close(hung_up_on));
    ::close(hung_up_on);

    const int hanging_up = connect_unix(socket_path_);
    ASSERT_GE(hanging_up, 0);
    ASSERT_TRUE(wait_for([&] { return service.accepted() == 2; }));
    ::close(hanging_up);
    EXPECT_TRUE(wait_for([&] { return service_saw_close.load() == 1; }));
    EXPECT_TRUE(wait_for([&] { return proxy->relay_count() == 0; }));
}

// A database client says goodbye and hangs up just before the program stops
// the proxy: the goodbye still reaches the service, ahead of the close, or
// the database counts an aborted connection.
TEST_F(PipeQJN_Proxy_Test, WhatTheLocalProgramWroteBeforeTheProxyStopsReachesTheService)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    std::mutex mutex;
    std::vector<std::string> received;
    Tcp_Service service([&](int fd) {
        std::string got;
        char buffer[64];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        {
            got.append(buffer, size_t(n));
            if (got == "hello" && ::send(fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        received.push_back(got);
    });
    const auto receivedCount = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    };
    constexpr size_t rounds = 5;
    for (size_t round = 0; round < rounds; ++round)
    {
        auto proxy = proxy_to(service.port());
        const int client = connect_unix(socket_path_);
        ASSERT_GE(client, 0);
        // A connection in use, as the database's is when the program ends.
        ASSERT_TRUE(write_all(client, "hello"));
        ASSERT_EQ(read_up_to(client, 5, 30000), "hello");
        ASSERT_TRUE(write_all(client, "goodbye"));
        ::close(client);
        proxy.reset();
        ASSERT_TRUE(wait_for([&] { return receivedCount() == round + 1; }, 30000));
    }
    EXPECT_EQ(received, std::vector<std::string>(rounds, "hellogoodbye"));
}

// A service that answers and hangs up at once (a database refusing a login
// says why, then closes): the local program gets the answer, then the end.
TEST_F(PipeQJN_Proxy_Test, AnswerSentJustBeforeTheServiceHangsUpArrives)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    const std::string answer = pattern(20000, 7);
    Tcp_Service service([&](int fd) { write_all(fd, answer); });
    auto proxy = proxy_to(service.port());
    for (int round = 0; round < 5; ++round)
    {
        const int fd = connect_unix(socket_path_);
        ASSERT_GE(fd, 0);
        const std::string got = read_up_to(fd, answer.size());
        EXPECT_EQ(answer.size(), got.size()) << "round " << round;
        EXPECT_TRUE(got == answer) << "round " << round;
        EXPECT_TRUE(sees_close(fd)) << "round " << round;
        ::close(fd);
    }
    EXPECT_TRUE(wait_for([&] { return proxy->relay_count() == 0; }));
}

// The same at the channel itself, with more than a window's worth: the
// accepting side's end keeps what waits for window after the service's end,
// and ours hands out what arrived before the close.
TEST_F(PipeQJN_Proxy_Test, ChannelCarriesAllTheServiceSentBeforeItHungUp)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    const std::string answer = pattern(100000, 9);
    Tcp_Service service([&](int fd) { write_all(fd, answer); });
    const std::string address = "no-buffer;qj:0;port:" + std::to_string(service.port());
    for (int round = 0; round < 5; ++round)
    {
        QJN_Socket_Ptr* end = nullptr;
        ASSERT_GE(viewer_->open_qjn_socket(address.c_str(), end), 0);
        std::string got;
        char buffer[4096];
        try
        {
            for (;;)
                got.append(buffer, end->recv(buffer, sizeof buffer));
        }
        catch (const ESL_Exception&)
        {}
        end->destroy();
        EXPECT_EQ(answer.size(), got.size()) << "round " << round;
        EXPECT_TRUE(got == answer) << "round " << round;
    }
}

TEST_F(PipeQJN_Proxy_Test, ClosesTheConnectionWhenNoChannelOpens)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    const std::string destination = "qj:nowhere;port:1";
    PipeQJN_Proxy proxy(viewer_.get(), destination.c_str(), socket_path_.c_str());
    const int client = connect_unix(socket_path_);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(sees_close(client));
    ::close(client);
    EXPECT_EQ(0u, proxy.relay_count());
}

TEST_F(PipeQJN_Proxy_Test, RefusesAnotherUsersConnection)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing to another user needs root";
    const Short_Temp_Folder::Root_Condition reachable_root = reachable_by(other_user_id, other_user_id);
    Short_Temp_Folder reachable("pemtor-pxy-", socket_room, ESL_Socket_Path::max_length, &reachable_root);
    if (!reachable.why_not().empty())
        GTEST_SKIP() << reachable.why_not();
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    ASSERT_FALSE(reachable.path().empty());
    socket_path_ = Private_Socket_Path::for_login("demo", (reachable.path() + "/sockets").c_str()).c_str();
    Tcp_Service service(echo);
    auto proxy = proxy_to(service.port());
    // Opened up on purpose, as if the modes had been loosened: the
    // credentials check must still hold.
    ASSERT_EQ(0, ::chmod(reachable.path().c_str(), 0711));
    ASSERT_EQ(0, ::chmod((reachable.path() + "/sockets").c_str(), 0711));
    ASSERT_EQ(0, ::chmod(socket_path_.c_str(), 0666));

    EXPECT_EQ(Foreign_Result::Closed, connect_as_user(socket_path_, other_user_id, other_user_id));
    EXPECT_EQ(0u, proxy->relay_count());

    // Our own connection after it is served, and is the service's first.
    const int own = connect_unix(socket_path_);
    ASSERT_GE(own, 0);
    EXPECT_TRUE(write_all(own, "ping"));
    EXPECT_EQ("ping", read_up_to(own, 4));
    EXPECT_EQ(1, service.accepted());
    ::close(own);
}

TEST_F(PipeQJN_Proxy_Test, ListenerIsPrivateAndRemovedWithTheProxy)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    {
        auto proxy = proxy_to(1);
        struct stat st = {};
        ASSERT_EQ(0, ::lstat(socket_path_.c_str(), &st));
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(mode_t(0600), st.st_mode & 07777);
        ASSERT_EQ(0, ::lstat((temp_.path() + "/sockets").c_str(), &st));
        EXPECT_EQ(mode_t(0700), st.st_mode & 07777);
    }
    EXPECT_NE(0, ::access(socket_path_.c_str(), F_OK));

    const std::string too_long = temp_.path() + "/sockets/" + std::string(120, 'x');
    EXPECT_THROW(PipeQJN_Proxy(viewer_.get(), "qj:0;port:1", too_long.c_str()), ESL_Exception);
}

// Two viewers of one login on one machine: each proxy listens at a path of
// its own, and the one that stops leaves the other's socket serving.
TEST_F(PipeQJN_Proxy_Test, TwoProxiesOfOneLoginServeAndOneStoppingLeavesTheOther)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    Tcp_Service service(echo);
    auto first = proxy_to(service.port());
    auto second = proxy_to(service.port());
    const std::string first_path = first->socket_path().c_str();
    const std::string second_path = second->socket_path().c_str();
    EXPECT_EQ(first_path, socket_path_);
    EXPECT_NE(second_path, first_path);
    const auto round_trip = [](const std::string& path, const std::string& text) {
        const int client = connect_unix(path);
        const bool echoed = client >= 0 && write_all(client, text) && read_up_to(client, text.size()) == text;
        if (client >= 0)
            ::close(client);
        return echoed;
    };
    EXPECT_TRUE(round_trip(first_path, "one"));
    EXPECT_TRUE(round_trip(second_path, "two"));

    first.reset();
    EXPECT_NE(0, ::access(first_path.c_str(), F_OK)) << "the stopped proxy removes its own socket";
    EXPECT_TRUE(round_trip(second_path, "still"));
}

TEST_F(PipeQJN_Proxy_Test, CreateUsesTheCurrentServer)
{
    ASSERT_NO_FATAL_FAILURE(start_tunnel());
    Tcp_Service service(echo);
    const std::string destination = "qj:0;port:" + std::to_string(service.port());
    Proxy_Handle proxy(pipe2qjn_proxy_create(destination.c_str(), socket_path_.c_str()), &pipe2qjn_proxy_close);
    ASSERT_NE(nullptr, proxy);
    const int client = connect_unix(socket_path_);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(write_all(client, "hello"));
    EXPECT_EQ("hello", read_up_to(client, 5));
    ::close(client);
    proxy.reset();

    EXPECT_EQ(nullptr, pipe2qjn_proxy_try_create(destination.c_str(), (socket_path_ + std::string(120, 'y')).c_str()));
}

// The database driver gets the same path the proxy listens on.
TEST_F(PipeQJN_Proxy_Test, CarriesTheDatabaseDriversConnection)
{
    Private_MariaDB database;
    ASSERT_NE(0, database.port()) << "scripts/start-mariadb failed:\n" << database.output();
    ASSERT_NO_FATAL_FAILURE(start_tunnel(database.port()));
    Proxy_Handle proxy(pipe2qjn_proxy_try_create("qj:0;port:3306", socket_path_.c_str()), &pipe2qjn_proxy_close);
    ASSERT_NE(nullptr, proxy);

    int argc = 1;
    char name[] = "qjnet_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "proxy");
        ASSERT_TRUE(db.isValid()) << "the QMYSQL driver is missing (libqt6sql6-mysql)";
        db.setHostName("localhost");
        db.setConnectOptions(QString("UNIX_SOCKET=%1").arg(QString::fromUtf8(socket_path_.c_str())));
        db.setDatabaseName("messagerecording");
        db.setUserName("pemtor_viewer");
        db.setPassword("pemtor-view");
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        EXPECT_EQ(1u, proxy->relay_count());

        QSqlQuery count(db);
        ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM `Call`")) << count.lastError().text().toStdString();
        ASSERT_TRUE(count.next());
        EXPECT_EQ(49, count.value(0).toInt());

        // About 6 MB of rows, many times the relay buffers and the channel window.
        QSqlQuery large(db);
        ASSERT_TRUE(large.exec("SELECT seq, REPEAT(CHAR(65 + seq % 26), 1200) FROM seq_1_to_5000"))
            << large.lastError().text().toStdString();
        int rows = 0;
        bool intact = true;
        while (large.next())
        {
            ++rows;
            const int seq = large.value(0).toInt();
            const QString text = large.value(1).toString();
            intact = intact && seq == rows && text.size() == 1200 && text == QString(1200, QChar('A' + seq % 26));
        }
        EXPECT_EQ(5000, rows);
        EXPECT_TRUE(intact);

        QSqlQuery refused(db);
        EXPECT_FALSE(refused.exec("DELETE FROM `Call`")) << "the viewer's account is read-only";
        db.close();
    }
    QSqlDatabase::removeDatabase("proxy");
    EXPECT_TRUE(wait_for([&] { return proxy->relay_count() == 0; }));
}

} // namespace
