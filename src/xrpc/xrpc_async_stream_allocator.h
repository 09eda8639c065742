// Where the asynchronous stream takes its memory chunks from, so that the
// server can cap what one connection holds.
#pragma once

#include <cstddef>

class XRPC_Async_Stream_Allocator
{
public:
    // A block of size bytes, or null when refused.
    virtual void* allocate(size_t size) = 0;
    virtual void deallocate(void* chunk, size_t size) = 0;
    virtual ~XRPC_Async_Stream_Allocator() = default;
};
