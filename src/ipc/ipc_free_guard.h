// Releases what decoding allocated inside a value when the scope ends, also
// when a coder or a servant throws: the skeletons use it for their argument
// and result records, beside an XRPC_Scoped_Wipe for a record with a secret.
#pragma once

#include "xrpc/xdr_stream.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_wipe.h"

class IPC_Free_Guard
{
public:
    IPC_Free_Guard(void* value, XDR_Proc coder) : value_(value), coder_(coder) {}
    ~IPC_Free_Guard() { XDR_Free(value_, coder_); }
    IPC_Free_Guard(const IPC_Free_Guard&) = delete;
    IPC_Free_Guard& operator=(const IPC_Free_Guard&) = delete;

private:
    void* value_;
    XDR_Proc coder_;
};
