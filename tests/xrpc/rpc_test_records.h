// Request and reply records for the RPC tests, built through the header
// coder so that the tests state only what differs.
#pragma once

#include "xdr_test_bytes.h"
#include "xrpc/xrpc_message_header.h"

// The header and arguments of one request, without its marker.
Bytes request_record(ESL_UINT32 xid, msg_type type, ESL_UINT32 call_id, ESL_UINT32 hash, XDR_Proc coder = XDR_void,
                     void* arguments = nullptr, ESL_UINT32 timestamp = 0);
// The header and results of one reply, without its marker.
Bytes reply_record(ESL_UINT32 xid, reply_status status, XDR_Proc coder = XDR_void, void* results = nullptr);
// A whole record as one last fragment.
Bytes as_last_fragment(const Bytes& record);

// A reply as the server wrote it: one last fragment, split up.
struct Parsed_Reply
{
    xrpc_header header;
    // What follows the header.
    Bytes body;
};
Parsed_Reply parse_reply(const Bytes& wire);
