// The blocking byte socket under the record-marked stream; implemented by the
// application's socket device and by the adapter over tunnel channels.
#pragma once

#include <cstddef>

class XRPC_TCP_Socket
{
public:
    // Blocks until at least one byte is there; returns 1 to n, never 0: the
    // end of the stream and errors are thrown as XRPC_Communication_Error.
    virtual size_t read(void* destination, size_t n) = 0;
    // Returns only when all n bytes were read; throws otherwise.
    virtual void read_exact(void* destination, size_t n) = 0;
    // Writes all n bytes or throws.
    virtual void write(const void* source, size_t n) = 0;
    // From now on the bytes carried have held a secret: a socket that keeps
    // them in buffers of its own wipes those once used.
    virtual void mark_sensitive() {}
    virtual ~XRPC_TCP_Socket() = default;
};
