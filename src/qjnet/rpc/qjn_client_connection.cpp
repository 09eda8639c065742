/*
 * Turns an address and a buffering rule into one string, has the server open a socket for it, and
 * wraps that socket in the RPC client that the accessors expose. A constructed object therefore
 * always has a client.
 */
#include "qjnet/rpc/qjn_client_connection.h"

#include "net/socket_error.h"
#include "qjnet/rpc/qjn_mem_client_connection.h"
#include "qjnet/server/qjn_server.h"
#include "qjnet/channels/qjn_socket_ptr.h"

QJN_Client_Connection::QJN_Client_Connection(const char* address, QJN_Server& server, QJN_out_buffering_rule rule,
                                             int peer_timeout_ms)
{
    const ESL_String full = full_address(address, rule);
    QJN_Socket_Ptr* socket = nullptr;
    const int result = server.open_qjn_socket(full.c_str(), socket);
    // Zero and above are handle ids; a negative result is an error code, negated for the
    // exception, so -5 is thrown as 5.
    if (result < 0)
        throw Socket_Error(-result, "Failed to establish connection to %s", full.c_str());
    connection_ = std::make_unique<QJN_Mem_Client_Connection>(socket, peer_timeout_ms);
    handle_id_ = result;
    name_ = ESL_String::formatted("QJN connection MEM.%d", result);
}

// Defined here, where the client type held by the unique_ptr is complete; the header only declares
// it.
QJN_Client_Connection::~QJN_Client_Connection() = default;

XRPC_Client_Connection* QJN_Client_Connection::connection() const
{
    return connection_.get();
}

void QJN_Client_Connection::set_peer_timeout_ms(int ms)
{
    connection_->set_peer_timeout_ms(ms);
}

QJN_IValidation* QJN_Client_Connection::validation() const
{
    return connection_.get();
}

ESL_String QJN_Client_Connection::full_address(const char* address, QJN_out_buffering_rule rule)
{
    return ESL_String::formatted("%s;%s", qjn_buffering_rule_name(rule), address);
}
