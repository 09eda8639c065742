// Makes the local ends that both receiving resolvers hand out: in-memory ends
// for this program's RPC server and the ends of reverse channels.
#pragma once

#include "esl/esl_string.h"

class QJN_channel_ctx;
class QJN_delivery_handle;
class QJN_mem_local;
class QJN_server_host;

class QJN_local_end_factory
{
public:
    // An in-memory end registered with the host and handed to its RPC server
    // (outside any tunnel lock the caller does not already hold); none
    // without an RPC server or when the hand-over fails.
    static QJN_mem_local* new_srv_mem_local(QJN_server_host& host, QJN_channel_ctx* ctx);
    // For "reverse:channel:<id>;": an in-memory end when ctx's tunnel has a
    // channel with that local id; none (logged) otherwise.
    static QJN_delivery_handle* reverse_end(QJN_server_host& host, const ESL_String& addressee, QJN_channel_ctx* ctx);
    // The refusal line for addressees no resolver serves.
    static void log_unknown_type(const ESL_String& addressee);
};
