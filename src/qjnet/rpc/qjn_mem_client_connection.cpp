/*
 * Makes RPC calls over one channel end in two layers: client_ runs the call, and adapter_ joins it
 * to the socket and answers whether the channel still holds.
 */
#include "qjnet/rpc/qjn_mem_client_connection.h"

#include "qjnet/channels/qjn_socket_ptr.h"
#include "xrpc/xrpc_tcp_client_connection.h"

QJN_Mem_Client_Connection::QJN_Mem_Client_Connection(QJN_Socket_Ptr* socket, int peer_timeout_ms)
    : socket_(socket), handle_id_(socket->qjn_handle()),
      adapter_(std::make_unique<XRPC_QJN_Socket_Adapter>(socket, peer_timeout_ms)),
      client_(std::make_unique<XRPC_TCP_Client_Connection>(adapter_.get()))
{}

QJN_Mem_Client_Connection::~QJN_Mem_Client_Connection()
{
    // Torn down from the top: client_ holds a pointer to adapter_, and adapter_ one to the socket,
    // so each goes before what it uses.
    client_.reset();
    adapter_.reset();
    socket_->destroy();
    socket_ = nullptr;
}

ESL_INT32 QJN_Mem_Client_Connection::call(ESL_INT32 call_id, ESL_UINT32 hash, void* result, XDR_Proc result_coder,
                                          void* arguments, XDR_Proc argument_coder, ESL_UINT32 flags)
{
    return client_->call(call_id, hash, result, result_coder, arguments, argument_coder, flags);
}

bool QJN_Mem_Client_Connection::is_valid()
{
    return adapter_->is_valid();
}

bool QJN_Mem_Client_Connection::output_buffer_above_watermark()
{
    return socket_ ? socket_->output_above_watermark() : true;
}
