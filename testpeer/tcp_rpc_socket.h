// The RPC runtime's byte socket over an accepted TCP connection: a read that
// waits longer than the idle time-out closes the connection (the listener
// also shuts it down to end a read), so does a request not complete within
// the request time-out of its first byte, and every socket failure is thrown
// as a communication error.
#pragma once

#include <functional>

#include "esl/esl_types.h"

#include "xrpc/xrpc_tcp_socket.h"

class TCP_Socket;

class TCP_RPC_Socket : public XRPC_TCP_Socket
{
public:
    // The socket stays with the caller. idle_timeout_ms -1 waits without
    // limit; on_input, if given, is told of every read that brought bytes.
    explicit TCP_RPC_Socket(TCP_Socket* socket, int idle_timeout_ms = -1, std::function<void()> on_input = {});

    // The next request begins: its time-out (-1: none) runs from the first
    // byte read after this call.
    void expect_request(int request_timeout_ms);

    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;

private:
    // The idle time-out, cut to what is left of the request's time.
    int wait_limit_ms() const;

    TCP_Socket* socket_;
    int request_timeout_ms_ = -1;
    // Millisecond clock by which the request must be complete; 0 until its
    // first byte.
    ESL_INT64 request_deadline_ = 0;
    const int idle_timeout_ms_;
    const std::function<void()> on_input_;
};
