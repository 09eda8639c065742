// What a generated server stub sees of the request it serves: its arguments
// come from here and its results go back through here.
#pragma once

#include "xrpc/xdr_stream.h"

class XRPC_Server_Connection
{
public:
    // Decodes the call's arguments into a zero-filled value.
    virtual void get_args(XDR_Proc coder, void* arguments) = 0;
    // Sends the SUCCESS reply carrying the results.
    virtual void send_reply(XDR_Proc coder, void* results) = 0;
    // The request or its reply can hold a secret: the transport wipes what
    // held them.
    virtual void mark_sensitive() {}
    virtual ~XRPC_Server_Connection() = default;
};
