/*
 * Runs one event loop that owns a set of handles, waits on their descriptors and lets a ready
 * handle connect, read and write. Operations for other threads become requests: posted ones return
 * at once, sent ones wait until the loop has answered. The loop finds handles by id in handles_
 * and by descriptor in handlers_, and add_handle() and detach_handle() keep the two, the poll set
 * and the activity lists in step. Those have no lock and belong to the server thread, while
 * pending tunnels, the own hop and the RPC server have mutexes. A pass ends with the keep-alive
 * walk and the deferred work.
 */
#include "qjnet/qjn_server.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "net/poll_handle_set.h"
#include "net/socket_error.h"
#include "net/tcp_socket.h"
#include "qjnet/mem_chunk_monitor.h"
#include "qjnet/qjn_channel_ctx.h"
#include "qjnet/qjn_channel_opener.h"
#include "qjnet/qjn_connections_report.h"
#include "qjnet/qjn_mem_local.h"
#include "qjnet/xrpc_qjn_server.h"
#include "qjnet/qjn_net_settings.h"
#include "qjnet/qjn_tcp_local.h"
#include "qjnet/qjn_tcp_local_acceptor.h"
#include "qjnet/qjn_tunnel.h"
#include "qjnet/qjn_tunnel_acceptor.h"

ESL_DEBUG_GROUP(qjn_srv)

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

unsigned low_32_bits(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Takes null and gives null for null or for another type, so the result of a lookup can be passed
// in unchecked.
QJN_tunnel* as_tunnel(QJN_handle* handle)
{
    return handle && handle->type() == QJN_handle::T_Tunnel ? static_cast<QJN_tunnel*>(handle) : nullptr;
}

// Just the two local types are let through. A tunnel gives null here, which is how callers tell a
// tunnel's id from the id of an end carried by one.
QJN_single_channel_handle* as_channel_end(QJN_handle* handle)
{
    if (!handle || (handle->type() != QJN_handle::T_TCP_Local && handle->type() != QJN_handle::T_Mem_Local))
        return nullptr;
    return dynamic_cast<QJN_single_channel_handle*>(handle->cast_QJN_delivery_handle());
}

} // namespace

// The queue is given a callback that signals the poll set: without it a request posted during a
// wait with no time limit would lie there until some socket became ready.
QJN_Server::QJN_Server(const char* thread_name, const char* own_hop, unsigned max_connections,
                       QJN_handle_counters* counters, int input_timeout_ms, XRPC_QJN_Server* rpc_server,
                       QJN_address_resolver resolver, std::unique_ptr<QJN_local_resolver> local_resolver)
    : ESL_Thread(thread_name),
      own_hop_(own_hop),
      poll_set_(create_poll_handle_set(max_connections)),
      resolver_(std::move(resolver)),
      local_resolver_(std::move(local_resolver)),
      input_activity_(&QJN_event_handle_check::input_activity_link),
      output_activity_(&QJN_event_handle_check::output_activity_link),
      requests_([this] { poll_set_->signal(); }),
      rpc_server_(rpc_server),
      counters_(counters),
      input_timeout_ms_(input_timeout_ms)
{
    // Paired with the release() in the destructor; the counters are shared with whoever passed
    // them in.
    counters_->add_ref();
    ESL_DEBUG_PRINT(2, "Srv.0x%x, max connections:%u\n", low_32_bits(this), max_connections);
    QJN_Net_Settings::load_time_quantum("config.ini");
    ESL_DEBUG_PRINT(1, "Srv.0x%x, per tunnel time quantum %d ms\n", low_32_bits(this),
                    QJN_Net_Settings::time_quantum_ms());
    t_mem_chunk_monitor::create();
}

// The maps are walked without a lock, so the loop must have ended. The queue is closed first, so
// that no new request arrives for handles about to go. Closing the handles with descriptors also
// takes them out of handles_, and the loop after it releases those that have none. The counters
// are released after that, because detach_handle() still counts through them.
QJN_Server::~QJN_Server()
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, stopping\n", low_32_bits(this));
    ESL_DEBUG_PRINT(0, "dump t_io_handler_map, size:%d\n", static_cast<int>(handlers_.size()));
    for (const auto& entry : handlers_)
        ESL_DEBUG_PRINT(2, "%d:0x%x - \tt:%d\n", entry.first, low_32_bits(entry.second), entry.second->type());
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

// Tells whether a change needs a wake-up of the wait, and keeps the server from waiting for an
// answer it would have to give itself.
bool QJN_Server::on_server_thread() const
{
    return ::pthread_equal(::pthread_self(), id()) != 0;
}

// Returns a copy made under the lock, as eec_set_my_hop may replace the text while another thread
// reads it.
ESL_String QJN_Server::own_hop()
{
    Guard guard(hop_mutex_);
    return own_hop_;
}

