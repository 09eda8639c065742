// Channel "port:3306" reaches the database server the peer was pointed at,
// once the tunnel has logged in and until it logs out; no other port is
// relayed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/wait_until.h"
#include "esl/esl_exception.h"
#include "net/ip_addr.h"
#include "net/tcp_socket.h"
#include "gate_client.h"
#include "ipc/login_types.h"
#include "peer_over_tunnel.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"

namespace {

// Stands in for the database server: greets one connection and echoes it.
// Its waits are bounds against a hang only: the peer starts and the tunnel
// logs in before the connection comes, slowly on a loaded machine.
class Greeting_Service
{
public:
    Greeting_Service() : listener_(0, &loopback_)
    {
        listener_.listen();
        listener_.local_name();
        thread_ = std::thread([this] { serve(); });
    }
    ~Greeting_Service() { thread_.join(); }

    int port() const { return listener_.local_addr().port; }

private:
    void serve()
    {
        std::unique_ptr<TCP_Socket> connection(listener_.accept(kHangBoundMs));
        if (!connection)
            return;
        try
        {
            connection->send("hello", 5);
            char buffer[256];
            for (;;)
            {
                const size_t n = connection->recv(buffer, sizeof buffer, kHangBoundMs);
                connection->send(buffer, n);
            }
        }
        catch (const ESL_Exception&)
        {}
    }

    IP_Addr loopback_ = IP_Addr::v4(0x7F000001, 0);
    TCP_Socket listener_;
    std::thread thread_;
};

// The open is answered later: a refusal ends the channel at its first read.
void expect_refused(Peer_Over_Tunnel& tunnel, const char* address)
{
    QJN_Socket_Ptr* socket = nullptr;
    ASSERT_GT(tunnel.viewer().open_qjn_socket(address, socket), 0);
    char byte;
    EXPECT_THROW(socket->recv_exact(&byte, 1), ESL_Exception) << address;
    socket->destroy();
}

// Only a tunnel that has logged in reaches the database; the service greets
// one connection only, so the greeting shows the refused open never reached it.
TEST(Database_Port, RelaysPort3306ToTheDatabaseServerAfterLogin)
{
    Greeting_Service database;
    Peer_Over_Tunnel tunnel([&](Testpeer_Options& options) { options.mysql_port = database.port(); });
    ASSERT_TRUE(tunnel.connected());
    expect_refused(tunnel, "no-buffer;qj:0;port:3306");
    ASSERT_TRUE(tunnel.log_in());

    QJN_Socket_Ptr* socket = nullptr;
    ASSERT_GT(tunnel.viewer().open_qjn_socket("no-buffer;qj:0;port:3306", socket), 0);
    ASSERT_NE(socket, nullptr);
    char greeting[5];
    socket->recv_exact(greeting, sizeof greeting);
    EXPECT_EQ(std::string(greeting, sizeof greeting), "hello");
    const std::string query = "SELECT 1";
    EXPECT_EQ(socket->send(query.data(), query.size()), 0);
    std::string echoed(query.size(), '\0');
    socket->recv_exact(echoed.data(), echoed.size());
    EXPECT_EQ(echoed, query);
    socket->close();
    socket->destroy();
}

// The relay is the login's: its logout ends it, nothing sent later reaches
// the database, and a new one needs the next login.
TEST(Database_Port, TheLogoutEndsTheRelay)
{
    Greeting_Service database;
    Peer_Over_Tunnel tunnel([&](Testpeer_Options& options) { options.mysql_port = database.port(); });
    ASSERT_TRUE(tunnel.connected());
    Gate_Client gate(tunnel.viewer());
    t_login_result session = gate.login("demo", "demo");
    ASSERT_EQ(session.LoginResult, Login_Ok);
    QJN_Socket_Ptr* socket = nullptr;
    ASSERT_GT(tunnel.viewer().open_qjn_socket("no-buffer;qj:0;port:3306", socket), 0);
    char greeting[5];
    socket->recv_exact(greeting, sizeof greeting);

    gate.stub().logout(&session.ClientId);
    // The service would echo it: nothing may come back.
    const std::string late = "late";
    try
    {
        socket->send(late.data(), late.size());
    }
    catch (const ESL_Exception&)
    {
        // The channel may be known closed already.
    }
    char byte;
    EXPECT_THROW(socket->recv_exact(&byte, 1), ESL_Exception) << "nothing reaches the database after the logout";
    socket->destroy();
    expect_refused(tunnel, "no-buffer;qj:0;port:3306");
}

TEST(Database_Port, RefusesEveryOtherPort)
{
    Peer_Over_Tunnel tunnel;
    ASSERT_TRUE(tunnel.connected());
    ASSERT_TRUE(tunnel.log_in());
    expect_refused(tunnel, "no-buffer;qj:0;port:22");
}

} // namespace
