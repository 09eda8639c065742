// A TCP socket over a non-blocking descriptor: connect with a time-out, listen,
// accept, and blocking reads and writes built from poll(). Failures are thrown
// as Socket_Error. The TLS socket derives from it.
#pragma once

#include <cstddef>

#include "esl/esl_sync.h"
#include "esl/esl_types.h"
#include "net/ip_addr.h"
#include "net/socket_error.h"

class TCP_Socket
{
public:
    // Adopts a descriptor (0 is a valid one): makes it non-blocking and
    // close-on-exec, reads both endpoints, switches keep-alive on. Should this
    // throw, the descriptor stays with the caller.
    explicit TCP_Socket(int descriptor);
    // Creates a socket of the family the IP mode and local_address call for,
    // and binds it to local_address (none: the any-address) and local_port
    // (0: any port), with SO_REUSEADDR and keep-alive on.
    TCP_Socket(ESL_UINT16 local_port, const IP_Addr* local_address);
    // Closes the descriptor, if one is still held.
    virtual ~TCP_Socket();
    TCP_Socket(const TCP_Socket&) = delete;
    TCP_Socket& operator=(const TCP_Socket&) = delete;

    // Connects within timeout_ms (-1: no limit); a time-out closes the socket
    // and throws ETIMEDOUT.
    void open(const IP_Addr& remote, int timeout_ms);
    // The same for an IPv4 address in host order; mapped to IPv6 on an IPv6 socket.
    void open(ESL_UINT32 ipv4_address, ESL_UINT16 port, int timeout_ms);
    void listen();
    // A new socket over the next connection, or none when timeout_ms passes.
    // With placement storage (of exactly sizeof(TCP_Socket) bytes) the socket
    // is built there and the caller runs its destructor; otherwise it is on
    // the heap and the caller deletes it.
    TCP_Socket* accept(int timeout_ms, void* placement = nullptr, size_t placement_size = 0);

    // Reads at least 1 and at most size bytes, waiting up to timeout_ms for
    // input. Never returns 0: the peer's close throws ENOTCONN; a time-out or a
    // hang-up closes the socket and throws ETIMEDOUT or ENODATA.
    size_t recv(void* buffer, size_t size, int timeout_ms);
    // Reads exactly size bytes, without a time-out.
    void read_exact(void* buffer, size_t size);
    // Writes all bytes, waiting for room without a time-out; returns 0.
    int send(const void* data, size_t length);
    // One write without waiting; the count written, 0 when there is no room.
    size_t _send(const void* data, size_t length);

    void keepalive(bool on);
    void close();
    // Forgets the descriptor without closing it; the caller takes it over.
    void release();
    // shutdown() of both directions; the system's result.
    int shutdown();
    // Refresh the endpoints; a failure is only logged.
    void local_name();
    void peer_name();

    // The descriptor, -1 when none is held.
    int handle() const { return socket_; }
    // 4 or 6 for a socket this class created, 0 for an adopted one.
    int ip_version() const { return ip_version_; }
    const IP_Addr& local_addr() const { return local_; }
    const IP_Addr& peer_addr() const { return peer_; }

protected:
    void set_nonblocking();

private:
    void set_reuse_addr();
    void bind_to(ESL_UINT16 local_port, const IP_Addr* local_address);
    int start_connect(const sockaddr_storage& address, socklen_t length, const IP_Addr& remote);
    void wait_connected(const IP_Addr& remote, int timeout_ms);
    void wait_readable(int timeout_ms);
    void wait_writable();
    bool poll_for_connection(int timeout_ms);
    TCP_Socket* adopt_accepted(int descriptor, void* placement, size_t placement_size);
    void throw_not_connected() const;

    int socket_;
    int ip_version_;
    ESL_Thread_Mutex recv_mutex_;
    ESL_Thread_Mutex send_mutex_;
    // close() and shutdown() may come from different threads (a reader
    // closing on hang-up, an owner waking it): the descriptor must not be
    // shut down after it was closed and perhaps reused.
    ESL_Thread_Mutex close_mutex_;
    IP_Addr local_;
    IP_Addr peer_;
};