size_t QJN_Server::buffer_size() const
{
    return QJN_Net_Settings::buffer_size();
}

// ---- the loop ----------------------------------------------------------------

void QJN_Server::execute()
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, started\n", low_32_bits(this));
    while (!is_stopping())
    {
        // An exception ends just the pass it was thrown in. It is logged, the stop flag is looked
        // at again and a new pass begins, so one failing handle does not end the server.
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
    // Nobody answers from now on: callers waiting or still to come get -ENOTCONN.
    close_request_queue();
    ESL_DEBUG_PRINT(3, "Srv.0x%x, execute() finished\n", low_32_bits(this));
}

void QJN_Server::run_pass()
{
    // Listening handles need no keep-alive, so with nothing else registered the wait has no time
    // limit. Three handlers of which two listen give 3 > 2 and a wait of at most 1000 ms; two
    // listening ones alone give 2 > 2, false, and -1.
    int timeout = handlers_.size() > static_cast<size_t>(listening_handles_) ? 1000 : -1;
    // Input already inside a tunnel makes no descriptor ready, so the poll must not sleep on it;
    // serve_pending_input() reads it later in this pass.
    if (any_input_pending())
        timeout = 0;
    int ready = poll_set_->wait(timeout);
    ESL_DEBUG_PRINT(4, "Srv.0x%x, wait returned %d\n", low_32_bits(this), ready);
    process_requests();
    if (ready > 0)
    {
        do
        {
            int descriptor = poll_set_->curr();
            if (descriptor >= 0)
                handle_ready(descriptor, poll_set_->curr_io_mask());
            // Work put off by a handler runs once that handler has returned, and before the next
            // descriptor is looked at.
            run_deferred();
        } while (poll_set_->next());
    }
    // Requests are taken a second time because more may have come while the sockets were served.
    // The deferred work comes last, since the keep-alive walk may close tunnels and leave some
    // behind.
    serve_pending_input();
    process_requests();
    keepalive();
    run_deferred();
}

XRPC_QJN_Server* QJN_Server::rpc_server()
{
    Guard guard(rpc_mutex_);
    return rpc_server_;
}

// The lock is held during add_socket(), so detach_rpc_server() cannot return in the middle of a
// hand-over. On false nothing was done with the end and it is still the caller's.
bool QJN_Server::give_to_rpc_server(QJN_mem_local* end)
{
    Guard guard(rpc_mutex_);
    if (!rpc_server_)
        return false;
    rpc_server_->add_socket(end);
    return true;
}

// Once this returns no hand-over is running and later ones get false, so the RPC server may go
// away.
void QJN_Server::detach_rpc_server()
{
    Guard guard(rpc_mutex_);
    rpc_server_ = nullptr;
}

// The list has no lock, so this must be called on the server thread, where run_deferred() empties
// it.
void QJN_Server::defer(std::function<void()> work)
{
    deferred_.push_back(std::move(work));
}

void QJN_Server::run_deferred()
{
    while (!deferred_.empty())
    {
        std::vector<std::function<void()>> work;
        // Swapped out before running, because a step may call defer() and so grow the list being
        // walked. If one of two steps defers a third, the first round runs two and the second
        // round runs one. A step that defers itself each time would keep this loop from ending.
        work.swap(deferred_);
        for (auto& step : work)
            step();
    }
}

