// A transport that carries requests one way and replies the other: both raw
// streams and both coders in one object. The RPC client and dispatcher call
// switch_input before decoding a message and switch_output before encoding
// one; a stream with states (the asynchronous one) changes state there.
#pragma once

#include "xrpc/xdr_stream_adapter_input.h"
#include "xrpc/xdr_stream_adapter_output.h"

class XDR_StreamDuplex : public XDR_StreamAdapterInput, public XDR_StreamAdapterOutput
{
public:
    virtual void switch_input() {}
    virtual void switch_output() {}
    // From now on the stream's buffers are wiped before they are freed or
    // reused: they have held a secret. A stream that never carries one pays
    // nothing.
    virtual void mark_sensitive() {}
};
