// The handshake server ("QJN_HandshakeSrv"): drives new tunnels through their
// TLS handshake so that slow handshakes never hold up established traffic,
// and hands each to its main server once its first data has arrived.
#pragma once

#include "qjnet/server/qjn_server.h"

class QJN_Srv;

class QJN_HandshakeSrv : public QJN_Server
{
public:
    // Starts its thread at the end of construction.
    QJN_HandshakeSrv(QJN_Srv* main_server, const char* own_hop, unsigned max_connections, QJN_handle_counters* counters,
                     int input_timeout_ms);
    ~QJN_HandshakeSrv() override;

    // A tunnel with its first data (or any handle when forced) moves to the main server.
    void transfer_handle(QJN_handle* handle, bool force) override;
    // The main server takes the reference over.
    void dispose_handle(QJN_handle* handle) override;

private:
    QJN_Srv* main_server_;
};