// The order is error, connection, input, output. A negative result from a step closes the handle
// and returns at once, because the handle may be gone after close_handle_now().
void QJN_Server::handle_ready(int descriptor, unsigned long mask)
{
    auto found = handlers_.find(descriptor);
    QJN_event_handle* h = found == handlers_.end() ? nullptr : found->second;
    // A descriptor in the poll set must have its entry in handlers_; add_handle() and
    // detach_handle() change both together.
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
    // The first event without an error on an unconnected handle is taken as the end of its
    // connect, which is why add_handle() watches such a handle for output. There is no return
    // after success: the same event may already bring input.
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
    // The handle is not used after this call, so transfer_handle() may give it away.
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

// One tunnel is enough to turn the wait into a mere poll, so the walk stops at the first.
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
    // Collected first, because closing or transferring a tunnel in the second loop erases it from
    // handlers_ and would break a walk over the map.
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
            continue;  // closed or handed over meanwhile
        // No socket event stands behind this read, so the watch starts as input alone and not as
        // the mask of a current poll entry.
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

// ---- requests ------------------------------------------------------------------

void QJN_Server::post_extern_request(t_extern_req request, bool wake)
{
    requests_.post(std::move(request), wake);
}

intptr_t QJN_Server::send_extern_request(t_extern_req request)
{
    // On the server thread this would wait for an answer that only the same thread can give.
    ESL_ASSERT(!on_server_thread());
    return requests_.send(std::move(request));
}

// Called when the loop ends and again by the destructor, so closing a closed queue must be
// harmless. The destructor's call covers a server whose loop never ran.
void QJN_Server::close_request_queue()
{
    requests_.close();
}

void QJN_Server::process_requests()
{
    requests_.process([this](t_extern_req& request, intptr_t& result) { return carry_out(request, result); });
    run_deferred();
}

// The returned flag tells whether result holds an answer. It is true for the codes that go through
// send_extern_request() (add, has, open, peer endpoint) and false for the posted ones, and a new
// code has to keep to that.
bool QJN_Server::carry_out(t_extern_req& request, intptr_t& result)
{
    switch (request.code)
    {
    case eec_add_handle:
        result = do_add_handle(request);
        return true;
    case eec_close_handle:
        do_close(request.handle_id);
        return false;
    case eec_has_handle:
        // The lookup includes the pending tunnels, so a tunnel that is in no server's map for the
        // moment still counts as present.
        result = find_handle(request.handle_id) ? 1 : 0;
        return true;
    case eec_close_carrying_tunnel:
        do_close_carrying_tunnel(request.handle_id);
        return false;
    case eec_open_qjn_socket:
        result = do_open_qjn_socket(request.text);
        return true;
    case eec_set_tunnel_name_no_rsp:
        do_set_tunnel_name(request.handle_id, request.text);
        return false;
    case eec_set_my_hop:
    {
        Guard guard(hop_mutex_);
        own_hop_ = request.text;
        return false;
    }
    case eec_get_peer_endpoint:
        result = do_get_peer_endpoint(request.handle_id, request.endpoint);
        return true;
    case eec_report:
        print_connections_report();
        return false;
    case eec_touch:
        do_touch(request.handle_id);
        return false;
    default:
        ESL_ASSERT(0);
    }
}

// Takes over the caller's reference whatever the result: the handle is either registered or
// released here.
intptr_t QJN_Server::do_add_handle(t_extern_req& request)
{
    QJN_handle* handle = request.handle;
    // From here on the handle is kept or released by this method, so the request must not refer to
    // it any more.
    request.handle = nullptr;
    if (!handle)
    {
        ESL_DEBUG_PRINT(0, "Srv.0x%x, eec_add_handle: 0 hdl\n", low_32_bits(this));
        return -EINVAL;
    }
    if (handle->is_alive())
    {
        int result = add_handle(handle, request.activate);
        // A refusal comes after the handle has entered the maps and the counts, so it needs the
        // full close and not just a release.
        if (result < 0)
            close_handle_now(handle);
        return result;
    }
    // A handle that died before it got here was never registered: it is disposed of without
    // detach_handle(), which would count down something never counted up. The handshake hook is
    // still told about a tunnel.
    if (QJN_tunnel* tunnel = as_tunnel(handle))
        on_handshake_complete(tunnel);
    dispose_handle(handle);
    return -ENOTCONN;
}

// Looks just in the server's own map; an id that is not there, a pending tunnel's included, goes
// to forward_close().
void QJN_Server::do_close(int handle_id)
{
    auto found = handles_.find(handle_id);
    if (found != handles_.end())
        close_handle_now(found->second);
    else
        forward_close(handle_id);
}

// Does nothing at this level, so a close for an id this server does not hold is dropped.
void QJN_Server::forward_close(int)
{
}

// Takes the id of a local end, not of a tunnel. The tunnel is closed through its id and not its
// pointer, because it may belong to another server, and do_close() then takes the forwarding way.
// If end 12 runs over tunnel 7, tunnel 7 is closed; an end without a tunnel changes nothing.
void QJN_Server::do_close_carrying_tunnel(int handle_id)
{
    QJN_single_channel_handle* end = as_channel_end(find_handle(handle_id));
    int state = 0;
    int peer = 0;
    QJN_tunnel* tunnel = nullptr;
    if (end && end->get_channel_info(state, peer, tunnel) && tunnel)
        do_close(tunnel->handle_id());
}

// The end is attached under the tunnel's lock as the channel is registered:
// a tunnel closing on another server thread may drop the channel at once.
intptr_t QJN_Server::do_open_qjn_socket(const ESL_String& address)
{
    auto* end = new QJN_mem_local(nullptr, this);
    QJN_channel_ctx* ctx = nullptr;
    try
    {
        ctx = QJN_channel_opener(*this, [end](QJN_channel_ctx* opened) {
                  opened->local_ = end;
                  end->set_channel_ctx(opened);
              }).new_QJN_ctx(address);
    }
    catch (const ESL_Exception&)
    {
        ctx = nullptr;
    }
    // An exception and a null result end alike: the end, never registered, is released, and the 0
    // becomes -ENOTCONN in open_qjn_socket().
    if (!ctx)
    {
        ESL_DEBUG_PRINT(0, "Srv.0x%x, eec_open_qjn_socket, Failed to create QJN ctx '%s'\n", low_32_bits(this),
                        address.c_str());
        end->release();
        return 0;
    }
    // The result can be ignored: add_handle() fails only for tunnels. The server keeps the first
    // reference, and the one added next goes to the caller with the returned pointer.
    add_handle(end, false);
    end->add_ref();
    // Cast to QJN_Socket_Ptr before it becomes a number, because open_qjn_socket() turns the
    // number back into exactly that type and a base's address may differ from the object's.
    return reinterpret_cast<intptr_t>(static_cast<QJN_Socket_Ptr*>(end));
}

// Nobody waits for an answer, so an unknown id or one that is not a tunnel's is just logged.
void QJN_Server::do_set_tunnel_name(int handle_id, const ESL_String& name)
{
    QJN_handle* handle = find_handle(handle_id);
    if (!handle)
    {
        ESL_DEBUG_PRINT(0, "eec_set_tunnel_name_no_rsp, handle %d not found\n", handle_id);
        return;
    }
    QJN_tunnel* tunnel = as_tunnel(handle);
    if (!tunnel)
    {
        ESL_DEBUG_PRINT(0, "eec_set_tunnel_name_no_rsp, handle %d is not a tunnel\n", handle_id);
        return;
    }
    // The name is not stored here; it is passed on for the hello packet.
    tunnel->send_hello_packet(name.c_str());
}

// Accepts a tunnel's id or the id of a local end, for which the tunnel carrying its channel is
// used. The endpoint is written only when 0 is returned.
intptr_t QJN_Server::do_get_peer_endpoint(int handle_id, IP_Addr* endpoint)
{
    QJN_handle* handle = find_handle(handle_id);
    if (!handle)
    {
        ESL_DEBUG_PRINT(0, "eec_get_peer_endpoint, handle %d not found\n", handle_id);
        return -ENOTCONN;
    }
    QJN_tunnel* tunnel = as_tunnel(handle);
    if (!tunnel)
    {
        QJN_single_channel_handle* end = as_channel_end(handle);
        int state = 0;
        int peer = 0;
        if (!end || !end->get_channel_info(state, peer, tunnel) || !tunnel)
            return -ENOTCONN;
    }
    *endpoint = tunnel->peer_endpoint();
    return 0;
}

// Looks in handles_ alone, since a pending tunnel is in none of this server's activity lists. An
// id found here must be a tunnel's, as the assertion demands.
void QJN_Server::do_touch(int handle_id)
{
    auto found = handles_.find(handle_id);
    if (found == handles_.end())
        return;  // closed or handed over since the write
    QJN_handle* hdl = found->second;
    ESL_ASSERT(hdl->type() == QJN_handle::T_Tunnel);
    auto* tunnel = static_cast<QJN_tunnel*>(hdl);
    tunnel->touch_output();
    // Keeps the list ordered by last output, which the keep-alive walk relies on to stop early.
    output_activity_.move_to_front(tunnel);
}

// ---- operations for other threads ---------------------------------------------------

int QJN_Server::open_qjn_socket(const char* address, QJN_Socket_Ptr*& slot)
{
    t_extern_req request;
    request.code = eec_open_qjn_socket;
    request.text = address;
    intptr_t result = send_extern_request(std::move(request));
    if (result == QJN_Request_Queue::closed_answer)
        return -ENOTCONN;
    if (slot)
        slot->destroy();
    slot = reinterpret_cast<QJN_Socket_Ptr*>(result);
    return slot ? slot->qjn_handle() : -ENOTCONN;
}

// Returns before the handle is closed, and an id that no longer exists is not reported.
void QJN_Server::close_handle(int handle_id)
{
    t_extern_req request;
    request.code = eec_close_handle;
    request.handle_id = handle_id;
    post_extern_request(std::move(request));
}

void QJN_Server::set_my_hop(const char* hop)
{
    t_extern_req request;
    request.code = eec_set_my_hop;
    request.text = hop;
    post_extern_request(std::move(request));
}

void QJN_Server::set_tunnel_name(int tunnel_id, const char* name)
{
    t_extern_req request;
    request.code = eec_set_tunnel_name_no_rsp;
    request.handle_id = tunnel_id;
    request.text = name;
    post_extern_request(std::move(request));
}

void QJN_Server::touch(int tunnel_id)
{
    t_extern_req request;
    request.code = eec_touch;
    request.handle_id = tunnel_id;
    // The loop is not woken: a touch only postpones keep-alive work, so it can wait for the next
    // pass, and waking for each write would cost a pass each time.
    post_extern_request(std::move(request), false);
}

bool QJN_Server::has_handle(int handle_id)
{
    t_extern_req request;
    request.code = eec_has_handle;
    request.handle_id = handle_id;
    // Only 1 means yes, so the answer of a closed queue reads as no.
    return send_extern_request(std::move(request)) == 1;
}

void QJN_Server::close_carrying_tunnel(int handle_id)
{
    t_extern_req request;
    request.code = eec_close_carrying_tunnel;
    request.handle_id = handle_id;
    post_extern_request(std::move(request));
}

int QJN_Server::get_peer_endpoint(int handle_id, IP_Addr& endpoint)
{
    IP_Addr result_endpoint;
    t_extern_req request;
    request.code = eec_get_peer_endpoint;
    request.handle_id = handle_id;
    // Points to a local of this frame, which outlives the request because the send below waits.
    // The caller's endpoint is changed only on success.
    request.endpoint = &result_endpoint;
    int result = static_cast<int>(send_extern_request(std::move(request)));
    if (result == 0)
        endpoint = result_endpoint;
    return result;
}

void QJN_Server::print_report()
{
    t_extern_req request;
    request.code = eec_report;
    post_extern_request(std::move(request));
}

// Waits until the server has taken the handle or refused it. In the first case it may be closed at
// any moment by the server thread, in the second it may already be released, so the caller must
// not use the pointer afterwards.
bool QJN_Server::add_handle_safe(QJN_handle* handle, bool activate)
{
    t_extern_req request;
    request.code = eec_add_handle;
    request.handle = handle;
    request.activate = activate;
    return send_extern_request(std::move(request)) == 0;
}

void QJN_Server::add_event(int descriptor, unsigned long mask)
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, add_event(%d, flag:%ld)\n", low_32_bits(this), descriptor, static_cast<long>(mask));
    poll_set_->modify(descriptor, mask, 0);
    // The server's own next wait sees the change anyway.
    if (!on_server_thread())
        poll_set_->signal();
}

