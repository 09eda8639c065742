// A one-connection RPC server for tests and benchmarks: a thread that waits
// on the descriptor with poll, collects requests through the asynchronous
// stream, dispatches them and writes the replies, until the peer closes or
// sends what cannot be served; then it shuts the connection down.
#pragma once

#include <thread>

#include "fakes/counting_allocator.h"
#include "fakes/fd_async_io.h"
#include "xrpc/xrpc_async_stream.h"
#include "xrpc/xrpc_server_dispatcher.h"

class Async_RPC_Server
{
public:
    // The descriptor stays with the caller, who closes its peer to stop the server.
    Async_RPC_Server(int fd, const XRPC_Module_Def* module);
    ~Async_RPC_Server();
    Async_RPC_Server(const Async_RPC_Server&) = delete;
    Async_RPC_Server& operator=(const Async_RPC_Server&) = delete;

    void start();
    // Waits for the serving thread to end; returns how it ended: the
    // negative stream result, or 1 when a request could not be served.
    long join();

    // Cap on the memory the connection's stream may hold.
    static constexpr size_t memory_cap = 32u << 20;

private:
    void run();
    long serve_one();
    bool wait_for(short events);

    int fd_;
    Fd_Async_IO io_;
    Counting_Allocator allocator_;
    XRPC_Async_Stream stream_;
    XRPC_Server_Dispatcher dispatcher_;
    std::thread thread_;
    long result_ = 0;
};
