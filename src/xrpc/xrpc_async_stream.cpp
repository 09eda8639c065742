/*
 * Runs one request and its reply at a time over a non-blocking transport, as a state machine on a
 * shared list of chunks. The caller repeats receive until it returns 0, decodes, calls
 * switch_output, encodes, calls end_of_record and repeats send until it returns 0, which readies
 * the stream for the next request. The meaning of size_ follows the state: bytes gathered while
 * reading, bytes left while decoding, bytes produced while encoding, bytes left to send while
 * writing. The cursor curr_ moves through curr_chunk_ up to end_.
 */
#include "xrpc/xrpc_async_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "xrpc/xrpc_async_io.h"
#include "xrpc/xrpc_async_stream_allocator.h"
#include "xrpc/xrpc_errors.h"
#include "xrpc/xrpc_wipe.h"

ESL_DEBUG_GROUP(xrpc)

namespace {

// A marker's low 31 bits hold the fragment length; the top bit flags the record's last fragment.
constexpr xrpc_uint32_t fragment_length_mask = 0x7FFFFFFFu;

// Log lines name the stream by the low bits of its address.
unsigned log_id(const void* stream)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(stream));
}

} // namespace

// A chunk's data follows its 16-byte head; data lengths are whole units, so
// a unit never spans two chunks.
struct XRPC_Async_Stream::Chunk
{
    Chunk* next;
    ESL_UINT64 length;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
    // The full size of the allocation, head included, which the allocator is given back on
    // release.
    size_t block_size() const { return static_cast<size_t>(length) + sizeof(Chunk); }
};

// No chunk is allocated until the first fragment's data is wanted, so a connection that has sent
// nothing holds none.
XRPC_Async_Stream::XRPC_Async_Stream(XRPC_Async_IO* io, XRPC_Async_Stream_Allocator* allocator)
    : io_(io), allocator_(allocator), first_chunk_(nullptr), last_chunk_(nullptr), state_(S_READING_HEADER),
      curr_chunk_(nullptr), curr_(nullptr), end_(nullptr), size_(0), marker_{}, marker_read_(0), r_size_(0)
{
    ESL_DEBUG_PRINT(2, "AStrm.0x%08x created\n", log_id(this));
}

XRPC_Async_Stream::~XRPC_Async_Stream()
{
    for (Chunk* chunk = first_chunk_; chunk;)
    {
        // Read before the release, which gives up the memory holding the link.
        Chunk* next = chunk->next;
        release_chunk(chunk);
        chunk = next;
    }
    ESL_DEBUG_PRINT(2, "AStrm.0x%08x destroyed\n", log_id(this));
}

const char* XRPC_Async_Stream::state_name(int state)
{
    switch (state)
    {
    case S_READING_HEADER: return "S_READING_HEADER";
    case S_READING: return "S_READING";
    case S_DECODING: return "S_DECODING";
    case S_ENCODING: return "S_ENCODING";
    case S_WRITING: return "S_WRITING";
    }
    return "UNKNOWN";
}

void XRPC_Async_Stream::alloc_chunk(size_t n)
{
    static_assert(sizeof(void*) != 8 || sizeof(Chunk) == 16, "a chunk head is 16 bytes");
    static const char where[] = "XRPC_Async_Stream::alloc_chunk";
    // Leaves room for both the head and the padding, so the sums below cannot wrap.
    if (n > SIZE_MAX - sizeof(Chunk) - XDR_UNIT)
        throw_out_of_memory(where, n);
    // A request for 5 bytes gives 8 of data, and a request for 0 still gives one unit, so a chunk
    // always has room for something.
    const size_t length = std::max(n + xdr_padding(n), XDR_UNIT);
    void* block = allocator_->allocate(length + sizeof(Chunk));
    if (!block)
        throw_out_of_memory(where, n + sizeof(Chunk));
    Chunk* chunk = new (block) Chunk{nullptr, length};
    if (last_chunk_)
        last_chunk_->next = chunk;
    else
        first_chunk_ = chunk;
    // The chunk is only linked at the tail here; the cursor stays put until the caller enters it.
    last_chunk_ = chunk;
}

void XRPC_Async_Stream::enter_chunk(Chunk* chunk)
{
    curr_chunk_ = chunk;
    curr_ = chunk->data();
    end_ = curr_ + chunk->length;
}

void XRPC_Async_Stream::rewind()
{
    if (first_chunk_)
    {
        enter_chunk(first_chunk_);
    }
    else
    {
        // A null cursor makes read_fragment fetch a chunk before it reads.
        curr_chunk_ = nullptr;
        curr_ = end_ = nullptr;
    }
}

