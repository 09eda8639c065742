/*
 * Turns a requested addressee into a delivery handle, choosing app_end, port_end or the factory's
 * reverse end by the first hop's name. The two helpers settle on an IPv4 address and port, with
 * the host's resolver where there is one, and then connect by TCP; the own application type ends
 * in memory before any resolving. Failures found here are logged and give nullptr.
 */
#include "qjnet/channels/qjn_routing_local_resolver.h"

#include <utility>

#include "esl/esl_debug_group.h"
#include "qjnet/channels/qjn_channel_address.h"
#include "qjnet/channels/qjn_local_end_factory.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/server/qjn_own_app.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/channels/qjn_tcp_local_connector.h"

ESL_DEBUG_GROUP(qjn_srv)

namespace {

constexpr ESL_UINT32 loopback = 0x7F000001;
// All ones stands for "no usable address" in both helpers.
constexpr ESL_UINT32 no_ipv4 = 0xFFFFFFFFu;

} // namespace

QJN_routing_local_resolver::QJN_routing_local_resolver(QJN_app_type_parser parse_app_type, int own_app_type, bool ports)
    : parse_app_type_(std::move(parse_app_type)), own_app_type_(own_app_type), ports_(ports)
{}

QJN_delivery_handle* QJN_routing_local_resolver::new_QJN_local_req(QJN_server_host& host, const ESL_String& addressee,
                                                                   QJN_channel_ctx* ctx)
{
    const ESL_String kind = QJN_channel_address::hop_name(addressee);
    if (kind.compare("app") == 0)
        return app_end(host, addressee, ctx);
    // With ports_ off, a "port" addressee falls through and is logged as an unknown type.
    if (kind.compare("port") == 0 && ports_)
        return port_end(host, addressee, ctx);
    if (kind.compare("reverse") == 0)
        return QJN_local_end_factory::reverse_end(host, addressee, ctx);
    QJN_local_end_factory::log_unknown_type(addressee);
    return nullptr;
}

QJN_delivery_handle* QJN_routing_local_resolver::app_end(QJN_server_host& host, const ESL_String& addressee,
                                                         QJN_channel_ctx* ctx)
{
    const ESL_String app = QJN_channel_address::hop_value(addressee);
    // Without a parser each type counts as unknown, the own one included.
    const int type = parse_app_type_ ? parse_app_type_(app.c_str()) : -1;
    if (type < 0)
    {
        ESL_DEBUG_PRINT(1, "Unsupported local connector requested '%s'. Unknown APP\n", addressee.c_str());
        return nullptr;
    }
    if (type == own_app_type_)
        return QJN_local_end_factory::new_srv_mem_local(host, ctx);
    const QJN_address_resolver& resolver = host.address_resolver();
    if (!resolver)
    {
        ESL_DEBUG_PRINT(1, "app2ep() function is not provided\n");
        return nullptr;
    }
    IP_Addr endpoint;
    // An application type carries no port, so 0 goes in and the resolver has to supply both
    // address and port.
    resolver(endpoint, 0, type);
    const ESL_UINT32 address = endpoint.version != 0 ? ipv4_of(&endpoint) : no_ipv4;
    if (address == no_ipv4)
    {
        ESL_DEBUG_PRINT(1, "Unable to resolve address for app:%s\n", app.c_str());
        return nullptr;
    }
    return QJN_tcp_local_connector::connect(host, address, endpoint.port, ctx, addressee);
}

QJN_delivery_handle* QJN_routing_local_resolver::port_end(QJN_server_host& host, const ESL_String& addressee,
                                                          QJN_channel_ctx* ctx)
{
    unsigned long port = 0;
    // The limit of 0xFFFF keeps the cast to 16 bits below from cutting the number.
    if (!QJN_channel_address::parse_decimal(QJN_channel_address::hop_value(addressee), 0xFFFF, port))
    {
        QJN_local_end_factory::log_unknown_type(addressee);
        return nullptr;
    }
    ESL_UINT32 address = loopback;
    ESL_UINT16 target_port = static_cast<ESL_UINT16>(port);
    if (const QJN_address_resolver& resolver = host.address_resolver())
    {
        IP_Addr endpoint;
        resolver(endpoint, target_port, qjn_port_app_type());
        if (endpoint.version != 0)
        {
            address = ipv4_of(&endpoint);
            target_port = endpoint.port;
        }
        if (address == no_ipv4)
        {
            ESL_DEBUG_PRINT(1, "Unable to resolve address for port:%d\n", int(port));
            return nullptr;
        }
    }
    return QJN_tcp_local_connector::connect(host, address, target_port, ctx, addressee);
}
