// The version check over plain TCP, as the viewer asks it: the socket device,
// the record-marked client connection and the generated stub against the
// peer's listener.
#include <gtest/gtest.h>

#include <QHostAddress>

#include "control_input.h"
#include "esl/esl_exception.h"
#include "ipc/version_check.h"
#include "peer_over_tunnel.h"
#include "rpc_tcp_listener.h"
#include "support/socket_device.h"
#include "xrpc/xrpc_tcp_client_connection.h"

namespace {

class Version_Check_Test : public ::testing::Test
{
protected:
    void SetUp() override { listener_.start("127.0.0.1", 0); }

    bool ask(SocketDevice* device, const char* version)
    {
        XRPC_TCP_Client_Connection connection(device);
        IPC_UI_Update::UI_Update_client_stub stub(&connection);
        IPC_UI_Update::t_client_version argument = {const_cast<char*>(version)};
        return stub.is_compatible(&argument);
    }

    RPC_TCP_Listener listener_{{&IPC_UI_Update_module}};
};

TEST_F(Version_Check_Test, AnswersCompatibleToEveryVersionOnOneConnection)
{
    SocketDevice device(5000);
    ASSERT_TRUE(device.connect(QHostAddress::LocalHost, listener_.port()));
    EXPECT_TRUE(ask(&device, "7.1"));
    EXPECT_TRUE(ask(&device, "0.0.1"));
}

TEST_F(Version_Check_Test, ServesSeveralConnectionsAndStopsWithOneStillOpen)
{
    SocketDevice first(5000);
    SocketDevice second(5000);
    ASSERT_TRUE(first.connect(QHostAddress::LocalHost, listener_.port()));
    ASSERT_TRUE(second.connect(QHostAddress::LocalHost, listener_.port()));
    EXPECT_TRUE(ask(&second, "7.1"));
    first.close();
    EXPECT_TRUE(ask(&second, "7.2"));
    listener_.stop();
}

TEST(Version_Check_Listener, RefusesAnAddressThatIsNoAddress)
{
    RPC_TCP_Listener listener({&IPC_UI_Update_module});
    EXPECT_THROW(listener.start("not-an-address", 0), ESL_Exception);
}

} // namespace

namespace {

// The fault "incompatible" is the peer's: its version check refuses every
// version until "fault clear".
TEST(Version_Check_Fault, IncompatibleRefusesEveryVersionUntilCleared)
{
    Peer_Over_Tunnel tunnel;
    Control_Input control(tunnel.peer());
    const auto ask = [&](const char* version) {
        SocketDevice device(5000);
        EXPECT_TRUE(device.connect(QHostAddress::LocalHost, tunnel.peer().version_port()));
        XRPC_TCP_Client_Connection connection(&device);
        IPC_UI_Update::UI_Update_client_stub stub(&connection);
        IPC_UI_Update::t_client_version argument = {const_cast<char*>(version)};
        return stub.is_compatible(&argument);
    };
    EXPECT_TRUE(ask("7.1"));
    ASSERT_EQ(control.execute("fault incompatible"), Control_Input::Outcome::done);
    EXPECT_FALSE(ask("7.1"));
    EXPECT_FALSE(ask("0.0.1"));
    ASSERT_EQ(control.execute("fault clear"), Control_Input::Outcome::done);
    EXPECT_TRUE(ask("7.1"));
}

} // namespace
