// What the tunnels, the channel ends, the acceptors and the address code need
// of the network server that owns them. The network server implements it;
// tests put a fake in its place.
#pragma once

#include <cstddef>
#include <functional>

#include "esl/esl_string.h"
#include "net/ip_addr.h"
#include "qjnet/channels/qjn_address_resolver.h"

class QJN_channel_ctx;
class QJN_delivery_handle;
class QJN_handle;
class QJN_mem_local;
class QJN_tunnel;
class QJN_tcp_local;
class XRPC_QJN_Server;

class QJN_server_host
{
public:
    virtual ~QJN_server_host() = default;

    // Any thread: watch or stop watching a descriptor (IO_Handle_Set masks)
    // and wake the loop.
    virtual void add_event(int descriptor, unsigned long mask) = 0;
    virtual void remove_event(int descriptor, unsigned long mask) = 0;
    // Any thread: posts the close request for a handle; no answer awaited.
    virtual void close_handle(int handle_id) = 0;
    // Any thread: the tunnel wrote directly; its place in the output list is
    // updated on the server's next pass, without waking it.
    virtual void touch(int tunnel_id) = 0;
    // Any thread: the hop name this server's tunnels introduce themselves with.
    virtual ESL_String own_hop() = 0;

    // Server thread: registers a handle, taking over the caller's reference;
    // 0 or a negative code.
    virtual int add_handle(QJN_handle* handle, bool activate) = 0;
    // Server thread: shuts the handle down, unregisters and releases it.
    virtual void close_handle_now(QJN_handle* handle) = 0;
    // Server thread: closes the oldest accepted tunnel still without its TLS
    // handshake and HELLO, to make room for a new connection; false when none.
    virtual bool close_oldest_unfinished() = 0;
    // Server thread: the tunnel did input or output now (keep-alive order).
    virtual void note_input(QJN_tunnel* tunnel) = 0;
    virtual void note_output(QJN_tunnel* tunnel) = 0;
    // Server thread: the local end for a channel that the peer opens, or null
    // (refused). Called without the tunnel's lock, so that the end reaches the
    // RPC server outside it.
    virtual QJN_delivery_handle* new_QJN_local_req(const ESL_String& addressee, QJN_channel_ctx* ctx) = 0;
    // Server thread: runs work on the server thread once the current step has
    // returned, outside every tunnel's mutex (the loop drains these after each
    // handle's input, output and connect calls and after the requests). A new
    // in-memory end reaches the RPC server this way, so that the RPC server's
    // locks are never taken under a tunnel's mutex.
    virtual void defer(std::function<void()> work) = 0;
    // Server thread look-ups (registered handles first, then pending tunnels).
    virtual QJN_tunnel* find_tunnel(const ESL_String& name) = 0;
    virtual QJN_handle* find_handle(int handle_id) = 0;
    // The TCP channel end with exactly these endpoints, or none.
    virtual QJN_tcp_local* find_tcp_local(const IP_Addr& local, const IP_Addr& peer) = 0;
    // Prints the connections report to standard output.
    virtual void print_connections_report() = 0;

    // The receiver of channels addressed to this program, or none.
    virtual XRPC_QJN_Server* rpc_server() = 0;
    // Server thread: gives a new in-memory end, with the caller's reference,
    // to that receiver; false, the reference still the caller's, when there
    // is none (any more).
    virtual bool give_to_rpc_server(QJN_mem_local* end) = 0;
    // May be empty.
    virtual const QJN_address_resolver& address_resolver() const = 0;
    // The channel ends' output cache limit (BufferSize).
    virtual size_t buffer_size() const = 0;
};
