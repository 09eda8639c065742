// The byte source under an XDR decoder: a transport's view of one incoming
// record, delivered as host-order units and raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xrpc/xrpc_types.h"

class XDR_StreamRawInput
{
public:
    // Returned by bytes_left_in_record when the stream cannot know.
    static constexpr size_t unknown_size = SIZE_MAX;

    // Drops the rest of the current record.
    virtual void skip_record() = 0;
    // The next unit, converted to host order.
    virtual xrpc_int32_t get_int32() = 0;
    // Fills exactly n bytes, or throws.
    virtual void get_bytes(void* destination, size_t n) = 0;
    // The most bytes the rest of the current record can still deliver, or
    // unknown_size; decoders refuse a length or count above it before they
    // allocate, so a hostile length cannot make them reserve memory.
    virtual size_t bytes_left_in_record() const = 0;
    // The largest block a single decoded length or count may allocate.
    virtual size_t max_block_size() const { return SIZE_MAX; }
    virtual ~XDR_StreamRawInput() = default;
};
