#include "xrpc/xrpc_tcp_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "xrpc/xrpc_errors.h"
#include "xrpc/xrpc_tcp_socket.h"

ESL_DEBUG_GROUP(xrpc)

namespace {

constexpr xrpc_uint32_t fragment_length_mask = 0x7FFFFFFFu;

// Log lines name the stream by the low bits of its address.
unsigned log_id(const void* stream)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(stream));
}

} // namespace

XRPC_TCP_Stream::XRPC_TCP_Stream(XRPC_TCP_Socket* socket)
    : socket_(socket),
      out_current_(out_ + sizeof(xrpc_int32_t)),
      in_current_(in_),
      in_end_of_data_(in_),
      last_fragment_(true),
      in_fragment_not_read_(0),
      at_record_start_(true)
{
}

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
    while (n > 0) {
        size_t room = static_cast<size_t>(out_ + buffer_size - out_current_);
        if (room == 0) {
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
    out_current_ = out_ + sizeof(xrpc_int32_t);
}

// Marker and data leave in one write. The buffer is emptied before writing,
// so a failed write cannot leave stale data in front of the next record.
void XRPC_TCP_Stream::send_fragment(bool last)
{
    ESL_ASSERT(out_current_ - out_ > (int)sizeof(xrpc_int32_t));
    const size_t size = static_cast<size_t>(out_current_ - out_) - sizeof(xrpc_int32_t);
    xdr_store_be32(out_, static_cast<xrpc_uint32_t>(size) | (last ? last_fragment_bit : 0));
    ESL_DEBUG_PRINT(3, "TCPStr.0x%x, send fragment %d, %s\n", log_id(this), static_cast<int>(size), last ? "L" : "");
    drop_unsent_output();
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

// Fills the empty buffer from the current record. At the end of the
// record's last fragment the data has run out: the next record belongs to
// whoever calls skip_record.
void XRPC_TCP_Stream::refill(const char* where, size_t wanted, size_t delivered)
{
    ESL_ASSERT(in_current_ == in_end_of_data_);
    while (!in_fragment_not_read_) {
        if (last_fragment_ && !at_record_start_)
            throw_stream_underflow(where, wanted, delivered);
        read_marker();
    }
    const size_t avail = socket_->read(in_, std::min(in_fragment_not_read_, buffer_size));
    ESL_ASSERT(avail);
    ESL_ASSERT(avail <= in_fragment_not_read_);
    in_current_ = in_;
    in_end_of_data_ = in_ + avail;
    in_fragment_not_read_ -= avail;
}

void XRPC_TCP_Stream::read(void* destination, size_t n, const char* where)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    size_t delivered = 0;
    while (delivered < n) {
        if (!buffered())
            refill(where, n, delivered);
        const size_t chunk = std::min(buffered(), n - delivered);
        std::memcpy(to + delivered, in_current_, chunk);
        in_current_ += chunk;
        delivered += chunk;
    }
}

void XRPC_TCP_Stream::get_bytes(void* destination, size_t n)
{
    read(destination, n, "XRPC_TCP_Stream::get_bytes");
}

xrpc_int32_t XRPC_TCP_Stream::get_int32()
{
    unsigned char unit[sizeof(xrpc_int32_t)];
    if (buffered() >= sizeof unit) {
        std::memcpy(unit, in_current_, sizeof unit);
        in_current_ += sizeof unit;
    } else {
        read(unit, sizeof unit, "XRPC_TCP_Stream::get_int32");
    }
    return static_cast<xrpc_int32_t>(xdr_load_be32(unit));
}

// Exact only inside the last fragment; before that the record may go on.
size_t XRPC_TCP_Stream::bytes_left_in_record() const
{
    if (at_record_start_ || !last_fragment_)
        return unknown_size;
    return buffered() + in_fragment_not_read_;
}

void XRPC_TCP_Stream::skip_record()
{
    in_current_ = in_end_of_data_ = in_;
    for (;;) {
        while (!in_fragment_not_read_) {
            if (last_fragment_) {
                at_record_start_ = true;
                return;
            }
            read_marker();
        }
        const size_t n = socket_->read(in_, std::min(in_fragment_not_read_, buffer_size));
        ESL_ASSERT(n);
        ESL_ASSERT(n <= in_fragment_not_read_);
        in_fragment_not_read_ -= n;
    }
}
