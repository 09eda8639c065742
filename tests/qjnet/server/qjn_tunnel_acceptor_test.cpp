// The accepting side against connections that never start TLS: at the
// connection limit a new connection takes the place of the oldest unfinished
// one, and none outlives the handshake deadline (on a test clock).
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "qjnet/server/qjn_clock.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"
#include "test_pki_suite.h"
#include "tunnel_test_support.h"

namespace {

std::atomic<ESL_INT64> fake_now{5000000};

ESL_INT64 fake_clock()
{
    return fake_now.load();
}

// A loopback TCP connection that never sends a byte; -1 when it failed.
int idle_connection(ESL_UINT16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool closed_by_peer(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

class QJN_Tunnel_Acceptor_Test : public Test_PKI_Suite
{
protected:
    // 10 connections, and the acceptor's 4 more.
    static constexpr int max_connections = 10;
    static constexpr int limit = max_connections + 4;

    void SetUp() override
    {
        ASSERT_TRUE(pki_->ok);
        use_test_identity(*pki_);
        QJN_Clock::set_source(fake_clock);
        peer_ =
            std::make_unique<QJN_Srv>("qj:system", max_connections, &peer_rpc_, QJN_address_resolver(), 60000, 250000);
        port_ = free_loopback_port();
        ASSERT_GE(peer_->new_QJN_tunnel_acceptor_safe(port_, max_connections), 0);
    }

    void TearDown() override
    {
        if (system_end_)
            system_end_->destroy();
        viewer_.reset();
        peer_.reset();
        for (int fd : idle_)
            ::close(fd);
        QJN_Clock::set_source(nullptr);
    }

    ESL_INT64 peer_tunnels() { return peer_->counters()->tunnels.load(); }

    Collecting_RPC_Server peer_rpc_;
    Collecting_RPC_Server viewer_rpc_;
    Disconnect_Recorder disconnects_;
    std::unique_ptr<QJN_Srv> peer_;
    std::unique_ptr<QJN_Srv> viewer_;
    ESL_UINT16 port_ = 0;
    std::vector<int> idle_;
    QJN_Socket_Ptr* system_end_ = nullptr;
};

TEST_F(QJN_Tunnel_Acceptor_Test, IdleConnectionsNeitherLockAClientOutNorOutliveTheHandshakeDeadline)
{
    constexpr int idle_count = 20;
    for (int i = 0; i < idle_count; ++i)
    {
        idle_.push_back(idle_connection(port_));
        ASSERT_GE(idle_.back(), 0);
    }
    // The later ones took the places of the oldest.
    for (int i = 0; i < idle_count - limit; ++i)
        EXPECT_TRUE(wait_for([&] { return closed_by_peer(idle_[i]); })) << i;
    EXPECT_TRUE(wait_for([&] { return peer_tunnels() == limit; })) << peer_tunnels();

    // A real client gets in at once and completes its HELLO: the system can
    // open a channel to it by its name.
    viewer_ = std::make_unique<QJN_Srv>("pemtor:unknown_user", 10, &viewer_rpc_, QJN_address_resolver(), 60000, 250000);
    // Its input time-out (the connect time-out) outlasts the clock's jump below.
    const int tunnel_id =
        viewer_->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, port_), 60000, disconnects_.callback());
    ASSERT_GE(tunnel_id, 0);
    testing::internal::CaptureStdout();
    wait_for([&] { return peer_->open_qjn_socket("buffer;pemtor:unknown_user;app:AT_QUIB", system_end_) >= 0; });
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, system_end_);
    EXPECT_TRUE(closed_by_peer(idle_[idle_count - limit]));

    // Past the deadline only the client's tunnel is left.
    fake_now += QJN_Net_Settings::default_handshake_deadline_ms + 1;
    EXPECT_TRUE(wait_for([&] { return peer_tunnels() == 1; }));
    for (int fd : idle_)
        EXPECT_TRUE(wait_for([&] { return closed_by_peer(fd); }));
    EXPECT_TRUE(viewer_->has_handle(tunnel_id));
}

} // namespace
