// Our connecting side against our accepting side over TLS on loopback: two
// main servers in one process, channels both ways, refusals and peer drops.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "esl/esl_exception.h"
#include "net/socket_error.h"
#include "qjnet/server/qjn_disconnect_subscription.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/server/qjn_own_app.h"
#include "qjnet/channels/qjn_routing_local_resolver.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"
#include "test_pki_suite.h"
#include "tunnel_test_support.h"

namespace {

constexpr int at_file_manager = 20;
const char* const viewer_hop = "pemtor:unknown_user";

class QJN_Tunnel_Pair : public Test_PKI_Suite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki_->ok) << "the openssl tool could not make the test certificates";
        use_test_identity(*pki_);
        // The QJ system's part: serves its file manager in memory and answers reverse channels.
        auto parse = [](const char* name) { return std::string(name) == "AT_FILE_MANAGER" ? at_file_manager : -1; };
        peer_ = std::make_unique<QJN_Srv>("qj:system", 10, &peer_rpc_, QJN_address_resolver(), 60000, 250000,
                                          std::make_unique<QJN_routing_local_resolver>(parse, at_file_manager, false));
        port_ = free_loopback_port();
        ASSERT_GE(peer_->new_QJN_tunnel_acceptor_safe(port_, 10), 0);
        viewer_ = std::make_unique<QJN_Srv>(viewer_hop, 10, &viewer_rpc_, QJN_address_resolver(), 60000, 250000);
        tunnel_id_ = viewer_->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, port_), kTunnelTimeoutMs,
                                                  disconnects_.callback());
        ASSERT_GE(tunnel_id_, 0);
    }

    void TearDown() override
    {
        for (QJN_Socket_Ptr* socket : opened_)
            socket->destroy();
        viewer_.reset();
        peer_.reset();
    }

    // A channel from the QJ system's side once its tunnel knows the viewer's
    // name; the reports of failed look-ups before that are not shown.
    QJN_Socket_Ptr* open_from_peer(const char* address)
    {
        QJN_Socket_Ptr* socket = nullptr;
        testing::internal::CaptureStdout();
        wait_for([&] { return (socket = open(*peer_, address)) != nullptr; });
        testing::internal::GetCapturedStdout();
        return socket;
    }

    // A channel from one side; null when it was not opened.
    QJN_Socket_Ptr* open(QJN_Srv& side, const char* address)
    {
        QJN_Socket_Ptr* socket = nullptr;
        if (side.open_qjn_socket(address, socket) < 0)
            return nullptr;
        opened_.push_back(socket);
        return socket;
    }

    // Opens one channel from the viewer per address and pairs each with the
    // end the QJ system's side received: each channel sends its index first.
    void open_tagged(int count, const char* const* addresses, QJN_Socket_Ptr** viewer_ends,
                     QJN_Socket_Ptr** system_ends)
    {
        for (int i = 0; i < count; ++i)
        {
            viewer_ends[i] = open(*viewer_, addresses[i]);
            ASSERT_NE(nullptr, viewer_ends[i]);
            const char tag = static_cast<char>(i);
            ASSERT_EQ(0, viewer_ends[i]->send(&tag, 1));
        }
        for (int i = 0; i < count; ++i)
        {
            QJN_Socket_Ptr* end = peer_rpc_.next_socket();
            ASSERT_NE(nullptr, end);
            char tag = 0;
            end->recv_exact(&tag, 1);
            ASSERT_TRUE(tag >= 0 && tag < count && !system_ends[static_cast<int>(tag)]);
            system_ends[static_cast<int>(tag)] = end;
        }
    }

    Collecting_RPC_Server peer_rpc_;
    Collecting_RPC_Server viewer_rpc_;
    Disconnect_Recorder disconnects_;
    std::unique_ptr<QJN_Srv> peer_;
    std::unique_ptr<QJN_Srv> viewer_;
    ESL_UINT16 port_ = 0;
    int tunnel_id_ = -1;
    std::vector<QJN_Socket_Ptr*> opened_;
};

std::string pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
    return text;
}

TEST_F(QJN_Tunnel_Pair, ChannelToTheQjSystemCarriesDataBothWays)
{
    QJN_Socket_Ptr* viewer_end = open(*viewer_, "buffer;qj:0;app:AT_FILE_MANAGER");
    ASSERT_NE(nullptr, viewer_end);
    // Sent before the confirmation: cached, then flushed once it arrives.
    ASSERT_EQ(0, viewer_end->send("request", 7));
    QJN_Socket_Ptr* system_end = peer_rpc_.next_socket();
    ASSERT_NE(nullptr, system_end);
    char buffer[16] = {};
    system_end->recv_exact(buffer, 7);
    EXPECT_EQ("request", std::string(buffer, 7));
    EXPECT_EQ("reply", transfer(system_end, viewer_end, "reply"));
}

