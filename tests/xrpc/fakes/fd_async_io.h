// The asynchronous stream's transport over a stream socket descriptor, read
// and written without blocking; the descriptor stays with the caller. Input
// is taken from the socket in large reads and handed out from a buffer, as
// the server's in-memory channel ends hand out what the tunnel delivered.
#pragma once

#include <vector>

#include "xrpc/xrpc_async_io.h"

class Fd_Async_IO : public XRPC_Async_IO
{
public:
    static constexpr size_t buffer_size = 64 * 1024;

    explicit Fd_Async_IO(int fd) : fd_(fd), buffer_(buffer_size) {}

    ssize_t read(void* destination, size_t n) override;
    ssize_t write(const void* source, size_t n) override;

private:
    int fd_;
    std::vector<unsigned char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};
