// Encodes XDR into a fixed, caller-owned buffer (the bodies of tunnel
// messages); a record that does not fit is refused, never cut.
#pragma once

#include "xrpc/xdr_stream_adapter_output.h"

class XRPC_Memory_Stream_Output : public XDR_StreamAdapterOutput
{
public:
    XRPC_Memory_Stream_Output(void* begin, void* end);

    // The buffer is the record: nothing to close.
    void end_of_record() override {}
    void put_int32(xrpc_int32_t value) override;
    void put_bytes(const void* source, size_t n) override;

    // Bytes written so far.
    size_t used() const { return static_cast<size_t>(current_ - begin_); }

private:
    size_t room() const { return static_cast<size_t>(end_ - current_); }

    unsigned char* begin_;
    unsigned char* current_;
    unsigned char* end_;
};