void QJN_Server::remove_event(int descriptor, unsigned long mask)
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, remove_event(%d, flag:%ld)\n", low_32_bits(this), descriptor,
                    static_cast<long>(mask));
    // The mirror of add_event(): the second argument holds the bits to set and the third the bits
    // to clear.
    poll_set_->modify(descriptor, 0, mask);
    if (!on_server_thread())
        poll_set_->signal();
}

// ---- handles (server thread) -----------------------------------------------------

int QJN_Server::add_handle(QJN_handle* handle, bool activate)
{
    handles_[handle->handle_id()] = handle;
    count_handle(handle, 1);
    QJN_tunnel* tunnel = as_tunnel(handle);
    // In-memory ends have no descriptor: they appear in handles_ but not in handlers_ or the poll
    // set.
    if (handle->type() != QJN_handle::T_Mem_Local)
    {
        auto* event_handle = dynamic_cast<QJN_event_handle*>(handle);
        ESL_ASSERT(event_handle);
        const int descriptor = event_handle->socket();
        ESL_DEBUG_PRINT(4, "Srv.0x%x, add_handle.%d\n", low_32_bits(this), descriptor);
        if (tunnel)
        {
            Guard guard(tunnel->mutex());
            tunnel->set_server(this);
            // A touch posted to the server it left is never carried out.
            tunnel->touch_output();
        }
        else
            event_handle->set_server(this);
        handlers_[descriptor] = event_handle;
        // A connected local TCP end starts with input alone; an unconnected handle, or a tunnel in
        // either state, starts with input and output.
        unsigned long watch = IO_Handle_Set::IO_INPUT;
        // A tunnel may bring queued output from the server it leaves; the
        // output step stops the watch once the queue is empty.
        if (!event_handle->connected() || tunnel)
            watch |= IO_Handle_Set::IO_OUTPUT;
        poll_set_->add(descriptor, watch);
    }
    if (tunnel)
    {
        // Appended at the back, so the front is the tunnel that has waited longest, as
        // close_oldest_unfinished() expects.
        if (tunnel->awaiting_hello())
            unfinished_.push_back(tunnel);
        // -1 means no input timeout. Such a tunnel stays out of the input list, while each tunnel
        // enters the output list.
        if (tunnel->input_timeout_ms() != -1)
            input_activity_.move_to_front(tunnel);
        output_activity_.move_to_front(tunnel);
        on_handshake_complete(tunnel);
        int result = on_add_tunnel(tunnel);
        if (result < 0)
            return result;
    }
    if (activate)
        handle->activate();
    return 0;
}