TEST_F(QJN_Tunnel_Pair, BulkTransferSpansManyWindowsAndFrames)
{
    QJN_Socket_Ptr* viewer_end = open(*viewer_, "no-buffer;qj:0;app:AT_FILE_MANAGER");
    ASSERT_NE(nullptr, viewer_end);
    ASSERT_EQ(0, viewer_end->send("x", 1));
    QJN_Socket_Ptr* system_end = peer_rpc_.next_socket();
    ASSERT_NE(nullptr, system_end);
    char first;
    system_end->recv_exact(&first, 1);

    const std::string up = pattern(1 << 20);
    EXPECT_TRUE(transfer(viewer_end, system_end, up) == up);
    const std::string down = pattern(300001);
    EXPECT_TRUE(transfer(system_end, viewer_end, down) == down);
}

// Every channel sends and receives at once, in writes of many sizes: frames
// of several deliveries and channels share TLS writes, and each byte stream
// must still arrive whole and in order on its own channel.
TEST_F(QJN_Tunnel_Pair, FramesSharingTlsWritesArriveWholeAndInOrderOnEveryChannel)
{
    constexpr int channels = 4;
    constexpr size_t stream_size = 400000;
    const char* const addresses[channels] = {"buffer;qj:0;app:AT_FILE_MANAGER", "no-buffer;qj:0;app:AT_FILE_MANAGER",
                                             "buffer;qj:0;app:AT_FILE_MANAGER", "no-buffer;qj:0;app:AT_FILE_MANAGER"};
    QJN_Socket_Ptr* viewer_ends[channels] = {};
    QJN_Socket_Ptr* system_ends[channels] = {};
    ASSERT_NO_FATAL_FAILURE(open_tagged(channels, addresses, viewer_ends, system_ends));

    // Distinct contents per stream, so bytes landing on the wrong channel show.
    auto stream_text = [&](int stream) {
        std::string text = pattern(stream_size);
        for (size_t i = 0; i < text.size(); i += 997)
            text[i] = static_cast<char>(stream);
        return text;
    };
    std::vector<std::string> received(2 * channels);
    std::vector<std::thread> threads;
    for (int stream = 0; stream < 2 * channels; ++stream)
    {
        const bool up = stream < channels;
        QJN_Socket_Ptr* from = up ? viewer_ends[stream % channels] : system_ends[stream % channels];
        QJN_Socket_Ptr* to = up ? system_ends[stream % channels] : viewer_ends[stream % channels];
        threads.emplace_back([from, stream, &stream_text] {
            const std::string text = stream_text(stream);
            const size_t sizes[] = {1, 4096, 70000, 13, 32768, 4097};
            for (size_t sent = 0, turn = 0; sent < text.size(); ++turn)
            {
                const size_t n = std::min(sizes[turn % 6], text.size() - sent);
                from->send(text.data() + sent, n);
                sent += n;
            }
        });
        threads.emplace_back([to, stream, &received] {
            std::vector<char> buffer(5000);
            try
            {
                while (received[stream].size() < stream_size)
                    received[stream].append(buffer.data(), to->recv(buffer.data(), buffer.size()));
            }
            catch (const ESL_Exception&)
            {}
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int stream = 0; stream < 2 * channels; ++stream)
        EXPECT_TRUE(received[stream] == stream_text(stream)) << "stream " << stream;
}

// Senders that write more than a window at a time wait for returned window
// on every write, spinning first, while their readers return it in small
// reads: each of several such streams, all at once, arrives whole and in order.
TEST_F(QJN_Tunnel_Pair, StreamsOfSendersWaitingForWindowArriveWholeAndInOrder)
{
    constexpr int channels = 6;
    constexpr size_t stream_size = 300000;
    const char* addresses[channels];
    std::fill(addresses, addresses + channels, "no-buffer;qj:0;app:AT_FILE_MANAGER");
    QJN_Socket_Ptr* viewer_ends[channels] = {};
    QJN_Socket_Ptr* system_ends[channels] = {};
    ASSERT_NO_FATAL_FAILURE(open_tagged(channels, addresses, viewer_ends, system_ends));
    auto stream_text = [](int stream) {
        std::string text = pattern(stream_size);
        for (size_t i = 0; i < text.size(); i += 499)
            text[i] = static_cast<char>('A' + stream);
        return text;
    };
    std::vector<std::string> received(channels);
    std::vector<std::thread> threads;
    for (int i = 0; i < channels; ++i)
    {
        threads.emplace_back([from = viewer_ends[i], i, &stream_text] {
            const std::string text = stream_text(i);
            for (size_t sent = 0; sent < text.size(); sent += 40000)
                from->send(text.data() + sent, std::min<size_t>(40000, text.size() - sent));
        });
        threads.emplace_back([to = system_ends[i], i, &received] {
            std::vector<char> buffer(700);
            try
            {
                while (received[i].size() < stream_size)
                    received[i].append(buffer.data(), to->recv(buffer.data(), buffer.size()));
            }
            catch (const ESL_Exception&)
            {}
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < channels; ++i)
        EXPECT_TRUE(received[i] == stream_text(i)) << "stream " << i;
}

// The tunnel wipes a sensitive channel's bytes in its queue and write buffer
// as they leave and in its input buffer once read: only bytes it is done with
// may be touched, so every stream still arrives whole while an ordinary
// channel shares the tunnel.
TEST_F(QJN_Tunnel_Pair, AChannelCarryingSecretsArrivesWholeBesideOrdinaryTraffic)
{
    QJN_Socket_Ptr* viewer_ends[2] = {open(*viewer_, "no-buffer;qj:0;app:AT_FILE_MANAGER"),
                                      open(*viewer_, "no-buffer;qj:0;app:AT_FILE_MANAGER")};
    ASSERT_NE(nullptr, viewer_ends[0]);
    ASSERT_NE(nullptr, viewer_ends[1]);
    viewer_ends[0]->mark_sensitive();
    QJN_Socket_Ptr* system_ends[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const char tag = static_cast<char>(i);
        ASSERT_EQ(0, viewer_ends[i]->send(&tag, 1));
        system_ends[i] = peer_rpc_.next_socket();
        ASSERT_NE(nullptr, system_ends[i]);
        char received_tag = -1;
        system_ends[i]->recv_exact(&received_tag, 1);
        ASSERT_EQ(tag, received_tag);
    }

    std::string plain = pattern(500000);
    std::reverse(plain.begin(), plain.end());
    std::string plain_received;
    std::string plain_returned;
    std::thread plain_stream([&] {
        plain_received = transfer(viewer_ends[1], system_ends[1], plain);
        plain_returned = transfer(system_ends[1], viewer_ends[1], plain);
    });
    const std::string secret = pattern(600000);
    EXPECT_TRUE(transfer(viewer_ends[0], system_ends[0], secret) == secret);
    EXPECT_TRUE(transfer(system_ends[0], viewer_ends[0], secret) == secret);
    plain_stream.join();
    EXPECT_TRUE(plain_received == plain);
    EXPECT_TRUE(plain_returned == plain);
}

TEST_F(QJN_Tunnel_Pair, TheQjSystemOpensChannelsToTheViewersOwnApplication)
{
    // The accepting side names the tunnel after the viewer's HELLO.
    QJN_Socket_Ptr* system_end = open_from_peer("buffer;pemtor:unknown_user;app:AT_QUIB");
    ASSERT_NE(nullptr, system_end);
    QJN_Socket_Ptr* viewer_end = viewer_rpc_.next_socket();
    ASSERT_NE(nullptr, viewer_end);
    EXPECT_EQ("notify", transfer(system_end, viewer_end, "notify"));
    EXPECT_EQ("ack", transfer(viewer_end, system_end, "ack"));
}

TEST_F(QJN_Tunnel_Pair, AViewerConnectingAgainUnderItsNameIsReachedThroughItsNewTunnel)
{
    QJN_Socket_Ptr* first = open_from_peer("buffer;pemtor:unknown_user;app:AT_QUIB");
    ASSERT_NE(nullptr, first);
    QJN_Socket_Ptr* first_viewer_end = viewer_rpc_.next_socket();
    ASSERT_NE(nullptr, first_viewer_end);

    // The same viewer signs in again while its old tunnel still stands.
    Collecting_RPC_Server again_rpc;
    Disconnect_Recorder again_disconnects;
    auto again = std::make_unique<QJN_Srv>(viewer_hop, 10, &again_rpc, QJN_address_resolver(), 60000, 250000);
    ASSERT_GE(again->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, port_), kTunnelTimeoutMs,
                                         again_disconnects.callback()),
              0);
    // Until the system has the new tunnel's HELLO, channels still reach the old one.
    for (int tries = 0; tries < 1500 && again_rpc.received() == 0; ++tries)
    {
        if (QJN_Socket_Ptr* system_end = open(*peer_, "buffer;pemtor:unknown_user;app:AT_QUIB"))
            system_end->send("notify", 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QJN_Socket_Ptr* viewer_end = again_rpc.next_socket();
    ASSERT_NE(nullptr, viewer_end) << "every channel went to the old tunnel";
    char text[6];
    viewer_end->recv_exact(text, sizeof text);
    EXPECT_EQ("notify", std::string(text, sizeof text));
    for (QJN_Socket_Ptr* socket : opened_)
        socket->destroy();
    opened_.clear();
    again.reset();
}

TEST_F(QJN_Tunnel_Pair, ViewerRefusesAddresseesItDoesNotServe)
{
    QJN_Socket_Ptr* refused = open_from_peer("no-buffer;pemtor:unknown_user;app:AT_VRM");
    ASSERT_NE(nullptr, refused);
    try
    {
        refused->send("x", 1);
        FAIL() << "a refused channel cannot send";
    }
    catch (const Socket_Error& e)
    {
        EXPECT_EQ(ENOTCONN, e.code());
    }
    QJN_Socket_Ptr* port_channel = open(*peer_, "no-buffer;pemtor:unknown_user;port:3306");
    ASSERT_NE(nullptr, port_channel);
    EXPECT_THROW(port_channel->send("x", 1), Socket_Error);
    EXPECT_EQ(0u, viewer_rpc_.received());
}

TEST_F(QJN_Tunnel_Pair, UnknownTunnelGivesNoChannel)
{
    QJN_Socket_Ptr* socket = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-ENOTCONN, viewer_->open_qjn_socket("no-buffer;qj:1;port:3306", socket));
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, socket);
    EXPECT_NE(std::string::npos, report.find("QJN server: 'pemtor:unknown_user', 1 tunnels")) << report;
}

TEST_F(QJN_Tunnel_Pair, PeerDropEndsChannelsAndReportsTheTunnelId)
{
    QJN_Socket_Ptr* viewer_end = open(*viewer_, "buffer;qj:0;app:AT_FILE_MANAGER");
    ASSERT_NE(nullptr, viewer_end);
    ASSERT_EQ(0, viewer_end->send("partial", 7));
    ASSERT_NE(nullptr, peer_rpc_.next_socket());

    int recv_error = 0;
    std::thread blocked([&] {
        char buffer[8];
        try
        {
            viewer_end->recv(buffer, sizeof(buffer));
        }
        catch (const Socket_Error& e)
        {
            recv_error = e.code();
        }
    });
    peer_.reset();
    blocked.join();
    EXPECT_EQ(ENOTCONN, recv_error);
    EXPECT_EQ(tunnel_id_, disconnects_.wait_first());
    EXPECT_TRUE(wait_for([&] { return !viewer_->has_handle(tunnel_id_); }));
}

TEST_F(QJN_Tunnel_Pair, ClosingTheTunnelByIdCallsTheCallback)
{
    ASSERT_TRUE(viewer_->has_handle(tunnel_id_));
    viewer_->close_handle(tunnel_id_);
    EXPECT_EQ(tunnel_id_, disconnects_.wait_first());
    EXPECT_FALSE(viewer_->has_handle(tunnel_id_));
    viewer_->close_handle(tunnel_id_); // an unknown id changes nothing
    EXPECT_FALSE(viewer_->has_handle(tunnel_id_));
}

// A tunnel's end reaches the callback of a subscription that stands, and
// nobody through one withdrawn before it. The QJ system's side goes, so each
// tunnel ends on whichever of the viewer's servers drives it.
TEST_F(QJN_Tunnel_Pair, ATunnelsEndReachesItsSubscriptionUnlessWithdrawn)
{
    Disconnect_Recorder kept_told;
    Disconnect_Recorder withdrawn_told;
    QJN_disconnect_subscription kept(kept_told.callback());
    QJN_disconnect_subscription withdrawn(withdrawn_told.callback());
    const IP_Addr system = IP_Addr::v4(0x7F000001, port_);
    const int kept_tunnel = viewer_->new_QJN_tunnel_safe("qj:0", system, kTunnelTimeoutMs, kept.callback());
    const int withdrawn_tunnel = viewer_->new_QJN_tunnel_safe("qj:0", system, kTunnelTimeoutMs, withdrawn.callback());
    ASSERT_GE(kept_tunnel, 0);
    ASSERT_GE(withdrawn_tunnel, 0);
    withdrawn.withdraw();
    peer_.reset();
    // Unknown to the server once released, which starts its notifier.
    ASSERT_TRUE(
        wait_for([&] { return !viewer_->has_handle(kept_tunnel) && !viewer_->has_handle(withdrawn_tunnel); }, 60000));
    ASSERT_TRUE(QJN_disconnect_notify_thread::join_all(std::chrono::seconds(60)));
    EXPECT_EQ(kept_told.ids(), std::vector<int>{kept_tunnel});
    EXPECT_TRUE(withdrawn_told.ids().empty());
}

TEST(QJN_Srv_Start, TunnelToANonListeningPortFailsCleanly)
{
    Collecting_RPC_Server rpc;
    QJN_Srv server(viewer_hop, 10, &rpc, QJN_address_resolver(), 60000, 250000);
    EXPECT_EQ(&server, reinterpret_cast<QJN_Srv*>(QJN_Net_Settings::current_server()));
    int result =
        server.new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, free_loopback_port()), kTunnelTimeoutMs, nullptr);
    EXPECT_EQ(-ECONNREFUSED, result);
}

} // namespace
