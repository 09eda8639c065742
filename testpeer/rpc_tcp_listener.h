// Serves RPC modules on a plain TCP port: a thread accepts connections and
// each connection gets its own thread, record-marked stream and dispatcher
// (so each has its own servants), until the peer leaves, stays idle too long,
// takes too long over one request or stop() is called. The connections served at once are limited: at the
// limit, or when no thread can be made, the least recently active connection
// gives way, so a flood of idle connections can neither exhaust the process
// nor lock a real client out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "esl/esl_sync.h"
#include "xrpc/xrpc_module_def.h"

class TCP_Socket;

struct RPC_TCP_Listener_Limits
{
    // Connections served at once.
    unsigned max_connections = 64;
    // A connection that sends nothing for this long is closed; -1: never.
    int idle_timeout_ms = 10000;
    // A connection whose request is not complete this long after its first
    // byte is closed, however it trickles in; -1: never.
    int request_timeout_ms = 10000;
};

class RPC_TCP_Listener
{
public:
    using Limits = RPC_TCP_Listener_Limits;
    // Starts the thread that serves one connection; throws std::system_error
    // when the system has none to give, as std::thread does.
    using Thread_Starter = std::function<std::thread(std::function<void()> serve)>;

    // user_value reaches every servant through its upcall context.
    explicit RPC_TCP_Listener(std::vector<const XRPC_Module_Def*> modules, void* user_value = nullptr,
                              Limits limits = Limits(), Thread_Starter start_thread = {});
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
        // The listener's activity count at the connection's last input.
        std::atomic<std::uint64_t> last_input{0};
    };

    void accept_loop();
    // Serves the connection on a thread of its own, making room first.
    void admit(std::unique_ptr<TCP_Socket> socket);
    // Moves the connection into the served list once its thread runs.
    bool start_serving(std::list<Connection>& pending);
    // Ends the least recently active connection and joins its thread; false
    // when there is none.
    bool close_least_active();
    void serve(Connection* connection);
    void reap_finished();
    size_t served_count();

    const std::vector<const XRPC_Module_Def*> modules_;
    void* const user_value_;
    const Limits limits_;
    const Thread_Starter start_thread_;
    std::unique_ptr<TCP_Socket> listener_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    // Counts inputs on every connection: orders them by their last activity.
    std::atomic<std::uint64_t> activity_{0};
    int port_ = 0;
    ESL_Thread_Mutex mutex_;
    std::list<Connection> connections_;
};
