/*
 * Checks TCP_Socket over the loopback interface: connecting, accepting, sending, receiving,
 * time-outs, and taking over or giving up descriptors. The fixture keeps a listener on a port
 * chosen by the system, and connect_pair() adds a connected client and server. Failures arrive as
 * Socket_Error, which socket_error_of() catches so that a test can check code and text. A failed
 * or timed-out open or receive is tested together with the state it leaves the socket in. The IPv6
 * tests switch the IP mode for their own duration.
 */
#include "net/tcp_socket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/wait_until.h"
#include "esl/esl_string.h"
#include "ip_mode_scope.h"

namespace {

const ESL_UINT8 k_loopback_v6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// INADDR_LOOPBACK is in host order, as IP_Addr::v4 takes it. Port 0 leaves the choice of a free
// port to the system.
IP_Addr loopback(ESL_UINT16 port)
{
    return IP_Addr::v4(INADDR_LOOPBACK, port);
}

// Runs f and hands back the Socket_Error it throws.
template <class F>
Socket_Error socket_error_of(F f)
{
    try
    {
        f();
    }
    catch (const Socket_Error& e)
    {
        return e;
    }
    // Reached when f returns normally. The failure is recorded without ending the test, and code 0
    // matches none of the errors the callers expect.
    ADD_FAILURE() << "no Socket_Error thrown";
    return Socket_Error(0, "none");
}

void shrink_buffers(int descriptor)
{
    const int size = 4096;
    ASSERT_EQ(0, setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &size, sizeof size));
    ASSERT_EQ(0, setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof size));
}

// Waits until the kernel has noted an error (such as a reset) on the descriptor.
bool error_pending(int descriptor)
{
    pollfd entry = {descriptor, POLLIN, 0};
    // poll() reports POLLERR whether or not it was asked for, so POLLIN in the entry is enough.
    return poll(&entry, 1, kHangBoundMs) == 1 && (entry.revents & POLLERR);
}

class TCP_Socket_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const IP_Addr local = loopback(0);
        listener_ = std::make_unique<TCP_Socket>(0, &local);
        listener_->listen();
        // The listener was bound to port 0, so the port to connect to has to be read back.
        port_ = listener_->local_addr().port;
    }

    void connect_pair()
    {
        client_ = std::make_unique<TCP_Socket>(0, nullptr);
        // One thread is enough: the kernel completes the connection for a listening socket, so
        // open() returns before accept() is called.
        client_->open(loopback(port_), kHangBoundMs);
        server_.reset(listener_->accept(kHangBoundMs));
        ASSERT_TRUE(server_);
    }

    std::unique_ptr<TCP_Socket> listener_;
    ESL_UINT16 port_ = 0;
    std::unique_ptr<TCP_Socket> client_;
    std::unique_ptr<TCP_Socket> server_;
};

TEST_F(TCP_Socket_Test, ConnectedPairKnowsBothEndpointsAndExchangesBytes)
{
    connect_pair();
    EXPECT_EQ(client_->ip_version(), 4);
    EXPECT_STREQ(ESL_String::formatted("%pe", &client_->peer_addr()).c_str(),
                 ESL_String::formatted("127.0.0.1:%u", unsigned(port_)).c_str());
    // Each side's local endpoint is the other side's peer.
    EXPECT_EQ(server_->peer_addr().port, client_->local_addr().port);
    EXPECT_EQ(server_->local_addr().port, port_);

    // send() writes everything and returns 0, while _send() below returns the number of bytes it
    // could write.
    EXPECT_EQ(client_->send("request", 7), 0);
    char buffer[16] = {};
    server_->read_exact(buffer, 7);
    EXPECT_STREQ(buffer, "request");

    EXPECT_EQ(server_->_send("reply", 5), 5u);
    std::memset(buffer, 0, sizeof buffer);
    // recv() returns what has arrived, up to the buffer size, unlike read_exact(), which waits for
    // the full count.
    EXPECT_EQ(client_->recv(buffer, sizeof buffer, kHangBoundMs), 5u);
    EXPECT_STREQ(buffer, "reply");
}

