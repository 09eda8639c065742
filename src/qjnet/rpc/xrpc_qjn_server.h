// Receives the channels that peers open to this program's own RPC server.
#pragma once

struct XRPC_Module_Def;
class QJN_Socket_Ptr;

class XRPC_QJN_Server
{
public:
    virtual ~XRPC_QJN_Server() = default;
    virtual int register_module(const XRPC_Module_Def* definition) = 0;
    // Takes over the caller's extra reference on the channel end.
    virtual int add_socket(QJN_Socket_Ptr* socket) = 0;
};
