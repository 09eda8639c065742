// The small header in front of every RPC request and reply: transaction id,
// message type and, by type, the call id and interface hash of a request or
// the status of a reply. Also the packing of call ids and the value names
// used in log lines.
#pragma once

#include "esl/esl_types.h"

class XDR_Stream;

enum class msg_type : ESL_INT32
{
    REQUEST = 0,
    REPLY = 1,
    REQUEST_WITH_HASH = 2,
    REQUEST_WITH_TS = 3,
};

// Only SUCCESS is followed by a body (the results).
enum class reply_status : ESL_INT32
{
    SUCCESS = 0,
    INVALID_MODULE = 1,
    INVALID_INTERFACE = 2,
    INVALID_MEMBER = 3,
    INVALID_HASH = 4,
    GARBAGE_ARG = 5,
};

struct xrpc_header
{
    ESL_UINT32 xid;
    ESL_INT32 msg_type;
    // Requests only.
    ESL_UINT32 call_id;
    // REQUEST_WITH_HASH and REQUEST_WITH_TS.
    ESL_UINT32 hash;
    // REQUEST_WITH_TS: the sender's clock in milliseconds, truncated to 32
    // bits; coded only by the dispatcher's header reader.
    ESL_UINT32 timestamp;
    // Replies only: a reply_status.
    ESL_INT32 status;
};

// Codes xid, msg_type and the fields that msg_type selects, without the
// timestamp; an unknown msg_type throws XRPC_XDR_Error "invalid_union".
void XDR_xrpc_header(XDR_Stream* stream, void* value);

const char* NAME_msg_type(ESL_INT32 value);
const char* NAME_reply_status(ESL_INT32 value);

// Call id: module << 24 | interface << 16 | flags << 8 | member. Flags bit 0
// marks a one-way member, which gets no reply.
constexpr ESL_UINT32 XRPC_CALL_ONE_WAY = 0x01;

constexpr ESL_UINT32 xrpc_call_id(ESL_UINT32 module, ESL_UINT32 interface, ESL_UINT32 flags, ESL_UINT32 member)
{
    return (module & 0xFF) << 24 | (interface & 0xFF) << 16 | (flags & 0xFF) << 8 | (member & 0xFF);
}

constexpr int xrpc_call_module(ESL_UINT32 call_id)
{
    return static_cast<int>(call_id >> 24 & 0xFF);
}
constexpr int xrpc_call_interface(ESL_UINT32 call_id)
{
    return static_cast<int>(call_id >> 16 & 0xFF);
}
constexpr ESL_UINT32 xrpc_call_flags(ESL_UINT32 call_id)
{
    return call_id >> 8 & 0xFF;
}
constexpr int xrpc_call_member(ESL_UINT32 call_id)
{
    return static_cast<int>(call_id & 0xFF);
}
constexpr bool xrpc_call_is_one_way(ESL_UINT32 call_id)
{
    return (xrpc_call_flags(call_id) & XRPC_CALL_ONE_WAY) != 0;
}
