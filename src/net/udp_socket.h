// A datagram socket: bind, send to and receive from endpoints, broadcast.
// Failures are logged and reported through results; only construction throws.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include "esl/esl_types.h"
#include "net/ip_addr.h"
#include "net/socket_error.h"

class UDP_Socket
{
public:
    // Adopts a descriptor (0 is a valid one) and reads its broadcast flag.
    explicit UDP_Socket(int descriptor);
    // Creates a socket of the family the IP mode and local_address call for,
    // switches broadcast on when asked and binds to local_address (none: the
    // any-address) and local_port.
    UDP_Socket(bool broadcast, ESL_UINT16 local_port, const IP_Addr* local_address);
    ~UDP_Socket();
    UDP_Socket(const UDP_Socket&) = delete;
    UDP_Socket& operator=(const UDP_Socket&) = delete;

    // False on failure, with the errno value in *error when error is given.
    bool bind(const IP_Addr* endpoint, ESL_UINT16 port, int* error = nullptr);
    bool set_broadcast(bool on);
    bool set_reuse_addr(bool on);
    bool set_nonblocking(bool on);
    bool setrbuf_size(unsigned size);
    // ioctl() on the descriptor; a failure is logged. The system's result.
    int ioctl(unsigned long request, void* argument);

    // One datagram; its size, or 0 when none is waiting or receiving failed.
    size_t recv_from(IP_Addr* sender, void* buffer, size_t size);
    // The same, with the sender as a host-order IPv4 address (0xFFFFFFFF when
    // it has none) and its port.
    size_t recv_from(ESL_UINT32* sender_address, ESL_UINT16* sender_port, void* buffer, size_t size);
    // True when input is waiting or arrives within timeout_ms (-1: no limit).
    bool wait_input(int timeout_ms);
    // The system's result; short and failed sends are logged.
    ssize_t sendto(const IP_Addr& endpoint, const void* data, size_t length);
    ssize_t sendto(ESL_UINT32 ipv4_address, ESL_UINT16 port, const void* data, size_t length);
    // To 255.255.255.255; the socket must have broadcast on.
    ssize_t broadcast(ESL_UINT16 port, const void* data, size_t length);

    int handle() const { return socket_; }
    // 4 or 6 once created or bound, 0 for an adopted socket.
    int ip_version() const { return ip_version_; }
    bool broadcast_enabled() const { return broadcast_; }

private:
    bool set_flag(int level, int option, bool on);

    int socket_;
    int ip_version_;
    bool broadcast_;
};
