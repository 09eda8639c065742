/*
 * Moves bytes over a borrowed descriptor, retrying calls that a signal interrupts and turning end
 * of stream and other failures into communication errors.
 */
#include "fakes/fd_tcp_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "xrpc/xrpc_errors.h"

size_t FD_TCP_Socket::read(void* destination, size_t n)
{
    for (;;) {
        const ssize_t got = ::read(descriptor_, destination, n);
        if (got > 0)
            return static_cast<size_t>(got);
        // The peer has closed. The negated code keeps this apart from the positive errno values
        // below.
        if (got == 0)
            throw_comm_error("FD_TCP_Socket::read", -ENOTCONN);
        if (errno != EINTR)
            throw_comm_error("FD_TCP_Socket::read", errno);
    }
}

void FD_TCP_Socket::read_exact(void* destination, size_t n)
{
    char* at = static_cast<char*>(destination);
    while (n) {
        const size_t got = read(at, n);
        at += got;
        n -= got;
    }
}

void FD_TCP_Socket::write(const void* source, size_t n)
{
    const char* at = static_cast<const char*>(source);
    while (n) {
        // With MSG_NOSIGNAL a closed peer gives an error here instead of a SIGPIPE that would end
        // the process.
        const ssize_t sent = ::send(descriptor_, at, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw_comm_error("FD_TCP_Socket::write", errno);
        at += sent;
        n -= static_cast<size_t>(sent);
    }
}
