// The serving side of the RPC runtime: reads the header of one request from
// a duplex stream, finds the member in the registered modules, checks the
// interface hash, makes the servant on first use and runs the member's stub;
// a call it cannot serve gets an error reply (none when the call is one-way).
#pragma once

#include <vector>

#include "xrpc/xdr_stream_duplex.h"
#include "xrpc/xrpc_message_header.h"
#include "xrpc/xrpc_module_def.h"
#include "xrpc/xrpc_server_connection.h"

class XRPC_Server_Dispatcher : public XRPC_Server_Connection
{
public:
    // Registers module when it is given.
    explicit XRPC_Server_Dispatcher(const XRPC_Module_Def* module = nullptr);
    // Releases every servant it made.
    ~XRPC_Server_Dispatcher() override;
    XRPC_Server_Dispatcher(const XRPC_Server_Dispatcher&) = delete;
    XRPC_Server_Dispatcher& operator=(const XRPC_Server_Dispatcher&) = delete;

    // A module id may be registered once.
    void register_module(const XRPC_Module_Def* def);

    // Serves the one request that stream holds. For REQUEST_WITH_TS, elapsed
    // (when given) receives the milliseconds since the sender stamped it,
    // modulo 2^32; otherwise it is left alone. A header that is not a request
    // throws XRPC_Logical_Error; exceptions of the stubs other than decoding
    // errors pass through.
    void dispatch(XDR_StreamDuplex* stream, ESL_UINT32* elapsed);
    // The same for a request whose header was already read.
    void dispatch(XDR_StreamDuplex* stream, const xrpc_header& header, ESL_UINT32* elapsed);

    void get_args(XDR_Proc coder, void* arguments) override;
    void send_reply(XDR_Proc coder, void* results) override;
    void mark_sensitive() override;

private:
    struct Module_Entry
    {
        const XRPC_Module_Def* def_ = nullptr;
        // One per interface id, made on first use.
        std::vector<XRPC_Interface*> servants_;
    };
    class Stream_Attachment;

    void read_header(XDR_StreamDuplex* stream, xrpc_header* header);
    void dispatch_call(ESL_UINT32* elapsed);
    XRPC_Interface* servant_for(Module_Entry& module, int if_id);
    void run_stub(const XRPC_Member_Def& member, XRPC_Interface* servant, const XRPC_Interface_Def& iff,
                  const Module_Entry& module);
    // Error replies: none for a one-way call.
    void answer(reply_status status);
    void write_reply(reply_status status, XDR_Proc coder, void* results);

    std::vector<Module_Entry> modules_;
    XDR_StreamDuplex* stream_;
    xrpc_header header_;
    bool replied_;
};
