// The RPC runtime's byte socket over an accepted TCP connection: a read that
// waits longer than the idle time-out closes the connection (the listener
// also shuts it down to end a read), and every socket failure is thrown as a
// communication error.
#pragma once

#include <functional>

#include "xrpc/xrpc_tcp_socket.h"

class TCP_Socket;

class TCP_RPC_Socket : public XRPC_TCP_Socket
{
public:
    // The socket stays with the caller. idle_timeout_ms -1 waits without
    // limit; on_input, if given, is told of every read that brought bytes.
    explicit TCP_RPC_Socket(TCP_Socket* socket, int idle_timeout_ms = -1, std::function<void()> on_input = {});

    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;

private:
    TCP_Socket* socket_;
    const int idle_timeout_ms_;
    const std::function<void()> on_input_;
};
