// Decides what the channels the viewer opens on the peer's tunnel reach: the
// QJ services the peer plays go to its RPC server, "port:3306" to the MariaDB
// server, reverse channels to in-memory ends; anything else is refused. Until
// the tunnel has logged in, only the client gate is reached.
#pragma once

#include <vector>

#include "esl/esl_types.h"
#include "qjnet/channels/qjn_local_resolver.h"

class Tunnel_Logins;

class Peer_Local_Resolver : public QJN_local_resolver
{
public:
    // The database port is relayed to the IPv4 address (host order) and port.
    // logins stays with the caller and learns which tunnel carries each
    // channel the RPC server gets.
    Peer_Local_Resolver(std::vector<int> served_app_types, ESL_UINT32 database_address, ESL_UINT16 database_port,
                        Tunnel_Logins& logins);

    QJN_delivery_handle* new_QJN_local_req(QJN_server_host& host, const ESL_String& addressee,
                                           QJN_channel_ctx* ctx) override;

    // The port the QJ system offers its database on.
    static constexpr unsigned long database_channel_port = 3306;

private:
    // The end for an addressee the tunnel may reach, or none.
    QJN_delivery_handle* end_for(QJN_server_host& host, const ESL_String& kind, const ESL_String& addressee,
                                 QJN_channel_ctx* ctx);
    QJN_delivery_handle* app_end(QJN_server_host& host, const ESL_String& addressee, QJN_channel_ctx* ctx);
    QJN_delivery_handle* port_end(QJN_server_host& host, const ESL_String& addressee, QJN_channel_ctx* ctx);

    const std::vector<int> served_app_types_;
    const ESL_UINT32 database_address_;
    const ESL_UINT16 database_port_;
    Tunnel_Logins& logins_;
};
