// Nothing before login: until a tunnel's client gate login succeeds, the peer
// serves on it only that login; channels to its other services are refused,
// and calls on channels opened before a logout are refused again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "esl/esl_exception.h"
#include "file_service_servant.h"
#include "gate_client.h"
#include "ipc/file_rw.h"
#include "ipc/file_transfer.h"
#include "ipc/login_types.h"
#include "ipc/pemtor.h"
#include "peer_over_tunnel.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"
#include "tunnel_logins.h"
#include "xrpc/xdr_stream_free.h"

using namespace IPC_File_Transfer_io;

namespace {

constexpr ESL_INT64 recording = 8589934593ll;

class Login_Gate_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tunnel_ = std::make_unique<Peer_Over_Tunnel>();
        ASSERT_TRUE(tunnel_->connected());
        std::filesystem::create_directories(tunnel_->folder() + "/recordings");
        std::ofstream(recording_file()) << "capture";
        gate_ = std::make_unique<Gate_Client>(tunnel_->viewer());
    }

    void TearDown() override
    {
        files_.reset();
        channel_.reset();
        gate_.reset();
        tunnel_.reset();
    }

    std::string recording_file() const
    {
        return tunnel_->folder() + "/recordings/" + std::to_string(recording) + ".rrtp";
    }
    std::string uploads() const { return tunnel_->folder() + "/uploads"; }

    void open_file_service()
    {
        files_.reset();
        channel_ =
            std::make_unique<QJN_Client_Connection>("qj:0;app:AT_FILE_MANAGER", tunnel_->viewer(), QJN_OBR_NO_BUFFER);
        files_ = std::make_unique<IFileRW_client_stub>(channel_->connection());
    }

    // The recording's first block; empty when refused.
    std::string download()
    {
        t_file_id_descr id{File_Service_Servant::recording_type, recording};
        t_open_result opened{};
        files_->OpenByID(&opened, &id);
        if (!opened.ok)
            return std::string();
        t_recv_block block{};
        files_->BlockRecv(&block, &opened.file);
        const std::string text = block.ok ? std::string(block.data.data, block.data.length) : std::string();
        XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
        files_->Close(&opened.file);
        return text;
    }

    // True when the upload was stored.
    bool upload()
    {
        char name[] = "viewer.log";
        t_open request{false, false, {IO_LOG, name, 0}};
        t_open_result opened{};
        files_->Open(&opened, &request);
        if (!opened.ok)
            return false;
        std::string text = "log line\n";
        t_send_block block{opened.file, {ESL_UINT32(text.size()), text.data()}};
        return files_->BlockSend(&block) && files_->Close(&opened.file);
    }

    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<Gate_Client> gate_;
    std::unique_ptr<QJN_Client_Connection> channel_;
    std::unique_ptr<IFileRW_client_stub> files_;
};

TEST_F(Login_Gate_Test, RefusesEveryChannelButTheClientGateBeforeLogin)
{
    for (const char* address :
         {"no-buffer;qj:0;app:AT_FILE_MANAGER", "no-buffer;qj:0;app:AT_VRM", "no-buffer;qj:0;port:3306"})
    {
        QJN_Socket_Ptr* socket = nullptr;
        ASSERT_GT(tunnel_->viewer().open_qjn_socket(address, socket), 0);
        char byte;
        EXPECT_THROW(socket->recv_exact(&byte, 1), ESL_Exception) << address;
        socket->destroy();
    }
    open_file_service();
    EXPECT_THROW(download(), XRPC_Communication_Error);

    IPC_Pemtor::CLNT_UI_MySQL_Login account{};
    gate_->stub().get_mysql_login(&account);
    EXPECT_STREQ(account.Login, "");
    EXPECT_STREQ(account.Password, "");
    EXPECT_FALSE(gate_->stub().subscribe_to_user_notification());
    // A failed login opens nothing either.
    EXPECT_EQ(gate_->login("demo", "wrong").LoginResult, Login_InvalidPassword);
    open_file_service();
    EXPECT_THROW(upload(), XRPC_Communication_Error);
    EXPECT_FALSE(std::filesystem::exists(uploads()));

    ASSERT_EQ(gate_->login("demo", "demo").LoginResult, Login_Ok);
    gate_->stub().get_mysql_login(&account);
    EXPECT_STREQ(account.Login, "pemtor_viewer");
    open_file_service();
    EXPECT_EQ(download(), "capture");
    EXPECT_TRUE(upload());
    EXPECT_TRUE(std::filesystem::exists(uploads() + "/viewer.log"));
}

