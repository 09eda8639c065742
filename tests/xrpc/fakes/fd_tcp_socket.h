// The blocking RPC client socket over a connected stream socket descriptor
// (a socketpair end or a loopback TCP connection); the descriptor stays with
// the caller.
#pragma once

#include "xrpc/xrpc_tcp_socket.h"

class Fd_TCP_Socket : public XRPC_TCP_Socket
{
public:
    explicit Fd_TCP_Socket(int fd) : fd_(fd) {}

    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;

private:
    int fd_;
};