// Only the first chunk stays between requests, so an idle connection holds
// one chunk however large its last request was.
void XRPC_Async_Stream::release_chunks_after_first()
{
    if (!first_chunk_)
        return;
    for (Chunk* chunk = first_chunk_->next; chunk;)
    {
        Chunk* next = chunk->next;
        release_chunk(chunk);
        chunk = next;
    }
    // The kept chunk does not pass through release_chunk, so its link and tail pointer are mended
    // here and its contents are wiped separately, over its full length.
    first_chunk_->next = nullptr;
    last_chunk_ = first_chunk_;
    if (sensitive_)
        xrpc_wipe(first_chunk_->data(), static_cast<size_t>(first_chunk_->length));
}

void XRPC_Async_Stream::release_chunk(Chunk* chunk)
{
    if (sensitive_)
        xrpc_wipe(chunk->data(), static_cast<size_t>(chunk->length));
    allocator_->deallocate(chunk, chunk->block_size());
}

void XRPC_Async_Stream::change_state(State next)
{
    // A repeated request for the same state must do nothing: running S_ENCODING twice, for
    // example, would rewind over a reply already begun.
    if (next == state_)
        return;
    ESL_DEBUG_PRINT(5, "AStrm.0x%08x, change state '%s' -> '%s'\n", log_id(this), state_name(state_), state_name(next));
    switch (next)
    {
    case S_READING_HEADER:
        ESL_ASSERT(state_ == S_READING || state_ == S_DECODING || state_ == S_WRITING);
        marker_read_ = 0;
        // Between two fragments of one record the data read so far stays.
        if (state_ != S_READING)
        {
            // Coming from S_DECODING or S_WRITING the record is finished, so its data can go. The
            // rewind must follow the release, since the cursor may point into a chunk just freed.
            release_chunks_after_first();
            size_ = 0;
            rewind();
        }
        break;
    case S_READING: ESL_ASSERT(state_ == S_READING_HEADER); break;
    case S_DECODING:
        ESL_ASSERT(state_ == S_READING);
        // Only the cursor goes back; size_ keeps the record's length and becomes the count of
        // bytes left to decode. The allowance is set from it before the first decoded field can
        // allocate.
        rewind();
        begin_record_allowance(size_);
        break;
    case S_ENCODING:
        ESL_ASSERT(state_ == S_DECODING);
        // The reply overwrites the request's chunks, so arguments must be fully decoded by now. A
        // first chunk exists and can hold the marker, because an accepted fragment has at least
        // one unit.
        rewind();
        size_ = 0;
        // The reply's marker goes here once its length is known.
        curr_ += sizeof(xrpc_int32_t);
        ESL_ASSERT(curr_ <= end_);
        break;
    case S_WRITING:
        ESL_ASSERT(state_ == S_ENCODING);
        rewind();
        ESL_ASSERT(curr_ < end_);
        ESL_ASSERT((size_ & RM_LAST_FRAGMENT) == 0);
        ESL_ASSERT(size_ <= fragment_length_mask);
        // The reply goes out as a single fragment. While encoding, size_ left the marker out: a
        // 24-byte reply stores length 24 plus the flag, and size_ then becomes 28 so that send
        // covers the marker too.
        xdr_store_be32(curr_, static_cast<xrpc_uint32_t>(size_) | RM_LAST_FRAGMENT);
        size_ += sizeof(xrpc_int32_t);
        break;
    }
    state_ = next;
}

ssize_t XRPC_Async_Stream::transport_result(ssize_t result, size_t wanted) const
{
    // Zero is kept for "complete" in receive and send, so a closed peer becomes an error. A
    // transport that is merely not ready gives the positive count still wanted, meaning call again
    // later.
    if (result == 0)
        return -ENOTCONN;
    if (result == -EAGAIN || result == -EINTR)
        return static_cast<ssize_t>(wanted);
    return result;
}

ssize_t XRPC_Async_Stream::receive()
{
    ESL_ASSERT(state_ == S_READING_HEADER || state_ == S_READING);
    // Returns 0 when a whole record is ready to decode, a positive count when more input is
    // needed, or a negated errno. Progress lives in the members, so a later call resumes in
    // mid-marker or mid-fragment. The loop turns again only when a fragment ended without being
    // the last.
    for (;;)
    {
        if (state_ == S_READING_HEADER)
        {
            if (const ssize_t result = read_marker())
                return result;
        }
        if (const ssize_t result = read_fragment())
            return result;
        if (state_ == S_DECODING)
            return 0;
    }
}

