// The non-blocking transport under the asynchronous stream, implemented by
// the server's connection object.
#pragma once

#include <cstddef>
#include <sys/types.h>

class XRPC_Async_IO
{
public:
    // Bytes read (1 to n), 0 when the peer has closed, or a negated errno
    // (-EAGAIN when nothing is there yet).
    virtual ssize_t read(void* destination, size_t n) = 0;
    // Bytes written (1 to n), 0 when the peer has closed, or a negated errno.
    virtual ssize_t write(const void* source, size_t n) = 0;
    virtual ~XRPC_Async_IO() = default;
};
