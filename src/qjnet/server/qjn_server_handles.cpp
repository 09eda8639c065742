// The network server's handle registry: registering, closing and finding the handles it drives.
#include "qjnet/server/qjn_server.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "qjnet/server/qjn_connections_report.h"
#include "qjnet/server/qjn_handle_casts.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/tunnel/qjn_tunnel.h"
#include "qjnet/qjn_log_pointer.h"

// Keeps the server's tables in step for each handle: handles_ by id, handlers_ by descriptor, the
// poll set, the activity lists and the counters. add_handle fills them and detach_handle empties
// them again, while close_handle_now puts the latter between shutting the handle down and giving
// up its reference. on_add_tunnel and on_handshake_complete are hooks that a derived server fills
// in. Look-ups by name or id turn to the pending tunnels when the registry has no match. The
// registry takes no lock of its own, so these methods belong on the server thread.
ESL_DEBUG_GROUP(qjn_srv)

// ---- handles (server thread) -------------------------------------------------------

int QJN_Server::add_handle(QJN_handle* handle, bool activate)
{
    // Registration comes before the one step that can fail, on_add_tunnel. After a negative result
    // the handle is therefore still in the tables, and the caller has to close it, as
    // do_add_handle does.
    handles_[handle->handle_id()] = handle;
    count_handle(handle, 1);
    QJN_tunnel* tunnel = as_tunnel(handle);
    // In-memory ends skip this block: they are entered in handles_ and the counters, but have no
    // descriptor to poll.
    if (handle->type() != QJN_handle::T_Mem_Local)
    {
        auto* event_handle = dynamic_cast<QJN_event_handle*>(handle);
        ESL_ASSERT(event_handle);
        const int descriptor = event_handle->socket();
        ESL_DEBUG_PRINT(4, "Srv.0x%x, add_handle.%d\n", low_32_bits(this), descriptor);
        if (tunnel)
        {
            // The lock covers just these two calls and is released before the hooks below run, so
            // a hook may take it again.
            Guard guard(tunnel->mutex());
            tunnel->set_server(this);
            // A touch posted to the server it left is never carried out.
            tunnel->touch_output();
        }
        else
            event_handle->set_server(this);
        handlers_[descriptor] = event_handle;
        // A connected TCP end starts with IO_INPUT alone. One still connecting needs IO_OUTPUT
        // too, because a socket reports a finished connect by becoming writable.
        unsigned long watch = IO_Handle_Set::IO_INPUT;
        // A tunnel may bring queued output from the server it leaves; the
        // output step stops the watch once the queue is empty.
        if (!event_handle->connected() || tunnel)
            watch |= IO_Handle_Set::IO_OUTPUT;
        poll_set_->add(descriptor, watch);
    }
    if (tunnel)
    {
        if (tunnel->awaiting_hello())
            unfinished_.push_back(tunnel);
        // A timeout of -1 means none, so such a tunnel stays out of the list that keepalive checks
        // for silent peers.
        if (tunnel->input_timeout_ms() != -1)
            input_activity_.move_to_front(tunnel);
        output_activity_.move_to_front(tunnel);
        // handles_ already holds the tunnel when this hook ends its pending state, so a look-up by
        // id finds it at every moment of the hand-over.
        on_handshake_complete(tunnel);
        int result = on_add_tunnel(tunnel);
        if (result < 0)
            return result;
    }
    if (activate)
        handle->activate();
    return 0;
}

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
            // These lists hold bare pointers. The tunnel has to leave them before dispose_handle
            // gives up the reference, or a later keepalive could follow a pointer to a destroyed
            // tunnel.
            std::erase(unfinished_, tunnel);
            input_activity_.remove(tunnel);
            output_activity_.remove(tunnel);
            Guard guard(tunnel->mutex());
            tunnel->set_server(nullptr);
        }
        else
            event_handle->set_server(nullptr);
    }
    handles_.erase(handle->handle_id());
}

void QJN_Server::close_handle_now(QJN_handle* handle)
{
    // The order matters: detach_handle still reads the type, socket and id, so the release comes
    // last. The caller must not use the handle afterwards unless it holds a reference of its own.
    handle->shutdown();
    detach_handle(handle);
    dispose_handle(handle);
}

void QJN_Server::transfer_handle(QJN_handle*, bool) {}

void QJN_Server::dispose_handle(QJN_handle* handle)
{
    // For a registered tunnel this repeats the shutdown in close_handle_now. For a dead one that
    // do_add_handle turns away it is the only shutdown here.
    if (QJN_tunnel* tunnel = as_tunnel(handle))
        tunnel->shutdown();
    handle->release();
}

int QJN_Server::on_add_tunnel(QJN_tunnel*)
{
    return 0;
}

void QJN_Server::on_handshake_complete(QJN_tunnel*) {}

void QJN_Server::count_handle(QJN_handle* handle, int step)
{
    // A tunnel counts twice: registering one tunnel and one T_TCP_Local adds 1 to tunnels and 2 to
    // socket_handles. Detaching passes -1 through the same cases, which keeps the sums balanced.
    switch (handle->type())
    {
    case QJN_handle::T_TCP_Local_Acceptor:
    case QJN_handle::T_Tunnel_Acceptor: listening_handles_ += step; break;
    case QJN_handle::T_Mem_Local: counters_->mem_ends += step; break;
    case QJN_handle::T_Tunnel:
        counters_->tunnels += step;
        counters_->socket_handles += step;
        break;
    case QJN_handle::T_TCP_Local: counters_->socket_handles += step; break;
    default: break;
    }
}

void QJN_Server::close_all_handles()
{
    // The handles are copied first because close_handle_now erases from handlers_, which would
    // invalidate an iterator of a loop over the map itself.
    std::vector<QJN_event_handle*> open;
    for (const auto& entry : handlers_)
        open.push_back(entry.second);
    for (QJN_event_handle* handle : open)
        close_handle_now(handle);
}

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

QJN_tcp_local* QJN_Server::find_tcp_local(const IP_Addr& local, const IP_Addr& peer)
{
    for (const auto& entry : handles_)
    {
        if (entry.second->type() != QJN_handle::T_TCP_Local)
            continue;
        // The type test above is what makes this downcast valid.
        auto* end = static_cast<QJN_tcp_local*>(entry.second->cast_QJN_delivery_handle());
        if (end->has_endpoints(local, peer))
            return end;
    }
    return nullptr;
}

QJN_delivery_handle* QJN_Server::new_QJN_local_req(const ESL_String& addressee, QJN_channel_ctx* ctx)
{
    // Null refuses the channel. QJN_Srv always supplies a resolver, since or_restricted replaces a
    // null one.
    if (!local_resolver_)
        return nullptr;
    return local_resolver_->new_QJN_local_req(*this, addressee, ctx);
}

void QJN_Server::print_connections_report()
{
    QJN_connections_report::print(stdout, own_hop(), *counters_, handles_);
}
