/*
 * Opens TCP connections on the loopback address and moves data between two TLS sockets without a
 * second thread. Because one thread serves both ends, pump alternates a write with a read and
 * sleeps in poll only when neither got anywhere. Both pump and read_from collect their outcome
 * through read_once into a Pump_Result, and a deadline ends their loops if a peer stalls.
 * Descriptors handed out by the connect and accept functions belong to the caller.
 */
#include "tls_loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/wait_until.h"
#include "net/ms_clock.h"
#include "qjnet/tls/ssl_tcp_socket.h"

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void wait_for_either(const SSL_TCP_Socket& a, const SSL_TCP_Socket& b)
{
    // Waits at most 10 ms and ignores the outcome, since the caller simply tries again. Room to
    // write does not wake it; the timeout covers that case.
    pollfd fds[2] = {{a.handle(), POLLIN, 0}, {b.handle(), POLLIN, 0}};
    poll(fds, 2, 10);
}

// Returns true only when bytes arrived. A close or an error is recorded in result, while -EAGAIN
// leaves it untouched.
bool read_once(SSL_TCP_Socket& reader, Pump_Result& result)
{
    char buffer[16384];
    int n = reader.read(buffer, sizeof(buffer));
    if (n > 0)
        result.received.append(buffer, static_cast<size_t>(n));
    else if (n == 0)
        result.reader_saw_close = true;
    else if (n != -EAGAIN)
        result.reader_error = n;
    return n > 0;
}

} // namespace

Loopback_Listener::Loopback_Listener()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname then reads back. If any step
    // fails, port_ stays 0.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

Loopback_Listener::~Loopback_Listener()
{
    if (listener_ >= 0)
        ::close(listener_);
}

int connect_loopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool Loopback_Listener::connect_pair(int& client, int& server)
{
    client = connect_loopback(port_);
    // The connect above completes through the listen backlog, so one thread can connect first and
    // accept afterwards.
    server = client >= 0 ? ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (server >= 0)
        return true;
    // On failure client still holds the number of the closed descriptor, so the caller must not
    // use or close it.
    if (client >= 0)
        ::close(client);
    return false;
}

int Loopback_Listener::accept_one()
{
    pollfd fd = {listener_, POLLIN, 0};
    // Anything but 1 is a timeout or a poll error.
    if (poll(&fd, 1, int(kHangBoundMs)) != 1)
        return -1;
    return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
}

Pump_Result pump(SSL_TCP_Socket& writer, SSL_TCP_Socket& reader, const std::string& data)
{
    Pump_Result result;
    size_t sent = 0;
    ESL_INT64 deadline = get_ms_clock() + kHangBoundMs;
    while (result.received.size() < data.size() && !result.reader_error && !result.reader_saw_close &&
           get_ms_clock() < deadline)
    {
        bool progress = false;
        if (sent < data.size() && !result.writer_error)
        {
            // After -EAGAIN sent is unchanged, so the next turn offers the same bytes again.
            int n = writer.write(data.data() + sent, data.size() - sent);
            if (n > 0)
            {
                sent += static_cast<size_t>(n);
                progress = true;
            }
            else if (n != -EAGAIN)
            {
                result.writer_error = n;
                // Give the reader a moment to take the alert that went out.
                deadline = get_ms_clock() + 200;
            }
        }
        // read_once stands first so that it runs even when the write made progress; the other
        // order would skip the read.
        progress = read_once(reader, result) || progress;
        if (!progress)
            wait_for_either(writer, reader);
    }
    return result;
}

Pump_Result read_from(SSL_TCP_Socket& reader, size_t expected)
{
    Pump_Result result;
    const ESL_INT64 deadline = get_ms_clock() + kHangBoundMs;
    while (result.received.size() < expected && !result.reader_error && !result.reader_saw_close &&
           get_ms_clock() < deadline)
    {
        // Reading comes before polling because bytes the TLS layer has already taken from the
        // descriptor would not wake poll.
        if (!read_once(reader, result))
        {
            pollfd fd = {reader.handle(), POLLIN, 0};
            poll(&fd, 1, 10);
        }
    }
    return result;
}
