// A "port:" channel through a real tunnel pair: the viewer's in-memory end,
// the tunnel over TLS on loopback, and on the accepting side a TCP channel end
// connected to a local echo service.
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "qjnet/server/qjn_own_app.h"
#include "qjnet/channels/qjn_routing_local_resolver.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"
#include "test_pki_suite.h"
#include "tls_loopback.h"
#include "tunnel_test_support.h"

namespace {

// Sends back whatever one accepted connection sends, until it closes.
class Echo_Service
{
public:
    Echo_Service()
        : thread_([this] {
              const int connection = listener_.accept_one();
              if (connection < 0)
                  return;
              char buffer[8192];
              for (;;)
              {
                  const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                  // Ends on a close, an error or a short send. MSG_NOSIGNAL turns a closed peer
                  // into an error instead of a SIGPIPE that would kill the test program.
                  if (n <= 0 || ::send(connection, buffer, size_t(n), MSG_NOSIGNAL) != n)
                      break;
              }
              ::close(connection);
          })
    {}
    // Waits until the thread has ended, which after an accept needs the connection to be closed.
    ~Echo_Service() { thread_.join(); }

    int port() const { return listener_.port(); }

private:
    // Declared before thread_ and so built first: the thread uses it as soon as it starts.
    Loopback_Listener listener_;
    std::thread thread_;
};

class QJN_Port_Channel : public Test_PKI_Suite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki_->ok) << "the openssl tool could not make the test certificates";
        use_test_identity(*pki_);
        // The accepting side: its resolver takes ports, as the last argument says, which the
        // channel in this test needs.
        peer_ = std::make_unique<QJN_Srv>("qj:system", 10, nullptr, QJN_address_resolver(), 60000, 250000,
                                          std::make_unique<QJN_routing_local_resolver>(qjn_parse_app_type, 0, true));
        const ESL_UINT16 port = free_loopback_port();
        // Must be listening before the viewer connects to the same port below.
        ASSERT_GE(peer_->new_QJN_tunnel_acceptor_safe(port, 10), 0);
        viewer_ = std::make_unique<QJN_Srv>("pemtor:unknown_user", 10, nullptr, QJN_address_resolver(), 60000, 250000);
        ASSERT_GE(viewer_->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, port), kTunnelTimeoutMs, nullptr), 0);
    }

    void TearDown() override
    {
        // The socket goes before the server that opened it, and the viewer before the peer it is
        // connected to.
        if (socket_)
            socket_->destroy();
        viewer_.reset();
        peer_.reset();
    }

    std::unique_ptr<QJN_Srv> peer_;
    std::unique_ptr<QJN_Srv> viewer_;
    QJN_Socket_Ptr* socket_ = nullptr;
};

TEST_F(QJN_Port_Channel, CarriesATcpConnectionBothWays)
{
    Echo_Service echo;
    // The port is the echo service's; the accepting side connects to it on its own machine.
    const std::string address = "no-buffer;qj:0;port:" + std::to_string(echo.port());
    ASSERT_GT(viewer_->open_qjn_socket(address.c_str(), socket_), 0);
    ASSERT_NE(nullptr, socket_);

    std::string data(200000, '\0');
    // The second term keeps the pattern from repeating every 256 bytes: data[0] is 0, but
    // data[256] is 3328 + 1, which is 1 as a byte. Lost or shifted blocks therefore show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 + i / 251);
    // Sends from a second thread while this one reads. With both on one thread, unread echoes
    // could fill the buffers along the way and stop the sending too.
    std::thread sender([&] { EXPECT_EQ(0, socket_->send(data.data(), data.size())); });
    std::string echoed(data.size(), '\0');
    socket_->recv_exact(echoed.data(), echoed.size());
    sender.join();
    // A plain comparison, so that a failure does not print 200000 bytes.
    EXPECT_TRUE(echoed == data);

    // Closes the channel before echo is destroyed, because its destructor waits for the connection
    // to end.
    socket_->close();
}

} // namespace
