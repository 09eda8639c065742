#include "rpc_tcp_listener.h"

#include <cstdio>
#include <iterator>
#include <mutex>

#include "esl/esl_exception.h"
#include "net/ip_addr.h"
#include "net/tcp_socket.h"
#include "qjnet/xrpc_upcall_context.h"
#include "tcp_rpc_socket.h"
#include "xrpc/xrpc_server_dispatcher.h"
#include "xrpc/xrpc_tcp_stream.h"

namespace {

// How often the accepting thread looks whether it is to stop.
constexpr int kAcceptPollMs = 50;

} // namespace

RPC_TCP_Listener::RPC_TCP_Listener(std::vector<const XRPC_Module_Def*> modules, void* user_value)
    : modules_(std::move(modules)), user_value_(user_value)
{
}

RPC_TCP_Listener::~RPC_TCP_Listener()
{
    stop();
}

void RPC_TCP_Listener::start(const std::string& address, int port)
{
    IP_Addr local;
    if (!ip_from_text(&local, address.c_str()))
        throw ESL_Exception("not an IP address: %s", address.c_str());
    listener_ = std::make_unique<TCP_Socket>(static_cast<ESL_UINT16>(port), &local);
    listener_->listen();
    listener_->local_name();
    port_ = listener_->local_addr().port;
    stopping_ = false;
    acceptor_ = std::thread(&RPC_TCP_Listener::accept_loop, this);
}

void RPC_TCP_Listener::stop()
{
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    std::list<Connection> ending;
    {
        std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
        ending.splice(ending.end(), connections_);
    }
    for (Connection& connection : ending)
        connection.socket->shutdown();
    for (Connection& connection : ending)
        connection.thread.join();
    listener_.reset();
}

void RPC_TCP_Listener::accept_loop()
{
    while (!stopping_) {
        std::unique_ptr<TCP_Socket> socket;
        try {
            socket.reset(listener_->accept(kAcceptPollMs));
        } catch (const ESL_Exception& error) {
            std::fprintf(stderr, "RPC_TCP_Listener: accept failed: %s\n", error.message());
            continue;
        }
        reap_finished();
        if (!socket)
            continue;
        std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
        Connection& connection = connections_.emplace_back();
        connection.socket = std::move(socket);
        connection.thread = std::thread(&RPC_TCP_Listener::serve, this, &connection);
    }
}

// Joins the threads of connections the peer already closed.
void RPC_TCP_Listener::reap_finished()
{
    std::list<Connection> finished;
    {
        std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (Connection& connection : finished)
        connection.thread.join();
}

void RPC_TCP_Listener::serve(Connection* connection)
{
    TCP_RPC_Socket socket(connection->socket.get());
    XRPC_TCP_Stream stream(&socket);
    t_xrpc_upcall_context::current()->user_value = user_value_;
    XRPC_Server_Dispatcher dispatcher;
    for (const XRPC_Module_Def* module : modules_)
        dispatcher.register_module(module);
    for (;;) {
        try {
            dispatcher.dispatch(&stream, nullptr);
        } catch (const XRPC_Communication_Error&) {
            break;
        } catch (const ESL_Exception& error) {
            // A servant's failure ends that call only.
            std::fprintf(stderr, "RPC_TCP_Listener: %s\n", error.message());
        }
    }
    connection->done = true;
}
