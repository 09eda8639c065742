// The non-blocking record-marked stream of the RPC server: receive() collects
// a request's fragments into memory chunks without ever blocking, the
// dispatcher decodes the request from the chunks and encodes its reply into
// them, and send() writes the reply out as one fragment.
#pragma once

#include <sys/types.h>

#include "xrpc/xdr_stream_duplex.h"

class XRPC_Async_IO;
class XRPC_Async_Stream_Allocator;

class XRPC_Async_Stream : public XDR_StreamDuplex
{
public:
    enum State
    {
        S_READING_HEADER = 0,
        S_READING = 1,
        S_DECODING = 2,
        S_ENCODING = 3,
        S_WRITING = 4,
    };

    static constexpr xrpc_uint32_t RM_LAST_FRAGMENT = 0x80000000u;
    // The longest fragment a peer may announce.
    static constexpr size_t max_fragment = 1048576;
    // Size of the chunks a reply grows by.
    static constexpr size_t reply_chunk = 2000;

    // Neither is owned; both must outlive the stream.
    XRPC_Async_Stream(XRPC_Async_IO* io, XRPC_Async_Stream_Allocator* allocator);
    // Gives every chunk back to the allocator.
    ~XRPC_Async_Stream() override;
    XRPC_Async_Stream(const XRPC_Async_Stream&) = delete;
    XRPC_Async_Stream& operator=(const XRPC_Async_Stream&) = delete;

    // Appends a chunk of n bytes (rounded up to whole units); throws
    // XRPC_Out_Of_Memory when the allocator refuses.
    void alloc_chunk(size_t n);

    // Reads what the transport has: 0 when a whole request is in (state
    // S_DECODING), a positive number of bytes still wanted when called too
    // early, or a negated errno: -EINVAL for an illegal fragment size,
    // -ENOTCONN when the peer has closed, else the transport's own.
    ssize_t receive();
    // Writes what the transport takes of the reply: 0 when all is out (back
    // to S_READING_HEADER), positive when called too early, or a negated
    // errno as for receive.
    ssize_t send();
    bool is_writing() const { return state_ == S_WRITING; }
    // Drops the decoded request that has no reply (a one-way call).
    void reset();

    State state() const { return state_; }
    static const char* state_name(int state);

    void switch_input() override;
    void switch_output() override;

    // The stream holds exactly one record: nothing to skip.
    void skip_record() override;
    xrpc_int32_t get_int32() override;
    void get_bytes(void* destination, size_t n) override;
    size_t bytes_left_in_record() const override;

    void put_int32(xrpc_int32_t value) override;
    void put_bytes(const void* source, size_t n) override;
    void end_of_record() override;

    void mark_sensitive() override { sensitive_ = true; }

private:
    struct Chunk;

    void change_state(State next);
    void release_chunks_after_first();
    void release_chunk(Chunk* chunk);
    void rewind();
    void enter_chunk(Chunk* chunk);
    void next_chunk_for_input();
    void next_chunk_for_output(size_t wanted);
    size_t room() const { return static_cast<size_t>(end_ - curr_); }
    ssize_t read_marker();
    ssize_t read_fragment();
    ssize_t transport_result(ssize_t result, size_t wanted) const;

    XRPC_Async_IO* io_;
    XRPC_Async_Stream_Allocator* allocator_;
    Chunk* first_chunk_;
    Chunk* last_chunk_;
    State state_;
    Chunk* curr_chunk_;
    unsigned char* curr_;
    unsigned char* end_;
    // Reading and decoding: the record's bytes not yet decoded. Encoding
    // and writing: the reply's bytes not yet sent.
    size_t size_;
    unsigned char marker_[sizeof(xrpc_int32_t)];
    size_t marker_read_;
    // Data bytes of the current fragment not yet read.
    size_t r_size_;
    // The chunks are wiped when released or rewound: they have held a secret.
    bool sensitive_ = false;
};