// 0 once the marker is complete and valid (state S_READING).
ssize_t XRPC_Async_Stream::read_marker()
{
    // If one byte of the four came earlier, this asks for the other three, placed after it.
    const size_t wanted = sizeof marker_ - marker_read_;
    const ssize_t n = io_->read(marker_ + marker_read_, wanted);
    if (n <= 0)
        return transport_result(n, wanted);
    ESL_ASSERT(static_cast<size_t>(n) <= wanted);
    marker_read_ += static_cast<size_t>(n);
    if (marker_read_ < sizeof marker_)
        return static_cast<ssize_t>(sizeof marker_ - marker_read_);

    const xrpc_uint32_t length = xdr_load_be32(marker_) & fragment_length_mask;
    // A zero length would leave read_fragment nothing to read, and a partial unit would break the
    // rule that units do not span chunks.
    if (length == 0 || length > max_fragment || length % XDR_UNIT)
    {
        ESL_DEBUG_PRINT(1, "AStrm.0x%08x, illegal record size %u\n", log_id(this), length);
        return -EINVAL;
    }
    r_size_ = length;
    change_state(S_READING);
    return 0;
}

// 0 once the fragment is complete: the state is then S_DECODING after the
// record's last fragment, else S_READING_HEADER for the next marker.
ssize_t XRPC_Async_Stream::read_fragment()
{
    for (;;)
    {
        ESL_ASSERT(r_size_ > 0);
        if (!curr_chunk_ || curr_ == end_)
            next_chunk_for_input();
        // Stops at the fragment's end, so the next marker is not read into a chunk as data.
        const size_t wanted = std::min(r_size_, room());
        const ssize_t n = io_->read(curr_, wanted);
        if (n <= 0)
            return transport_result(n, wanted);
        ESL_ASSERT(static_cast<size_t>(n) <= wanted);
        curr_ += n;
        size_ += static_cast<size_t>(n);
        r_size_ -= static_cast<size_t>(n);
        if (r_size_ == 0)
        {
            // The marker's bytes are still intact here; the next marker overwrites them only once
            // S_READING_HEADER is reached.
            const bool last = (xdr_load_be32(marker_) & RM_LAST_FRAGMENT) != 0;
            change_state(last ? S_DECODING : S_READING_HEADER);
            return 0;
        }
        // A short read suggests the transport has no more for now, so the caller should wait. A
        // full read that merely filled the chunk goes round again.
        if (static_cast<size_t>(n) < wanted)
            return static_cast<ssize_t>(r_size_);
    }
}

// A fragment lands in the chunks already there, then in a new chunk sized
// to what is left of it.
void XRPC_Async_Stream::next_chunk_for_input()
{
    Chunk* next = curr_chunk_ ? curr_chunk_->next : first_chunk_;
    if (!next)
    {
        // For a 100-byte fragment and an empty kept chunk of 64, this allocates 36. At a chunk's
        // end r_size_ is a whole number of units, so the new chunk ends exactly where the fragment
        // does.
        alloc_chunk(r_size_);
        next = last_chunk_;
    }
    enter_chunk(next);
}

void XRPC_Async_Stream::next_chunk_for_output(size_t wanted)
{
    // Chunks left over from the request are reused first, whatever their size; put_bytes loops, so
    // a chunk smaller than wanted is no problem.
    Chunk* next = curr_chunk_->next;
    if (!next)
    {
        alloc_chunk(std::max(reply_chunk, wanted));
        next = last_chunk_;
    }
    enter_chunk(next);
}

ssize_t XRPC_Async_Stream::send()
{
    ESL_ASSERT(state_ == S_WRITING);
    for (;;)
    {
        if (curr_ == end_)
        {
            curr_chunk_ = curr_chunk_->next;
            ESL_ASSERT(curr_chunk_);
            enter_chunk(curr_chunk_);
        }
        // The last chunk may be only partly filled, so size_ and not the chunk's end decides where
        // the reply stops.
        const size_t wanted = std::min(size_, room());
        ESL_ASSERT(wanted);
        const ssize_t n = io_->write(curr_, wanted);
        if (n <= 0)
            return transport_result(n, wanted);
        ESL_ASSERT(static_cast<size_t>(n) <= wanted);
        curr_ += n;
        size_ -= static_cast<size_t>(n);
        if (size_ == 0)
        {
            // Drops the reply and keeps the first chunk, so the next receive can start at once.
            change_state(S_READING_HEADER);
            return 0;
        }
        // Positive only means unfinished: this is the count just written, not what remains.
        if (static_cast<size_t>(n) < wanted)
            return n;
    }
}

