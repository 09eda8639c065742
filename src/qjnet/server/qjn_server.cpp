/*
 * Runs a network server's loop on its own thread and gives other threads the calls that create
 * tunnels and acceptors. A pass waits on the poll set, carries out queued requests, serves the
 * ready descriptors and then the tunnels with input still pending, and ends with requests again,
 * the keep-alive walk and deferred work. Connections and listening sockets are opened on the
 * caller's thread and reach the loop through add_handle_safe(). Stopping closes the request queue
 * first, so that callers waiting for an answer are let go.
 */
#include "qjnet/server/qjn_server.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "net/poll_handle_set.h"
#include "net/socket_error.h"
#include "net/tcp_socket.h"
#include "qjnet/rpc/mem_chunk_monitor.h"
#include "qjnet/server/qjn_handle_casts.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/channels/qjn_tcp_local_acceptor.h"
#include "qjnet/tunnel/qjn_tunnel.h"
#include "qjnet/server/qjn_tunnel_acceptor.h"
#include "qjnet/rpc/xrpc_qjn_server.h"
#include "qjnet/qjn_log_pointer.h"

ESL_DEBUG_GROUP(qjn_srv)

QJN_Server::QJN_Server(const char* thread_name, const char* own_hop, unsigned max_connections,
                       QJN_handle_counters* counters, int input_timeout_ms, XRPC_QJN_Server* rpc_server,
                       QJN_address_resolver resolver, std::unique_ptr<QJN_local_resolver> local_resolver)
    : ESL_Thread(thread_name), own_hop_(own_hop), poll_set_(create_poll_handle_set(max_connections)),
      resolver_(std::move(resolver)), local_resolver_(std::move(local_resolver)),
      input_activity_(&QJN_event_handle_check::input_activity_link),
      output_activity_(&QJN_event_handle_check::output_activity_link), requests_([this] { poll_set_->signal(); }),
      rpc_server_(rpc_server), counters_(counters), input_timeout_ms_(input_timeout_ms)
{
    // This reference is given back in the destructor, after the handles there have been closed and
    // released.
    counters_->add_ref();
    ESL_DEBUG_PRINT(2, "Srv.0x%x, max connections:%u\n", low_32_bits(this), max_connections);
    ESL_DEBUG_PRINT(1, "Srv.0x%x, per tunnel time quantum %d ms\n", low_32_bits(this),
                    QJN_Net_Settings::time_quantum_ms());
    t_mem_chunk_monitor::create();
}

QJN_Server::~QJN_Server()
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, stopping\n", low_32_bits(this));
    ESL_DEBUG_PRINT(0, "dump t_io_handler_map, size:%d\n", static_cast<int>(handlers_.size()));
    for (const auto& entry : handlers_)
        ESL_DEBUG_PRINT(2, "%d:0x%x - \tt:%d\n", entry.first, low_32_bits(entry.second), entry.second->type());
    // The order matters: the queue is closed first, so that no new handle can arrive through it
    // while the others are being closed, and the references still in handles_ are dropped only
    // after the closing is done.
    close_request_queue();
    close_all_handles();
    release_all_pending();
    for (auto& entry : handles_)
        entry.second->release();
    handles_.clear();
    counters_->release();
    ESL_DEBUG_PRINT(3, "Srv.0x%x, stopped\n", low_32_bits(this));
    // Last: the streams of the handles released above report to the monitor.
    t_mem_chunk_monitor::instance()->release();
}

bool QJN_Server::on_server_thread() const
{
    return ::pthread_equal(::pthread_self(), id()) != 0;
}

ESL_String QJN_Server::own_hop()
{
    Guard guard(hop_mutex_);
    return own_hop_;
}

size_t QJN_Server::buffer_size() const
{
    return QJN_Net_Settings::buffer_size();
}
// ---- the loop ----------------------------------------------------------------------

