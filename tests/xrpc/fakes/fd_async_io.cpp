/*
 * Turns a socket into the non-blocking transport: failures come back as negative errno values, a
 * closed peer as 0 from read.
 */
#include "fakes/fd_async_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

ssize_t Fd_Async_IO::read(void* destination, size_t n)
{
    // The socket is asked only when the buffer is drained, so buffered bytes are handed out before
    // a close or error is seen.
    if (begin_ == end_)
    {
        const ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        if (got <= 0)
            return got < 0 ? -errno : 0;
        begin_ = 0;
        end_ = static_cast<size_t>(got);
    }
    const size_t count = std::min(n, end_ - begin_);
    std::memcpy(destination, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t Fd_Async_IO::write(const void* source, size_t n)
{
    const ssize_t sent = ::send(fd_, source, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent < 0 ? -errno : sent;
}
