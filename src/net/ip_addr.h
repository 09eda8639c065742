// An IPv4 or IPv6 endpoint as the socket and tunnel code pass it around, and
// its conversions to and from the system's socket addresses and texts.
#pragma once

#include <sys/socket.h>

#include "esl/esl_string.h"
#include "esl/esl_types.h"

// A zero record (version 0) stands for "no address". Printed through the
// formatter's %pD, %pd (address), %pE and %pe (address and port).
struct IP_Addr
{
    ESL_INT32 version = 0;      // 0 none, 4 IPv4, 6 IPv6
    ESL_UINT8 address[16] = {}; // IPv4: the first 4 bytes hold one host-order value; IPv6: network order
    ESL_UINT16 port = 0;        // host order

    static IP_Addr v4(ESL_UINT32 host_order_address, ESL_UINT16 port);
    static IP_Addr v6(const ESL_UINT8 (&network_order_address)[16], ESL_UINT16 port);

    // The IPv4 address in host order; meaningful for version 4 only.
    ESL_UINT32 v4_address() const;
    void set_v4_address(ESL_UINT32 host_order_address);
};

// A new socket of the family the IP mode and the target call for (IPv6 only
// when the mode allows it and the target is not IPv4), close-on-exec. Returns
// the descriptor, or the negative result of socket() with errno set.
int create_socket(int type, int protocol, const IP_Addr* target, int* version);

// Fatal for a family other than IPv4 and IPv6.
void ip_from_sockaddr(IP_Addr* ip, const sockaddr* address);
// Fills address for the record (or, without one, the any-address of the
// family the IP mode calls for) and port; returns the length to pass on.
socklen_t sockaddr_from_ip(sockaddr_storage* address, ESL_UINT16 port, const IP_Addr* ip);

// The IPv4 address in host order, also out of an IPv4-mapped IPv6 record;
// 0xFFFFFFFF for anything else.
ESL_UINT32 ipv4_of(const IP_Addr* ip);
// Turns an IPv4 record into its IPv4-mapped IPv6 form, port unchanged.
void map_v4_to_v6(IP_Addr* ip);

// Parses dotted IPv4 or IPv6 text into version and address; false when
// neither form fits (the port is left alone).
bool ip_from_text(IP_Addr* ip, const char* text);
// The address alone, as %pD prints it.
ESL_String ip_to_text(const IP_Addr* ip);
