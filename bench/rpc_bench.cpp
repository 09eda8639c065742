// Times the RPC runtime over loopback TCP: small calls per second, and bulk
// throughput of 4 KiB and 64 KiB payloads (blocking client connection to the
// asynchronous stream and dispatcher), each against the same exchange made
// with plain socket writes and reads in the same run.
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "echo_module.h"
#include "esl/esl_object_manager.h"
#include "fakes/async_rpc_server.h"
#include "fakes/fd_tcp_socket.h"
#include "xrpc/xrpc_tcp_client_connection.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets up two loopback links, one through the RPC client and server and one with bare socket
// calls, and drives both from the main thread with the same timing loop. Each link owns a server
// thread that answers one request at a time, so a rate measures whole round trips, not one-way
// sending. The bulk ratios decide the exit status, while the small-call ratio is only printed.
constexpr double kSecondsPerRun = 1.0;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// Without this, the kernel may hold a small segment back until earlier data is acknowledged, and
// the small-call rates would measure that wait.
void no_delay(int fd)
{
    const int on = 1;
    check(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0, "TCP_NODELAY");
}

// A connected loopback TCP pair: {client, server}.
std::pair<int, int> loopback_pair()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    check(listener >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one; getsockname() then reads it
    // back into the same address for connect().
    check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(listener, 1) == 0, "listen");
    socklen_t length = sizeof address;
    check(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    // The listen queue completes the connection before accept() is called, so one thread can do
    // both in turn.
    check(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
    const int server = ::accept(listener, nullptr, nullptr);
    check(server >= 0, "accept");
    ::close(listener);
    no_delay(client);
    no_delay(server);
    return {client, server};
}

// Runs one exchange again and again for about a second; exchanges per second.
double rate(const std::function<void()>& exchange)
{
    // A hundred exchanges go untimed first, so start-up costs stay out of the rate.
    for (int i = 0; i < 100; ++i)
        exchange();
    long count = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do
    {
        // The clock is read once per hundred exchanges to keep its cost small. The run therefore
        // overshoots the second a little, and the division uses the real time: 250000 exchanges in
        // 1.02 s give about 245098 per second.
        for (int i = 0; i < 100; ++i)
            exchange();
        count += 100;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < kSecondsPerRun);
    return count / elapsed;
}

void read_exact(int fd, void* destination, size_t n)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    while (n > 0)
    {
        const ssize_t got = ::read(fd, to, n);
        // A read may return less than asked, hence the loop. End of stream and errors both throw,
        // which is also how plain_server() leaves its endless loop.
        if (got <= 0)
            throw std::runtime_error("peer closed");
        to += got;
        n -= static_cast<size_t>(got);
    }
}

void write_all(int fd, const void* source, size_t n)
{
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (n > 0)
    {
        // With MSG_NOSIGNAL a closed peer shows up as a failed send instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::send(fd, from, n, MSG_NOSIGNAL);
        check(sent > 0, "send");
        from += sent;
        n -= static_cast<size_t>(sent);
    }
}

// The baseline's peer: reads a length-prefixed message, answers 4 bytes.
void plain_server(int fd)
{
    std::vector<unsigned char> buffer;
    try
    {
        for (;;)
        {
            uint32_t length = 0;
            read_exact(fd, &length, sizeof length);
            // The vector keeps its capacity, so repeated messages of one size allocate only once.
            buffer.resize(length);
            read_exact(fd, buffer.data(), length);
            write_all(fd, &length, sizeof length);
        }
    }
    catch (const std::exception&)
    {}
}

class Plain_Link
{
public:
    Plain_Link()
    {
        std::tie(client_, server_) = loopback_pair();
        thread_ = std::thread(plain_server, server_);
    }
    ~Plain_Link()
    {
        ::shutdown(client_, SHUT_RDWR);
        // The shutdown above ends the thread's blocked read; the descriptors are closed only after
        // the join, when the thread no longer uses them.
        thread_.join();
        ::close(client_);
        ::close(server_);
    }

    // One message of payload bytes in a single write, and its answer.
    void exchange(const std::vector<unsigned char>& message)
    {
        write_all(client_, message.data(), message.size());
        uint32_t answer = 0;
        read_exact(client_, &answer, sizeof answer);
    }

