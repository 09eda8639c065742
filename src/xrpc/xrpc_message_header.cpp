/*
 * Codes the header in wire order, where the message type decides which fields follow, and turns
 * header values into names for logs.
 */
#include "xrpc/xrpc_message_header.h"

#include "xrpc/xdr_stream.h"
#include "xrpc/xrpc_errors.h"

void XDR_xrpc_header(XDR_Stream* stream, void* value)
{
    xrpc_header* header = static_cast<xrpc_header*>(value);
    stream->XDR_u_int32(&header->xid);
    stream->XDR_int32(&header->msg_type);
    // When decoding, msg_type has just been filled in by the line above, so the order matters.
    // Fields the type does not select keep their old values.
    switch (static_cast<msg_type>(header->msg_type))
    {
    case msg_type::REQUEST: stream->XDR_u_int32(&header->call_id); break;
    case msg_type::REPLY: stream->XDR_int32(&header->status); break;
    case msg_type::REQUEST_WITH_HASH:
    case msg_type::REQUEST_WITH_TS:
        stream->XDR_u_int32(&header->call_id);
        stream->XDR_u_int32(&header->hash);
        break;
    // By now xid and the type have passed through the stream, so type 7 throws with both already
    // consumed.
    default: throw_invalid_union("xrpc_header", header->msg_type);
    }
}

const char* NAME_msg_type(ESL_INT32 value)
{
    switch (static_cast<msg_type>(value))
    {
    case msg_type::REQUEST: return "REQUEST";
    case msg_type::REPLY: return "REPLY";
    case msg_type::REQUEST_WITH_HASH: return "REQUEST_WITH_HASH";
    case msg_type::REQUEST_WITH_TS: return "REQUEST_WITH_TS";
    }
    // Values can come straight from a peer, so an unlisted one such as 9 gets a printable name,
    // not null.
    return "<Unknown:msg_type>";
}

const char* NAME_reply_status(ESL_INT32 value)
{
    switch (static_cast<reply_status>(value))
    {
    case reply_status::SUCCESS: return "SUCCESS";
    case reply_status::INVALID_MODULE: return "INVALID_MODULE";
    case reply_status::INVALID_INTERFACE: return "INVALID_INTERFACE";
    case reply_status::INVALID_MEMBER: return "INVALID_MEMBER";
    case reply_status::INVALID_HASH: return "INVALID_HASH";
    case reply_status::GARBAGE_ARG: return "GARBAGE_ARG";
    }
    return "<Unknown:reply_status>";
}
