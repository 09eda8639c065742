/*
 * Opens a channel by stripping an optional buffering rule and then looking at the next hop. A hop
 * named "reverse" leads to an existing local end, whose tunnel and peer channel id are used to
 * open a channel back; another hop is looked up as a tunnel through the host. Both ways finish in
 * the tunnel's new_channel, which also receives attach_, so the callback has to be set before an
 * address is opened.
 */
#include "qjnet/channels/qjn_channel_opener.h"

#include <arpa/inet.h>
#include <cstring>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/channels/qjn_channel_address.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/tunnel/qjn_tunnel.h"

ESL_DEBUG_GROUP(qjn_srv)

namespace {

using Address = QJN_channel_address;

// Dotted IPv4 text in host order; text that is no address reads as 255.255.255.255.
ESL_UINT32 dotted_ipv4(const ESL_String& text)
{
    in_addr address;
    return inet_pton(AF_INET, text.c_str(), &address) == 1 ? ntohl(address.s_addr) : 0xFFFFFFFFu;
}

// Takes the next ':'-separated token off text.
ESL_String next_token(ESL_String& text)
{
    const char* colon = std::strchr(text.c_str(), ':');
    if (!colon)
    {
        // Without a colon the whole rest is the token and text ends up empty, so one more call
        // yields an empty token.
        const ESL_String last = text;
        text.clear();
        return last;
    }
    const ESL_String token(text.c_str(), static_cast<size_t>(colon - text.c_str()), 0);
    text = ESL_String(colon + 1);
    return token;
}

// "<label>:<IPv4>:<port>" off the front of hops; false when it is not there.
bool take_endpoint(ESL_String& hops, const char* label, IP_Addr& endpoint)
{
    // Tokens are consumed even when the match fails, so hops cannot be parsed again after a false
    // result.
    if (next_token(hops).compare(label) != 0)
        return false;
    const ESL_UINT32 address = dotted_ipv4(next_token(hops));
    unsigned long port = 0;
    if (!Address::parse_decimal(next_token(hops), 0xFFFF, port))
        return false;
    endpoint = IP_Addr::v4(address, static_cast<ESL_UINT16>(port));
    return true;
}

} // namespace

QJN_channel_ctx* QJN_channel_opener::new_QJN_ctx(const ESL_String& address)
{
    ESL_String route;
    const QJN_out_buffering_rule rule = Address::split_rule(address, route);
    // A missing rule is only logged; the channel is still opened, with QJN_OBR_UNDEFINED passed on
    // to the tunnel.
    if (rule == QJN_OBR_UNDEFINED)
        ESL_DEBUG_PRINT(1, "No 'buffering' tag specified\n");
    if (Address::hop_name(Address::first_hop(route)).compare("reverse") == 0)
        return open_reverse(rule, route);
    return open_on_tunnel(rule, route);
}

QJN_channel_ctx* QJN_channel_opener::new_QJN_tcp_local_came(const ESL_String& address, QJN_tcp_local* end)
{
    // Links context and end in both directions. The lambda replaces the callback given to the
    // constructor and stays set for later calls on this opener, holding end as a plain pointer.
    attach_ = [end](QJN_channel_ctx* ctx) {
        ctx->local_ = end;
        end->set_channel_ctx(ctx);
    };
    QJN_channel_ctx* ctx = nullptr;
    try
    {
        ctx = new_QJN_ctx(address);
    }
    catch (...)
    {
        // Whatever new_QJN_ctx throws ends here, so the caller has only a null result to handle.
        ctx = nullptr;
    }
    if (!ctx)
        ESL_DEBUG_PRINT(0, "new_QJN_tcp_local_came, Failed to create QJN ctx '%s'\n", address.c_str());
    return ctx;
}

