/*
 * Accepts TCP connections and serves RPC calls on each one with a thread of its own. start binds
 * the port and launches the accepting thread, which admits newcomers and reaps ended connections;
 * stop joins that thread first and then ends the rest. mutex_ guards connections_, and an entry
 * leaves the list before its thread is joined, so no join happens under the lock. A serving thread
 * holds its Connection by address and reports back through done and last_input.
 */
#include "rpc_tcp_listener.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

#include "esl/esl_exception.h"
#include "net/ip_addr.h"
#include "net/tcp_socket.h"
#include "qjnet/rpc/xrpc_upcall_context.h"
#include "tcp_rpc_socket.h"
#include "xrpc/xrpc_server_dispatcher.h"
#include "xrpc/xrpc_tcp_stream.h"

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

// How often the accepting thread looks whether it is to stop.
constexpr int kAcceptPollMs = 50;

std::thread start_std_thread(std::function<void()> serve)
{
    return std::thread(std::move(serve));
}

} // namespace

// An empty start_thread falls back to std::thread. A replacement has to report failure with
// std::system_error, the type start_serving catches.
RPC_TCP_Listener::RPC_TCP_Listener(std::vector<const XRPC_Module_Def*> modules, void* user_value, Limits limits,
                                   Thread_Starter start_thread)
    : modules_(std::move(modules)), user_value_(user_value), limits_(limits),
      start_thread_(start_thread ? std::move(start_thread) : Thread_Starter(start_std_thread))
{}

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
    // Port 0 lets the system choose, so the port really bound is read back from the socket.
    listener_->local_name();
    port_ = listener_->local_addr().port;
    // Cleared before the thread starts; after an earlier stop the loop would otherwise end at
    // once.
    stopping_ = false;
    acceptor_ = std::thread(&RPC_TCP_Listener::accept_loop, this);
}

void RPC_TCP_Listener::stop()
{
    stopping_ = true;
    // Joined first, so that no connection can be added once the list is emptied below. On a second
    // stop there is nothing to join and the list is empty.
    if (acceptor_.joinable())
        acceptor_.join();
    std::list<Connection> ending;
    {
        Guard lock(mutex_);
        ending.splice(ending.end(), connections_);
    }
    // All sockets are shut down before the first join, so the threads wind down side by side and
    // not one after another.
    for (Connection& connection : ending)
        connection.socket->shutdown();
    for (Connection& connection : ending)
        connection.thread.join();
    listener_.reset();
}

void RPC_TCP_Listener::accept_loop()
{
    while (!stopping_)
    {
        std::unique_ptr<TCP_Socket> socket;
        try
        {
            socket.reset(listener_->accept(kAcceptPollMs));
        }
        catch (const ESL_Exception& error)
        {
            std::fprintf(stderr, "RPC_TCP_Listener: accept failed: %s\n", error.message());
            continue;
        }
        // Runs after a timeout as well, and ahead of admit, so ended connections do not count
        // towards the limit.
        reap_finished();
        if (socket)
            admit(std::move(socket));
    }
}

void RPC_TCP_Listener::admit(std::unique_ptr<TCP_Socket> socket)
{
    // With a limit of 2 and two connections last active at 5 and 9, the one at 5 is closed and the
    // newcomer gets the next number, 10 or higher.
    if (served_count() >= limits_.max_connections && close_least_active())
        std::fprintf(stderr, "RPC_TCP_Listener: %u connections: closed the least recently active one\n",
                     limits_.max_connections);
    // A list of one, so that start_serving can splice the node over without moving the Connection.
    // If no thread can be had, the list is destroyed on return and the socket with it.
    std::list<Connection> pending(1);
    pending.front().socket = std::move(socket);
    pending.front().last_input = ++activity_;
    if (start_serving(pending))
        return;
    // The system gave no thread: a served connection gives way for one more try.
    if (close_least_active() && start_serving(pending))
        return;
    std::fprintf(stderr, "RPC_TCP_Listener: no thread for a new connection: refused\n");
}

bool RPC_TCP_Listener::start_serving(std::list<Connection>& pending)
{
    Connection* connection = &pending.front();
    try
    {
        connection->thread = start_thread_([this, connection] { serve(connection); });
    }
    catch (const std::system_error& error)
    {
        std::fprintf(stderr, "RPC_TCP_Listener: cannot start a thread: %s\n", error.what());
        // The element stays in pending, so admit can try again with it.
        return false;
    }
    // Splicing keeps the element where the new thread has it.
    Guard lock(mutex_);
    connections_.splice(connections_.end(), pending);
    return true;
}

bool RPC_TCP_Listener::close_least_active()
{
    std::list<Connection> closing;
    {
        Guard lock(mutex_);
        // last_input is a running number, not a time: the smallest one belongs to the connection
        // that has been quiet longest.
        const auto least =
            std::min_element(connections_.begin(), connections_.end(),
                             [](const Connection& a, const Connection& b) { return a.last_input < b.last_input; });
        if (least == connections_.end())
            return false;
        closing.splice(closing.end(), connections_, least);
    }
    closing.front().socket->shutdown();
    // Waits until the serving thread has left serve(), because the Connection it uses is destroyed
    // on return.
    closing.front().thread.join();
    return true;
}

size_t RPC_TCP_Listener::served_count()
{
    Guard lock(mutex_);
    return connections_.size();
}

// Joins the threads of connections that ended.
void RPC_TCP_Listener::reap_finished()
{
    std::list<Connection> finished;
    {
        Guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();)
        {
            // Taken before the splice, which moves the element into the other list and would lead
            // the loop there.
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
    TCP_RPC_Socket socket(connection->socket.get(), limits_.idle_timeout_ms,
                          [this, connection] { connection->last_input = ++activity_; });
    XRPC_TCP_Stream stream(&socket);
    // Set on the serving thread before the first dispatch, because servants such as
    // Recording_Manager_Servant are created from it.
    t_xrpc_upcall_context::current()->user_value = user_value_;
    XRPC_Server_Dispatcher dispatcher;
    for (const XRPC_Module_Def* module : modules_)
        dispatcher.register_module(module);
    for (;;)
    {
        try
        {
            socket.expect_request(limits_.request_timeout_ms);
            dispatcher.dispatch(&stream, nullptr);
        }
        catch (const XRPC_Communication_Error&)
        {
            // A communication error ends the whole connection, unlike the failures caught below.
            break;
        }
        catch (const ESL_Exception& error)
        {
            // A servant's failure ends that call only.
            std::fprintf(stderr, "RPC_TCP_Listener: %s\n", error.message());
        }
    }
    // Tells reap_finished that the thread is about to end. The entry stays valid until the join,
    // which also waits for the locals above to be destroyed.
    connection->done = true;
}
