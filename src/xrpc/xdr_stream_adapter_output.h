// A raw output stream that is at once its own encoder: transports derive from
// it and hand output_coder() to the record coders.
#pragma once

#include "xrpc/xdr_stream_output.h"
#include "xrpc/xdr_stream_raw_output.h"

class XDR_StreamAdapterOutput : public XDR_StreamRawOutput
{
public:
    XDR_StreamAdapterOutput() : coder_(this) {}
    XDR_StreamAdapterOutput(const XDR_StreamAdapterOutput&) = delete;
    XDR_StreamAdapterOutput& operator=(const XDR_StreamAdapterOutput&) = delete;

    XDR_Stream* output_coder() { return &coder_; }

private:
    XDR_StreamOutput coder_;
};