QJN_channel_ctx* QJN_channel_opener::open_on_tunnel(int rule, const ESL_String& route)
{
    QJN_tunnel* tunnel = host_.find_tunnel(Address::first_hop(route));
    if (!tunnel)
    {
        host_.print_connections_report();
        ESL_DEBUG_PRINT(0, "new_QJN_ctx, No tunnel found for '%s'\n", route.c_str());
        return nullptr;
    }
    // The hop that named the tunnel is dropped: for the route "a:1;b:2" the tunnel is looked up by
    // "a:1" and new_channel gets "b:2".
    return tunnel->new_channel(static_cast<QJN_out_buffering_rule>(rule), Address::rest_hops(route), attach_);
}

QJN_channel_ctx* QJN_channel_opener::open_reverse(int rule, const ESL_String& route)
{
    // "reverse:handle:12;" gives the value "handle:12", the kind "handle" and the id text "12".
    const ESL_String value = Address::hop_value(Address::first_hop(route));
    const ESL_String kind = Address::hop_name(value);
    if (kind.compare("handle") == 0)
        return open_reverse_to_handle(rule, route, Address::hop_value(value));
    if (kind.compare("endpoint") == 0)
        return open_reverse_to_endpoint(rule, route, Address::hop_value(value));
    ESL_DEBUG_PRINT(0, "new_QJN_ctx, Unsupported request: '%s'\n", route.c_str());
    return nullptr;
}

QJN_channel_ctx* QJN_channel_opener::open_reverse_to_handle(int rule, const ESL_String& route,
                                                            const ESL_String& id_text)
{
    unsigned long id = 0;
    // The ceiling 0x7FFFFFFF keeps the conversion to int in range. The type test that follows is
    // what makes the downcast to QJN_mem_local valid.
    QJN_handle* handle = Address::parse_decimal(id_text, 0x7FFFFFFF, id) ? host_.find_handle(int(id)) : nullptr;
    if (!handle || handle->type() != QJN_handle::T_Mem_Local)
    {
        ESL_DEBUG_PRINT(0, "new_QJN_ctx, Cannot find original handle for request '%s'\n", route.c_str());
        return nullptr;
    }
    int state = 0;
    int peer_channel_id = 0;
    QJN_tunnel* tunnel = nullptr;
    if (!static_cast<QJN_mem_local*>(handle)->get_channel_info(state, peer_channel_id, tunnel))
    {
        ESL_DEBUG_PRINT(0, "new_QJN_ctx, '%s' - ctx doesn't exist\n", route.c_str());
        return nullptr;
    }
    return open_back(rule, tunnel, peer_channel_id);
}

QJN_channel_ctx* QJN_channel_opener::open_reverse_to_endpoint(int rule, const ESL_String& route, const ESL_String& hops)
{
    ESL_String rest = hops;
    IP_Addr local;
    IP_Addr peer;
    if (!take_endpoint(rest, "local", local) || !take_endpoint(rest, "peer", peer) || peer.v4_address() == 0)
        return nullptr;
    QJN_tcp_local* end = host_.find_tcp_local(local, peer);
    if (!end)
    {
        ESL_DEBUG_PRINT(0, "new_QJN_ctx, Cannot find original handle for request '%s'\n", route.c_str());
        return nullptr;
    }
    int state = 0;
    int peer_channel_id = 0;
    QJN_tunnel* tunnel = nullptr;
    // An end can still be found after its channel has closed, so the tunnel pointer counts only
    // when this call succeeds.
    if (!end->get_channel_info(state, peer_channel_id, tunnel))
    {
        ESL_DEBUG_PRINT(0, "new_QJN_ctx, '%s' - original connection is closed\n", route.c_str());
        return nullptr;
    }
    return open_back(rule, tunnel, peer_channel_id);
}

QJN_channel_ctx* QJN_channel_opener::open_back(int rule, QJN_tunnel* tunnel, int peer_channel_id)
{
    ESL_ASSERT(tunnel);
    // For id 7 the other side receives "reverse:channel:7;", the form that
    // QJN_local_end_factory::reverse_end parses. The number is the peer's id of the existing
    // channel, not ours.
    return tunnel->new_channel(static_cast<QJN_out_buffering_rule>(rule),
                               ESL_String::formatted("reverse:channel:%d;", peer_channel_id), attach_);
}
