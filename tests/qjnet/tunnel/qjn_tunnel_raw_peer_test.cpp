// Our connecting side against a bare TLS socket that the test drives by hand:
// exact answers on the wire, heartbeats and the input time-out on a test clock.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "net/ms_clock.h"
#include "qjnet/server/qjn_clock.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/wire/qjn_data_frame_cutter.h"
#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/wire/qjn_frame_handler.h"
#include "qjnet/wire/qjn_frame_reader.h"
#include "qjnet/server/qjn_handshake_srv.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "test_pki_suite.h"
#include "tls_loopback.h"
#include "tunnel_test_support.h"

namespace {

// Atomic because the tests move it forward while tunnel code reads it through fake_clock on other
// threads. Nothing sets it back between tests, so a later test starts from wherever an earlier one
// left it and must only rely on differences.
std::atomic<ESL_INT64> fake_now{1000000};

ESL_INT64 fake_clock()
{
    return fake_now.load();
}

std::string frame_text(const char* frame, size_t length)
{
    return std::string(frame, length);
}

// Counts the answers to channel opens in what the peer received.
class Open_Answer_Counter : public QJN_frame_handler
{
public:
    // True from the start: SetUp has already taken the viewer's hello off the stream, so the bytes
    // counted here begin with later frames.
    bool hello_received() const override { return true; }
    int on_global_request(const t_msg_global_request&) override { return 0; }
    // The peer sends the opens itself, so an open, a window adjust, data or a close has no place
    // among the answers; those handlers return -1 where the expected ones return 0.
    int on_channel_open(const t_msg_channel_open&) override { return -1; }
    int on_channel_open_confirm(const t_msg_channel_open_confirm&) override
    {
        ++confirmed;
        return 0;
    }
    int on_channel_open_failure(const t_msg_channel_open_failure& message) override
    {
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands in the chosen member.
        ++(message.reason_code == TL_RC_OPEN_RESOURCE_SHORTAGE ? short_of_resources : refused_otherwise);
        return 0;
    }
    int on_window_adjust(const t_msg_channel_windows_adjust&) override { return -1; }
    int on_channel_data(ESL_UINT32, const char*, size_t) override { return -1; }
    int on_channel_close(const t_msg_channel_close&) override { return -1; }

    // Feeds the bytes through a frame reader; false on a framing error.
    bool count(const std::string& bytes)
    {
        // The bytes go in by bufferfuls, and a bufferful can end inside a frame. The reader lowers
        // held to what it could not use yet, and the next piece is appended behind that rest.
        QJN_frame_reader reader(0);
        char buffer[MAX_TUNNEL_PACKET_SIZE];
        size_t held = 0;
        for (size_t next = 0; next < bytes.size();)
        {
            const size_t n = std::min(sizeof buffer - held, bytes.size() - next);
            std::memcpy(buffer + held, bytes.data() + next, n);
            held += n;
            next += n;
            if (reader.process_incoming(buffer, held, *this) < 0)
                return false;
        }
        // A rest still held here is a frame that was cut short, which counts as an error too.
        return held == 0;
    }

    int confirmed = 0;
    int short_of_resources = 0;
    int refused_otherwise = 0;
};

class QJN_Tunnel_Raw_Peer : public Test_PKI_Suite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki_->ok);
        use_test_identity(*pki_);
        // Installed before the viewer exists, so that the tunnel takes its times from the test
        // clock from its first moment on.
        QJN_Clock::set_source(fake_clock);
        viewer_ = std::make_unique<QJN_Srv>("pemtor:unknown_user", 10, &rpc_, QJN_address_resolver(), 60000, 250000);
        tunnel_id_ = viewer_->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, listener_.port()), 30000,
                                                  disconnects_.callback());
        ASSERT_GE(tunnel_id_, 0);
        int fd = listener_.accept_one();
        ASSERT_GE(fd, 0);
        peer_ = std::make_unique<SSL_TCP_Socket>(fd, true);
        char hello[MAX_TUNNEL_PACKET_SIZE];
        size_t length = QJN_frame_builder::hello(hello, "pemtor:unknown_user");
        // Reads exactly the hello and nothing more, so the first read in a test starts at the
        // first answer to what that test sent.
        ASSERT_EQ(frame_text(hello, length), read_from(*peer_, length).received);
    }

    void TearDown() override
    {
        // Viewer and peer go before the clock source is taken away; otherwise a live tunnel could
        // compare a time from the test clock with one from another clock.
        viewer_.reset();
        peer_.reset();
        QJN_Clock::set_source(nullptr);
    }

    // A failed assertion in here leaves only this helper, not the test that called it; the test
    // then goes on and fails at its next read.
    void peer_sends(const char* frame, size_t length)
    {
        size_t sent = 0;
        // A write may take part of the bytes or none, so each poll continues at sent. Only an
        // error other than -EAGAIN ends the wait early, and the length check below then tells it
        // from success.
        ASSERT_TRUE(wait_for([&] {
            int n = peer_->write(frame + sent, length - sent);
            if (n > 0)
                sent += static_cast<size_t>(n);
            return sent == length || (n < 0 && n != -EAGAIN);
        }));
        ASSERT_EQ(length, sent);
    }

    Loopback_Listener listener_;
    Collecting_RPC_Server rpc_;
    Disconnect_Recorder disconnects_;
    // Declared after rpc_ and disconnects_, which it is given, so it is destroyed before them even
    // without TearDown.
    std::unique_ptr<QJN_Srv> viewer_;
    std::unique_ptr<SSL_TCP_Socket> peer_;
    int tunnel_id_ = -1;
};

