/*
 * Gives the RPC runtime reads bounded by two limits, the idle time-out and the time left for the
 * current request, and turns socket errors into communication errors. expect_request clears the
 * deadline, the first read after it sets a new one, and the reads that follow may wait only for
 * what remains.
 */
#include "tcp_rpc_socket.h"

#include <algorithm>
#include <utility>

#include "esl/esl_exception.h"
#include "net/ms_clock.h"
#include "net/tcp_socket.h"

TCP_RPC_Socket::TCP_RPC_Socket(TCP_Socket* socket, int idle_timeout_ms, std::function<void()> on_input)
    : socket_(socket), idle_timeout_ms_(idle_timeout_ms), on_input_(std::move(on_input))
{}

void TCP_RPC_Socket::expect_request(int request_timeout_ms)
{
    request_timeout_ms_ = request_timeout_ms;
    request_deadline_ = 0;
}

int TCP_RPC_Socket::wait_limit_ms() const
{
    if (request_deadline_ == 0)
        return idle_timeout_ms_;
    const ESL_INT64 left = std::max<ESL_INT64>(request_deadline_ - get_ms_clock(), 0);
    return idle_timeout_ms_ < 0 ? int(left) : int(std::min<ESL_INT64>(left, idle_timeout_ms_));
}

size_t TCP_RPC_Socket::read(void* destination, size_t n)
{
    const int limit = wait_limit_ms();
    // The time left is clamped at 0, so a request past its deadline ends here without another
    // wait.
    if (limit == 0)
        throw XRPC_Communication_Error("TCP_RPC_Socket::read: the request took too long");
    size_t count = 0;
    try
    {
        count = socket_->recv(destination, n, limit);
    }
    catch (const Socket_Error&)
    {
        throw XRPC_Communication_Error("TCP_RPC_Socket::read");
    }
    // Set after the wait, so silence before a request costs it nothing, and set once, so trickling
    // bytes cannot push the deadline back.
    if (request_deadline_ == 0 && request_timeout_ms_ >= 0)
        request_deadline_ = get_ms_clock() + request_timeout_ms_;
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
