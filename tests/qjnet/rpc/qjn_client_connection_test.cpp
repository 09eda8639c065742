// Remote calls over tunnel channels, both ways: the viewer's client
// connections to the QJ system's file service, and the QJ system's
// notifications to the viewer's RPC server, through a loopback TLS tunnel.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "esl/esl_exception.h"
#include "fakes/channel_rpc_servants.h"
#include "net/socket_error.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/rpc/qjn_ivalidation.h"
#include "qjnet/channels/qjn_routing_local_resolver.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/rpc/xrpc_lftp_qjn_server.h"
#include "test_pki_suite.h"
#include "tunnel_test_support.h"
#include "xrpc/xdr_stream_free.h"

using namespace IPC_File_Transfer_io;

namespace {

constexpr int at_file_manager = 20;
const char* const file_manager = "qj:0;app:AT_FILE_MANAGER";
const char* const viewer_notify = "pemtor:unknown_user;app:AT_QUIB";

using Clock = std::chrono::steady_clock;

class RPC_Over_Channels : public Test_PKI_Suite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki_->ok) << "the openssl tool could not make the test certificates";
        use_test_identity(*pki_);
        auto parse = [](const char* name) { return std::string(name) == "AT_FILE_MANAGER" ? at_file_manager : -1; };
        system_rpc_ = std::make_unique<XRPC_LFTP_QJN_Server>(2, 32, std::vector{&IPC_File_Transfer_io_module});
        viewer_rpc_ = std::make_unique<XRPC_LFTP_QJN_Server>(2, 32, std::vector{&IPC_Pemtor_Notify_module});
        system_ =
            std::make_unique<QJN_Srv>("qj:system", 10, system_rpc_.get(), QJN_address_resolver(), 60000, 250000,
                                      std::make_unique<QJN_routing_local_resolver>(parse, at_file_manager, false));
        const ESL_UINT16 port = free_loopback_port();
        ASSERT_GE(system_->new_QJN_tunnel_acceptor_safe(port, 10), 0);
        viewer_ = std::make_unique<QJN_Srv>("pemtor:unknown_user", 10, viewer_rpc_.get(), QJN_address_resolver(), 60000,
                                            250000);
        ASSERT_GE(viewer_->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, port), kTunnelTimeoutMs,
                                               disconnects_.callback()),
                  0);
    }

    // The RPC servers go first, as in the viewer, while the network servers
    // can still take their ends' close requests; no new channel reaches them
    // once they are detached.
    void TearDown() override
    {
        if (system_)
            system_->detach_rpc_server();
        if (viewer_)
            viewer_->detach_rpc_server();
        system_rpc_.reset();
        viewer_rpc_.reset();
        viewer_.reset();
        system_.reset();
    }

    std::unique_ptr<QJN_Client_Connection> file_service(int peer_timeout_ms = 60000)
    {
        return std::make_unique<QJN_Client_Connection>(file_manager, *viewer_, QJN_OBR_NO_BUFFER, peer_timeout_ms);
    }

    // The QJ system's channel to the viewer, once its tunnel knows the
    // viewer's name; the reports of failed look-ups before that are not shown.
    std::unique_ptr<QJN_Client_Connection> notify_channel()
    {
        std::unique_ptr<QJN_Client_Connection> connection;
        testing::internal::CaptureStdout();
        wait_for([&] {
            try
            {
                connection = std::make_unique<QJN_Client_Connection>(viewer_notify, *system_, QJN_OBR_NO_BUFFER);
            }
            catch (const Socket_Error&)
            {}
            return connection != nullptr;
        });
        testing::internal::GetCapturedStdout();
        return connection;
    }

    Channel_File_Servant file_;
    Channel_Notify_Servant notify_;
    Installed_Channel_Servants installed_{&file_, &notify_};
    Disconnect_Recorder disconnects_;
    std::unique_ptr<XRPC_LFTP_QJN_Server> system_rpc_;
    std::unique_ptr<XRPC_LFTP_QJN_Server> viewer_rpc_;
    std::unique_ptr<QJN_Srv> system_;
    std::unique_ptr<QJN_Srv> viewer_;
};

ESL_INT32 length_of(IFileRW& stub)
{
    t_length length{};
    t_file file{7, 8};
    stub.GetLength(&length, &file);
    return length.ok ? length.length : -1;
}

