// The byte sink under an XDR encoder: a transport's view of one outgoing
// record, taking host-order units and raw bytes.
#pragma once

#include <cstddef>

#include "xrpc/xrpc_types.h"

class XDR_StreamRawOutput
{
public:
    // Closes the record being written.
    virtual void end_of_record() = 0;
    // Stores one unit given in host order.
    virtual void put_int32(xrpc_int32_t value) = 0;
    virtual void put_bytes(const void* source, size_t n) = 0;
    virtual ~XDR_StreamRawOutput() = default;
};
