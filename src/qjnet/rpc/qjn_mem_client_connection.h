// An RPC client connection over an in-memory channel end: the generated
// client stubs call through it, and the application asks it whether the
// channel still holds.
#pragma once

#include <memory>

#include "qjnet/rpc/qjn_ivalidation.h"
#include "qjnet/rpc/xrpc_qjn_socket_adapter.h"
#include "xrpc/xrpc_client_connection.h"

class QJN_Socket_Ptr;
class XRPC_TCP_Client_Connection;

class QJN_Mem_Client_Connection : public XRPC_Client_Connection, public QJN_IValidation
{
public:
    // Takes over the end; destruction closes the channel and gives it back.
    explicit QJN_Mem_Client_Connection(QJN_Socket_Ptr* socket,
                                       int peer_timeout_ms = XRPC_QJN_Socket_Adapter::default_peer_timeout_ms);
    ~QJN_Mem_Client_Connection() override;
    QJN_Mem_Client_Connection(const QJN_Mem_Client_Connection&) = delete;
    QJN_Mem_Client_Connection& operator=(const QJN_Mem_Client_Connection&) = delete;

    ESL_INT32 call(ESL_INT32 call_id, ESL_UINT32 hash, void* result, XDR_Proc result_coder, void* arguments,
                   XDR_Proc argument_coder, ESL_UINT32 flags) override;

    bool is_valid() override;
    bool output_buffer_above_watermark() override;

    int handle_id() const { return handle_id_; }
    // How long each later wait for the peer may last.
    void set_peer_timeout_ms(int ms) { adapter_->set_peer_timeout_ms(ms); }

private:
    QJN_Socket_Ptr* socket_;
    int handle_id_;
    std::unique_ptr<XRPC_QJN_Socket_Adapter> adapter_;
    std::unique_ptr<XRPC_TCP_Client_Connection> client_;
};
