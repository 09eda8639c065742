// What the application-address query needs of the socket device that talks
// to the system controller: a blocking RPC byte socket that connects to a
// host and port and knows the peer it is connected to.
#pragma once

#include "esl/esl_types.h"
#include "net/ip_addr.h"
#include "xrpc/xrpc_tcp_socket.h"

class QJ_Socket_Device : public XRPC_TCP_Socket
{
public:
    // True when connected; on failure false, and error() tells why.
    virtual bool connect(const IP_Addr& host, ESL_UINT16 port) = 0;
    // The last failure's error code.
    virtual int error() const = 0;
    virtual IP_Addr peer_address() const = 0;
};
