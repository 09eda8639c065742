// The RPC runtime's byte socket over one end of a socket pair, so a test can
// run a client stub against a dispatcher in another thread.
#pragma once

#include "xrpc/xrpc_tcp_socket.h"

class FD_TCP_Socket : public XRPC_TCP_Socket
{
public:
    // The descriptor stays with the caller.
    explicit FD_TCP_Socket(int descriptor) : descriptor_(descriptor) {}

    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;

private:
    int descriptor_;
};