TEST_F(QJN_Tunnel_Raw_Peer, RefusesAnAddresseeTheViewerDoesNotServeWithReasonTwo)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    peer_sends(frame, QJN_frame_builder::channel_open(frame, 7, 32768, "app:AT_VRM"));
    char expected[MAX_TUNNEL_PACKET_SIZE];
    size_t length = QJN_frame_builder::channel_open_failure(expected, 7, TL_RC_OPEN_CONNECT_FAILED,
                                                            "failed to create local connection");
    // 16 bytes of fixed fields plus the 33 characters of the description padded to 36.
    EXPECT_EQ(52u, length);
    EXPECT_EQ(frame_text(expected, length), read_from(*peer_, length).received);
}

TEST_F(QJN_Tunnel_Raw_Peer, AnswersAConfirmationForAnUnknownChannel)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    peer_sends(frame, QJN_frame_builder::channel_open_confirm(frame, 99, 5, 32768));
    char expected[MAX_TUNNEL_PACKET_SIZE];
    // The refusal goes to 5, the sender's number in the confirmation, because 99 names no channel
    // on the viewer's side.
    size_t length =
        QJN_frame_builder::channel_open_failure(expected, 5, TL_RC_OPEN_CONNECT_FAILED, "unknown channel confirmed");
    EXPECT_EQ(frame_text(expected, length), read_from(*peer_, length).received);
}

TEST_F(QJN_Tunnel_Raw_Peer, OpensBeyondTheChannelLimitAreRefusedForResourceShortageAndTheTunnelStays)
{
    constexpr int opens = 300;
    constexpr int limit = 256;
    char frame[MAX_TUNNEL_PACKET_SIZE];
    std::string burst;
    // An addressee this viewer does serve, unlike the one in the refusal test, so only the limit
    // can cause a refusal. Each open takes 32 bytes, 9600 in all.
    for (ESL_UINT32 i = 0; i < opens; ++i)
        burst += frame_text(frame, QJN_frame_builder::channel_open(frame, i, 32768, "app:AT_QUIB"));
    peer_sends(burst.data(), burst.size());

    // Built only for their lengths: the channel numbers are fixed-width fields, so any number
    // gives the same size. The expected total is 256 * 20 + 44 * 36 = 6704 bytes.
    const size_t confirm_length = QJN_frame_builder::channel_open_confirm(frame, 0, 1, 32768);
    const size_t failure_length =
        QJN_frame_builder::channel_open_failure(frame, 0, TL_RC_OPEN_RESOURCE_SHORTAGE, "too many channels");
    const std::string answers = read_from(*peer_, limit * confirm_length + (opens - limit) * failure_length).received;
    Open_Answer_Counter counter;
    ASSERT_TRUE(counter.count(answers));
    EXPECT_EQ(limit, counter.confirmed);
    EXPECT_EQ(opens - limit, counter.short_of_resources);
    EXPECT_EQ(0, counter.refused_otherwise);

    EXPECT_TRUE(viewer_->has_handle(tunnel_id_));
    // Polled, because a confirmation on the wire does not prove that the channel's end has already
    // reached the RPC server.
    EXPECT_TRUE(wait_for([&] { return rpc_.received() == static_cast<size_t>(limit); }));
}

// Collects the frames the peer is to send.
class Frame_Collector : public QJN_frame_sink
{
public:
    int send_frame(const char* frame, size_t length) override
    {
        bytes.append(frame, length);
        return static_cast<int>(length);
    }
    std::string bytes;
};

