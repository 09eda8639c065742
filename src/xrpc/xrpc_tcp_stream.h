// The blocking record-marked stream of the RPC client: codes records as XDR
// over an XRPC_TCP_Socket, cut into fragments of at most 4092 data bytes,
// each behind a 4-byte marker (bit 31: last fragment of the record).
#pragma once

#include "xrpc/xdr_stream_duplex.h"

class XRPC_TCP_Socket;

class XRPC_TCP_Stream : public XDR_StreamDuplex
{
public:
    static constexpr size_t buffer_size = 4096;
    static constexpr xrpc_uint32_t last_fragment_bit = 0x80000000u;
    // The largest block one decoded length may allocate: a reply's length is
    // not known before its last fragment, and no reply of the system's
    // protocol comes near this.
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
    // only through skip_record.
    xrpc_int32_t get_int32() override;
    void get_bytes(void* destination, size_t n) override;
    size_t bytes_left_in_record() const override;
    size_t max_block_size() const override { return max_block; }

    // Forgets the part of a record not yet sent, after its encoding failed,
    // so that the next record does not go out behind it.
    void drop_unsent_output();

private:
    void send_fragment(bool last);
    void read_marker();
    void refill(const char* where, size_t wanted, size_t delivered);
    void read(void* destination, size_t n, const char* where);
    size_t buffered() const { return static_cast<size_t>(in_end_of_data_ - in_current_); }

    XRPC_TCP_Socket* socket_;

    unsigned char out_[buffer_size];
    unsigned char* out_current_;

    unsigned char in_[buffer_size];
    unsigned char* in_current_;
    unsigned char* in_end_of_data_;
    bool last_fragment_;
    size_t in_fragment_not_read_;
    // True between records: the next read begins a record with its marker.
    bool at_record_start_;
};