TEST_F(RPC_Over_Channels, StubCallsReachTheFileServiceAndComeBack)
{
    auto connection = file_service();
    IFileRW_client_stub stub(connection->connection());
    EXPECT_EQ(123456, length_of(stub));
    EXPECT_EQ(0, std::string(connection->name().c_str()).rfind("QJN connection MEM.", 0));
    EXPECT_TRUE(connection->validation()->is_valid());
    EXPECT_FALSE(connection->validation()->output_buffer_above_watermark());

    // A reply and a request larger than a channel window and a fragment.
    t_recv_block block{};
    t_file_size asked{{7, 8}, 300001};
    stub.BlockRecvEx(&block, &asked);
    ASSERT_EQ(300001u, block.data.length);
    bool pattern_kept = true;
    for (size_t i = 0; i < block.data.length; ++i)
        pattern_kept = pattern_kept && block.data.data[i] == char((i * 31) & 0xFF);
    EXPECT_TRUE(pattern_kept);
    XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));

    std::string upload(1 << 20, 'u');
    t_send_block send{};
    send.file = {7, 8};
    send.data.length = ESL_UINT32(upload.size());
    send.data.data = upload.data();
    EXPECT_TRUE(stub.BlockSend(&send));
    EXPECT_TRUE(file_.sent() == upload);

    // One-way: nothing comes back; the next call shows that it arrived first.
    t_open_async open_async{};
    open_async.tag_a = 77;
    stub.OpenAsync(&open_async);
    EXPECT_EQ(123456, length_of(stub));
    EXPECT_EQ(std::vector<int>{77}, file_.async_tags());
}

TEST_F(RPC_Over_Channels, NotificationsOnOneChannelArriveInOrder)
{
    auto connection = notify_channel();
    ASSERT_NE(nullptr, connection);
    IPC_Pemtor_Notify::PemtorNotify_client_stub stub(connection->connection());
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i)
    {
        switch (i % 4)
        {
        case 0:
            stub.ping();
            expected.push_back("ping");
            break;
        case 1:
            stub.upload_log_request(ELogAmount(i % 3 + 1));
            expected.push_back("log " + std::to_string(i % 3 + 1));
            break;
        case 2:
        {
            IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification notification{};
            notification._Type = UI_PMTM_CALLRECPROFILE_DELETED;
            notification.ProfileID = {1, i};
            stub.notify(&notification);
            expected.push_back("profile " + std::to_string(i));
            break;
        }
        default: stub.ini_file_update(); expected.push_back("ini");
        }
    }
    ASSERT_TRUE(notify_.wait_calls(expected.size()));
    EXPECT_EQ(expected, notify_.calls());
    const std::vector<int> ids = notify_.handle_ids();
    EXPECT_EQ(ids.front(), ids.back()) << "one channel end served them all";
    EXPECT_GT(ids.front(), 0);
}

// Only the call that must time out runs under the short time-out: the
// ordinary call before it keeps the usual one, which a busy machine never
// reaches.
TEST_F(RPC_Over_Channels, SilentPeerFailsTheCallAfterTheTimeoutAndTheChannelCloses)
{
    auto connection = file_service();
    IFileRW_client_stub stub(connection->connection());
    ASSERT_EQ(123456, length_of(stub));
    ASSERT_EQ(1u, system_rpc_->handler_count());

    connection->set_peer_timeout_ms(300);
    const Clock::time_point start = Clock::now();
    t_recv_block block{};
    t_file file{7, 8};
    EXPECT_THROW(stub.BlockRecv(&block, &file), XRPC_Communication_Error);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_LT(waited, std::chrono::milliseconds(30000));
    EXPECT_FALSE(connection->validation()->is_valid());

    // Latched: the next call fails without waiting for the peer, which is
    // still silent; unlatched it would wait out the long time-out again.
    connection->set_peer_timeout_ms(60000);
    const Clock::time_point again = Clock::now();
    EXPECT_THROW(length_of(stub), XRPC_Communication_Error);
    EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(30000));

    file_.gate.open();
    EXPECT_TRUE(wait_for([&] { return system_rpc_->handler_count() == 0; })) << "the channel was closed";
}

