// The network server's request queue: what other threads ask of it, and how its thread carries that out.
#include "qjnet/server/qjn_server.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_channel_opener.h"
#include "qjnet/server/qjn_handle_casts.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/tunnel/qjn_tunnel.h"
#include "qjnet/qjn_log_pointer.h"

// Carries requests from other threads over to the server thread. The public methods fill a
// t_extern_req and either post it, which returns without an answer, or send it, which waits for
// one. process_requests hands each request to carry_out, which picks the matching do_ method. As
// those run on the server thread, they use handles_ without a lock; own_hop_ has a mutex because
// other threads read it. add_event and remove_event go round the queue and change the poll set
// directly.
ESL_DEBUG_GROUP(qjn_srv)

// ---- requests ----------------------------------------------------------------------

void QJN_Server::post_extern_request(t_extern_req request, bool wake)
{
    requests_.post(std::move(request), wake);
}

intptr_t QJN_Server::send_extern_request(t_extern_req request)
{
    // The server thread would be waiting here for an answer that only it can produce, and would
    // never wake.
    ESL_ASSERT(!on_server_thread());
    return requests_.send(std::move(request));
}

void QJN_Server::close_request_queue()
{
    requests_.close();
}

void QJN_Server::process_requests()
{
    requests_.process([this](t_extern_req& request, intptr_t& result) { return carry_out(request, result); });
    // A request may defer work, for example when a new tunnel's buffered input opens a channel. It
    // is drained here rather than left until the next handle event.
    run_deferred();
}

bool QJN_Server::carry_out(t_extern_req& request, intptr_t& result)
{
    // True means that result holds an answer, false that there is none to give. The codes that
    // return true are exactly those sent with send_extern_request; a new code has to keep to this,
    // or its sender's result is never set.
    switch (request.code)
    {
    case eec_add_handle: result = do_add_handle(request); return true;
    case eec_close_handle: do_close(request.handle_id); return false;
    case eec_has_handle: result = find_handle(request.handle_id) ? 1 : 0; return true;
    case eec_close_carrying_tunnel: do_close_carrying_tunnel(request.handle_id); return false;
    case eec_open_qjn_socket: result = do_open_qjn_socket(request.text); return true;
    case eec_set_tunnel_name_no_rsp: do_set_tunnel_name(request.handle_id, request.text); return false;
    case eec_set_my_hop:
    {
        Guard guard(hop_mutex_);
        own_hop_ = request.text;
        return false;
    }
    case eec_get_peer_endpoint: result = do_get_peer_endpoint(request.handle_id, request.endpoint); return true;
    case eec_report: print_connections_report(); return false;
    case eec_touch: do_touch(request.handle_id); return false;
    default: ESL_ASSERT(0);
    }
}

intptr_t QJN_Server::do_add_handle(t_extern_req& request)
{
    QJN_handle* handle = request.handle;
    // The reference moves from the request to this method, so the request must no longer point to
    // the handle.
    request.handle = nullptr;
    if (!handle)
    {
        ESL_DEBUG_PRINT(0, "Srv.0x%x, eec_add_handle: 0 hdl\n", low_32_bits(this));
        return -EINVAL;
    }
    // The handle may have died while the request was waiting in the queue.
    if (handle->is_alive())
    {
        int result = add_handle(handle, request.activate);
        // add_handle leaves a failed handle registered, so the full close is needed to undo the
        // tables and counters as well as to release it.
        if (result < 0)
            close_handle_now(handle);
        return result;
    }
    // A dead handle was never registered, so it is disposed of without detach_handle, which would
    // lower counters that were never raised. The hook still runs, to drop any pending entry and
    // the reference that goes with it.
    if (QJN_tunnel* tunnel = as_tunnel(handle))
        on_handshake_complete(tunnel);
    dispose_handle(handle);
    return -ENOTCONN;
}

void QJN_Server::do_close(int handle_id)
{
    // Searches handles_ rather than calling find_handle, which would also return pending tunnels.
    // Those are not in this server's tables and must not be detached here, so their ids go to
    // forward_close.
    auto found = handles_.find(handle_id);
    if (found != handles_.end())
        close_handle_now(found->second);
    else
        forward_close(handle_id);
}

void QJN_Server::forward_close(int) {}

