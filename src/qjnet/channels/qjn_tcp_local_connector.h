// Opens the local TCP connection for a channel that the peer opened to an
// application or port served over TCP on this machine.
#pragma once

#include "esl/esl_string.h"
#include "esl/esl_types.h"

class QJN_channel_ctx;
class QJN_server_host;
class QJN_tcp_local;

class QJN_tcp_local_connector
{
public:
    // Starts a non-blocking connect to the IPv4 address (host order) and port
    // and registers a TCP channel end for it (not yet connected: the server
    // watches input and output). None when the connect fails at once.
    static QJN_tcp_local* connect(QJN_server_host& host, ESL_UINT32 ipv4_address, ESL_UINT16 port, QJN_channel_ctx* ctx,
                                  const ESL_String& addressee);
};
