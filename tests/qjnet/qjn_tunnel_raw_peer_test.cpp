// Our connecting side against a bare TLS socket that the test drives by hand:
// exact answers on the wire, heartbeats and the input time-out on a test clock.
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "net/ms_clock.h"
#include "qjnet/qjn_clock.h"
#include "qjnet/qjn_frame_builder.h"
#include "qjnet/qjn_handshake_srv.h"
#include "qjnet/qjn_srv.h"
#include "qjnet/ssl_tcp_socket.h"
#include "test_pki_suite.h"
#include "tls_loopback.h"
#include "tunnel_test_support.h"

namespace {

// Milliseconds. Atomic because the tunnel reads the clock while the test thread moves it. It is
// not reset between tests, so they only add to it.
std::atomic<ESL_INT64> fake_now{1000000};

ESL_INT64 fake_clock()
{
    return fake_now.load();
}

// The explicit length keeps zero bytes inside a binary frame, where a plain conversion from char*
// would stop.
std::string frame_text(const char* frame, size_t length)
{
    return std::string(frame, length);
}

// Connects a real QJN_Srv to a listener of the test and keeps the accepted end as peer_. The tests
// write frames there and compare the answers byte for byte with what QJN_frame_builder produces.
class QJN_Tunnel_Raw_Peer : public Test_PKI_Suite
{
protected:

    void SetUp() override
    {
        ASSERT_TRUE(pki_->ok);
        use_test_identity(*pki_);
        // Set before the viewer exists, so that the viewer never takes a time from the real clock
        // and then compares it with the test clock.
        QJN_Clock::set_source(fake_clock);
        viewer_ = std::make_unique<QJN_Srv>("pemtor:unknown_user", 10, &rpc_, QJN_address_resolver(), 60000, 250000);
        tunnel_id_ =
            viewer_->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, listener_.port()), 30000, disconnects_.callback());
        ASSERT_GE(tunnel_id_, 0);
        int fd = listener_.accept_one();
        ASSERT_GE(fd, 0);
        peer_ = std::make_unique<SSL_TCP_Socket>(fd, true);
        char hello[MAX_TUNNEL_PACKET_SIZE];
        size_t length = QJN_frame_builder::hello(hello, "pemtor:unknown_user");
        // Taking the hello off the wire here also means that the first bytes a test reads are the
        // answer to its own frame.
        ASSERT_EQ(frame_text(hello, length), read_from(*peer_, length).received);
    }

    void TearDown() override
    {
        // The viewer goes first, while the peer's end is still open and the test clock is still in
        // place; only then does the clock go back to its default.
        viewer_.reset();
        peer_.reset();
        QJN_Clock::set_source(nullptr);
    }

    void peer_sends(const char* frame, size_t length)
    {
        size_t sent = 0;
        ASSERT_TRUE(wait_for([&] {
            // A write may take part of the frame or return -EAGAIN, and both are tried again. Any
            // other negative result ends the wait, and the length check below then fails.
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
    std::unique_ptr<QJN_Srv> viewer_;
    std::unique_ptr<SSL_TCP_Socket> peer_;
    int tunnel_id_ = -1;
};


TEST_F(QJN_Tunnel_Raw_Peer, RefusesAnAddresseeTheViewerDoesNotServeWithReasonTwo)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    peer_sends(frame, QJN_frame_builder::channel_open(frame, 7, 32768, "app:AT_VRM"));
    char expected[MAX_TUNNEL_PACKET_SIZE];
    size_t length =
        QJN_frame_builder::channel_open_failure(expected, 7, TL_RC_OPEN_CONNECT_FAILED, "failed to create local connection");
    // The expected frame comes from the same builder as the answer, so this fixed length is the
    // check that would notice a change in the encoding itself.
    EXPECT_EQ(52u, length);
    EXPECT_EQ(frame_text(expected, length), read_from(*peer_, length).received);
}

TEST_F(QJN_Tunnel_Raw_Peer, AnswersAConfirmationForAnUnknownChannel)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    // 99 is a channel the viewer never opened; 5 is the peer's own number for it. The refusal must
    // carry 5, the number the peer knows.
    peer_sends(frame, QJN_frame_builder::channel_open_confirm(frame, 99, 5, 32768));
    char expected[MAX_TUNNEL_PACKET_SIZE];
    size_t length = QJN_frame_builder::channel_open_failure(expected, 5, TL_RC_OPEN_CONNECT_FAILED,
                                                            "unknown channel confirmed");
    EXPECT_EQ(frame_text(expected, length), read_from(*peer_, length).received);
}

TEST_F(QJN_Tunnel_Raw_Peer, HeartbeatAfterFiveSilentSecondsThenTimeOutAfterThirty)
{
    char heartbeat[MAX_TUNNEL_PACKET_SIZE];
    const size_t heartbeat_length = QJN_frame_builder::heartbeat(heartbeat);
    // The peer speaks once and then stays silent. Its frame moves the tunnel from the handshake
    // server to the viewer, and the clock may only be moved after that.
    peer_sends(heartbeat, heartbeat_length);
    // The tunnel has its first data once the peer's frame has been read.
    ASSERT_TRUE(wait_for([&] { return viewer_->has_handle(tunnel_id_) && viewer_->handshake_server() &&
                                      !viewer_->handshake_server()->has_handle(tunnel_id_); }));

    // One millisecond past five seconds. The heartbeat must be read before the next jump, or the
    // two effects could not be told apart.
    fake_now += 5001;
    EXPECT_EQ(frame_text(heartbeat, heartbeat_length), read_from(*peer_, heartbeat_length).received);

    // The peer has sent nothing since its first frame, so its silence now adds up to 35002 ms,
    // beyond the thirty seconds allowed.
    fake_now += 30001;
    EXPECT_EQ(tunnel_id_, disconnects_.wait_first());
    EXPECT_FALSE(viewer_->has_handle(tunnel_id_));
}

} // namespace
