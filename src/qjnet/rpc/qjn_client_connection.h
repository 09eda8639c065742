// The application's RPC client connection to a service behind the tunnel:
// opens an in-memory channel to the address through the network server and
// runs an RPC client over it. Base of the application's connection classes.
#pragma once

#include <memory>

#include "esl/esl_string.h"
#include "qjnet/channels/qjn_out_buffering_rule.h"
#include "qjnet/rpc/xrpc_qjn_socket_adapter.h"

class QJN_IValidation;
class QJN_Mem_Client_Connection;
class QJN_Server;
class XRPC_Client_Connection;

class QJN_Client_Connection
{
public:
    // address without rule, such as "qj:0;app:AT_FILE_MANAGER". Throws
    // Socket_Error "Failed to establish connection to %s" (the address with
    // the rule in front) carrying the server's error as a positive code.
    QJN_Client_Connection(const char* address, QJN_Server& server, QJN_out_buffering_rule rule,
                          int peer_timeout_ms = XRPC_QJN_Socket_Adapter::default_peer_timeout_ms);
    // Closes the channel.
    virtual ~QJN_Client_Connection();
    QJN_Client_Connection(const QJN_Client_Connection&) = delete;
    QJN_Client_Connection& operator=(const QJN_Client_Connection&) = delete;

    // What the generated client stubs call through.
    XRPC_Client_Connection* connection() const;
    QJN_IValidation* validation() const;
    // How long each later wait for the peer may last.
    void set_peer_timeout_ms(int ms);
    // "QJN connection MEM.<handle id>", for logs.
    const ESL_String& name() const { return name_; }
    // The channel's handle id on the server.
    int handle_id() const { return handle_id_; }

    // "<rule>;<address>".
    static ESL_String full_address(const char* address, QJN_out_buffering_rule rule);

private:
    std::unique_ptr<QJN_Mem_Client_Connection> connection_;
    ESL_String name_;
    int handle_id_ = -1;
};
