// The connecting side's receiving resolver: serves only what the QJ system
// opens towards this program, "app:" with its own application type and
// reverse channels; every other addressee is refused.
#pragma once

#include "qjnet/channels/qjn_local_resolver.h"

class QJN_restricted_local_resolver : public QJN_local_resolver
{
public:
    QJN_delivery_handle* new_QJN_local_req(QJN_server_host& host, const ESL_String& addressee,
                                           QJN_channel_ctx* ctx) override;
};
