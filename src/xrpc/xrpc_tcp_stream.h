// The blocking record-marked stream of the RPC client: codes records as XDR
// over an XRPC_TCP_Socket, cut into fragments of at most 4092 data bytes,
// each behind a 4-byte marker (bit 31: last fragment of the record). An
// incoming record is read whole before it is decoded, into a buffer that grows
// only as its bytes arrive, so every length in it is checked against its exact end.
#pragma once

#include <vector>

#include "xrpc/xdr_stream_duplex.h"

class XRPC_TCP_Socket;

class XRPC_TCP_Stream : public XDR_StreamDuplex
{
public:
    static constexpr size_t buffer_size = 4096;
    static constexpr xrpc_uint32_t last_fragment_bit = 0x80000000u;
    // The largest record, and so the largest block one decoded length may
    // allocate: no reply of the system's protocol comes near this.
    static constexpr size_t max_block = 64u << 20;

    // The socket stays with its owner.
    explicit XRPC_TCP_Stream(XRPC_TCP_Socket* socket);

    void end_of_record() override;
    void put_int32(xrpc_int32_t value) override;
    void put_bytes(const void* source, size_t n) override;

    // Drops the rest of the current record, however many fragments it spans,
    // and leaves the stream at the start of the next one.
    void skip_record() override;
    // Reading stops at the end of the record: the next record is reached
    // only through skip_record. A record above max_block is refused
    // (invalid size); skip_record then drops the rest of it.
    xrpc_int32_t get_int32() override;
    void get_bytes(void* destination, size_t n) override;
    size_t bytes_left_in_record() const override;
    size_t max_block_size() const override { return max_block; }

    // Forgets the part of a record not yet sent, after its encoding failed,
    // so that the next record does not go out behind it.
    void drop_unsent_output();
    // Forgets the record read last, if it was read whole; reads nothing.
    void drop_loaded_record();

    void mark_sensitive() override { sensitive_ = true; }
    bool sensitive() const { return sensitive_; }

private:
    void send_fragment(bool last);
    void rewind_output() { out_current_ = out_ + sizeof(xrpc_int32_t); }
    void read_marker();
    void load_record(const char* where);
    void append_fragment_data();
    void drop_fragment_data();
    // Forgets the record; a large one's buffer goes with it.
    void drop_record();
    // The next n bytes of the record, which is loaded first when needed.
    const unsigned char* take(size_t n, const char* where);

    XRPC_TCP_Socket* socket_;

    unsigned char out_[buffer_size];
    unsigned char* out_current_;

    std::vector<unsigned char> record_;
    size_t record_read_;
    bool record_loaded_;
    // The marker last read: whether its fragment ends the record, and how
    // many of its data bytes are still on the socket.
    bool last_fragment_;
    size_t in_fragment_not_read_;
    // True between records: the next read begins a record with its marker.
    bool at_record_start_;
    // Both buffers are wiped when done with: they have held a secret.
    bool sensitive_ = false;
};
