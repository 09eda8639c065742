// A configurable receiving resolver for an accepting side: its own
// application type goes to the RPC server, other application types and
// "port:" addressees to local TCP connections (through the host's address
// resolver when there is one), reverse channels to in-memory ends.
#pragma once

#include "qjnet/channels/qjn_address_resolver.h"
#include "qjnet/channels/qjn_local_resolver.h"

class QJN_routing_local_resolver : public QJN_local_resolver
{
public:
    // parse_app_type names the application types known; own_app_type is the
    // one served in memory. ports: whether "port:" addressees are served.
    QJN_routing_local_resolver(QJN_app_type_parser parse_app_type, int own_app_type, bool ports);

    QJN_delivery_handle* new_QJN_local_req(QJN_server_host& host, const ESL_String& addressee,
                                           QJN_channel_ctx* ctx) override;

private:
    QJN_delivery_handle* app_end(QJN_server_host& host, const ESL_String& addressee, QJN_channel_ctx* ctx);
    QJN_delivery_handle* port_end(QJN_server_host& host, const ESL_String& addressee, QJN_channel_ctx* ctx);

    QJN_app_type_parser parse_app_type_;
    int own_app_type_;
    bool ports_;
};