// Undoes add_handle() but drops no reference: that is left to the caller, so the handle can also
// live on elsewhere.
void QJN_Server::detach_handle(QJN_handle* handle)
{
    count_handle(handle, -1);
    if (handle->type() != QJN_handle::T_Mem_Local)
    {
        auto* event_handle = dynamic_cast<QJN_event_handle*>(handle);
        ESL_ASSERT(event_handle);
        const int descriptor = event_handle->socket();
        ESL_DEBUG_PRINT(4, "Srv.0x%x, detach_handle(0x%x) handle:%d\n", low_32_bits(this), low_32_bits(handle),
                        descriptor);
        handlers_.erase(descriptor);
        poll_set_->remove(descriptor);
        if (QJN_tunnel* tunnel = as_tunnel(handle))
        {
            // These lists hold bare pointers, so a tunnel left in one would be reached after its
            // release.
            std::erase(unfinished_, tunnel);
            input_activity_.remove(tunnel);
            output_activity_.remove(tunnel);
            // Other threads may look at the tunnel's server under this mutex, so it is cleared
            // under it, just as add_handle() sets it.
            Guard guard(tunnel->mutex());
            tunnel->set_server(nullptr);
        }
        else
            event_handle->set_server(nullptr);
    }
    handles_.erase(handle->handle_id());
}