void QJN_Server::execute()
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, started\n", low_32_bits(this));
    while (!is_stopping())
    {
        // An exception costs the rest of its pass, not the thread: ready descriptors not yet
        // reached, keep-alive and deferred work are left to later passes.
        try
        {
            run_pass();
        }
        catch (const Socket_Error& e)
        {
            ESL_DEBUG_PRINT(0, "Srv.0x%x, execute() Exception: %s\n", low_32_bits(this), e.message());
        }
        catch (const ESL_Exception& e)
        {
            ESL_DEBUG_PRINT(0, "Srv.0x%x, execute() Exception: %s\n", low_32_bits(this), e.message());
        }
        catch (...)
        {
            ESL_DEBUG_PRINT(0, "Srv.0x%x, execute() unknown exception\n", low_32_bits(this));
        }
    }
    ESL_DEBUG_PRINT(3, "Srv.0x%x, execute() finished\n", low_32_bits(this));
}

void QJN_Server::run_pass()
{
    // With more entries in handlers_ than listening_handles_ counts, the wait is limited to 1000
    // ms, so that keepalive() gets its turn without events too. For example, 3 entries with 3
    // listening give -1, and a fourth entry gives 1000. Pending tunnel input overrides both with
    // 0, because the socket may not report it.
    int timeout = handlers_.size() > static_cast<size_t>(listening_handles_) ? 1000 : -1;
    if (any_input_pending())
        timeout = 0;
    int ready = wait_for_events(timeout);
    // Set before anything that can throw, so the next wait_for_events() sees the right value even
    // when this pass is cut short.
    last_pass_busy_ = ready > 0;
    ESL_DEBUG_PRINT(4, "Srv.0x%x, wait returned %d\n", low_32_bits(this), ready);
    process_requests();
    if (ready > 0)
    {
        do
        {
            int descriptor = poll_set_->curr();
            if (descriptor >= 0)
                handle_ready(descriptor, poll_set_->curr_io_mask());
            // Runs after each descriptor, also a negative one that was skipped, so work deferred
            // by one handle is done before the next event is looked at.
            run_deferred();
        } while (poll_set_->next());
    }
    serve_pending_input();
    process_requests();
    keepalive();
    run_deferred();
}

// On a busy tunnel the next event (returned window, the next frames) mostly
// comes within microseconds of the last; waking a thread asleep in poll costs
// more than that. After a pass with events the server polls without waiting
// for a bounded, short while before it sleeps; idle servers never spin.
int QJN_Server::wait_for_events(int timeout_ms)
{
    if (timeout_ms == 0 || !last_pass_busy_)
        return poll_set_->wait(timeout_ms);
    // The value -ETIMEDOUT stands for "nothing yet": any other result, an error included, ends the
    // spin and is returned. A stop ends it too and may return -ETIMEDOUT itself, which run_pass()
    // treats as a pass without events.
    int ready = -ETIMEDOUT;
    if (esl_spin_until(poll_spin_, [&] {
            ready = poll_set_->wait(0);
            return ready != -ETIMEDOUT || is_stopping();
        }))
        return ready;
    return poll_set_->wait(timeout_ms);
}

XRPC_QJN_Server* QJN_Server::rpc_server()
{
    Guard guard(rpc_mutex_);
    return rpc_server_;
}

bool QJN_Server::give_to_rpc_server(QJN_mem_local* end)
{
    // The mutex stays held through add_socket(), so detach_rpc_server() cannot return in the
    // middle of a hand-over, and its caller may delete the RPC server afterwards.
    Guard guard(rpc_mutex_);
    if (!rpc_server_)
        return false;
    rpc_server_->add_socket(end);
    return true;
}

void QJN_Server::detach_rpc_server()
{
    Guard guard(rpc_mutex_);
    rpc_server_ = nullptr;
}

void QJN_Server::defer(std::function<void()> work)
{
    deferred_.push_back(std::move(work));
}

void QJN_Server::run_deferred()
{
    while (!deferred_.empty())
    {
        // The list is swapped out before it runs, because a step may call defer() and grow
        // deferred_. Such additions form the next batch of the outer loop, so the method returns
        // only when none are left.
        std::vector<std::function<void()>> work;
        work.swap(deferred_);
        for (auto& step : work)
            step();
    }
}

