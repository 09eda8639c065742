/*
 * Wraps system datagram calls around one descriptor that a UDP_Socket holds from construction
 * until its destructor closes it. Each failing call copies errno into a local before logging,
 * because the logging may change it, and then gives the caller a plain result. Both ways of
 * sending IPv4 data end in the sendto() that takes an IP_Addr, and the receiving overload for IPv4
 * goes through the one for IP_Addr. Two cached values steer later calls: ip_version_, which bind()
 * sets, decides whether IPv4 targets are mapped, and broadcast_ guards broadcast().
 */
#include "net/udp_socket.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_formatter.h"
#include "esl/esl_object_manager.h"

ESL_DEBUG_GROUP(sock)

namespace {

const ESL_UINT32 k_broadcast_address = 0xFFFFFFFF;

// EINTR means that a signal interrupted the call, not that the socket is faulty, so it gets level
// 2 while other errors get level 0.
int failure_level(int error)
{
    return error == EINTR ? 2 : 0;
}

const char* bool_text(bool on)
{
    return on ? "true" : "false";
}

// The receive-buffer lines matter when tuning a machine, so without a running
// object manager (and so without debug groups) they go to standard output.
void log_or_stdout(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The level counts only in the debug-group branch; on standard output the lines appear
    // whatever their level.
    if (ESL_Object_Manager::active())
        esl_debug_group().checked_vprint(level, format, args);
    else
        esl_vfprintf(stdout, format, args);
    va_end(args);
}

} // namespace

UDP_Socket::UDP_Socket(int descriptor) : socket_(descriptor), ip_version_(0), broadcast_(false)
{
    ESL_ASSERT(socket_ >= 0);
    // Starts at 0 so that the flag is tested only after a successful getsockopt(); if that fails,
    // broadcast_ stays false and broadcast() asserts.
    int on = 0;
    socklen_t size = sizeof on;
    if (::getsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, &size) == 0)
        broadcast_ = on != 0;
}

// ip_version_ is missing from the initialiser list on purpose: create_socket() gets its address
// while socket_ is initialised, and ip_version_ is declared after socket_, so an initialiser of
// its own would run later and overwrite it.
UDP_Socket::UDP_Socket(bool broadcast, ESL_UINT16 local_port, const IP_Addr* local_address)
    : socket_(create_socket(SOCK_DGRAM, 0, local_address, &ip_version_)), broadcast_(false)
{
    if (socket_ < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "UDP, socket() failed, error %d (%s)\n", error, strerror(error));
        throw Socket_Error(Socket_Error::code_of(error), "UDP, socket() failed");
    }
    // A failure here is logged but does not stop construction; broadcast_ then stays false, which
    // broadcast_enabled() shows.
    if (broadcast)
        set_broadcast(true);
    // The destructor does not run for an object whose constructor throws, so the descriptor is
    // closed by hand below. bind() has stored its errno here by then, so close() cannot disturb
    // the code that is thrown.
    int error = 0;
    if (!bind(local_address, local_port, &error))
    {
        ::close(socket_);
        throw Socket_Error(Socket_Error::code_of(error), "UDP, bind(%d) failed", int(local_port));
    }
}

UDP_Socket::~UDP_Socket()
{
    ESL_ASSERT(socket_ != -1);
    ::close(socket_);
}

bool UDP_Socket::bind(const IP_Addr* endpoint, ESL_UINT16 port, int* error)
{
    ESL_DEBUG_PRINT(2, "UDP.%d, bind(%d)\n", socket_, int(port));
    sockaddr_storage address;
    const socklen_t length = sockaddr_from_ip(&address, port, endpoint);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) < 0)
    {
        const int failure = errno;
        ESL_DEBUG_PRINT(failure_level(failure), "UDP.%d, bind(%d) failed, error %d (%s)\n", socket_, int(port), failure,
                        strerror(failure));
        if (error)
            *error = failure;
        return false;
    }
    // The family comes from the address actually bound, so an adopted socket also gets its version
    // here, and sendto() with an IPv4 address relies on it.
    ip_version_ = address.ss_family == AF_INET6 ? 6 : 4;
    return true;
}

// Leaves errno as setsockopt() set it; callers must read it before they do anything else.
bool UDP_Socket::set_flag(int level, int option, bool on)
{
    const int value = on ? 1 : 0;
    return ::setsockopt(socket_, level, option, &value, sizeof value) == 0;
}

bool UDP_Socket::set_broadcast(bool on)
{
    ESL_DEBUG_PRINT(2, "UDP.%d, set broadcast: %s\n", socket_, bool_text(on));
    if (!set_flag(SOL_SOCKET, SO_BROADCAST, on))
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "UDP.%d, set broadcast %s failed, error %d (%s)\n", socket_,
                        bool_text(on), error, strerror(error));
        return false;
    }
    // Updated only after the system accepted the change, so the cached flag keeps its old value on
    // failure.
    broadcast_ = on;
    return true;
}

bool UDP_Socket::set_reuse_addr(bool on)
{
    ESL_DEBUG_PRINT(2, "UDP.%d, set reuse addr: %s\n", socket_, bool_text(on));
    if (!set_flag(SOL_SOCKET, SO_REUSEADDR, on))
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "UDP.%d, set reuse addr %s failed, error %d (%s)\n", socket_,
                        bool_text(on), error, strerror(error));
        return false;
    }
    return true;
}

// Decides how recv_from() behaves: it passes no flags, so on a blocking socket it waits for a
// datagram, and on a non-blocking one it returns 0 at once.
bool UDP_Socket::set_nonblocking(bool on)
{
    ESL_DEBUG_PRINT(2, "UDP.%d, set nonblocking: %s\n", socket_, bool_text(on));
    int value = on ? 1 : 0;
    if (::ioctl(socket_, FIONBIO, &value) < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "UDP.%d, set nonblocking %s failed, error %d (%s)\n", socket_,
                        bool_text(on), error, strerror(error));
        return false;
    }
    return true;
}

