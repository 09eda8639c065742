// The byte source under an XDR decoder: a transport's view of one incoming
// record, delivered as host-order units and raw bytes.
#pragma once

#include <algorithm>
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

    // A record's decode may allocate at most this multiple of the record's
    // size plus the slack, so a small record cannot make the decoder reserve
    // memory out of all proportion to it. Well-formed records of fixed
    // strings and arrays sent short grow far more than four times in
    // memory: a record may always grow by the small-record factor within
    // the small-record bound.
    static constexpr size_t allocation_factor = 4;
    static constexpr size_t allocation_slack = 64u << 10;
    static constexpr size_t small_record_factor = 64;
    static constexpr size_t small_record_bound = 16u << 20;

    // Counts a block the decoder is about to allocate against the current
    // record's allowance; false, counting nothing, when it does not fit.
    bool charge_allocation(size_t bytes)
    {
        if (bytes > allowance_ || allocated_ > allowance_ - bytes)
            return false;
        allocated_ += bytes;
        return true;
    }
    size_t allocation_allowance() const { return allowance_; }

protected:
    // Transports call this when a record begins, with its size in bytes
    // (unknown_size: no allowance beyond the block limit).
    void begin_record_allowance(size_t record_bytes)
    {
        allocated_ = 0;
        if (record_bytes == unknown_size || record_bytes > (SIZE_MAX - allocation_slack) / allocation_factor)
        {
            allowance_ = SIZE_MAX;
            return;
        }
        const size_t small = record_bytes < small_record_bound / small_record_factor
                                 ? record_bytes * small_record_factor
                                 : small_record_bound;
        allowance_ = std::max(record_bytes * allocation_factor + allocation_slack, small);
    }

private:
    size_t allowance_ = SIZE_MAX;
    size_t allocated_ = 0;
};
