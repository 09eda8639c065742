/*
 * Gives blocking reads and writes with a time-out over a non-blocking TCP socket. connect() opens
 * the socket and keeps its descriptor in fd_, which close() sets to -1; reads and writes need a
 * valid one. Waiting is done in short poll steps by waitStep(), and stepTimedOut() adds up the
 * empty ones against timeoutMs_. Connecting reports failure by its result and error_, while reads
 * and writes call throw_comm_error(), which must not return, as the code after it relies on that.
 */
#include "support/io/socket_device.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "xrpc/xrpc_errors.h"

namespace {

// How late a closed connection or a used-up time-out is noticed.
constexpr int kStepMs = 20;

const char kReadWhere[] = "SocketDevice::read";
const char kReadExactNotConnected[] = "SocketDevice::read_exact not connected";
const char kReadExactReadBlock[] = "SocketDevice::read_exact readBlock";
const char kWriteNotConnected[] = "SocketDevice::write not connected";
const char kWriteCommError[] = "SocketDevice::write comm error";

bool toSocketAddress(const QHostAddress& address, quint16 port, sockaddr_storage* storage, socklen_t* length)
{
    std::memset(storage, 0, sizeof *storage);
    bool ipv4 = false;
    // Tried first, so an IPv6 address that merely maps an IPv4 one also gets an IPv4 socket.
    const quint32 v4 = address.toIPv4Address(&ipv4);
    if (ipv4)
    {
        auto* in = reinterpret_cast<sockaddr_in*>(storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        *length = sizeof *in;
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
    {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, v6.c, sizeof v6.c);
        *length = sizeof *in6;
        return true;
    }
    return false;
}

} // namespace

SocketDevice::SocketDevice(ESL_INT64 timeoutMs) : timeoutMs_(timeoutMs) {}

SocketDevice::~SocketDevice()
{
    close();
}

void SocketDevice::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // With the descriptor reset, a second call, such as the destructor's, does not close a number
    // the system may have given to another file.
    fd_ = -1;
}

bool SocketDevice::connect(const QHostAddress& address, unsigned int port)
{
    // The old connection goes first, even when the new attempt then fails.
    close();
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!toSocketAddress(address, static_cast<quint16>(port), &storage, &length))
    {
        error_ = EAFNOSUPPORT;
        return false;
    }
    // Non-blocking underneath: every wait is a poll step, so none can hang.
    fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
    {
        error_ = errno;
        return false;
    }
    // A non-blocking connect usually returns at once with EINPROGRESS, and the outcome is then
    // awaited; any other error is taken as final.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&storage), length) == 0)
        error_ = 0;
    else
        error_ = errno == EINPROGRESS ? connectResult() : errno;
    if (error_ != 0)
        close();
    return error_ == 0;
}

int SocketDevice::connectResult() const
{
    ESL_INT64 waited = 0;
    for (;;)
    {
        switch (waitStep(POLLOUT))
        {
        case Step::timed_out:
            if (stepTimedOut(&waited))
                return ETIMEDOUT;
            break;
        case Step::ready:
        // Ready or failed, the attempt is over; the socket's own error code tells how, with 0 for
        // success.
        case Step::failed: return pendingError();
        }
    }
}

bool SocketDevice::connect(const IP_Addr& host, ESL_UINT16 port)
{
    if (host.version == 4)
        return connect(QHostAddress(host.v4_address()), port);
    if (host.version == 6)
        return connect(QHostAddress(host.address), port);
    close();
    error_ = EAFNOSUPPORT;
    return false;
}

IP_Addr SocketDevice::peer_address() const
{
    IP_Addr peer;
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    if (fd_ >= 0 && ::getpeername(fd_, reinterpret_cast<sockaddr*>(&storage), &length) == 0)
        ip_from_sockaddr(&peer, reinterpret_cast<const sockaddr*>(&storage));
    return peer;
}

QHostAddress SocketDevice::localAddress() const
{
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr*>(&storage));
}

SocketDevice::Step SocketDevice::waitStep(short events) const
{
    pollfd entry{fd_, events, 0};
    const int result = ::poll(&entry, 1, kStepMs);
    // A signal cuts the step short; it counts as an empty one, so the
    // time-out still bounds the call.
    if (result == 0 || (result < 0 && errno == EINTR))
        return Step::timed_out;
    // A hang-up alone is not a failure here: bytes that arrived before the peer closed can still
    // be read, and waitForData() notices the close once none are left.
    if (result < 0 || (entry.revents & (POLLERR | POLLNVAL)) != 0)
        return Step::failed;
    return Step::ready;
}

