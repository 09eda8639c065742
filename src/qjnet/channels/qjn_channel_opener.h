// The sending side of channel addresses: opens a channel for an address on
// the tunnel its route names, or back on the tunnel of an existing channel
// end ("reverse:" routes). Runs on the network server's thread.
#pragma once

#include <functional>

#include "esl/esl_string.h"

class QJN_channel_ctx;
class QJN_server_host;
class QJN_tcp_local;
class QJN_tunnel;

class QJN_channel_opener
{
public:
    // Runs under the tunnel's lock as soon as the new context is registered:
    // the caller's local end is attached there, before the tunnel can drop
    // the context again (a tunnel closing on another server thread would
    // otherwise free it under the caller's hands).
    using Attach = std::function<void(QJN_channel_ctx*)>;

    explicit QJN_channel_opener(QJN_server_host& host, Attach attach = {}) : host_(host), attach_(std::move(attach)) {}

    // The new channel's context, its local end attached, or none.
    // Throws what the tunnel's new_channel throws.
    QJN_channel_ctx* new_QJN_ctx(const ESL_String& address);
    // Opens the channel for a connection accepted by a TCP channel-end
    // acceptor and attaches end to it; none on any failure (logged).
    QJN_channel_ctx* new_QJN_tcp_local_came(const ESL_String& address, QJN_tcp_local* end);

private:
    QJN_channel_ctx* open_on_tunnel(int rule, const ESL_String& route);
    QJN_channel_ctx* open_reverse(int rule, const ESL_String& route);
    QJN_channel_ctx* open_reverse_to_handle(int rule, const ESL_String& route, const ESL_String& id_text);
    QJN_channel_ctx* open_reverse_to_endpoint(int rule, const ESL_String& route, const ESL_String& hops);
    QJN_channel_ctx* open_back(int rule, QJN_tunnel* tunnel, int peer_channel_id);

    QJN_server_host& host_;
    Attach attach_;
};
