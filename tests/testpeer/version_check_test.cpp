// The version check over plain TCP, as the viewer asks it: the socket device,
// the record-marked client connection and the generated stub against the
// peer's listener, which bounds its connections and their threads.
#include <gtest/gtest.h>

#include <QHostAddress>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/wait_until.h"
#include "control_input.h"
#include "esl/esl_exception.h"
#include "ipc/version_check.h"
#include "net/ip_addr.h"
#include "net/tcp_socket.h"
#include "peer_over_tunnel.h"
#include "rpc_tcp_listener.h"
#include "support/io/socket_device.h"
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
    SocketDevice device;
    ASSERT_TRUE(device.connect(QHostAddress::LocalHost, listener_.port()));
    EXPECT_TRUE(ask(&device, "7.1"));
    EXPECT_TRUE(ask(&device, "0.0.1"));
}

TEST_F(Version_Check_Test, ServesSeveralConnectionsAndStopsWithOneStillOpen)
{
    SocketDevice first;
    SocketDevice second;
    ASSERT_TRUE(first.connect(QHostAddress::LocalHost, listener_.port()));
    ASSERT_TRUE(second.connect(QHostAddress::LocalHost, listener_.port()));
    EXPECT_TRUE(ask(&second, "7.1"));
    first.close();
    EXPECT_TRUE(ask(&second, "7.2"));
    listener_.stop();
}

// Starts the connections' threads as std::thread does, but only up to a cap,
// as a process under a lowered thread limit would: beyond it the system's
// error. Counts the threads running and the most that ever ran at once.
class Capped_Threads
{
public:
    explicit Capped_Threads(int cap) : cap_(cap) {}

    RPC_TCP_Listener::Thread_Starter starter()
    {
        return [this](std::function<void()> serve) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (running_ >= cap_)
                throw std::system_error(EAGAIN, std::generic_category(), "thread cap");
            most_ = std::max(most_, ++running_);
            return std::thread([this, serve] {
                serve();
                std::lock_guard<std::mutex> lock(mutex_);
                --running_;
            });
        };
    }
    int most() const { return most_; }

private:
    const int cap_;
    std::mutex mutex_;
    int running_ = 0;
    int most_ = 0;
};

// A socket device that tells when a write of its has gone out.
class Noting_Device : public SocketDevice
{
public:
    explicit Noting_Device(std::function<void()> on_write) : on_write_(std::move(on_write)) {}

    void write(const void* source, size_t n) override
    {
        SocketDevice::write(source, n);
        if (on_write_)
            on_write_();
    }

private:
    const std::function<void()> on_write_;
};

// One version check on a connection of its own; on_request is told once the
// request has gone out (each leaves in one write).
bool ask_once(int port, std::function<void()> on_request = {})
{
    Noting_Device device(std::move(on_request));
    if (!device.connect(QHostAddress::LocalHost, port))
        return false;
    XRPC_TCP_Client_Connection connection(&device);
    IPC_UI_Update::UI_Update_client_stub stub(&connection);
    IPC_UI_Update::t_client_version argument = {const_cast<char*>("7.1")};
    return stub.is_compatible(&argument);
}

std::unique_ptr<TCP_Socket> connect_idle(int port)
{
    const IP_Addr loopback = IP_Addr::v4(0x7F000001, 0);
    auto socket = std::make_unique<TCP_Socket>(0, &loopback);
    socket->open(0x7F000001, static_cast<ESL_UINT16>(port), kHangBoundMs);
    return socket;
}

// 300 connections that never send: at the connection limit, or when no
// thread can be made, the least recently active one gives way, so the
// threads stay bounded, the listener lives and a real client is served.
TEST(Version_Check_Listener, ServesARealClientPastThreeHundredIdleConnections)
{
    struct Case
    {
        unsigned max_connections;
        int thread_cap;
    };
    for (const Case& c : {Case{8, 1000}, Case{64, 16}})
    {
        Capped_Threads threads(c.thread_cap);
        RPC_TCP_Listener listener({&IPC_UI_Update_module}, nullptr, {c.max_connections, -1}, threads.starter());
        listener.start("127.0.0.1", 0);
        std::vector<std::unique_ptr<TCP_Socket>> idle;
        for (int i = 0; i < 300; ++i)
            idle.push_back(connect_idle(listener.port()));
        EXPECT_TRUE(ask_once(listener.port())) << c.max_connections << "/" << c.thread_cap;
        EXPECT_LE(threads.most(), std::min(int(c.max_connections), c.thread_cap));
        listener.stop();
    }
}

// Without any thread to serve it a connection is closed; the listener goes on.
TEST(Version_Check_Listener, ClosesAConnectionNoThreadCanServe)
{
    Capped_Threads none(0);
    RPC_TCP_Listener listener({&IPC_UI_Update_module}, nullptr, {}, none.starter());
    listener.start("127.0.0.1", 0);
    EXPECT_THROW(ask_once(listener.port()), ESL_Exception);
    EXPECT_THROW(ask_once(listener.port()), ESL_Exception);
    listener.stop();
}

