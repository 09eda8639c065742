#include "tcp_rpc_socket.h"

#include <utility>

#include "esl/esl_exception.h"
#include "net/tcp_socket.h"

TCP_RPC_Socket::TCP_RPC_Socket(TCP_Socket* socket, int idle_timeout_ms, std::function<void()> on_input)
    : socket_(socket), idle_timeout_ms_(idle_timeout_ms), on_input_(std::move(on_input))
{}

size_t TCP_RPC_Socket::read(void* destination, size_t n)
{
    size_t count = 0;
    try
    {
        count = socket_->recv(destination, n, idle_timeout_ms_);
    }
    catch (const Socket_Error&)
    {
        throw XRPC_Communication_Error("TCP_RPC_Socket::read");
    }
    if (on_input_)
        on_input_();
    return count;
}

// Each wait has the idle time-out: a peer that stops part way is idle too.
void TCP_RPC_Socket::read_exact(void* destination, size_t n)
{
    auto* next = static_cast<char*>(destination);
    while (n > 0)
    {
        const size_t count = read(next, n);
        next += count;
        n -= count;
    }
}

void TCP_RPC_Socket::write(const void* source, size_t n)
{
    try
    {
        socket_->send(source, n);
    }
    catch (const Socket_Error&)
    {
        throw XRPC_Communication_Error("TCP_RPC_Socket::write");
    }
}
