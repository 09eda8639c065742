// Decodes XDR out of a fixed, caller-owned buffer that holds one record
// (the bodies of tunnel messages).
#pragma once

#include "xrpc/xdr_stream_adapter_input.h"

class XRPC_Memory_Stream_Input : public XDR_StreamAdapterInput
{
public:
    XRPC_Memory_Stream_Input(const void* begin, const void* end);

    // Starts the record over from the beginning of the buffer.
    void skip_record() override;
    xrpc_int32_t get_int32() override;
    void get_bytes(void* destination, size_t n) override;
    size_t bytes_left_in_record() const override;

    // Bytes read so far.
    size_t used() const { return static_cast<size_t>(current_ - begin_); }

private:
    const unsigned char* begin_;
    const unsigned char* current_;
    const unsigned char* end_;
};
