// A handle with a socket descriptor in a network server's poll set: the server
// calls it when the descriptor connects, becomes readable or writable.
#pragma once

#include "qjnet/server/qjn_handle.h"

class QJN_server_host;

class QJN_event_handle : public QJN_handle
{
public:
    // Each returns a negative code to make the server close the handle. The
    // watch mask is the handle's poll interest, which it may change; the
    // quantum is the time in ms it may spend (-1: no limit).
    virtual int handle_input(int& watch_mask, int quantum_ms) = 0;
    virtual int handle_output(int& watch_mask, int quantum_ms) = 0;
    virtual int handle_connected() = 0;

    QJN_server_host* server() const { return server_; }
    void set_server(QJN_server_host* server) { server_ = server; }
    int socket() const { return socket_; }
    bool connected() const { return connected_; }
    void set_connected(bool connected) { connected_ = connected; }

protected:
    QJN_event_handle(int type, int socket, bool connected)
        : QJN_handle(type), server_(nullptr), socket_(socket), connected_(connected)
    {}

    void set_socket(int socket) { socket_ = socket; }

private:
    QJN_server_host* server_;
    int socket_;
    bool connected_;
};