// Serves the first connection at once, and every later one only once the
// test's client has sent its request: the short idle time-out then meets
// the first connection's wait alone, however late a busy machine runs the
// client after its connect.
class Serving_After_The_Request
{
public:
    RPC_TCP_Listener::Thread_Starter starter()
    {
        return [this](std::function<void()> serve) {
            const bool first = started_++ == 0;
            return std::thread([this, first, serve] {
                if (!first)
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    sent_changed_.wait_for(lock, kHangBound, [this] { return sent_; });
                }
                serve();
            });
        };
    }

    void request_sent()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_ = true;
        sent_changed_.notify_all();
    }

private:
    int started_ = 0; // only the accepting thread counts
    std::mutex mutex_;
    std::condition_variable sent_changed_;
    bool sent_ = false;
};

// A connection that stays silent is closed by the listener, not left waiting.
TEST(Version_Check_Listener, ClosesASilentConnectionAfterTheIdleTimeOut)
{
    Serving_After_The_Request serving;
    RPC_TCP_Listener listener({&IPC_UI_Update_module}, nullptr, {64, 50}, serving.starter());
    listener.start("127.0.0.1", 0);
    std::unique_ptr<TCP_Socket> silent = connect_idle(listener.port());
    char byte;
    try
    {
        silent->recv(&byte, 1, 20000);
        ADD_FAILURE() << "the listener sent a byte";
    }
    catch (const Socket_Error& error)
    {
        EXPECT_EQ(error.code(), ENOTCONN) << "closed by the listener, not timed out here";
    }
    EXPECT_TRUE(ask_once(listener.port(), [&] { serving.request_sent(); }));
}

// A plain client socket, so that the test's own waits close nothing.
class Raw_Client
{
public:
    explicit Raw_Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Raw_Client() { ::close(fd_); }
    Raw_Client(const Raw_Client&) = delete;
    Raw_Client& operator=(const Raw_Client&) = delete;

    bool connected() const { return connected_; }
    bool send(const void* bytes, size_t n) { return ::send(fd_, bytes, n, MSG_NOSIGNAL) == ssize_t(n); }
    // Waits up to wait_ms for the listener to close the connection.
    bool closed_within(int wait_ms)
    {
        pollfd entry{fd_, POLLIN, 0};
        char byte;
        return ::poll(&entry, 1, wait_ms) == 1 && ::recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    const int fd_;
    bool connected_ = false;
};

// A client that trickles a request in, each byte well within the idle
// time-out, is closed once the request has taken longer than its own
// time-out. Each pause is a pace, not a barrier: the bound is on the bytes.
// The listener reads a whole request in two reads (its mark, then the rest):
// its time-out is long against a pause between them, for the last client's.
TEST(Version_Check_Listener, ClosesAConnectionWhoseRequestTricklesIn)
{
    RPC_TCP_Listener listener({&IPC_UI_Update_module}, nullptr, {64, 600000, 1000});
    listener.start("127.0.0.1", 0);
    Raw_Client trickling(listener.port());
    ASSERT_TRUE(trickling.connected());
    // The record mark of a request far longer than what is ever sent.
    const unsigned char mark[4] = {0x80, 0x01, 0x00, 0x00};
    ASSERT_TRUE(trickling.send(mark, 1));
    bool closed = false;
    for (int sent = 1; sent < 4000 && !closed; ++sent)
        closed = trickling.closed_within(10) || !trickling.send(sent < 4 ? &mark[sent] : mark, 1);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ask_once(listener.port()));
}

// The time-out is each request's own: a connection that waits between two
// requests longer than it is still served. Each request leaves in one write,
// which the listener takes in two reads (its mark, then the rest): the
// time-out is long against a pause between them on a busy machine, and the
// wait between the requests, a lower bound only, longer still.
TEST(Version_Check_Listener, EachRequestHasItsOwnTimeOut)
{
    constexpr std::chrono::milliseconds request_time_out{1000};
    RPC_TCP_Listener listener({&IPC_UI_Update_module}, nullptr, {64, 600000, int(request_time_out.count())});
    listener.start("127.0.0.1", 0);
    SocketDevice device;
    ASSERT_TRUE(device.connect(QHostAddress::LocalHost, listener.port()));
    XRPC_TCP_Client_Connection connection(&device);
    IPC_UI_Update::UI_Update_client_stub stub(&connection);
    IPC_UI_Update::t_client_version argument = {const_cast<char*>("7.1")};
    EXPECT_TRUE(stub.is_compatible(&argument));
    std::this_thread::sleep_for(request_time_out + std::chrono::milliseconds(500));
    EXPECT_TRUE(stub.is_compatible(&argument));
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
        SocketDevice device;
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