// shutdown() runs while the handle still has its server, then the handle leaves the maps, then the
// server's reference is dropped. The pointer must not be used after this unless the caller holds a
// reference of its own.
void QJN_Server::close_handle_now(QJN_handle* handle)
{
    handle->shutdown();
    detach_handle(handle);
    dispose_handle(handle);
}

// Does nothing at this level: the handle stays with this server.
void QJN_Server::transfer_handle(QJN_handle*, bool)
{
}

void QJN_Server::dispose_handle(QJN_handle* handle)
{
    // A tunnel from close_handle_now() has been shut down already, one from do_add_handle() has
    // not, so shutdown() must bear a second call.
    if (QJN_tunnel* tunnel = as_tunnel(handle))
        tunnel->shutdown();
    handle->release();
}

// Accepts the tunnel at this level. A negative result would keep it from being activated and make
// do_add_handle() close it.
int QJN_Server::on_add_tunnel(QJN_tunnel*)
{
    return 0;
}

void QJN_Server::on_handshake_complete(QJN_tunnel*)
{
}

// The step is 1 on adding and -1 on detaching. Acceptors are counted in this server's own
// listening_handles_, which run_pass() needs for its timeout; the rest goes to the shared
// counters. A tunnel counts twice, as a tunnel and as a socket handle: adding one tunnel and one
// local TCP end gives 1 and 2.
void QJN_Server::count_handle(QJN_handle* handle, int step)
{
    switch (handle->type())
    {
    case QJN_handle::T_TCP_Local_Acceptor:
    case QJN_handle::T_Tunnel_Acceptor:
        listening_handles_ += step;
        break;
    case QJN_handle::T_Mem_Local:
        counters_->mem_ends += step;
        break;
    case QJN_handle::T_Tunnel:
        counters_->tunnels += step;
        counters_->socket_handles += step;
        break;
    case QJN_handle::T_TCP_Local:
        counters_->socket_handles += step;
        break;
    default:
        break;
    }
}

void QJN_Server::close_all_handles()
{
    // A copy, because close_handle_now() erases from handlers_ as it goes.
    std::vector<QJN_event_handle*> open;
    for (const auto& entry : handlers_)
        open.push_back(entry.second);
    for (QJN_event_handle* handle : open)
        close_handle_now(handle);
}

// The map is sorted by id, so walking it backwards meets the highest id first: with tunnels 5 and
// 9 under one name, 9 is returned. Pending tunnels are tried only when none here has the name.
QJN_tunnel* QJN_Server::find_tunnel(const ESL_String& name)
{
    // Newest first: a peer that connects again under its name is reached
    // through its new tunnel while the old one may not yet be known dead.
    for (auto entry = handles_.rbegin(); entry != handles_.rend(); ++entry)
    {
        QJN_tunnel* tunnel = as_tunnel(entry->second);
        if (tunnel && tunnel->tunnel_name().compare(name.c_str()) == 0)
            return tunnel;
    }
    return find_pending_tunnel(name);
}

QJN_handle* QJN_Server::find_handle(int handle_id)
{
    auto found = handles_.find(handle_id);
    if (found != handles_.end())
        return found->second;
    return find_pending_tunnel(handle_id);
}

