/*
 * Wraps a stream socket that is kept non-blocking and makes calls wait by means of poll(). Reading
 * and writing try the system call first and poll when it would block, so a time-out counts waiting
 * and not data that is already there. One mutex covers receiving and another sending, so both can
 * run at once; open, listen and accept take the two, in that order. A third guards closing, and a
 * descriptor of -1 marks a closed or released socket. Failures are logged and thrown as
 * Socket_Error, with errno saved before the logging can change it.
 */
#include "net/tcp_socket.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_formatter.h"
#include "esl/esl_object_manager.h"

ESL_DEBUG_GROUP(sock)

namespace {

// Connect gives EADDRNOTAVAIL while the local ports are used up; retrying at
// once rarely helps for long, so the retries end and the failure is thrown.
const int k_connect_retries = 8;
const int k_listen_backlog = 128;

// An interrupted call is no real failure: it is logged lower than the rest.
int failure_level(int error)
{
    return error == EINTR ? 2 : 0;
}

// Linux's accept() also passes on network errors of the pending connection;
// like a client that died quickly, they only mean "try the next one".
bool accept_should_retry(int error)
{
    // Covers errors that concern one pending connection and not the listening socket. EINTR is not
    // among them, so a signal ends accept() with an exception.
    switch (error)
    {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have the same value, a second case label with it would not compile.
    case EWOULDBLOCK:
#endif
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH: return true;
    default: return false;
    }
}

bool would_block(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Gives the log's 0x%lx conversions an integer of the size they expect.
unsigned long address_of(const void* p)
{
    return (unsigned long)uintptr_t(p);
}

} // namespace

// Takes over a connected descriptor, as accept() gets it. If this throws, the destructor does not
// run and the descriptor is still open, so the caller has to close it, as adopt_accepted() does. A
// failure to set close-on-exec is merely logged.
TCP_Socket::TCP_Socket(int descriptor) : socket_(descriptor), ip_version_(0)
{
    ESL_ASSERT(socket_ >= 0);
    set_nonblocking();
    if (::fcntl(socket_, F_SETFD, FD_CLOEXEC) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(0, "TCP.%d, fcntl() failed, error %d (%s)\n", socket_, error, strerror(error));
    }
    local_name();
    peer_name();
    keepalive(true);
}

// Makes a socket and binds it, ready for either open() or listen(). create_socket() also reports
// the family it chose through ip_version_, which the IPv4 form of open() looks at.
TCP_Socket::TCP_Socket(ESL_UINT16 local_port, const IP_Addr* local_address)
    : socket_(create_socket(SOCK_STREAM, 0, local_address, &ip_version_))
{
    if (socket_ < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP, socket() failed, error %d (%s)\n", error, strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, socket() failed");
    }
    // A constructor that throws gets no destructor call, so the descriptor has to be closed here.
    try
    {
        set_nonblocking();
        // Has to come before the bind, which is where the system looks at the option.
        set_reuse_addr();
        bind_to(local_port, local_address);
        // Asked after the bind, because with port 0 the system picks the port and this is how the
        // real one gets into local_.
        local_name();
        keepalive(true);
    }
    catch (...)
    {
        close();
        throw;
    }
}

TCP_Socket::~TCP_Socket()
{
    // Does nothing after an earlier close() or a release(), both of which leave -1 behind.
    close();
}

void TCP_Socket::set_nonblocking()
{
    ESL_ASSERT(socket_ >= 0);
    // The present flags are read first and kept; setting O_NONBLOCK by itself would clear the
    // others. Without it read and send would block in the system call, and the time-outs of the
    // polls would have no effect.
    const int flags = ::fcntl(socket_, F_GETFL);
    if (flags < 0 || ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, fcntl() failed, error %d (%s)\n", socket_, error,
                        strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, fcntl() failed");
    }
}

void TCP_Socket::set_reuse_addr()
{
    const int on = 1;
    // Lets a port be bound again while old connections linger in TIME_WAIT. A failure is not
    // thrown: if it matters, the bind that follows fails and reports it.
    if (::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(0, "TCP.%d, setsockopt(SO_REUSEADDR) failed, error %d (%s)\n", socket_, error, strerror(error));
    }
}

void TCP_Socket::bind_to(ESL_UINT16 local_port, const IP_Addr* local_address)
{
    sockaddr_storage address;
    // Without a local address this is the any-address of the family the IP mode calls for.
    const socklen_t length = sockaddr_from_ip(&address, local_port, local_address);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, bind(%d) failed, error %d (%s)\n", socket_, int(local_port),
                        error, strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, bind(%d) failed", int(local_port));
    }
}