TEST_F(TCP_Socket_Test, OpenWithIpv4FormOnIpv4Socket)
{
    TCP_Socket client(0, nullptr);
    client.open(INADDR_LOOPBACK, port_, kHangBoundMs);
    EXPECT_EQ(client.peer_addr().version, 4);
    EXPECT_EQ(client.peer_addr().port, port_);
    std::unique_ptr<TCP_Socket> server(listener_->accept(kHangBoundMs));
    EXPECT_TRUE(server);
}

TEST_F(TCP_Socket_Test, AcceptWithoutClientReturnsNoneWhenTheTimeOutPasses)
{
    // A time-out in accept() is an ordinary result, a null pointer, and not an exception as in
    // open() and recv().
    EXPECT_EQ(listener_->accept(20), nullptr);
}

TEST_F(TCP_Socket_Test, AcceptBuildsInCallersStorage)
{
    TCP_Socket client(0, nullptr);
    client.open(loopback(port_), kHangBoundMs);
    // The caller provides the memory, so it must have the size and alignment of a TCP_Socket.
    alignas(TCP_Socket) unsigned char storage[sizeof(TCP_Socket)];
    TCP_Socket* server = listener_->accept(kHangBoundMs, storage, sizeof storage);
    ASSERT_EQ(static_cast<void*>(server), static_cast<void*>(storage));
    EXPECT_EQ(server->peer_addr().port, client.local_addr().port);
    // The object was built in a local array, so the destructor is called by hand and nothing is
    // deleted.
    server->~TCP_Socket();
}

TEST_F(TCP_Socket_Test, AcceptIntoStorageOfAnotherSizeIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TCP_Socket client(0, nullptr);
    client.open(loopback(port_), kHangBoundMs);
    unsigned char storage[2 * sizeof(TCP_Socket)];
    // The size must match exactly; a larger buffer is refused too. The parentheses are escaped
    // because the text is a regular expression.
    EXPECT_DEATH(listener_->accept(kHangBoundMs, storage, sizeof storage), "placement_size == sizeof\\(TCP_Socket\\)");
}

TEST_F(TCP_Socket_Test, ConnectToAPortWithoutListenerIsRefused)
{
    // A bound port that does not listen answers with a reset, and stays ours.
    const IP_Addr local = loopback(0);
    TCP_Socket closed_port(0, &local);
    TCP_Socket client(0, nullptr);
    const Socket_Error error = socket_error_of([&] { client.open(closed_port.local_addr(), kHangBoundMs); });
    EXPECT_EQ(error.code(), ECONNREFUSED);
    EXPECT_NE(std::string(error.message()).find("error 111 (Connection refused)"), std::string::npos)
        << error.message();
}

TEST(TCP_Socket_Connect_Test, ConnectThatNeverCompletesTimesOutAndClosesTheSocket)
{
    // A listener with the smallest backlog that never accepts: once its queue
    // is full the kernel drops further connection requests, so the next
    // connect neither succeeds nor fails.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(listener, 0));
    socklen_t length = sizeof address;
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    const IP_Addr target = loopback(ntohs(address.sin_port));

    // Keeps the connected clients open, so they go on filling the listener's queue.
    std::vector<std::unique_ptr<TCP_Socket>> queued;
    bool timed_out = false;
    // How many connections the queue takes is up to the kernel, so the test tries up to 8 times
    // until one hangs.
    for (int attempt = 0; attempt < 8 && !timed_out; ++attempt)
    {
        auto client = std::make_unique<TCP_Socket>(0, nullptr);
        try
        {
            client->open(target, 200);
            queued.push_back(std::move(client));
        }
        catch (const Socket_Error& e)
        {
            ASSERT_EQ(e.code(), ETIMEDOUT) << e.message();
            EXPECT_STREQ(e.message(), "TCP, open: poll() timedout, error 110 (Connection timed out)");
            // The time-out has closed the descriptor. Later calls on the object then fail with
            // ECONNABORTED before they reach the system.
            EXPECT_EQ(client->handle(), -1);
            char byte;
            const Socket_Error later = socket_error_of([&] { client->recv(&byte, 1, 0); });
            EXPECT_EQ(later.code(), ECONNABORTED);
            EXPECT_STREQ(later.message(), "TCP, socket not connected, error 103 (Software caused connection abort)");
            timed_out = true;
        }
    }
    EXPECT_TRUE(timed_out);
    close(listener);
}