    // Builds length and payload as one buffer so they leave in one write: a payload of 8 gives 12
    // bytes. The length stays in host byte order, as both ends share this process.
    static std::vector<unsigned char> message(size_t payload)
    {
        std::vector<unsigned char> bytes(sizeof(uint32_t) + payload, 0x5A);
        const uint32_t length = static_cast<uint32_t>(payload);
        std::memcpy(bytes.data(), &length, sizeof length);
        return bytes;
    }

private:
    int client_ = -1;
    int server_ = -1;
    std::thread thread_;
};

class RPC_Link
{
public:
    RPC_Link()
    {
        std::tie(client_, server_fd_) = loopback_pair();
        socket_ = std::make_unique<Fd_TCP_Socket>(client_);
        connection_ = std::make_unique<XRPC_TCP_Client_Connection>(socket_.get());
        server_ = std::make_unique<Async_RPC_Server>(server_fd_, &echo_module);
        server_->start();
    }
    ~RPC_Link()
    {
        ::shutdown(client_, SHUT_RDWR);
        server_->join();
        ::close(client_);
        ::close(server_fd_);
    }

    void add()
    {
        Add_Args args{1, 2};
        ESL_INT32 sum = 0;
        connection_->call(ECHO_CALL_ADD, ECHO_HASH, &sum, XDR_int32, &args, XDR_Add_Args, 0);
        check(sum == 3, "add");
    }

    // The blob points into the payload, which must outlive the call. The server's returned length
    // is compared with the size sent, so a short transfer cannot count as throughput.
    void sink(std::vector<char>& payload)
    {
        Blob blob{static_cast<ESL_UINT32>(payload.size()), payload.data()};
        ESL_UINT32 length = 0;
        connection_->call(ECHO_CALL_SINK, ECHO_HASH, &length, XDR_u_int32, &blob, XDR_Blob, 0);
        check(length == payload.size(), "sink");
    }

private:
    int client_ = -1;
    int server_fd_ = -1;
    // Declared before connection_, which holds its raw pointer, so it is destroyed after it.
    std::unique_ptr<Fd_TCP_Socket> socket_;
    std::unique_ptr<XRPC_TCP_Client_Connection> connection_;
    std::unique_ptr<Async_RPC_Server> server_;
};

void report_small_calls(RPC_Link& rpc, Plain_Link& plain)
{
    const std::vector<unsigned char> request = Plain_Link::message(8);
    const double rpc_rate = rate([&] { rpc.add(); });
    const double plain_rate = rate([&] { plain.exchange(request); });
    std::printf("small calls:   rpc %10.0f calls/s   plain %10.0f exchanges/s   ratio %.2f\n", rpc_rate, plain_rate,
                rpc_rate / plain_rate);
}

double report_bulk(RPC_Link& rpc, Plain_Link& plain, size_t payload)
{
    std::vector<char> data(payload, 'z');
    const std::vector<unsigned char> message = Plain_Link::message(payload);
    // Megabytes here are decimal: 65536 bytes are 0.065536 MB, so 10000 exchanges per second make
    // 655.36 MB/s.
    const double mb = payload / 1e6;
    const double rpc_mbs = rate([&] { rpc.sink(data); }) * mb;
    const double plain_mbs = rate([&] { plain.exchange(message); }) * mb;
    const double ratio = rpc_mbs / plain_mbs;
    std::printf("bulk %3zu KiB:  rpc %10.1f MB/s      plain %10.1f MB/s          ratio %.2f (target >= 0.50)\n",
                payload / 1024, rpc_mbs, plain_mbs, ratio);
    return ratio;
}

} // namespace

int main()
{
    ESL_Object_Manager::init();
    int status = 0;
    {
        // The inner block destroys both links, joining their server threads, before term() runs.
        RPC_Link rpc;
        Plain_Link plain;
        report_small_calls(rpc, plain);
        for (size_t payload : {size_t(4096), size_t(65536)})
            if (report_bulk(rpc, plain, payload) < 0.5)
                status = 1;
    }
    ESL_Object_Manager::term();
    return status;
}