// The channels of this tunnel may hold 48 KiB of undelivered input together.
class QJN_Tunnel_Raw_Peer_Small_Budget : public QJN_Tunnel_Raw_Peer
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp creates the viewer, so the tunnel lives under the small budget
        // from the start.
        QJN_Net_Settings::set_tunnel_memory_budget(48u << 10);
        QJN_Tunnel_Raw_Peer::SetUp();
    }
    void TearDown() override
    {
        // The budget outlives the fixture, so it is put back for later tests, but only once the
        // viewer that ran under it is gone.
        QJN_Tunnel_Raw_Peer::TearDown();
        QJN_Net_Settings::set_tunnel_memory_budget(QJN_Net_Settings::default_tunnel_memory_budget);
    }
};

TEST_F(QJN_Tunnel_Raw_Peer_Small_Budget, TheChannelWhoseInputWouldPassTheTunnelsBudgetIsClosedTheOtherStays)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    std::string opens = frame_text(frame, QJN_frame_builder::channel_open(frame, 7, 32768, "app:AT_QUIB"));
    opens += frame_text(frame, QJN_frame_builder::channel_open(frame, 8, 32768, "app:AT_QUIB"));
    peer_sends(opens.data(), opens.size());
    const size_t confirm_length = QJN_frame_builder::channel_open_confirm(frame, 0, 1, 32768);
    // Both channels must be open before data is sent, and taking both confirmations off the stream
    // lets the next read start at the close frame.
    ASSERT_EQ(2 * confirm_length, read_from(*peer_, 2 * confirm_length).received.size());
    QJN_Socket_Ptr* first_end = rpc_.next_socket();
    ASSERT_NE(nullptr, first_end);

    // A full window on each channel; nobody reads them.
    const std::string data(QJN_channel_ctx::default_window_size, 'd');
    Frame_Collector input;
    // These are the viewer's own channel numbers, handed out from 1 in the order of the opens; the
    // peer's 7 and 8 appear only in frames going the other way. One window fits into the budget,
    // two do not.
    for (ESL_UINT32 local_id : {1u, 2u})
        ASSERT_EQ(static_cast<int>(data.size()), QJN_data_frame_cutter::send(input, local_id, data.data(), data.size(),
                                                                             QJN_channel_ctx::default_max_packet_size));
    peer_sends(input.bytes.data(), input.bytes.size());

    // The second channel passes the budget, and its close is addressed by the peer's number, 8.
    const size_t close_length = QJN_frame_builder::channel_close(frame, 8);
    EXPECT_EQ(frame_text(frame, close_length), read_from(*peer_, close_length).received);
    std::string received(data.size(), '\0');
    // Read only after the close was seen: input taken earlier would no longer count as
    // undelivered, and the second channel might then fit.
    first_end->recv_exact(received.data(), received.size());
    EXPECT_EQ(data, received);
    EXPECT_TRUE(viewer_->has_handle(tunnel_id_));
}

TEST_F(QJN_Tunnel_Raw_Peer, HeartbeatAfterFiveSilentSecondsThenTimeOutAfterThirty)
{
    char heartbeat[MAX_TUNNEL_PACKET_SIZE];
    const size_t heartbeat_length = QJN_frame_builder::heartbeat(heartbeat);
    peer_sends(heartbeat, heartbeat_length);
    // The tunnel has its first data once the peer's frame has been read.
    ASSERT_TRUE(wait_for([&] {
        // The id has to have left the handshake server while the viewer still knows it. Moving the
        // clock sooner would test a tunnel still in its handshake instead of a silent one.
        return viewer_->has_handle(tunnel_id_) && viewer_->handshake_server() &&
               !viewer_->handshake_server()->has_handle(tunnel_id_);
    }));

    // One millisecond past five seconds, reached without sleeping.
    fake_now += 5001;
    EXPECT_EQ(frame_text(heartbeat, heartbeat_length), read_from(*peer_, heartbeat_length).received);

    // One millisecond past the 30000 given in SetUp. The peer has sent nothing since its single
    // heartbeat, so its silence now adds up to 35002 ms.
    fake_now += 30001;
    EXPECT_EQ(tunnel_id_, disconnects_.wait_first());
    // Checked without polling, so the viewer has to drop the handle before it reports the
    // disconnect.
    EXPECT_FALSE(viewer_->has_handle(tunnel_id_));
}

} // namespace
