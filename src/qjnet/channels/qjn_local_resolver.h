// The receiving side of channel addresses: turns the addressee of a channel
// that the peer opens into a local end. Which addressees are served is the
// implementation's choice.
#pragma once

#include "esl/esl_string.h"

class QJN_channel_ctx;
class QJN_delivery_handle;
class QJN_server_host;

class QJN_local_resolver
{
public:
    virtual ~QJN_local_resolver() = default;

    // Server thread, once per CHANNEL_OPEN: the local end, registered with
    // the host, which the tunnel attaches to ctx; none refuses the channel
    // (every refusal is logged).
    virtual QJN_delivery_handle* new_QJN_local_req(QJN_server_host& host, const ESL_String& addressee,
                                                   QJN_channel_ctx* ctx) = 0;
};