void XRPC_Async_Stream::reset()
{
    change_state(S_READING_HEADER);
}

void XRPC_Async_Stream::switch_input()
{
    // Does nothing after a receive that returned 0, as the state is already S_DECODING.
    change_state(S_DECODING);
}

void XRPC_Async_Stream::switch_output()
{
    change_state(S_ENCODING);
}

void XRPC_Async_Stream::skip_record()
{
    // Nothing needs discarding: the whole record is in memory, and the next change of state resets
    // the cursor and size_.
    ESL_ASSERT(state_ == S_DECODING);
}

xrpc_int32_t XRPC_Async_Stream::get_int32()
{
    ESL_ASSERT(state_ == S_DECODING);
    // Tested before moving on, because past the record's last byte there may be no next chunk.
    if (size_ < sizeof(xrpc_int32_t))
        throw_stream_underflow("XRPC_Async_Stream::get_int32", sizeof(xrpc_int32_t), size_);
    if (curr_ == end_)
    {
        curr_chunk_ = curr_chunk_->next;
        ESL_ASSERT(curr_chunk_);
        enter_chunk(curr_chunk_);
    }
    // Holds as long as earlier reads took whole units, which the decoder ensures by reading the
    // padding after raw bytes.
    ESL_ASSERT(curr_ + sizeof(xrpc_int32_t) <= end_);
    const xrpc_uint32_t value = xdr_load_be32(curr_);
    curr_ += sizeof(xrpc_int32_t);
    size_ -= sizeof(xrpc_int32_t);
    return static_cast<xrpc_int32_t>(value);
}

void XRPC_Async_Stream::get_bytes(void* destination, size_t n)
{
    ESL_ASSERT(state_ == S_DECODING);
    if (n > size_)
        throw_stream_underflow("XRPC_Async_Stream::get_bytes", n, size_);
    unsigned char* to = static_cast<unsigned char*>(destination);
    // Can be taken off in advance, since the test above guarantees that the copy finds all n
    // bytes. With 12 wanted and 4 left in this chunk, it copies 4 and then 8 from the next.
    size_ -= n;
    while (n > 0)
    {
        if (curr_ == end_)
        {
            curr_chunk_ = curr_chunk_->next;
            ESL_ASSERT(curr_chunk_);
            enter_chunk(curr_chunk_);
        }
        const size_t count = std::min(n, room());
        std::memcpy(to, curr_, count);
        curr_ += count;
        to += count;
        n -= count;
    }
}

// The record is complete before decoding starts, so its remaining length is
// exact: a decoded length beyond it is refused before anything is allocated.
size_t XRPC_Async_Stream::bytes_left_in_record() const
{
    return size_;
}

void XRPC_Async_Stream::put_int32(xrpc_int32_t value)
{
    ESL_ASSERT(state_ == S_ENCODING);
    if (curr_ == end_)
        next_chunk_for_output(sizeof(xrpc_int32_t));
    unsigned char unit[sizeof(xrpc_int32_t)];
    xdr_store_be32(unit, static_cast<xrpc_uint32_t>(value));
    if (room() < sizeof unit)
    {
        // Only after raw bytes that were not whole units: the reply must
        // fill each chunk to its end, since send walks them in order.
        put_bytes(unit, sizeof unit);
        return;
    }
    std::memcpy(curr_, unit, sizeof unit);
    curr_ += sizeof unit;
    size_ += sizeof unit;
}

void XRPC_Async_Stream::put_bytes(const void* source, size_t n)
{
    ESL_ASSERT(state_ == S_ENCODING);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (n > 0)
    {
        // Passes all that remains, so a large block gets one chunk big enough for it rather than
        // many of the usual reply size.
        if (curr_ == end_)
            next_chunk_for_output(n);
        const size_t count = std::min(n, room());
        std::memcpy(curr_, from, count);
        curr_ += count;
        from += count;
        size_ += count;
        n -= count;
    }
}

void XRPC_Async_Stream::end_of_record()
{
    ESL_ASSERT(size_);
    change_state(S_WRITING);
    // The change of state has already added the marker, so the logged size includes its four
    // bytes.
    ESL_DEBUG_PRINT(3, "AStrm.0x%08x, reply is %u byte\n", log_id(this), static_cast<unsigned>(size_));
}