// The type is checked before the cast, since static_cast itself would not notice another kind of
// handle. Null when no end has both endpoints.
QJN_tcp_local* QJN_Server::find_tcp_local(const IP_Addr& local, const IP_Addr& peer)
{
    for (const auto& entry : handles_)
    {
        if (entry.second->type() != QJN_handle::T_TCP_Local)
            continue;
        auto* end = static_cast<QJN_tcp_local*>(entry.second->cast_QJN_delivery_handle());
        if (end->has_endpoints(local, peer))
            return end;
    }
    return nullptr;
}

// Without a resolver no addressee is local, and the answer is null.
QJN_delivery_handle* QJN_Server::new_QJN_local_req(const ESL_String& addressee, QJN_channel_ctx* ctx)
{
    if (!local_resolver_)
        return nullptr;
    return local_resolver_->new_QJN_local_req(*this, addressee, ctx);
}

// Reads handles_ without a lock, so other threads ask for it through print_report().
void QJN_Server::print_connections_report()
{
    QJN_connections_report::print(stdout, own_hop(), *counters_, handles_);
}

// ---- pending tunnels ------------------------------------------------------------------

QJN_tunnel* QJN_Server::find_pending_tunnel(const ESL_String& name)
{
    Guard guard(pending_mutex_);
    for (const auto& entry : pending_)
        if (entry.second->tunnel_name().compare(name.c_str()) == 0)
            return entry.second;
    return nullptr;
}

QJN_tunnel* QJN_Server::find_pending_tunnel(int handle_id)
{
    Guard guard(pending_mutex_);
    auto found = pending_.find(handle_id);
    return found == pending_.end() ? nullptr : found->second;
}

// The map holds a reference of its own, given back by remove_pending() or release_all_pending().
// The tunnel must not be in the map yet: a second add would take a reference that the single entry
// cannot give back.
void QJN_Server::add_pending(QJN_tunnel* tunnel)
{
    Guard guard(pending_mutex_);
    tunnel->add_ref();
    pending_[tunnel->handle_id()] = tunnel;
}

// When two threads try to remove the same tunnel, one gets true and the other false, so the result
// tells who may go on with it.
bool QJN_Server::remove_pending(QJN_tunnel* tunnel)
{
    QJN_tunnel* removed = nullptr;
    {
        Guard guard(pending_mutex_);
        auto found = pending_.find(tunnel->handle_id());
        if (found == pending_.end() || found->second != tunnel)
            return false;
        removed = found->second;
        pending_.erase(found);
    }
    // Released after the lock is dropped: this may be the last reference, and the tunnel's
    // destruction should not run under pending_mutex_.
    removed->release();
    return true;
}

void QJN_Server::release_all_pending()
{
    // The entries are swapped out under the lock and released outside it, for the same reason as
    // in remove_pending().
    std::map<int, QJN_tunnel*> pending;
    {
        Guard guard(pending_mutex_);
        pending.swap(pending_);
    }
    for (auto& entry : pending)
        entry.second->release();
}

// ---- keep-alive walk -------------------------------------------------------------------

void QJN_Server::close_overdue_handshakes()
{
    const int deadline_ms = QJN_Net_Settings::handshake_deadline_ms();
    // A copy, because both branches below erase from unfinished_, the second one through
    // detach_handle().
    const std::vector<QJN_tunnel*> unfinished = unfinished_;
    for (QJN_tunnel* tunnel : unfinished)
    {
        // Tunnels that have received their hello leave the list here, or in
        // close_oldest_unfinished(), and not at the moment the hello arrives.
        if (!tunnel->awaiting_hello())
            std::erase(unfinished_, tunnel);
        else if (tunnel->handshake_overdue(deadline_ms))
        {
            ESL_DEBUG_PRINT(1, "Srv.0x%x, T.%d, no handshake and HELLO within %d ms, closing\n", low_32_bits(this),
                            tunnel->handle_id(), deadline_ms);
            close_handle_now(tunnel);
        }
    }
}

// Makes room by giving up the connection that has waited longest. With 4 finished and 6 and 8
// still waiting, 4 is merely dropped from the list, 6 is closed and true is returned. False means
// there was nothing to give up.
bool QJN_Server::close_oldest_unfinished()
{
    while (!unfinished_.empty())
    {
        QJN_tunnel* oldest = unfinished_.front();
        if (!oldest->awaiting_hello())
        {
            unfinished_.erase(unfinished_.begin());
            continue;
        }
        ESL_DEBUG_PRINT(1, "Srv.0x%x, T.%d, unfinished connection closed for a new one\n", low_32_bits(this),
                        oldest->handle_id());
        close_handle_now(oldest);
        return true;
    }
    return false;
}