void TCP_Socket::open(const IP_Addr& remote, int timeout_ms)
{
    // Holding both mutexes keeps recv() and send() out until the connection is settled. listen()
    // and accept() lock in the same order; the reverse order in one of them could deadlock.
    std::lock_guard<ESL_Thread_Mutex> receive_guard(recv_mutex_);
    std::lock_guard<ESL_Thread_Mutex> send_guard(send_mutex_);
    ESL_ASSERT(socket_ >= 0);
    if (ESL_Object_Manager::active())
        ESL_DEBUG_PRINT(2, "TCP.%d, open(%pe, %d)\n", socket_, &remote, timeout_ms);
    else
        esl_fprintf(stdout, "TCP.%d, open(%pe, %d)\n", socket_, &remote, timeout_ms);

    sockaddr_storage address;
    const socklen_t length = sockaddr_from_ip(&address, remote.port, &remote);
    // EINPROGRESS is the usual answer of a non-blocking connect; the handshake then goes on in the
    // background and wait_connected() sees how it ends.
    if (start_connect(address, length, remote) == EINPROGRESS)
        wait_connected(remote, timeout_ms);
    // Connecting can change the local side as well, from the any-address to the one the route
    // uses, so both ends are read again.
    local_name();
    peer_name();
}

// Takes the address in host order.
void TCP_Socket::open(ESL_UINT32 ipv4_address, ESL_UINT16 port, int timeout_ms)
{
    IP_Addr remote = IP_Addr::v4(ipv4_address, port);
    if (ip_version_ == 6)
    {
        ESL_DEBUG_PRINT(3, "TCP.%d, open, converting to IPv6\n", socket_);
        map_v4_to_v6(&remote);
    }
    open(remote, timeout_ms);
}

// 0 when connected at once, EINPROGRESS when the connection is under way;
// any other failure is thrown.
int TCP_Socket::start_connect(const sockaddr_storage& address, socklen_t length, const IP_Addr& remote)
{
    const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
    int retries = 0;
    int error = 0;
    while (::connect(socket_, target, length) < 0)
    {
        error = errno;
        // The count moves on EADDRNOTAVAIL alone, as the left test stops the right one. Failures
        // one to eight compare 0 to 7 and go round again, the ninth compares 8 and leaves the
        // loop: nine connects at most.
        if (error != EADDRNOTAVAIL || retries++ == k_connect_retries)
            break;
        ESL_DEBUG_PRINT(0, "TCP.%d, (%pe) connect failed, error %d (%s) - retry\n", socket_, &remote, error,
                        strerror(error));
        // Forgets the failure before the retry. If that connects at once the loop ends without
        // setting error, and the old value would be thrown as a failure.
        error = 0;
    }
    if (error == 0 || error == EINPROGRESS)
        return error;
    ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, (%pe) connect failed, error %d (%s)\n", socket_, &remote, error,
                    strerror(error));
    char text[80];
    esl_snprintf(text, sizeof text, "TCP, connect failed: %pe", &remote);
    throw Socket_Error(Socket_Error::code_of(error), "%s", text);
}

// Waits for a connection under way to succeed or fail. After a time-out the socket is closed and
// the object cannot be opened again; after a refused connection the descriptor stays open until
// close() or the destructor.
void TCP_Socket::wait_connected(const IP_Addr& remote, int timeout_ms)
{
    if (!poll_for_connection(timeout_ms))
    {
        ESL_DEBUG_PRINT(2, "TCP.%d, open: poll() timed out\n", socket_);
        close();
        throw Socket_Error(ETIMEDOUT, "TCP, open: poll() timedout");
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    // poll() reports the socket ready for a failed connection as well as for a good one; the
    // pending error tells them apart, 0 meaning connected.
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &pending, &size) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(0, "TCP.%d, open: getsockopt() failed, error %d, (%s)\n", socket_, error, strerror(error));
        pending = 0;
    }
    if (pending != 0)
    {
        ESL_DEBUG_PRINT(2, "TCP.%d, (%pe) open: connect failed, error %d (%s)\n", socket_, &remote, pending,
                        strerror(pending));
        throw Socket_Error(pending, "TCP, open: connect() failed");
    }
}

