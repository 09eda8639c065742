// The main network server ("QJN_Srv"): owns the established tunnels and every
// channel end. New tunnels do their TLS handshake on its handshake server and
// are handed over here once their first data has arrived.
#pragma once

#include "qjnet/server/qjn_server.h"

class QJN_HandshakeSrv;

class QJN_Srv : public QJN_Server
{
public:
    // Starts both threads, the handshake server's first, and becomes the
    // process's current main server.
    // Without a local resolver the peer may open only what the QJ system
    // opens towards this program (its own application type, reverse channels).
    QJN_Srv(const char* own_hop, unsigned max_connections, XRPC_QJN_Server* rpc_server, QJN_address_resolver resolver,
            int input_timeout_ms, unsigned long buffer_size,
            std::unique_ptr<QJN_local_resolver> local_resolver = nullptr);
    ~QJN_Srv() override;

    // The tunnel handshakes on the handshake server and stays pending here
    // until the hand-over.
    int new_QJN_tunnel_safe(const char* name, const IP_Addr& endpoint, int timeout_ms,
                            const QJN_disconnect_callback& callback) override;
    // Accepted tunnels do their handshake on the handshake server.
    int new_QJN_tunnel_acceptor_safe(ESL_UINT16 port, unsigned max_connections,
                                     const IP_Addr* local = nullptr) override;
    int on_add_tunnel(QJN_tunnel* tunnel) override;
    void on_handshake_complete(QJN_tunnel* tunnel) override;

    // None once the server stops.
    QJN_HandshakeSrv* handshake_server();

protected:
    void signal_stop_hook() override;
    void forward_close(int handle_id) override;

private:
    void delete_handshake_server();

    ESL_Thread_Mutex handshake_mutex_;
    QJN_HandshakeSrv* handshake_ = nullptr;
};
