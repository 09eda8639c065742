/*
 * Sorts a requested channel by its first hop's name: this program's own application type becomes
 * an in-memory server end, a reverse channel goes to the factory, and the rest is logged and
 * refused with nullptr.
 */
#include "qjnet/channels/qjn_restricted_local_resolver.h"

#include "esl/esl_debug_group.h"
#include "qjnet/channels/qjn_channel_address.h"
#include "qjnet/channels/qjn_local_end_factory.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/server/qjn_own_app.h"

ESL_DEBUG_GROUP(qjn_srv)

QJN_delivery_handle* QJN_restricted_local_resolver::new_QJN_local_req(QJN_server_host& host,
                                                                      const ESL_String& addressee, QJN_channel_ctx* ctx)
{
    const ESL_String kind = QJN_channel_address::hop_name(addressee);
    if (kind.compare("app") == 0)
    {
        const ESL_String app = QJN_channel_address::hop_value(addressee);
        if (app.compare(qjn_own_app_type_name()) == 0)
            return QJN_local_end_factory::new_srv_mem_local(host, ctx);
        // Parsed only to choose the log text: a known type is refused just like an unknown one.
        if (qjn_parse_app_type(app.c_str()) < 0)
            ESL_DEBUG_PRINT(1, "Unsupported local connector requested '%s'. Unknown APP\n", addressee.c_str());
        else
            ESL_DEBUG_PRINT(1, "Unsupported local connector requested '%s'. Not served here\n", addressee.c_str());
        return nullptr;
    }
    if (kind.compare("reverse") == 0)
        return QJN_local_end_factory::reverse_end(host, addressee, ctx);
    if (kind.compare("port") == 0)
    {
        // A known kind, so it gets its own message instead of the unknown-type one.
        ESL_DEBUG_PRINT(1, "Unsupported local connector requested '%s'. Not served here\n", addressee.c_str());
        return nullptr;
    }
    QJN_local_end_factory::log_unknown_type(addressee);
    return nullptr;
}