// False when the time-out passed before the connection was settled.
bool TCP_Socket::poll_for_connection(int timeout_ms)
{
    // Success makes the socket writable. A refusal comes as an error or hang-up, which poll()
    // reports unasked, so that ends the wait too. A time-out of -1 waits without limit.
    pollfd entry = {socket_, POLLIN | POLLOUT, 0};
    const int ready = ::poll(&entry, 1, timeout_ms);
    if (ready < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, open: poll() failed, error 0x%08x (%s)\n", socket_, error,
                        strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, open: poll() failed");
    }
    return ready > 0;
}

void TCP_Socket::listen()
{
    std::lock_guard<ESL_Thread_Mutex> receive_guard(recv_mutex_);
    std::lock_guard<ESL_Thread_Mutex> send_guard(send_mutex_);
    ESL_ASSERT(socket_ >= 0);
    ESL_DEBUG_PRINT(2, "TCP.%d, listen()\n", socket_);
    if (::listen(socket_, k_listen_backlog) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, listen failed, error %d (%s)\n", socket_, error,
                        strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, listen() failed");
    }
}

// Waits for a client and returns a new socket for it, or null when the time is up. Without
// placement the object comes from new and the caller deletes it; with placement it is built in the
// caller's memory, so the caller runs the destructor instead. Each pass through the loop waits up
// to the full timeout_ms, so a client that vanished starts the time again.
TCP_Socket* TCP_Socket::accept(int timeout_ms, void* placement, size_t placement_size)
{
    std::lock_guard<ESL_Thread_Mutex> receive_guard(recv_mutex_);
    std::lock_guard<ESL_Thread_Mutex> send_guard(send_mutex_);
    ESL_ASSERT(socket_ >= 0);
    ESL_DEBUG_PRINT(3, "TCP.%d, accept(%d, 0x%lx, %zu)\n", socket_, timeout_ms, address_of(placement), placement_size);
    for (;;)
    {
        pollfd entry = {socket_, POLLIN, 0};
        if (::poll(&entry, 1, timeout_ms) < 0)
        {
            const int error = errno;
            ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, poll failed, error %d (%s)\n", socket_, error,
                            strerror(error));
            throw Socket_Error(Socket_Error::code_of(error), "TCP, accept: poll() failed");
        }
        // After a time-out revents is 0, so this covers it along with a poll that reports
        // something other than input.
        if (!(entry.revents & POLLIN))
            return nullptr;

        // The client may be gone between poll() and this call. The listening socket is
        // non-blocking, so that gives EAGAIN and another pass, not a hang. Close-on-exec is set in
        // the same step, leaving no gap in which another thread's fork and exec could inherit the
        // descriptor.
        const int descriptor = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0)
            return adopt_accepted(descriptor, placement, placement_size);
        const int error = errno;
        if (!accept_should_retry(error))
        {
            ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, accept failed, error %d (%s)\n", socket_, error,
                            strerror(error));
            throw Socket_Error(Socket_Error::code_of(error), "TCP, accept() failed");
        }
        ESL_DEBUG_PRINT(0, "TCP.%d, accept, client died quickly (%d, %s)\n", socket_, error, strerror(error));
    }
}

TCP_Socket* TCP_Socket::adopt_accepted(int descriptor, void* placement, size_t placement_size)
{
    // Until the constructor has finished nobody owns the descriptor, so a failed allocation or
    // constructor has to close it here.
    try
    {
        if (!placement)
            return new TCP_Socket(descriptor);
        // The size must match exactly, which also catches a caller whose idea of the class differs
        // from this one.
        ESL_ASSERT(placement_size == sizeof(TCP_Socket));
        return new (placement) TCP_Socket(descriptor);
    }
    catch (...)
    {
        ::close(descriptor);
        throw;
    }
}

void TCP_Socket::throw_not_connected() const
{
    throw Socket_Error(ECONNABORTED, "TCP, socket not connected");
}

