// Listens on a local TCP port and turns each accepted connection into a TCP
// channel end, whose first bytes name the channel to open.
#pragma once

#include <memory>

#include "qjnet/server/qjn_event_handle.h"

class QJN_server_host;
class TCP_Socket;

class QJN_tcp_local_acceptor : public QJN_event_handle
{
public:
    // Takes over a bound socket and listens on it (backlog 128); new ends are
    // registered with host, which must be the acceptor's own server.
    QJN_tcp_local_acceptor(std::unique_ptr<TCP_Socket> socket, QJN_server_host* host);
    ~QJN_tcp_local_acceptor() override;

    QJN_delivery_handle* cast_QJN_delivery_handle() override { return nullptr; }
    // Accepts one connection; always 1 (the acceptor stays).
    int handle_input(int& watch_mask, int quantum_ms) override;
    int handle_output(int& watch_mask, int quantum_ms) override { return 0; }
    int handle_connected() override { return 0; }

private:
    void adopt(int descriptor);

    std::unique_ptr<TCP_Socket> socket_;
    QJN_server_host* srv_;
};
