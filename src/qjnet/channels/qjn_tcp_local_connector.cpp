/*
 * Starts an outgoing TCP connection without waiting for it and wraps the descriptor in a
 * QJN_tcp_local registered with the host; how the connect ends is learned later, through that
 * end's events.
 */
#include "qjnet/channels/qjn_tcp_local_connector.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/channels/qjn_tcp_local.h"

ESL_DEBUG_GROUP(qjn_srv)

namespace {

// A non-blocking IPv4 socket with its connect started; -errno on failure.
int start_connect(ESL_UINT32 ipv4_address, ESL_UINT16 port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -errno;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // Both values arrive in host order and must be stored in network order: port 80, 0x0050,
    // becomes the bytes 00 50 on any machine.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4_address);
    // EINPROGRESS is the usual answer on a non-blocking socket and counts as started, not failed.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS)
        return descriptor;
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    return -error;
}

} // namespace

QJN_tcp_local* QJN_tcp_local_connector::connect(QJN_server_host& host, ESL_UINT32 ipv4_address, ESL_UINT16 port,
                                                QJN_channel_ctx* ctx, const ESL_String& addressee)
{
    const int descriptor = start_connect(ipv4_address, port);
    if (descriptor < 0)
    {
        ESL_DEBUG_PRINT(1, "Failed to establish TCP connection to port %d. Error %d\n", int(port), -descriptor);
        return nullptr;
    }
    auto* end = new QJN_tcp_local(descriptor, ctx, addressee, &host);
    if (host.add_handle(end, false) < 0)
        return nullptr;
    return end;
}
