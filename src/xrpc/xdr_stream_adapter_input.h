// A raw input stream that is at once its own decoder: transports derive from
// it and hand input_coder() to the record coders.
#pragma once

#include "xrpc/xdr_stream_input.h"
#include "xrpc/xdr_stream_raw_input.h"

class XDR_StreamAdapterInput : public XDR_StreamRawInput
{
public:
    XDR_StreamAdapterInput() : coder_(this) {}
    XDR_StreamAdapterInput(const XDR_StreamAdapterInput&) = delete;
    XDR_StreamAdapterInput& operator=(const XDR_StreamAdapterInput&) = delete;

    XDR_Stream* input_coder() { return &coder_; }

private:
    XDR_StreamInput coder_;
};
