// A chunk allocator for the asynchronous stream that counts what is out and
// refuses to go beyond a cap, as the server's per-connection allocator does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xrpc/xrpc_async_stream_allocator.h"

class Counting_Allocator : public XRPC_Async_Stream_Allocator
{
public:
    explicit Counting_Allocator(size_t cap = SIZE_MAX) : cap_(cap) {}
    ~Counting_Allocator() override;

    void* allocate(size_t size) override;
    void deallocate(void* chunk, size_t size) override;

    size_t bytes_out() const { return bytes_out_; }
    size_t blocks_out() const { return blocks_out_; }
    size_t allocations() const { return allocations_; }
    void set_cap(size_t cap) { cap_ = cap; }

private:
    size_t cap_;
    size_t bytes_out_ = 0;
    size_t blocks_out_ = 0;
    size_t allocations_ = 0;
};