void QJN_Server::do_close_carrying_tunnel(int handle_id)
{
    QJN_single_channel_handle* end = as_channel_end(find_handle(handle_id));
    int state = 0;
    int peer = 0;
    QJN_tunnel* tunnel = nullptr;
    // The tunnel is closed by its id, so do_close can forward the request if that tunnel is still
    // pending. An end without a tunnel is left alone.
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
        // An exception and a null context share the failure path below.
        ctx = nullptr;
    }
    if (!ctx)
    {
        ESL_DEBUG_PRINT(0, "Srv.0x%x, eec_open_qjn_socket, Failed to create QJN ctx '%s'\n", low_32_bits(this),
                        address.c_str());
        end->release();
        // Zero becomes a null slot in open_qjn_socket, which reports it as -ENOTCONN.
        return 0;
    }
    add_handle(end, false);
    // add_handle took over the reference that came with new. This second one goes to the caller
    // along with the pointer.
    end->add_ref();
    // The cast to QJN_Socket_Ptr comes before the one to an integer, because open_qjn_socket casts
    // the number back to exactly that type and a base class may lie at a different address from
    // the whole object.
    return reinterpret_cast<intptr_t>(static_cast<QJN_Socket_Ptr*>(end));
}

void QJN_Server::do_set_tunnel_name(int handle_id, const ESL_String& name)
{
    // find_handle also covers pending tunnels, so a name can be set before the hand-over.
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
    tunnel->send_hello_packet(name.c_str());
}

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
        // For a channel end the answer is the peer of the tunnel that carries it; get_channel_info
        // fills in tunnel.
        QJN_single_channel_handle* end = as_channel_end(handle);
        int state = 0;
        int peer = 0;
        if (!end || !end->get_channel_info(state, peer, tunnel) || !tunnel)
            return -ENOTCONN;
    }
    *endpoint = tunnel->peer_endpoint();
    return 0;
}

void QJN_Server::do_touch(int handle_id)
{
    auto found = handles_.find(handle_id);
    if (found == handles_.end())
        return; // closed or handed over since the write
    QJN_handle* hdl = found->second;
    ESL_ASSERT(hdl->type() == QJN_handle::T_Tunnel);
    auto* tunnel = static_cast<QJN_tunnel*>(hdl);
    // touch_output runs here on the server thread, and the move keeps the output list in order of
    // last activity, on which keepalive relies.
    tunnel->touch_output();
    output_activity_.move_to_front(tunnel);
}
// ---- operations for other threads --------------------------------------------------

int QJN_Server::open_qjn_socket(const char* address, QJN_Socket_Ptr*& slot)
{
    t_extern_req request;
    request.code = eec_open_qjn_socket;
    request.text = address;
    intptr_t result = send_extern_request(std::move(request));
    // Tested before the number is treated as a pointer. With a closed queue the caller's slot
    // stays as it was, whereas a failed open destroys the old socket and leaves the slot null.
    if (result == QJN_Request_Queue::closed_answer)
        return -ENOTCONN;
    if (slot)
        slot->destroy();
    slot = reinterpret_cast<QJN_Socket_Ptr*>(result);
    return slot ? slot->qjn_handle() : -ENOTCONN;
}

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
    // No wake-up: the new place in the list can wait until the server's next pass.
    post_extern_request(std::move(request), false);
}

bool QJN_Server::wait_for_earlier_requests(int handle_id)
{
    // A question answered in turn: its answer comes after every earlier request.
    return has_handle(handle_id);
}

bool QJN_Server::has_handle(int handle_id)
{
    t_extern_req request;
    request.code = eec_has_handle;
    request.handle_id = handle_id;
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
    // The answer is written to a local, which outlives the request because the send waits. The
    // caller's endpoint changes only on success.
    IP_Addr result_endpoint;
    t_extern_req request;
    request.code = eec_get_peer_endpoint;
    request.handle_id = handle_id;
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

bool QJN_Server::add_handle_safe(QJN_handle* handle, bool activate)
{
    t_extern_req request;
    request.code = eec_add_handle;
    // The caller's reference travels with the request. Once do_add_handle has run it is used up
    // even when the result is false, since a refused handle is released there.
    request.handle = handle;
    request.activate = activate;
    return send_extern_request(std::move(request)) == 0;
}

void QJN_Server::add_event(int descriptor, unsigned long mask)
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, add_event(%d, flag:%ld)\n", low_32_bits(this), descriptor, static_cast<long>(mask));
    // The second argument holds the bits to set and the third those to clear. Adding IO_OUTPUT
    // thus leaves an existing IO_INPUT watch in place.
    poll_set_->modify(descriptor, mask, 0);
    // The server's own next wait sees the change anyway.
    if (!on_server_thread())
        poll_set_->signal();
}

void QJN_Server::remove_event(int descriptor, unsigned long mask)
{
    ESL_DEBUG_PRINT(3, "Srv.0x%x, remove_event(%d, flag:%ld)\n", low_32_bits(this), descriptor,
                    static_cast<long>(mask));
    poll_set_->modify(descriptor, 0, mask);
    // Wakes a wait already in progress, which would otherwise go on with the old mask.
    if (!on_server_thread())
        poll_set_->signal();
}
