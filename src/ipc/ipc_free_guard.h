// Releases what decoding allocated inside a value when the scope ends, also
// when a coder or a servant throws, and wipes a value that can hold a secret:
// the skeletons use them for their argument and result records.
#pragma once

#include <cstddef>

#include "xrpc/xdr_stream.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_wipe.h"

// Wipes a record that can hold a secret when the scope ends, after what hangs
// off it was freed.
class IPC_Wipe_Guard
{
public:
    IPC_Wipe_Guard(void* value, size_t size) : value_(value), size_(size) {}
    ~IPC_Wipe_Guard() { xrpc_wipe(value_, size_); }
    IPC_Wipe_Guard(const IPC_Wipe_Guard&) = delete;
    IPC_Wipe_Guard& operator=(const IPC_Wipe_Guard&) = delete;

private:
    void* value_;
    size_t size_;
};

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
