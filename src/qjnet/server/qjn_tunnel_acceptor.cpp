/*
 * Takes one connection per handle_input() call from the listening socket and passes its descriptor
 * to adopt(), which wraps it in a tunnel and registers that with the server. The limit is checked
 * against the shared tunnel count before a tunnel is built. A failure costs just the connection at
 * hand: it is logged or closed, and the acceptor goes on.
 */
#include "qjnet/server/qjn_tunnel_acceptor.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "net/socket_error.h"
#include "net/tcp_socket.h"
#include "qjnet/server/qjn_handle_counters.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/tunnel/qjn_tunnel.h"

ESL_DEBUG_GROUP(qjn_tunnel)

QJN_tunnel_acceptor::QJN_tunnel_acceptor(std::unique_ptr<TCP_Socket> socket, unsigned max_connections,
                                         QJN_handle_counters* counters, int input_timeout_ms)
    : QJN_event_handle(T_Tunnel_Acceptor, socket->handle(), true), socket_(std::move(socket)),
      max_connections_(max_connections), counters_(counters), input_timeout_ms_(input_timeout_ms)
{
    socket_->listen();
    counters_->add_ref();
}

QJN_tunnel_acceptor::~QJN_tunnel_acceptor()
{
    socket_.reset();
    counters_->release();
}

int QJN_tunnel_acceptor::handle_input(int&, int)
{
    ESL_DEBUG_PRINT(4, "QJN_tunnel_acceptor::handle_input()\n");
    int descriptor = ::accept4(socket(), nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0)
    {
        // Copied first, since printing may change errno before its text is looked up.
        int error = errno;
        ESL_DEBUG_PRINT(0, "QJN_tunnel_acceptor::handle_input, error = %d (%s)\n", error, std::strerror(error));
        return 1;
    }
    // The sum is made in 64 bits so that a huge limit cannot wrap. With max_connections_ at 100
    // the check starts to hold at 104 tunnels; below that the right-hand side is not evaluated and
    // no unfinished tunnel is closed.
    if (counters_->tunnels.load() >= static_cast<ESL_INT64>(max_connections_) + 4 &&
        !server()->close_oldest_unfinished())
    {
        ESL_DEBUG_PRINT(1, "QJN_tunnel_acceptor, too many connections, rejecting...\n");
        ::close(descriptor);
        return 1;
    }
    adopt(descriptor);
    return 1;
}

void QJN_tunnel_acceptor::adopt(int descriptor)
{
    QJN_tunnel* tunnel = nullptr;
    try
    {
        tunnel = new QJN_tunnel(descriptor, "", input_timeout_ms_, QJN_disconnect_callback());
    }
    catch (const Socket_Error& e)
    {
        ESL_DEBUG_PRINT(0, "QJN_tunnel_acceptor, failed with '%s'\n", e.message());
    }
    catch (const ESL_Exception&)
    {
        ESL_DEBUG_PRINT(1, "QJN_tunnel_acceptor, failed to create QJN_tunnel...\n");
    }
    // After a caught exception no tunnel holds the descriptor, which would leak if it were not
    // closed here.
    if (!tunnel)
    {
        ::close(descriptor);
        return;
    }
    if (server()->add_handle(tunnel, true) < 0)
        server()->close_handle_now(tunnel);
}

int QJN_tunnel_acceptor::handle_output(int&, int)
{
    return 0;
}

int QJN_tunnel_acceptor::handle_connected()
{
    return 0;
}