// Returns as soon as there is something, from 1 to size bytes; read_exact() is for callers that
// need a full count. The time-out applies to each wait for input, and -1 means no limit.
size_t TCP_Socket::recv(void* buffer, size_t size, int timeout_ms)
{
    std::lock_guard<ESL_Thread_Mutex> guard(recv_mutex_);
    ESL_DEBUG_PRINT(3, "TCP.%d, recv(0x%08lx, %zu)\n", socket_, address_of(buffer), size);
    if (socket_ < 0)
        throw_not_connected();
    // A read of 0 bytes returns 0, which below would be taken for a closed connection.
    ESL_ASSERT(size > 0);
    for (;;)
    {
        const ssize_t count = ::read(socket_, buffer, size);
        if (count > 0)
        {
            ESL_DEBUG_PRINT(4, "TCP.%d, read %zd bytes\n", socket_, count);
            return size_t(count);
        }
        // Zero bytes means the peer has finished sending. This is thrown as ENOTCONN, so callers
        // can tell it from the ECONNABORTED of a socket closed on this side.
        if (count == 0)
        {
            ESL_DEBUG_PRINT(1, "TCP.%d, %pe<-%pe, recv, connection has been closed\n", socket_, &local_, &peer_);
            throw Socket_Error(ENOTCONN, "TCP, recv, connection has been closed");
        }
        const int error = errno;
        // Having nothing to read yet is the one error that leads to a wait. An interrupted read is
        // thrown with the code -EINTR, leaving the decision to try again to the caller.
        if (!would_block(error))
        {
            ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, %pe<-%pe, recv: read() failed, error %d (%s)\n", socket_,
                            &local_, &peer_, error, strerror(error));
            throw Socket_Error(Socket_Error::code_of(error), "TCP, recv: read() failed");
        }
        ESL_DEBUG_PRINT(4, "TCP.%d, read returns EWOULDBLOCK\n", socket_);
        wait_readable(timeout_ms);
    }
}

void TCP_Socket::wait_readable(int timeout_ms)
{
    pollfd entry = {socket_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout_ms);
    if (ready < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, recv: poll() failed, error %d (%s)\n", socket_, error,
                        strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, recv: poll() failed");
    }
    if (ready == 0)
    {
        ESL_DEBUG_PRINT(0, "TCP.%d, recv: poll() timed out\n", socket_);
        // A time-out ends the connection for good: the socket is closed, and a later recv() or
        // send() throws "not connected". The close takes close_mutex_, not the receive mutex held
        // here.
        close();
        throw Socket_Error(ETIMEDOUT, "TCP, recv: poll() timedout");
    }
    if ((entry.revents & (POLLERR | POLLHUP)) || !(entry.revents & POLLIN))
    {
        ESL_DEBUG_PRINT(1, "TCP.%d, recv: poll(): 0x%04x status.\n", socket_, unsigned(entry.revents));
        close();
        throw Socket_Error(ENODATA, "TCP, recv: poll() hup or error or no input");
    }
}

// Keeps the receive mutex from the first byte to the last, so that no other reader takes bytes out
// of the middle. recv() locks it again, which needs a recursive mutex. For 10 bytes arriving as 4
// and 6 it asks for 10, then for 6 at offset 4. With size 0 it returns without calling recv(),
// whose assertion would fail. It waits without a time limit, and if recv() throws midway, the
// count already read is not reported.
void TCP_Socket::read_exact(void* buffer, size_t size)
{
    std::lock_guard<ESL_Thread_Mutex> guard(recv_mutex_);
    char* const bytes = static_cast<char*>(buffer);
    for (size_t done = 0; done < size;)
        done += recv(bytes + done, size - done, -1);
}

// Sends the whole block or throws; the result is 0 in every case that returns. The mutex is held
// throughout, so blocks from several threads do not mix. After an exception part of the data may
// already be on its way, and the caller is not told how much.
int TCP_Socket::send(const void* data, size_t length)
{
    std::lock_guard<ESL_Thread_Mutex> guard(send_mutex_);
    ESL_DEBUG_PRINT(3, "TCP.%d, send(0x%08lx, %zu)\n", socket_, address_of(data), length);
    if (socket_ < 0)
        throw_not_connected();
    const char* bytes = static_cast<const char*>(data);
    while (length > 0)
    {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process; with it the call fails with EPIPE and is thrown.
        const ssize_t count = ::send(socket_, bytes, length, MSG_NOSIGNAL);
        if (count >= 0)
        {
            ESL_DEBUG_PRINT(4, "TCP.%d, written %zd bytes\n", socket_, count);
            // The system may take part of the data: of 1000 bytes it accepts 600, and the next
            // pass offers the remaining 400.
            bytes += count;
            length -= size_t(count);
            continue;
        }
        const int error = errno;
        if (!would_block(error))
        {
            ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, %pe->%pe, send: write() failed, error %d (%s)\n", socket_,
                            &local_, &peer_, error, strerror(error));
            throw Socket_Error(Socket_Error::code_of(error), "TCP, send: write() failed");
        }
        ESL_DEBUG_PRINT(4, "TCP.%d, write returns EWOULDBLOCK\n", socket_);
        wait_writable();
    }
    return 0;
}