bool UDP_Socket::setrbuf_size(unsigned size)
{
    log_or_stdout(2, "UDP.%d, setrbuf_size(%u)\n", socket_, size);
    const int requested = int(size);
    if (::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &requested, sizeof requested) < 0)
    {
        const int error = errno;
        log_or_stdout(failure_level(error), "UDP.%d, setrbuf_size(%u) failed, error %d (%s)\n", socket_, size, error,
                      strerror(error));
        return false;
    }
    // The system may grant another size than the one asked for, so it is read back. Linux caps the
    // request at rmem_max and doubles it: 65536 within the cap reads back as 131072, which also
    // logs the inequality below. A different size still counts as success.
    int real = 0;
    socklen_t length = sizeof real;
    ::getsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &real, &length);
    log_or_stdout(0, "UDP.%d, real rbuf_size = %u\n", socket_, unsigned(real));
    if (unsigned(real) != size)
        log_or_stdout(1, "UDP.%d, real rbuf_size %u != %u, use sysctl to adjust rmem_max\n", socket_, unsigned(real),
                      size);
    return true;
}

int UDP_Socket::ioctl(unsigned long request, void* argument)
{
    const int result = ::ioctl(socket_, request, argument);
    if (result < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "UDP.%d, ioctl(%d, 0x%lx) failed, error %d (%s)\n", socket_, socket_,
                        request, error, strerror(error));
    }
    return result;
}

// An empty datagram also gives 0, but unlike a failure it fills in the sender. A datagram longer
// than size is cut to size bytes, and the rest is lost.
size_t UDP_Socket::recv_from(IP_Addr* sender, void* buffer, size_t size)
{
    sockaddr_storage address;
    socklen_t length = sizeof address;
    const ssize_t count = ::recvfrom(socket_, buffer, size, 0, reinterpret_cast<sockaddr*>(&address), &length);
    if (count < 0)
    {
        const int error = errno;
        // No waiting input is normal on a non-blocking socket and is not logged. Both names are
        // tested because POSIX lets their values differ.
        if (error != EAGAIN && error != EWOULDBLOCK)
            ESL_DEBUG_PRINT(failure_level(error), "UDP.%d, recv_from failed, error %d (%s)\n", socket_, error,
                            strerror(error));
        return 0;
    }
    if (sender)
        ip_from_sockaddr(sender, reinterpret_cast<const sockaddr*>(&address));
    ESL_DEBUG_PRINT(3, "UDP.%d, recv_from: %d bytes from %ps\n", socket_, int(count), &address);
    return size_t(count);
}

size_t UDP_Socket::recv_from(ESL_UINT32* sender_address, ESL_UINT16* sender_port, void* buffer, size_t size)
{
    IP_Addr sender;
    const size_t count = recv_from(&sender, buffer, size);
    if (sender_address)
        *sender_address = ipv4_of(&sender);
    if (sender_port)
        *sender_port = sender.port;
    return count;
}

bool UDP_Socket::wait_input(int timeout_ms)
{
    // Input that is already queued is answered without poll(). A queued empty datagram can leave
    // this count at 0, but poll() still reports it as readable.
    int waiting = 0;
    const int status = ::ioctl(socket_, FIONREAD, &waiting);
    ESL_ASSERT(status == 0);
    if (waiting > 0)
        return true;
    pollfd entry = {socket_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout_ms);
    if (ready < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(failure_level(error), "UDP.%d, poll failed, error %d (%s)\n", socket_, error, strerror(error));
        return false;
    }
    // A time-out gives 0 and so false; so does a wake-up with only an error flag set, since POLLIN
    // must be present. A signal ends the wait early, through the branch above.
    return ready > 0 && (entry.revents & POLLIN);
}

ssize_t UDP_Socket::sendto(const IP_Addr& endpoint, const void* data, size_t length)
{
    ESL_DEBUG_PRINT(3, "UDP.%d, sendto(%pe, 0x%lx, %zu)\n", socket_, &endpoint, (unsigned long)uintptr_t(data), length);
    sockaddr_storage address;
    const socklen_t address_length = sockaddr_from_ip(&address, endpoint.port, &endpoint);
    const ssize_t sent =
        ::sendto(socket_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), address_length);
    // The length is cast to the signed type so that a result of -1 is compared as -1. A short send
    // sets no errno, so it is logged with error 0.
    if (sent != ssize_t(length))
    {
        const int error = sent < 0 ? errno : 0;
        ESL_DEBUG_PRINT(0, "UDP.%d, sendto %pe failed (%zd), error %d (%s)\n", socket_, &endpoint, sent, error,
                        strerror(error));
    }
    return sent;
}

ssize_t UDP_Socket::sendto(ESL_UINT32 ipv4_address, ESL_UINT16 port, const void* data, size_t length)
{
    IP_Addr endpoint = IP_Addr::v4(ipv4_address, port);
    if (ip_version_ == 6)
    {
        ESL_DEBUG_PRINT(3, "UDP.%d, sendto, converting to IPv6\n", socket_);
        map_v4_to_v6(&endpoint);
    }
    return sendto(endpoint, data, length);
}

ssize_t UDP_Socket::broadcast(ESL_UINT16 port, const void* data, size_t length)
{
    // Tests the cached flag, not the system's, so broadcast must have been switched on through
    // set_broadcast() or before the descriptor was adopted.
    ESL_ASSERT(broadcast_);
    return sendto(k_broadcast_address, port, data, length);
}
