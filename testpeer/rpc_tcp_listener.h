// Serves RPC modules on a plain TCP port: a thread accepts connections and
// each connection gets its own thread, record-marked stream and dispatcher
// (so each has its own servants), until the peer leaves or stop() is called.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "esl/esl_sync.h"
#include "xrpc/xrpc_module_def.h"

class TCP_Socket;

class RPC_TCP_Listener
{
public:
    // user_value reaches every servant through its upcall context.
    explicit RPC_TCP_Listener(std::vector<const XRPC_Module_Def*> modules, void* user_value = nullptr);
    // Stops, if still running.
    ~RPC_TCP_Listener();
    RPC_TCP_Listener(const RPC_TCP_Listener&) = delete;
    RPC_TCP_Listener& operator=(const RPC_TCP_Listener&) = delete;

    // Binds address:port (port 0: any free one) and starts accepting; throws
    // ESL_Exception when the address is bad or the port cannot be bound.
    void start(const std::string& address, int port);
    // The bound port, once started.
    int port() const { return port_; }
    // Ends every connection and joins every thread.
    void stop();

private:
    struct Connection
    {
        std::unique_ptr<TCP_Socket> socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void serve(Connection* connection);
    void reap_finished();

    const std::vector<const XRPC_Module_Def*> modules_;
    void* const user_value_;
    std::unique_ptr<TCP_Socket> listener_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    ESL_Thread_Mutex mutex_;
    std::list<Connection> connections_;
};
