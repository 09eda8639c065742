/*
 * Holds tunnels until their first data arrives, then detaches them and passes them to the main
 * server; handles disposed of here go the same way.
 */
#include "qjnet/server/qjn_handshake_srv.h"

#include "qjnet/server/qjn_srv.h"
#include "qjnet/tunnel/qjn_tunnel.h"

QJN_HandshakeSrv::QJN_HandshakeSrv(QJN_Srv* main_server, const char* own_hop, unsigned max_connections,
                                   QJN_handle_counters* counters, int input_timeout_ms)
    : QJN_Server("QJN_HandshakeSrv", own_hop, max_connections, counters, input_timeout_ms, nullptr,
                 QJN_address_resolver(), nullptr),
      main_server_(main_server)
{
    // Started only after main_server_ is set, since the server's thread may need it.
    start();
}

QJN_HandshakeSrv::~QJN_HandshakeSrv()
{
    stop_and_join();
}

void QJN_HandshakeSrv::transfer_handle(QJN_handle* handle, bool force)
{
    // Handles of other types stay here even when forced.
    if (handle->type() != QJN_handle::T_Tunnel)
        return;
    if (!force && !static_cast<QJN_tunnel*>(handle)->first_data())
        return;
    // Detached first, so that two servers do not drive the same tunnel.
    detach_handle(handle);
    dispose_handle(handle);
}

void QJN_HandshakeSrv::dispose_handle(QJN_handle* handle)
{
    // The main server takes the reference over, whatever it answers.
    main_server_->add_handle_safe(handle, false);
}