// Waits without a time limit, so a peer that stops reading holds send() and its mutex until it
// reads again or the connection breaks.
void TCP_Socket::wait_writable()
{
    pollfd entry = {socket_, POLLOUT, 0};
    if (::poll(&entry, 1, -1) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, send: poll() failed, error %d (%s)\n", socket_, error,
                        strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, send: poll() failed");
    }
    // Reached when the poll reports an error or hang-up without room to write. If POLLOUT is set
    // too, the next send in the loop brings up the real error.
    if (!(entry.revents & POLLOUT))
    {
        ESL_DEBUG_PRINT(0, "TCP.%d, send: poll() interrupted with revents:%d (no POLLOUT) - failure\n", socket_,
                        int(entry.revents));
        throw Socket_Error(ECONNABORTED, "TCP, send: poll() interrupted (revents:%d)", int(entry.revents));
    }
}

// The single-attempt form of send(): it does not wait and may take less than length, so the caller
// keeps the rest and offers it again later.
size_t TCP_Socket::_send(const void* data, size_t length)
{
    std::lock_guard<ESL_Thread_Mutex> guard(send_mutex_);
    ESL_DEBUG_PRINT(3, "TCP.%d, send(0x%08lx, %zu)\n", socket_, address_of(data), length);
    if (socket_ < 0)
        throw_not_connected();
    const ssize_t count = ::send(socket_, data, length, MSG_NOSIGNAL);
    if (count >= 0)
    {
        ESL_DEBUG_PRINT(4, "TCP.%d, written %zd bytes\n", socket_, count);
        return size_t(count);
    }
    const int error = errno;
    // A full send buffer is reported as 0 bytes taken and not as a failure.
    if (would_block(error))
    {
        ESL_DEBUG_PRINT(4, "TCP.%d, write returns EWOULDBLOCK\n", socket_);
        return 0;
    }
    ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, %pe->%pe, _send: write() failed, error %d (%s)\n", socket_, &local_,
                    &peer_, error, strerror(error));
    throw Socket_Error(Socket_Error::code_of(error), "TCP, _send: write() failed");
}

// With the option on, the system probes an idle connection, so a peer that vanished without
// closing shows up as an error in the end and does not leave recv() waiting forever.
void TCP_Socket::keepalive(bool on)
{
    ESL_ASSERT(socket_ >= 0);
    ESL_DEBUG_PRINT(3, "TCP.%d, keepalive(%d)\n", socket_, int(on));
    const int value = on ? 1 : 0;
    if (::setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "TCP.%d, keepalive: setsockopt error %d (%s)\n", socket_, error,
                        strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "TCP, keepalive, setsockopt failed");
    }
}

// Takes neither the receive nor the send mutex, so it can be called from within recv() and from
// another thread while one is waiting. A repeated call finds -1 and returns.
void TCP_Socket::close()
{
    std::lock_guard<ESL_Thread_Mutex> guard(close_mutex_);
    if (socket_ < 0)
        return;
    ESL_ASSERT(!::close(socket_));
    socket_ = -1;
}

// Gives up the descriptor without closing it. Whoever took a copy beforehand now has to close it;
// the destructor will not.
void TCP_Socket::release()
{
    std::lock_guard<ESL_Thread_Mutex> guard(close_mutex_);
    socket_ = -1;
}

// Ends traffic both ways but keeps the descriptor, so a thread polling in recv() wakes up and the
// number cannot be reused under it. The result is that of the system call: 0, or -1 with errno
// set, as happens on a closed socket.
int TCP_Socket::shutdown()
{
    std::lock_guard<ESL_Thread_Mutex> guard(close_mutex_);
    return ::shutdown(socket_, SHUT_RDWR);
}

// Refreshes local_, which the log lines print. A failure is logged and not thrown, and leaves the
// earlier value in place.
void TCP_Socket::local_name()
{
    ESL_ASSERT(socket_ >= 0);
    sockaddr_storage address;
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(0, "TCP.%d, getsockname() failed, error %d (%s)\n", socket_, error, strerror(error));
        return;
    }
    ip_from_sockaddr(&local_, reinterpret_cast<const sockaddr*>(&address));
}

// Works like local_name() for the far end. With no peer connected the call fails, and peer_ keeps
// its earlier value.
void TCP_Socket::peer_name()
{
    ESL_ASSERT(socket_ >= 0);
    sockaddr_storage address;
    socklen_t length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(2, "TCP.%d, getpeername() failed, error %d (%s)\n", socket_, error, strerror(error));
        return;
    }
    ip_from_sockaddr(&peer_, reinterpret_cast<const sockaddr*>(&address));
}
