/*
 * Turns an addressee of the form kind:value into the local end of a channel. new_QJN_local_req
 * first checks the tunnel's login, then end_for picks the maker by kind, and the new end is
 * recorded with its tunnel in Tunnel_Logins. A null result means the channel is refused or could
 * not be made, and nothing is recorded for it.
 */
#include "peer_local_resolver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ipc/common_types.h"
#include "qjnet/channels/qjn_channel_address.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/server/qjn_handle.h"
#include "qjnet/channels/qjn_local_end_factory.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/server/qjn_own_app.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/channels/qjn_tcp_local_connector.h"
#include "qjnet/tunnel/qjn_tunnel.h"
#include "tunnel_logins.h"

namespace {

// The channel a viewer logs in on: the only one open before its login.
bool is_login_channel(const ESL_String& kind, const ESL_String& addressee)
{
    // The kind is compared first, so the value is read as an application type only for "app"
    // addressees.
    return kind.compare("app") == 0 &&
           qjn_parse_app_type(QJN_channel_address::hop_value(addressee).c_str()) == AT_CLIENT_GATE;
}

} // namespace

Peer_Local_Resolver::Peer_Local_Resolver(std::vector<int> served_app_types, ESL_UINT32 database_address,
                                         ESL_UINT16 database_port, Tunnel_Logins& logins)
    : served_app_types_(std::move(served_app_types)), database_address_(database_address),
      database_port_(database_port), logins_(logins)
{}

QJN_delivery_handle* Peer_Local_Resolver::new_QJN_local_req(QJN_server_host& host, const ESL_String& addressee,
                                                            QJN_channel_ctx* ctx)
{
    const ESL_String kind = QJN_channel_address::hop_name(addressee);
    // A channel without a tunnel gets -1, and that number goes through the same login check.
    const int tunnel = ctx->tunnel_ ? ctx->tunnel_->handle_id() : -1;
    if (!is_login_channel(kind, addressee) && !logins_.tunnel_logged_in(tunnel))
    {
        std::fprintf(stderr, "pemtor-testpeer: refused channel to %s before login (tunnel %d)\n", addressee.c_str(),
                     tunnel);
        return nullptr;
    }
    // Reached only by the login channel or by a tunnel that has logged in, so the makers below
    // need not check the login again.
    QJN_delivery_handle* end = end_for(host, kind, addressee, ctx);
    if (!end)
        return nullptr;
    // The end's own handle id is the key under which its tunnel is recorded, so it can be read
    // only once the end exists.
    const int id = end->cast_QJN_handle()->handle_id();
    // Ends of the RPC server: their calls find their tunnel's login by the end.
    if (kind.compare("port") != 0)
        logins_.channel_opened(id, tunnel);
    // Every channel but the login one is recorded as granted, database channels included, although
    // those are left out of the record above.
    if (!is_login_channel(kind, addressee))
        logins_.granted_channel_opened(id, tunnel);
    return end;
}

QJN_delivery_handle* Peer_Local_Resolver::end_for(QJN_server_host& host, const ESL_String& kind,
                                                  const ESL_String& addressee, QJN_channel_ctx* ctx)
{
    if (kind.compare("app") == 0)
        return app_end(host, addressee, ctx);
    if (kind.compare("port") == 0)
        return port_end(host, addressee, ctx);
    if (kind.compare("reverse") == 0)
        return QJN_local_end_factory::reverse_end(host, addressee, ctx);
    // Any other kind is logged and refused, so a new kind of channel needs its own branch above.
    QJN_local_end_factory::log_unknown_type(addressee);
    return nullptr;
}

QJN_delivery_handle* Peer_Local_Resolver::app_end(QJN_server_host& host, const ESL_String& addressee,
                                                  QJN_channel_ctx* ctx)
{
    const int type = qjn_parse_app_type(QJN_channel_address::hop_value(addressee).c_str());
    // The list given to the constructor decides: a type that is not in it is refused even on a
    // tunnel that has logged in.
    if (std::find(served_app_types_.begin(), served_app_types_.end(), type) == served_app_types_.end())
    {
        std::fprintf(stderr, "pemtor-testpeer: refused channel to %s\n", addressee.c_str());
        return nullptr;
    }
    return QJN_local_end_factory::new_srv_mem_local(host, ctx);
}

QJN_delivery_handle* Peer_Local_Resolver::port_end(QJN_server_host& host, const ESL_String& addressee,
                                                   QJN_channel_ctx* ctx)
{
    unsigned long port = 0;
    // The value must be a decimal number of at most 65535 and equal to 3306: "port:3306" passes,
    // "port:3307" is refused.
    if (!QJN_channel_address::parse_decimal(QJN_channel_address::hop_value(addressee), 0xFFFF, port) ||
        port != database_channel_port)
    {
        std::fprintf(stderr, "pemtor-testpeer: refused channel to %s\n", addressee.c_str());
        return nullptr;
    }
    // The requested port only selects the database; the connection goes to the configured address
    // and port, which may differ from 3306.
    return QJN_tcp_local_connector::connect(host, database_address_, database_port_, ctx, addressee);
}