// Serves one ready descriptor: an error closes the handle without reading or writing; otherwise
// come connection, input, output and at last a possible transfer. Each step that returns a
// negative value closes the handle and returns at once, because the handle must not be used after
// that. Input and output each get the full quantum, so with 5 ms one handle may take about 10 ms
// in a pass.
void QJN_Server::handle_ready(int descriptor, unsigned long mask)
{
    auto found = handlers_.find(descriptor);
    QJN_event_handle* h = found == handlers_.end() ? nullptr : found->second;
    ESL_ASSERT(h);
    ESL_DEBUG_PRINT(4, "Srv.0x%x, handle %d, mask = 0x%08lx\n", low_32_bits(this), descriptor, mask);
    if (mask & IO_Handle_Set::IO_ERROR)
    {
        ESL_DEBUG_PRINT(4, "Srv.0x%x, handle %d, ERROR_MASK\n", low_32_bits(this), descriptor);
        close_handle_now(h);
        return;
    }
    const int quantum = QJN_Net_Settings::time_quantum_ms();
    int watch = static_cast<int>(poll_set_->curr_io_watch_mask());
    // The first event without an error, whatever its mask, counts as the connection being made;
    // the same event's input and output are then served below.
    if (!h->connected())
    {
        ESL_DEBUG_PRINT(4, "Srv.0x%x, handle %d, CONNECTED\n", low_32_bits(this), descriptor);
        mark_connected(h);
        if (h->handle_connected() < 0)
        {
            close_handle_now(h);
            return;
        }
    }
    if (mask & IO_Handle_Set::IO_INPUT)
    {
        ESL_DEBUG_PRINT(4, "Srv.0x%x, handle %d, INPUT_MASK\n", low_32_bits(this), descriptor);
        if (h->handle_input(watch, quantum) < 0)
        {
            close_handle_now(h);
            return;
        }
    }
    if (mask & IO_Handle_Set::IO_OUTPUT)
    {
        ESL_DEBUG_PRINT(4, "Srv.0x%x, handle %d, OUTPUT_MASK\n", low_32_bits(this), descriptor);
        if (h->handle_output(watch, quantum) < 0)
        {
            close_handle_now(h);
            return;
        }
    }
    // Stays last, since the handle may be handed over here and is not touched afterwards.
    transfer_handle(h, false);
}

void QJN_Server::mark_connected(QJN_event_handle* handle)
{
    if (QJN_tunnel* tunnel = as_tunnel(handle))
    {
        // Application threads read the flag when they send.
        Guard guard(tunnel->mutex());
        tunnel->set_connected(true);
        return;
    }
    handle->set_connected(true);
}

bool QJN_Server::any_input_pending()
{
    for (const auto& entry : handlers_)
    {
        QJN_tunnel* tunnel = as_tunnel(entry.second);
        if (tunnel && tunnel->input_pending())
            return true;
    }
    return false;
}

// Tunnels whose TLS layer may still hold decrypted input are read again
// without waiting for their socket, which may never become readable for it.
void QJN_Server::serve_pending_input()
{
    // The tunnels are collected first, because closing, transferring or deferred work may change
    // handlers_ while it is being walked.
    std::vector<QJN_tunnel*> pending;
    for (const auto& entry : handlers_)
    {
        QJN_tunnel* tunnel = as_tunnel(entry.second);
        if (tunnel && tunnel->input_pending())
            pending.push_back(tunnel);
    }
    for (QJN_tunnel* tunnel : pending)
    {
        if (!handles_.count(tunnel->handle_id()))
            continue; // closed or handed over meanwhile
        // No poll event belongs to this call, so the watch mask is made up here as input only
        // instead of being taken from the poll set's current entry.
        int watch = IO_Handle_Set::IO_INPUT;
        if (tunnel->handle_input(watch, QJN_Net_Settings::time_quantum_ms()) < 0)
        {
            close_handle_now(tunnel);
            continue;
        }
        transfer_handle(tunnel, false);
        run_deferred();
    }
}

