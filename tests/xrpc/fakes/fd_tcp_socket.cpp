/*
 * Gives the RPC client blocking reads and writes on a socket, retrying calls interrupted by a
 * signal and reporting other failures, or a close while reading, through throw_comm_error.
 */
#include "fd_tcp_socket.h"

#include <cerrno>
#include <sys/socket.h>

#include "xrpc/xrpc_errors.h"

size_t Fd_TCP_Socket::read(void* destination, size_t n)
{
    for (;;)
    {
        const ssize_t got = ::recv(fd_, destination, n, 0);
        if (got > 0)
            return static_cast<size_t>(got);
        if (got == 0)
            throw_comm_error("Fd_TCP_Socket::read", -ENOTCONN);
        if (errno != EINTR)
            throw_comm_error("Fd_TCP_Socket::read", errno);
    }
}

void Fd_TCP_Socket::read_exact(void* destination, size_t n)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    // One read may return less than asked: for 10 bytes arriving as 4 and 6, the second pass asks
    // for 6 at offset 4.
    for (size_t done = 0; done < n;)
        done += read(to + done, n - done);
}

void Fd_TCP_Socket::write(const void* source, size_t n)
{
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (n > 0)
    {
        const ssize_t sent = ::send(fd_, from, n, MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (errno == EINTR)
                continue;
            throw_comm_error("Fd_TCP_Socket::write", errno);
        }
        from += sent;
        n -= static_cast<size_t>(sent);
    }
}
