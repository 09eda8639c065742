/*
 * Runs the main server alongside a second one that does the handshakes. An outgoing tunnel is
 * created here, entered as pending and passed to handshake_; acceptors are opened there directly.
 * Tunnels come back through the base's add_handle, whose hooks here end the pending state and
 * process input buffered before the hand-over. Other threads reach handshake_ through
 * handshake_server(), which takes the mutex and returns null once shutdown has begun.
 */
#include "qjnet/server/qjn_srv.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "esl/esl_debug_group.h"
#include "net/socket_error.h"
#include "qjnet/server/qjn_handshake_srv.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/channels/qjn_restricted_local_resolver.h"
#include "qjnet/tunnel/qjn_tunnel.h"
#include "qjnet/qjn_log_pointer.h"

ESL_DEBUG_GROUP(qjn_srv)

namespace {

std::unique_ptr<QJN_local_resolver> or_restricted(std::unique_ptr<QJN_local_resolver> resolver)
{
    // Puts the restricted resolver in place of a null one, so the base never has to refuse every
    // channel for want of a resolver.
    if (resolver)
        return resolver;
    return std::make_unique<QJN_restricted_local_resolver>();
}

} // namespace

QJN_Srv::QJN_Srv(const char* own_hop, unsigned max_connections, XRPC_QJN_Server* rpc_server,
                 QJN_address_resolver resolver, int input_timeout_ms, unsigned long buffer_size,
                 std::unique_ptr<QJN_local_resolver> local_resolver)
    : QJN_Server("QJN_Srv", own_hop, max_connections, new QJN_handle_counters, input_timeout_ms, rpc_server,
                 std::move(resolver), or_restricted(std::move(local_resolver)))
{
    // The base took its own reference on the new counters.
    counters()->release();
    QJN_Net_Settings::set_buffer_size(buffer_size);
    ESL_DEBUG_PRINT(1, "QJN_SRV start, BufferSize %lu\n", buffer_size);
    handshake_ = new QJN_HandshakeSrv(this, own_hop, max_connections, counters(), input_timeout_ms);
    QJN_Net_Settings::set_current_server(this);
    // Comes last, because the thread may use handshake_, the buffer size and the current server as
    // soon as it runs.
    start();
}

QJN_Srv::~QJN_Srv()
{
    // The thread has to end while this object is still a whole QJN_Srv. In the base's destructor
    // the overrides and members of this class would already be gone.
    stop_and_join();
    // Another server may have become the current one since, and its entry must stay.
    if (QJN_Net_Settings::current_server() == this)
        QJN_Net_Settings::set_current_server(nullptr);
    delete_handshake_server();
}

void QJN_Srv::delete_handshake_server()
{
    QJN_HandshakeSrv* handshake;
    {
        std::lock_guard<ESL_Thread_Mutex> guard(handshake_mutex_);
        // The pointer is taken out under the lock but deleted outside it, so callers of
        // handshake_server() get null instead of waiting for the deletion. A second call finds
        // null and deletes nothing.
        handshake = handshake_;
        handshake_ = nullptr;
    }
    delete handshake;
}

void QJN_Srv::signal_stop_hook()
{
    // The handshake thread may be handing a tunnel over to this server's
    // queue; closed first, that hand-over returns and the join below ends.
    close_request_queue();
    delete_handshake_server();
    QJN_Server::signal_stop_hook();
}

int QJN_Srv::new_QJN_tunnel_safe(const char* name, const IP_Addr& endpoint, int timeout_ms,
                                 const QJN_disconnect_callback& callback)
{
    IP_Addr peer = endpoint;
    try
    {
        QJN_tunnel* tunnel = connect_tunnel(name, endpoint, timeout_ms, callback, "new_QJN_tunnel_safe");
        // Read before the hand-over, because the tunnel may already be closed and released when
        // add_handle_safe returns.
        const int id = tunnel->handle_id();
        // Must precede the hand-over: the handshake could otherwise finish first, and
        // on_handshake_complete would find no entry to remove, leaving this one behind.
        add_pending(tunnel);
        QJN_HandshakeSrv* handshake = handshake_server();
        bool added = handshake && handshake->add_handle_safe(tunnel, true);
        // With no handshake server nobody takes over the creator's reference, so it is given up
        // here; the pending entry's own reference goes in remove_pending.
        if (!handshake)
            tunnel->release();
        if (added)
            return id;
        remove_pending(tunnel);
        return -1;
    }
    catch (const Socket_Error& e)
    {
        ESL_DEBUG_PRINT(0, "Srv.0x%x, new_QJN_tunnel_safe(%pe,%s) exception '%s'\n", low_32_bits(this), &peer, name,
                        e.message());
        return -e.code();
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "Srv.0x%x, new_QJN_tunnel_safe(%pe,%s), Exception: %s\n", low_32_bits(this), &peer, name,
                        e.message());
        return -ENOTCONN;
    }
}

int QJN_Srv::new_QJN_tunnel_acceptor_safe(ESL_UINT16 port, unsigned max_connections, const IP_Addr* local)
{
    QJN_HandshakeSrv* handshake = handshake_server();
    return handshake ? handshake->new_QJN_tunnel_acceptor_safe(port, max_connections, local) : -ENOTCONN;
}

int QJN_Srv::on_add_tunnel(QJN_tunnel* tunnel)
{
    // Bytes already read from the socket are not reported again by the poll set, so they are
    // processed now instead of waiting for the peer to send more.
    int result = tunnel->process_buffered_input();
    if (result < 0)
    {
        ESL_DEBUG_PRINT(4, "Srv.0x%x, on_add_tunnel.%d, initial cache processing failed with %d\n", low_32_bits(this),
                        tunnel->socket(), result);
        // The negative result then makes do_add_handle unregister and release the tunnel.
        tunnel->shutdown();
    }
    return result < 0 ? result : 0;
}

void QJN_Srv::on_handshake_complete(QJN_tunnel* tunnel)
{
    // For a tunnel with no pending entry this does nothing.
    remove_pending(tunnel);
}

QJN_HandshakeSrv* QJN_Srv::handshake_server()
{
    std::lock_guard<ESL_Thread_Mutex> guard(handshake_mutex_);
    return handshake_;
}

void QJN_Srv::forward_close(int handle_id)
{
    // The handshake server drives a pending tunnel; it closes it there.
    if (!find_pending_tunnel(handle_id))
        return;
    if (QJN_HandshakeSrv* handshake = handshake_server())
        handshake->close_handle(handle_id);
}
