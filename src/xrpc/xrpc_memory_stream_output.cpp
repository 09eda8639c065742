/*
 * Writes by moving one pointer through the buffer, checking the room first, so a refused item
 * leaves used() unchanged.
 */
#include "xrpc/xrpc_memory_stream_output.h"

#include <cstring>

#include "xrpc/xrpc_errors.h"

XRPC_Memory_Stream_Output::XRPC_Memory_Stream_Output(void* begin, void* end)
    : begin_(static_cast<unsigned char*>(begin)), current_(begin_), end_(static_cast<unsigned char*>(end))
{}

void XRPC_Memory_Stream_Output::put_int32(xrpc_int32_t value)
{
    if (room() < XDR_UNIT)
        throw_stream_overflow("XRPC_Memory_Stream::put_int32", XDR_UNIT, room());
    xdr_store_be32(current_, static_cast<xrpc_uint32_t>(value));
    current_ += XDR_UNIT;
}

void XRPC_Memory_Stream_Output::put_bytes(const void* source, size_t n)
{
    // Comparing sizes, not computing current_ + n, keeps a huge n from running the pointer past
    // the buffer.
    if (room() < n)
        throw_stream_overflow("XRPC_Memory_Stream::put_bytes", n, room());
    if (n == 0)
        return;
    std::memcpy(current_, source, n);
    current_ += n;
}