TEST_F(TCP_Socket_Test, PeerCloseThrowsNotConnectedAndNeverReturnsZero)
{
    connect_pair();
    // Destroying the server socket closes its end in the normal way, which read() shows as 0
    // bytes. recv() turns that into ENOTCONN, so a loop that adds up received bytes cannot spin on
    // zeros.
    server_.reset();
    char byte;
    const Socket_Error error = socket_error_of([&] { client_->recv(&byte, 1, kHangBoundMs); });
    EXPECT_EQ(error.code(), ENOTCONN);
    EXPECT_STREQ(error.message(),
                 "TCP, recv, connection has been closed, error 107 (Transport endpoint is not connected)");
}

TEST_F(TCP_Socket_Test, PeerResetFailsTheReadAndTheNextWriteWithoutSigpipe)
{
    connect_pair();
    // Lingering switched on with zero seconds makes close() send a reset in place of the normal
    // end of the connection.
    const linger abort_on_close = {1, 0};
    ASSERT_EQ(0, setsockopt(server_->handle(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close));
    server_.reset();
    // The reset has to arrive first, or the read could start while the connection still looks
    // healthy.
    ASSERT_TRUE(error_pending(client_->handle()));

    char byte;
    const Socket_Error read_error = socket_error_of([&] { client_->recv(&byte, 1, kHangBoundMs); });
    EXPECT_EQ(read_error.code(), ECONNRESET);
    EXPECT_STREQ(read_error.message(), "TCP, recv: read() failed, error 104 (Connection reset by peer)");

    // SIGPIPE is not ignored in this process: only MSG_NOSIGNAL keeps it alive.
    const Socket_Error write_error = socket_error_of([&] { client_->send("x", 1); });
    EXPECT_EQ(write_error.code(), EPIPE);
    EXPECT_STREQ(write_error.message(), "TCP, send: write() failed, error 32 (Broken pipe)");
}

TEST_F(TCP_Socket_Test, ReceiveTimeOutClosesTheSocket)
{
    connect_pair();
    char byte;
    const Socket_Error error = socket_error_of([&] { client_->recv(&byte, 1, 20); });
    EXPECT_EQ(error.code(), ETIMEDOUT);
    EXPECT_STREQ(error.message(), "TCP, recv: poll() timedout, error 110 (Connection timed out)");
    // A receive time-out ends the connection: the socket is closed, so a caller cannot just try
    // the read again.
    EXPECT_EQ(client_->handle(), -1);
    EXPECT_EQ(socket_error_of([&] { client_->send("x", 1); }).code(), ECONNABORTED);
    EXPECT_EQ(socket_error_of([&] { client_->_send("x", 1); }).code(), ECONNABORTED);
}

TEST_F(TCP_Socket_Test, BlockingReceiveWaitsForDataThatArrivesLater)
{
    connect_pair();
    std::thread writer([&] {
        // The pause gives the main thread time to start waiting before there is anything to read.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server_->send("late", 4);
    });
    char buffer[4];
    client_->read_exact(buffer, sizeof buffer);
    writer.join();
    EXPECT_EQ(std::string(buffer, 4), "late");
}

TEST_F(TCP_Socket_Test, BlockingSendWaitsForRoomUntilEverythingIsWritten)
{
    connect_pair();
    const int send_buffer = 4096;
    ASSERT_EQ(0, setsockopt(client_->handle(), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer));
    // 1 MiB is far more than the small send buffer holds, so send() has to wait for room again and
    // again.
    std::vector<unsigned char> data(1 << 20);
    // i * 7 alone repeats every 256 bytes. Adding i / 251 shifts the pattern along the way, so a
    // lost or repeated block shows up in the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 251);

    std::vector<unsigned char> received(data.size());
    // The reader needs its own thread, since send() does not return until the other side has made
    // room.
    std::thread reader([&] { server_->read_exact(received.data(), received.size()); });
    EXPECT_EQ(client_->send(data.data(), data.size()), 0);
    reader.join();
    EXPECT_EQ(received, data);
}

TEST_F(TCP_Socket_Test, NonBlockingSendReturnsZeroWhenTheSocketIsFull)
{
    connect_pair();
    // Small buffers on both sides fill after a few writes, as nobody reads.
    shrink_buffers(client_->handle());
    shrink_buffers(server_->handle());
    const std::vector<char> chunk(65536, 'x');
    size_t total = 0;
    size_t written;
    int writes = 0;
    // The limit of 1000 writes keeps the loop from running on if the socket never fills; written
    // is then above 0 and the check below fails.
    while ((written = client_->_send(chunk.data(), chunk.size())) > 0 && ++writes < 1000)
        total += written;
    EXPECT_EQ(written, 0u);
    EXPECT_GT(total, 0u);
}

TEST_F(TCP_Socket_Test, ReleaseLeavesTheDescriptorOpen)
{
    auto socket = std::make_unique<TCP_Socket>(0, nullptr);
    const int descriptor = socket->handle();
    socket->release();
    EXPECT_EQ(socket->handle(), -1);
    socket.reset();
    // F_GETFD succeeds just for an open descriptor, so this shows that the destructor left it
    // alone. From release() on, closing it is up to the caller.
    EXPECT_NE(fcntl(descriptor, F_GETFD), -1);
    close(descriptor);
}

TEST_F(TCP_Socket_Test, AdoptedDescriptorIsNonBlockingCloseOnExecWithKeepAlive)
{
    connect_pair();
    const int descriptor = dup(client_->handle());
    ASSERT_GE(descriptor, 0);
    // dup() leaves close-on-exec off in the new descriptor, and this call clears O_NONBLOCK, so
    // the constructor has to set both again. The status flags are shared with the descriptor that
    // client_ holds.
    ASSERT_NE(fcntl(descriptor, F_SETFL, 0), -1);
    // A single argument takes over an open descriptor, while the form with a port and an address
    // makes a new socket.
    TCP_Socket adopted(descriptor);
    EXPECT_TRUE(fcntl(descriptor, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    int keepalive = 0;
    socklen_t length = sizeof keepalive;
    ASSERT_EQ(0, getsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &keepalive, &length));
    EXPECT_EQ(keepalive, 1);
    EXPECT_EQ(adopted.peer_addr().port, port_);
    // Adopting finds out the peer's address but leaves the IP version at 0.
    EXPECT_EQ(adopted.ip_version(), 0);
}

TEST_F(TCP_Socket_Test, DescriptorZeroIsAValidDescriptor)
{
    connect_pair();
    // Descriptor 0 is the test's own standard input, so it is kept aside and put back at the end.
    const int saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    ASSERT_EQ(dup2(client_->handle(), 0), 0);
    {
        // A check such as descriptor > 0 would take this socket for a closed one; here -1 alone
        // marks closed.
        TCP_Socket adopted(0);
        EXPECT_EQ(adopted.handle(), 0);
        EXPECT_EQ(adopted.peer_addr().port, port_);
        adopted.send("0", 1);
        char byte = 0;
        server_->read_exact(&byte, 1);
        EXPECT_EQ(byte, '0');
        adopted.close();
        EXPECT_EQ(adopted.handle(), -1);
        // The descriptor itself must be closed, not just forgotten by the object. The block then
        // ends before standard input returns to number 0.
        EXPECT_EQ(fcntl(0, F_GETFD), -1);
    }
    ASSERT_EQ(dup2(saved_stdin, 0), 0);
    close(saved_stdin);
}

TEST_F(TCP_Socket_Test, ShutdownEndsThePeersReads)
{
    connect_pair();
    // The client object stays open; the server still sees the end of the stream, as it would after
    // a close.
    EXPECT_EQ(client_->shutdown(), 0);
    char byte;
    EXPECT_EQ(socket_error_of([&] { server_->recv(&byte, 1, kHangBoundMs); }).code(), ENOTCONN);
}

TEST(TCP_Socket_Ipv6_Test, Ipv4FormOnAnIpv6SocketConnectsToTheMappedAddress)
{
    IP_Mode_Scope dual(IP_MODE_DUAL);
    const IP_Addr local = loopback(0);
    TCP_Socket listener(0, &local);
    // An IPv4 local address gives an IPv4 socket even in dual mode, while the client below has no
    // address and gets IPv6.
    EXPECT_EQ(listener.ip_version(), 4);
    listener.listen();

    TCP_Socket client(0, nullptr);
    ASSERT_EQ(client.ip_version(), 6);
    // An IPv6 socket cannot connect to a plain IPv4 address, so open() maps the number to
    // ::ffff:127.0.0.1. The listener is IPv4 and therefore sees an IPv4 peer.
    client.open(INADDR_LOOPBACK, listener.local_addr().port, kHangBoundMs);
    EXPECT_STREQ(ESL_String::formatted("%pE", &client.peer_addr()).c_str(),
                 ESL_String::formatted("[::ffff:127.0.0.1]:%u", unsigned(listener.local_addr().port)).c_str());
    std::unique_ptr<TCP_Socket> server(listener.accept(kHangBoundMs));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->peer_addr().version, 4);
}

TEST(TCP_Socket_Ipv6_Test, Ipv6LoopbackExchangesBytes)
{
    IP_Mode_Scope dual(IP_MODE_DUAL);
    const IP_Addr local = IP_Addr::v6(k_loopback_v6, 0);
    TCP_Socket listener(0, &local);
    listener.listen();
    EXPECT_STREQ(ESL_String::formatted("%pD", &listener.local_addr()).c_str(), "::1");

    TCP_Socket client(0, nullptr);
    // The record carries the port the system gave the listener, as the listener was bound to port
    // 0.
    client.open(IP_Addr::v6(k_loopback_v6, listener.local_addr().port), kHangBoundMs);
    std::unique_ptr<TCP_Socket> server(listener.accept(kHangBoundMs));
    ASSERT_TRUE(server);
    client.send("six", 3);
    char buffer[3];
    server->read_exact(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "six");
}

TEST(TCP_Socket_Bind_Test, BindingAPortInUseThrows)
{
    const IP_Addr local = loopback(0);
    TCP_Socket first(0, &local);
    // On Linux a listening socket keeps its port even from a second socket that sets SO_REUSEADDR,
    // so the bind below has to fail.
    first.listen();
    const ESL_UINT16 port = first.local_addr().port;
    // The bind happens in the constructor, so the error is thrown there and no second object comes
    // to exist.
    const Socket_Error error = socket_error_of([&] { TCP_Socket second(port, &local); });
    EXPECT_EQ(error.code(), EADDRINUSE);
    EXPECT_STREQ(
        error.message(),
        ESL_String::formatted("TCP, bind(%u) failed, error 98 (Address already in use)", unsigned(port)).c_str());
}

} // namespace