// The logout ends the channels its login let open: a call on one fails, the
// client gate still answers (with nothing), and after the next login a new
// channel serves again.
TEST_F(Login_Gate_Test, TheLogoutClosesTheChannelsItsLoginOpened)
{
    t_login_result session = gate_->login("demo", "demo");
    ASSERT_EQ(session.LoginResult, Login_Ok);
    open_file_service();
    EXPECT_EQ(download(), "capture");
    gate_->stub().logout(&session.ClientId);

    EXPECT_THROW(download(), XRPC_Communication_Error);
    IPC_Pemtor::CLNT_UI_MySQL_Login account{};
    gate_->stub().get_mysql_login(&account);
    EXPECT_STREQ(account.Login, "");
    open_file_service();
    EXPECT_THROW(upload(), XRPC_Communication_Error);
    EXPECT_FALSE(std::filesystem::exists(uploads()));

    ASSERT_EQ(gate_->login("demo", "demo").LoginResult, Login_Ok);
    open_file_service();
    EXPECT_EQ(download(), "capture");
}

// The record itself: a login counts for its own tunnel only, ends with the
// logout, and the entries of handles that are gone are dropped.
TEST(Tunnel_Logins, ALoginOpensOnlyItsOwnTunnelUntilTheLogout)
{
    std::set<int> live = {1, 2, 10, 11, 20};
    Tunnel_Logins logins([&live](int id) { return live.count(id) != 0; });
    logins.channel_opened(10, 1);
    logins.channel_opened(11, 1);
    logins.channel_opened(20, 2);
    EXPECT_TRUE(logins.logged_in(10, "demo"));
    EXPECT_TRUE(logins.logged_in(99, "demo"));
    EXPECT_TRUE(logins.tunnel_logged_in(1));
    EXPECT_TRUE(logins.channel_logged_in(11));
    EXPECT_FALSE(logins.channel_logged_in(20));
    EXPECT_FALSE(logins.channel_logged_in(99));
    EXPECT_FALSE(logins.tunnel_logged_in(-1));

    live.insert({12, 22});
    logins.granted_channel_opened(12, 1);
    logins.granted_channel_opened(22, 2);
    EXPECT_EQ(logins.logged_out(11), std::vector<int>{12}) << "only the channels of its own tunnel end";
    EXPECT_FALSE(logins.channel_logged_in(10));
    EXPECT_TRUE(logins.logged_out(10).empty()) << "each is handed out once";

    EXPECT_TRUE(logins.logged_in(20, "olga"));
    live = {21};
    logins.channel_opened(21, 2);
    EXPECT_FALSE(logins.tunnel_logged_in(2)) << "the tunnel is gone";
    EXPECT_FALSE(logins.channel_logged_in(20));

    // Not on a tunnel channel at all.
    EXPECT_FALSE(logins.admit_current_call("a call from nowhere"));
}

// One user signs in on one tunnel at a time: a second tunnel's login of the
// same user is refused until the first logs out or its tunnel is gone; the
// first may log in again on its own tunnel.
TEST(Tunnel_Logins, OneUserIsSignedInOnOneTunnelAtATime)
{
    std::set<int> live = {1, 2, 3, 10, 20, 30};
    Tunnel_Logins logins([&live](int id) { return live.count(id) != 0; });
    logins.channel_opened(10, 1);
    logins.channel_opened(20, 2);
    logins.channel_opened(30, 3);
    ASSERT_TRUE(logins.logged_in(10, "demo"));
    EXPECT_FALSE(logins.logged_in(20, "demo"));
    EXPECT_FALSE(logins.tunnel_logged_in(2));
    EXPECT_TRUE(logins.logged_in(20, "olga"));
    EXPECT_TRUE(logins.logged_in(10, "demo"));

    logins.logged_out(10);
    EXPECT_TRUE(logins.logged_in(30, "demo"));
    live.erase(3);
    EXPECT_TRUE(logins.logged_in(10, "demo")) << "the tunnel of the other login is gone";
}

} // namespace