void QJN_Server::signal_stop_hook()
{
    // The loop may never run again, or never have run: whoever waits for an
    // answer gets the closed one now, before anybody joins a thread that
    // may be among them.
    close_request_queue();
    ESL_Thread::signal_stop_hook();
    // Wakes a loop that may be waiting without a time limit, so that it gets to check
    // is_stopping().
    poll_set_->signal();
}
// ---- creation of tunnels and acceptors ---------------------------------------------

QJN_tunnel* QJN_Server::connect_tunnel(const char* name, const IP_Addr& endpoint, int timeout_ms,
                                       const QJN_disconnect_callback& callback, const char* log_name)
{
    TCP_Socket socket(0, nullptr);
    socket.open(endpoint, timeout_ms);
    auto* tunnel = new QJN_tunnel(socket.handle(), name, timeout_ms, callback);
    // The socket object gives up the descriptor only once the tunnel exists; if open() or the
    // tunnel's construction throws, the descriptor still belongs to the socket object.
    socket.release();
    IP_Addr peer = endpoint;
    ESL_DEBUG_PRINT(3, "Srv.0x%x, %s(%pe,%s), succeed\n", low_32_bits(this), log_name, &peer, name);
    return tunnel;
}

// Failures come back as negative numbers: the negated socket error code, -ENOTCONN for another
// ESL_Exception, and -1 when the queue did not accept the tunnel. The connection is made on the
// calling thread, so the server's loop goes on meanwhile.
int QJN_Server::new_QJN_tunnel_safe(const char* name, const IP_Addr& endpoint, int timeout_ms,
                                    const QJN_disconnect_callback& callback)
{
    IP_Addr peer = endpoint;
    try
    {
        QJN_tunnel* tunnel = connect_tunnel(name, endpoint, timeout_ms, callback, "new_QJN_tunnel_ex_safe");
        // Read before add_handle_safe(), which takes over the reference: the server may have
        // released the tunnel by the time that call returns.
        const int id = tunnel->handle_id();
        return add_handle_safe(tunnel, true) ? id : -1;
    }
    catch (const Socket_Error& e)
    {
        ESL_DEBUG_PRINT(0, "Srv.0x%x, new_QJN_tunnel_ex_safe(%pe,%s) exception '%s'\n", low_32_bits(this), &peer, name,
                        e.message());
        return -e.code();
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "new_QJN_tunnel_ex_safe(%pe,%s), Exception: %s\n", &peer, name, e.message());
        return -ENOTCONN;
    }
}

int QJN_Server::new_QJN_tunnel_acceptor_safe(ESL_UINT16 port, unsigned max_connections, const IP_Addr* local)
{
    return create_acceptor(port, max_connections, true, local);
}

int QJN_Server::new_QJN_local_acceptor_safe(ESL_UINT16 port)
{
    // The 0 is not a limit: create_acceptor() uses max_connections for tunnel acceptors only.
    return create_acceptor(port, 0, false);
}

// Opens the listening socket on the caller's thread and passes its ownership to the new acceptor.
// A socket error, such as a port already in use, is returned negated and without a log line; other
// failures give -ENOTCONN.
int QJN_Server::create_acceptor(ESL_UINT16 port, unsigned max_connections, bool tunnels, const IP_Addr* local)
{
    try
    {
        auto socket = std::make_unique<TCP_Socket>(port, local);
        QJN_handle* acceptor;
        if (tunnels)
            acceptor = new QJN_tunnel_acceptor(std::move(socket), max_connections, counters_, input_timeout_ms_);
        else
            acceptor = new QJN_tcp_local_acceptor(std::move(socket), this);
        // The id is taken first for the same reason as with tunnels: the acceptor's reference is
        // gone after the next call, whatever it returns.
        const int id = acceptor->handle_id();
        return add_handle_safe(acceptor, false) ? id : -ENOTCONN;
    }
    catch (const Socket_Error& e)
    {
        return -e.code();
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(
            0, tunnels ? "new_QJN_tunnel_acceptor_safe FAILED: '%s'\n" : "new_QJN_local_acceptor_safe FAILED: '%s'\n",
            e.message());
        return -ENOTCONN;
    }
}
