// The listening socket that turns incoming TCP connections into accepted
// tunnels of its server. At the server's limit a new connection takes the
// place of the oldest one still in its handshake, and is refused when there
// is none.
#pragma once

#include <memory>

#include "qjnet/server/qjn_event_handle.h"

class QJN_handle_counters;
class TCP_Socket;

class QJN_tunnel_acceptor : public QJN_event_handle
{
public:
    // Listens on the socket, which it owns; takes a reference on the counters.
    QJN_tunnel_acceptor(std::unique_ptr<TCP_Socket> socket, unsigned max_connections, QJN_handle_counters* counters,
                        int input_timeout_ms);
    ~QJN_tunnel_acceptor() override;

    QJN_delivery_handle* cast_QJN_delivery_handle() override { return nullptr; }
    // Accepts one connection; always 1 (the acceptor stays).
    int handle_input(int& watch_mask, int quantum_ms) override;
    int handle_output(int& watch_mask, int quantum_ms) override;
    int handle_connected() override;

private:
    void adopt(int descriptor);

    std::unique_ptr<TCP_Socket> socket_;
    unsigned max_connections_;
    QJN_handle_counters* counters_;
    int input_timeout_ms_;
};