bool SocketDevice::stepTimedOut(ESL_INT64* waited) const
{
    *waited += kStepMs;
    // Whole steps are counted, not the clock: with timeoutMs_ at 50 the third empty step brings
    // the sum to 60 and ends the wait.
    return *waited >= timeoutMs_;
}

size_t SocketDevice::bytesAvailable() const
{
    int count = 0;
    // A failing ioctl gives 0 as well, which waitForData() treats as a closed connection.
    return ::ioctl(fd_, FIONREAD, &count) == 0 && count > 0 ? static_cast<size_t>(count) : 0;
}

// Reading SO_ERROR also clears it, so a caller must keep the value instead of asking twice.
int SocketDevice::pendingError() const
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

// The sum of empty steps belongs to the caller, so that several waits in one transfer share a
// single time-out.
void SocketDevice::waitForData(ESL_INT64* waited, const Read_Texts& texts) const
{
    for (;;)
    {
        switch (waitStep(POLLIN))
        {
        case Step::timed_out:
            if (stepTimedOut(waited))
                throw_comm_error(texts.timed_out, ETIMEDOUT);
            break;
        case Step::failed: throw_comm_error(texts.io, EIO);
        case Step::ready:
            // Readable with nothing to read: the peer has closed.
            if (bytesAvailable() == 0)
                throw_comm_error(texts.io, EIO);
            return;
        }
    }
}

size_t SocketDevice::read(void* destination, size_t n)
{
    if (!isValid())
        throw_comm_error(kReadWhere, ENOTCONN);
    ESL_INT64 waited = 0;
    waitForData(&waited, Read_Texts{kReadWhere, kReadWhere});
    // Takes what has arrived, which may be fewer than n bytes; read_exact() is the one that fills
    // the buffer.
    const ssize_t got = ::recv(fd_, destination, n, 0);
    if (got <= 0)
        throw_comm_error(kReadWhere, got < 0 ? errno : EIO);
    return static_cast<size_t>(got);
}

void SocketDevice::read_exact(void* destination, size_t n)
{
    if (!isValid())
        throw_comm_error(kReadExactNotConnected, ENOTCONN);
    const Read_Texts texts{"SocketDevice::read_exact timed out", "SocketDevice::read_exact IO"};
    // Declared outside the loop, so the time-out covers the whole buffer and not each part; steps
    // that bring data add nothing to it.
    ESL_INT64 waited = 0;
    char* at = static_cast<char*>(destination);
    size_t remaining = n;
    while (remaining > 0)
    {
        waitForData(&waited, texts);
        const ssize_t got = ::recv(fd_, at, remaining, 0);
        // The runtime above relies on a full buffer: a short read is a failure.
        if (got <= 0)
            throw_comm_error(kReadExactReadBlock, got < 0 ? errno : EIO);
        at += got;
        remaining -= static_cast<size_t>(got);
    }
}

void SocketDevice::waitWritable(ESL_INT64* waited) const
{
    for (;;)
    {
        switch (waitStep(POLLOUT))
        {
        case Step::timed_out:
            if (stepTimedOut(waited))
                throw_comm_error(kWriteCommError, ETIMEDOUT);
            break;
        case Step::failed:
        {
            const int error = pendingError();
            // With no error stored on the socket EPIPE stands in, so the report does not carry 0.
            throw_comm_error(kWriteCommError, error != 0 ? error : EPIPE);
        }
        case Step::ready: return;
        }
    }
}

void SocketDevice::write(const void* source, size_t n)
{
    if (!isValid())
        throw_comm_error(kWriteNotConnected, ENOTCONN);
    ESL_INT64 waited = 0;
    const char* at = static_cast<const char*>(source);
    size_t remaining = n;
    // Sending is tried before waiting, and a wait follows only when the socket can take no more
    // for now. An interrupted send is simply repeated.
    while (remaining > 0)
    {
        // MSG_NOSIGNAL: a peer that has gone away is an error here, not a SIGPIPE.
        const ssize_t sent = ::send(fd_, at, remaining, MSG_NOSIGNAL);
        if (sent > 0)
        {
            // A short send is normal on a non-blocking socket; the loop goes on with the rest.
            at += sent;
            remaining -= static_cast<size_t>(sent);
        }
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            waitWritable(&waited);
        else if (!(sent < 0 && errno == EINTR))
            throw_comm_error(kWriteCommError, sent < 0 ? errno : EIO);
    }
}
