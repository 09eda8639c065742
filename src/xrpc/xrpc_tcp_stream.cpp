#include "xrpc/xrpc_tcp_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "xrpc/xrpc_errors.h"
#include "xrpc/xrpc_tcp_socket.h"
#include "xrpc/xrpc_wipe.h"

ESL_DEBUG_GROUP(xrpc)

namespace {

constexpr xrpc_uint32_t fragment_length_mask = 0x7FFFFFFFu;
// The record buffer a stream keeps between records; a larger one is freed.
// Large enough for the file service's blocks, so that a download does not
// allocate, fault in and copy a fresh buffer for every block.
constexpr size_t kept_buffer = 1u << 20;
// A read takes what the socket holds of the fragment up to this much: over a
// tunnel channel (whose window is 32 KiB) the reader then gives window back in
// a few large steps, not one per 4 KiB, and the sender waits less for it.
constexpr size_t read_step = 32u << 10;

// Log lines name the stream by the low bits of its address.
unsigned log_id(const void* stream)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(stream));
}

} // namespace

XRPC_TCP_Stream::XRPC_TCP_Stream(XRPC_TCP_Socket* socket)
    : socket_(socket), out_current_(out_ + sizeof(xrpc_int32_t)), record_read_(0), record_loaded_(false),
      last_fragment_(true), in_fragment_not_read_(0), at_record_start_(true)
{}

void XRPC_TCP_Stream::put_int32(xrpc_int32_t value)
{
    if (out_ + buffer_size - out_current_ < static_cast<ptrdiff_t>(sizeof(xrpc_int32_t)))
        send_fragment(false);
    xdr_store_be32(out_current_, static_cast<xrpc_uint32_t>(value));
    out_current_ += sizeof(xrpc_int32_t);
}

void XRPC_TCP_Stream::put_bytes(const void* source, size_t n)
{
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (n > 0)
    {
        size_t room = static_cast<size_t>(out_ + buffer_size - out_current_);
        if (room == 0)
        {
            send_fragment(false);
            room = buffer_size - sizeof(xrpc_int32_t);
        }
        const size_t chunk = std::min(room, n);
        std::memcpy(out_current_, from, chunk);
        out_current_ += chunk;
        from += chunk;
        n -= chunk;
    }
}

void XRPC_TCP_Stream::end_of_record()
{
    send_fragment(true);
}

void XRPC_TCP_Stream::drop_unsent_output()
{
    rewind_output();
    if (sensitive_)
        xrpc_wipe(out_, sizeof out_);
}

// Marker and data leave in one write. The buffer is emptied before writing,
// so a failed write cannot leave stale data in front of the next record.
void XRPC_TCP_Stream::send_fragment(bool last)
{
    ESL_ASSERT(out_current_ - out_ > (int)sizeof(xrpc_int32_t));
    const size_t size = static_cast<size_t>(out_current_ - out_) - sizeof(xrpc_int32_t);
    xdr_store_be32(out_, static_cast<xrpc_uint32_t>(size) | (last ? last_fragment_bit : 0));
    ESL_DEBUG_PRINT(3, "TCPStr.0x%x, send fragment %d, %s\n", log_id(this), static_cast<int>(size), last ? "L" : "");
    rewind_output();
    const XRPC_Scoped_Wipe wipe(out_, size + sizeof(xrpc_int32_t), sensitive_);
    socket_->write(out_, size + sizeof(xrpc_int32_t));
}

void XRPC_TCP_Stream::read_marker()
{
    ESL_ASSERT(!in_fragment_not_read_);
    unsigned char marker[sizeof(xrpc_int32_t)];
    socket_->read_exact(marker, sizeof marker);
    const xrpc_uint32_t value = xdr_load_be32(marker);
    last_fragment_ = (value & last_fragment_bit) != 0;
    in_fragment_not_read_ = value & fragment_length_mask;
    at_record_start_ = false;
    ESL_DEBUG_PRINT(3, "TCPStr.0x%x, recv fragment %ld, %s\n", log_id(this), static_cast<long>(in_fragment_not_read_),
                    last_fragment_ ? "L" : "");
}

// Reads every fragment of the record. The buffer grows by what one socket
// read delivers, so a hostile marker costs no memory (beyond one read step)
// before its bytes come.
void XRPC_TCP_Stream::load_record(const char* where)
{
    drop_record();
    do
    {
        read_marker();
        if (in_fragment_not_read_ > max_block - record_.size())
            throw_invalid_size(where, record_.size() + in_fragment_not_read_, max_block);
        append_fragment_data();
    } while (!last_fragment_);
    record_loaded_ = true;
    begin_record_allowance(record_.size());
}

void XRPC_TCP_Stream::append_fragment_data()
{
    while (in_fragment_not_read_)
    {
        const size_t old_size = record_.size();
        if (sensitive_)
            xrpc_reserve_wiped(&record_, old_size + std::min(in_fragment_not_read_, read_step));
        record_.resize(old_size + std::min(in_fragment_not_read_, read_step));
        const size_t n = socket_->read(record_.data() + old_size, record_.size() - old_size);
        ESL_ASSERT(n);
        ESL_ASSERT(n <= in_fragment_not_read_);
        record_.resize(old_size + n);
        in_fragment_not_read_ -= n;
    }
}

void XRPC_TCP_Stream::drop_fragment_data()
{
    unsigned char scratch[buffer_size];
    while (in_fragment_not_read_)
    {
        const size_t n = socket_->read(scratch, std::min(in_fragment_not_read_, buffer_size));
        ESL_ASSERT(n);
        ESL_ASSERT(n <= in_fragment_not_read_);
        in_fragment_not_read_ -= n;
    }
}

const unsigned char* XRPC_TCP_Stream::take(size_t n, const char* where)
{
    if (!record_loaded_)
        load_record(where);
    const size_t left = record_.size() - record_read_;
    if (n > left)
        throw_stream_underflow(where, n, left);
    const unsigned char* data = record_.data() + record_read_;
    record_read_ += n;
    return data;
}

void XRPC_TCP_Stream::get_bytes(void* destination, size_t n)
{
    const unsigned char* data = take(n, "XRPC_TCP_Stream::get_bytes");
    if (n)
        std::memcpy(destination, data, n);
}

xrpc_int32_t XRPC_TCP_Stream::get_int32()
{
    return static_cast<xrpc_int32_t>(xdr_load_be32(take(sizeof(xrpc_int32_t), "XRPC_TCP_Stream::get_int32")));
}

// Exact once the record is in; before that, the decoder has read nothing of it.
size_t XRPC_TCP_Stream::bytes_left_in_record() const
{
    return record_loaded_ ? record_.size() - record_read_ : unknown_size;
}

void XRPC_TCP_Stream::drop_record()
{
    record_loaded_ = false;
    record_read_ = 0;
    if (sensitive_)
        xrpc_wipe_vector(&record_);
    if (record_.capacity() > kept_buffer)
        std::vector<unsigned char>().swap(record_);
    else
        record_.clear();
}

void XRPC_TCP_Stream::drop_loaded_record()
{
    if (!record_loaded_)
        return;
    drop_record();
    at_record_start_ = true;
}

void XRPC_TCP_Stream::skip_record()
{
    if (record_loaded_)
    {
        drop_loaded_record();
        return;
    }
    // Nothing read of the record yet, or one refused for its size partly read.
    if (at_record_start_)
        return;
    drop_fragment_data();
    while (!last_fragment_)
    {
        read_marker();
        drop_fragment_data();
    }
    drop_record();
    at_record_start_ = true;
}