TEST_F(RPC_Over_Channels, ChannelClosedByThePeerFailsEveryLaterCall)
{
    auto connection = file_service();
    IFileRW_client_stub stub(connection->connection());
    ASSERT_EQ(123456, length_of(stub));
    system_rpc_->shutdown_socket(file_.last_handle_id());
    EXPECT_THROW(length_of(stub), XRPC_Communication_Error);
    EXPECT_FALSE(connection->validation()->is_valid());
    EXPECT_TRUE(connection->validation()->output_buffer_above_watermark());
    EXPECT_THROW(length_of(stub), XRPC_Communication_Error);
}

TEST_F(RPC_Over_Channels, NoSuchTunnelThrowsWithTheFullAddress)
{
    try
    {
        QJN_Client_Connection connection("qj:9;app:AT_FILE_MANAGER", *viewer_, QJN_OBR_NO_BUFFER);
        FAIL() << "no tunnel is named qj:9";
    }
    catch (const Socket_Error& e)
    {
        EXPECT_EQ(ENOTCONN, e.code());
        EXPECT_NE(nullptr,
                  std::strstr(e.message(), "Failed to establish connection to no-buffer;qj:9;app:AT_FILE_MANAGER"))
            << e.message();
    }
}

TEST_F(RPC_Over_Channels, TwoChannelsAreServedByTheTwoWorkersInParallel)
{
    file_.set_rendezvous(2);
    auto first = file_service();
    auto second = file_service();
    std::atomic<int> met{0};
    auto call = [&](QJN_Client_Connection* connection) {
        IFileRW_client_stub stub(connection->connection());
        if (length_of(stub) == 123456)
            ++met;
    };
    std::thread other(call, first.get());
    call(second.get());
    other.join();
    EXPECT_EQ(2, met.load()) << "each call waited for the other inside the servant";
}

// Channels opening and closing while notifications are read must not stall
// either side (the network thread hands ends over outside the tunnel's lock).
TEST_F(RPC_Over_Channels, ChannelsOpenWhileWorkersReadNotifications)
{
    auto connection = notify_channel();
    ASSERT_NE(nullptr, connection);
    std::thread opener([&] {
        for (int i = 0; i < 20; ++i)
        {
            auto extra = std::make_unique<QJN_Client_Connection>(viewer_notify, *system_, QJN_OBR_NO_BUFFER);
            IPC_Pemtor_Notify::PemtorNotify_client_stub stub(extra->connection());
            stub.ping();
        }
    });
    IPC_Pemtor_Notify::PemtorNotify_client_stub stub(connection->connection());
    for (int i = 0; i < 200; ++i)
        stub.upload_log_request(LA_DUMPS);
    opener.join();
    EXPECT_TRUE(notify_.wait_calls(200, 30000));
}

// The viewer's notification server goes while the QJ system keeps opening
// channels to it: ends still on their way to it are closed instead, and the
// viewer's own calls go on.
TEST_F(RPC_Over_Channels, ChannelsArrivingWhileTheRpcServerGoesAreClosed)
{
    ASSERT_NE(nullptr, notify_channel());
    std::atomic<bool> done{false};
    std::thread opener([&] {
        while (!done)
        {
            try
            {
                QJN_Client_Connection extra(viewer_notify, *system_, QJN_OBR_NO_BUFFER);
                IPC_Pemtor_Notify::PemtorNotify_client_stub(extra.connection()).ping();
            }
            catch (const ESL_Exception&)
            {}
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    viewer_->detach_rpc_server();
    viewer_rpc_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    opener.join();

    auto connection = file_service();
    IFileRW_client_stub stub(connection->connection());
    EXPECT_EQ(123456, length_of(stub));
}

// One-way calls the QJ system makes just before it closes the channel are
// all served, not dropped with the channel.
TEST_F(RPC_Over_Channels, NotificationsSentJustBeforeTheCloseAllArrive)
{
    for (int round = 0; round < 5; ++round)
    {
        auto connection = notify_channel();
        ASSERT_NE(nullptr, connection);
        IPC_Pemtor_Notify::PemtorNotify_client_stub stub(connection->connection());
        for (int i = 0; i < 10; ++i)
            stub.upload_log_request(LA_DUMPS);
        connection.reset();
        EXPECT_TRUE(notify_.wait_calls(size_t(10 * (round + 1)), 30000)) << "round " << round;
    }
}

} // namespace
