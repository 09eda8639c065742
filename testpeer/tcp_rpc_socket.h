// The RPC runtime's byte socket over an accepted TCP connection: reads wait
// without a time-out (the listener shuts the connection down to end them),
// and every socket failure is thrown as a communication error.
#pragma once

#include "xrpc/xrpc_tcp_socket.h"

class TCP_Socket;

class TCP_RPC_Socket : public XRPC_TCP_Socket
{
public:
    // The socket stays with the caller.
    explicit TCP_RPC_Socket(TCP_Socket* socket) : socket_(socket) {}

    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;

private:
    TCP_Socket* socket_;
};
