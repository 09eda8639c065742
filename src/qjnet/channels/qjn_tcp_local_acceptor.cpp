/*
 * Turns each connection accepted on a listening TCP socket into a QJN_tcp_local with no context
 * and an empty name, and registers it with the server host.
 */
#include "qjnet/channels/qjn_tcp_local_acceptor.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "net/socket_error.h"
#include "net/tcp_socket.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/channels/qjn_tcp_local.h"

ESL_DEBUG_GROUP(qjn_tl)

QJN_tcp_local_acceptor::QJN_tcp_local_acceptor(std::unique_ptr<TCP_Socket> socket, QJN_server_host* host)
    : QJN_event_handle(T_TCP_Local_Acceptor, socket->handle(), true), socket_(std::move(socket)), srv_(host)
{
    // The base class is initialised before the members, so it read the handle while the parameter
    // still owned the socket.
    socket_->listen();
}

QJN_tcp_local_acceptor::~QJN_tcp_local_acceptor()
{
    ESL_DEBUG_PRINT(4, "LA.%d, ~QJN_tcp_local_acceptor\n", handle_id());
}

int QJN_tcp_local_acceptor::handle_input(int& watch_mask, int quantum_ms)
{
    ESL_DEBUG_PRINT(4, "LA.%d, handle_input()\n", handle_id());
    const int descriptor = ::accept4(socket(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(0, "LA.%d, handle_input, error = %d (%s)\n", handle_id(), error, strerror(error));
        return 1;
    }
    // A Socket_Error while one connection is set up is logged and stops here, so the acceptor
    // stays in place for the next one.
    try
    {
        adopt(descriptor);
    }
    catch (const Socket_Error& e)
    {
        ESL_DEBUG_PRINT(0, "LA.%d, failed with '%s'\n", handle_id(), e.message());
    }
    return 1;
}

void QJN_tcp_local_acceptor::adopt(int descriptor)
{
    ESL_ASSERT(srv_);
    srv_->add_handle(new QJN_tcp_local(descriptor, nullptr, ESL_String(), srv_), false);
}
