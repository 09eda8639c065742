/*
 * Reads by moving one pointer from the start of the buffer towards its end. Each read compares the
 * wanted size with what is left before touching data, so a refused read throws and leaves the
 * position where it was.
 */
#include "xrpc/xrpc_memory_stream_input.h"

#include <cstring>

#include "xrpc/xrpc_errors.h"

XRPC_Memory_Stream_Input::XRPC_Memory_Stream_Input(const void* begin, const void* end)
    : begin_(static_cast<const unsigned char*>(begin)), current_(begin_), end_(static_cast<const unsigned char*>(end))
{
    begin_record_allowance(static_cast<size_t>(end_ - begin_));
}

void XRPC_Memory_Stream_Input::skip_record()
{
    current_ = begin_;
    // Rewinding renews the allowance with the whole buffer's length, just as construction does.
    begin_record_allowance(static_cast<size_t>(end_ - begin_));
}

xrpc_int32_t XRPC_Memory_Stream_Input::get_int32()
{
    const size_t available = bytes_left_in_record();
    if (available < XDR_UNIT)
        throw_stream_underflow("XRPC_Memory_Stream::get_int32", XDR_UNIT, available);
    const xrpc_uint32_t value = xdr_load_be32(current_);
    current_ += XDR_UNIT;
    return static_cast<xrpc_int32_t>(value);
}

void XRPC_Memory_Stream_Input::get_bytes(void* destination, size_t n)
{
    const size_t available = bytes_left_in_record();
    if (available < n)
        throw_stream_underflow("XRPC_Memory_Stream::get_bytes", n, available);
    // An empty read may come with null pointers, which memcpy does not allow even for zero bytes.
    if (n == 0)
        return;
    std::memcpy(destination, current_, n);
    current_ += n;
}

size_t XRPC_Memory_Stream_Input::bytes_left_in_record() const
{
    return static_cast<size_t>(end_ - current_);
}
