#include "tcp_rpc_socket.h"

#include "esl/esl_exception.h"
#include "net/tcp_socket.h"

size_t TCP_RPC_Socket::read(void* destination, size_t n)
{
    try {
        return socket_->recv(destination, n, -1);
    } catch (const Socket_Error&) {
        throw XRPC_Communication_Error("TCP_RPC_Socket::read");
    }
}

void TCP_RPC_Socket::read_exact(void* destination, size_t n)
{
    try {
        socket_->read_exact(destination, n);
    } catch (const Socket_Error&) {
        throw XRPC_Communication_Error("TCP_RPC_Socket::read_exact");
    }
}

void TCP_RPC_Socket::write(const void* source, size_t n)
{
    try {
        socket_->send(source, n);
    } catch (const Socket_Error&) {
        throw XRPC_Communication_Error("TCP_RPC_Socket::write");
    }
}