// Both lists have the latest activity at the front, so the walks start at the back with the
// longest idle tunnel. The first one that is not yet due ends the walk, as those before it were
// active later: if T.3 is due and T.5 is not, T.8 in front of them is not examined.
void QJN_Server::keepalive()
{
    close_overdue_handshakes();
    log_activity("in_que", input_activity_);
    for (QJN_event_handle_check* h = input_activity_.back(); h;)
    {
        // Read before the check, because closing the tunnel unlinks it and its neighbours could no
        // longer be found from it.
        QJN_event_handle_check* newer = input_activity_.prev(h);
        auto* tunnel = static_cast<QJN_tunnel*>(h);
        bool timed_out = false;
        if (tunnel->check_in(timed_out) < 0)
            close_handle_now(tunnel);
        if (!timed_out)
            break;
        h = newer;
    }
    log_activity("out_que", output_activity_);
    for (QJN_event_handle_check* h = output_activity_.back(); h;)
    {
        // Taken beforehand here too: the check may end in a close, which removes the entry from
        // the list.
        QJN_event_handle_check* newer = output_activity_.prev(h);
        auto* tunnel = static_cast<QJN_tunnel*>(h);
        bool due = false;
        if (tunnel->check_out(due) < 0)
            close_handle_now(tunnel);
        if (!due)
            break;
        h = newer;
    }
}

void QJN_Server::log_activity(const char* list_name, QJN_activity_list& list)
{
    // Checked first so that the ids are not joined into a string on each pass when the line would
    // not be printed.
    if (!esl_debug_group().passes(4))
        return;
    ESL_String ids;
    for (QJN_event_handle_check* h = list.front(); h; h = list.next(h))
        ids = ESL_String::formatted("%sT.%d ", ids.c_str(), h->handle_id());
    ESL_DEBUG_PRINT(4, "Srv.0x%x, %s %s %s\n", low_32_bits(this), list_name, "keepalive", ids.c_str());
}

// ---- creation of tunnels and acceptors -----------------------------------------------------

QJN_tunnel* QJN_Server::connect_tunnel(const char* name, const IP_Addr& endpoint, int timeout_ms,
                                       const QJN_disconnect_callback& callback, const char* log_name)
{
    TCP_Socket socket(0, nullptr);
    socket.open(endpoint, timeout_ms);
    auto* tunnel = new QJN_tunnel(socket.handle(), name, timeout_ms, callback);
    // The tunnel has taken over the descriptor by now. Giving it up any earlier would leave it
    // without an owner if the tunnel could not be created.
    socket.release();
    IP_Addr peer = endpoint;
    ESL_DEBUG_PRINT(3, "Srv.0x%x, %s(%pe,%s), succeed\n", low_32_bits(this), log_name, &peer, name);
    return tunnel;
}

// Returns the tunnel's id, or a negative number: minus the socket error's code when connecting
// fails, -ENOTCONN for another ESL_Exception, and -1 when the server does not take the tunnel.
int QJN_Server::new_QJN_tunnel_safe(const char* name, const IP_Addr& endpoint, int timeout_ms,
                                    const QJN_disconnect_callback& callback)
{
    IP_Addr peer = endpoint;
    try
    {
        QJN_tunnel* tunnel = connect_tunnel(name, endpoint, timeout_ms, callback, "new_QJN_tunnel_ex_safe");
        // Read before the hand-over, after which the server thread may close and release the
        // tunnel at any time.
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
    // The 0 is not used: the connection limit is passed on for tunnel acceptors only.
    return create_acceptor(port, 0, false);
}

// Builds either kind of acceptor and registers it without activating it. The result is the
// acceptor's id or a negative error, so exceptions of these two types do not reach the caller.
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
        // Taken before the hand-over, as in new_QJN_tunnel_safe().
        const int id = acceptor->handle_id();
        return add_handle_safe(acceptor, false) ? id : -ENOTCONN;
    }
    catch (const Socket_Error& e)
    {
        return -e.code();
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, tunnels ? "new_QJN_tunnel_acceptor_safe FAILED: '%s'\n"
                                   : "new_QJN_local_acceptor_safe FAILED: '%s'\n",
                        e.message());
        return -ENOTCONN;
    }
}

void QJN_Server::signal_stop_hook()
{
    ESL_Thread::signal_stop_hook();
    // The loop may be in a wait without a time limit and would not see the stop flag until a
    // socket became ready.
    poll_set_->signal();
}

// Moves the tunnel to the young end of the input list, unless it has no input timeout and so is
// not in the list. The list has no lock: this is for the server thread.
void QJN_Server::note_input(QJN_tunnel* tunnel)
{
    if (tunnel->input_timeout_ms() != -1)
        input_activity_.move_to_front(tunnel);
}

// For the server thread, like note_input(); other threads use touch(), which posts the same move
// as a request.
void QJN_Server::note_output(QJN_tunnel* tunnel)
{
    output_activity_.move_to_front(tunnel);
}
