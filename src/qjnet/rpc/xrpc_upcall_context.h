// What a servant may learn about the call it serves: which kind of
// connection brought it, from where, and the server's user value. One per
// thread, filled by the server before each dispatch.
#pragma once

#include "net/ip_addr.h"

struct t_xrpc_upcall_context
{
    // The kind of a call that arrived on a tunnel channel.
    static constexpr int KIND_QJN_CHANNEL = 3;

    // 0 until a server fills it.
    int kind = 0;
    IP_Addr local_endpoint{};
    IP_Addr peer_endpoint{};
    // The channel end's handle id; -1 until a server fills it.
    int handle_id = -1;
    void* user_value = nullptr;

    // The calling thread's context, made on first use and deleted when the
    // thread stops.
    static t_xrpc_upcall_context* current();
};
