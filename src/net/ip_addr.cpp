/*
 * Builds endpoint records and carries them between the program's form, the system's socket
 * addresses and text. The two address families are stored differently: an IPv4 address is one
 * host-order number in the first four bytes, an IPv6 address is sixteen bytes in network order.
 * The conversions here bridge that difference, so code that reads the bytes must look at the
 * version first. The process-wide IP mode enters where a socket is made and where an address is
 * filled in without a record.
 */
#include "net/ip_addr.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

#include "esl/esl_assert.h"
#include "net/ip_info_cache.h"

namespace {

// Ten zero bytes and two of 0xff, followed in a mapped address by the four IPv4 bytes:
// ::ffff:10.1.2.3.
const ESL_UINT8 k_v4_mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool is_v4_mapped(const IP_Addr* ip)
{
    return ip->version == 6 && std::memcmp(ip->address, k_v4_mapped_prefix, sizeof k_v4_mapped_prefix) == 0;
}

ESL_UINT32 big_endian_u32(const ESL_UINT8* bytes)
{
    // The casts come before the shifts because a byte would otherwise be promoted to signed int,
    // which a top byte of 0x80 or more overflows when shifted by 24. Bytes 192, 168, 1, 2 give
    // 0xC0A80102.
    return (ESL_UINT32(bytes[0]) << 24) | (ESL_UINT32(bytes[1]) << 16) | (ESL_UINT32(bytes[2]) << 8) | bytes[3];
}

} // namespace

IP_Addr IP_Addr::v4(ESL_UINT32 host_order_address, ESL_UINT16 port)
{
    IP_Addr ip;
    ip.version = 4;
    ip.set_v4_address(host_order_address);
    ip.port = port;
    return ip;
}

IP_Addr IP_Addr::v6(const ESL_UINT8 (&network_order_address)[16], ESL_UINT16 port)
{
    IP_Addr ip;
    ip.version = 6;
    std::memcpy(ip.address, network_order_address, sizeof ip.address);
    ip.port = port;
    return ip;
}

ESL_UINT32 IP_Addr::v4_address() const
{
    ESL_UINT32 value;
    // Copied rather than read through a cast pointer, since a byte array promises neither the
    // alignment nor the type of a 32-bit value.
    std::memcpy(&value, address, sizeof value);
    return value;
}

void IP_Addr::set_v4_address(ESL_UINT32 host_order_address)
{
    // Writes four bytes and leaves the other twelve as they were; a record that held an IPv6
    // address has to be zeroed first, as ip_from_text() does.
    std::memcpy(address, &host_order_address, sizeof host_order_address);
}

int create_socket(int type, int protocol, const IP_Addr* target, int* version)
{
    const int mode = get_ip_mode();
    // A missing target, or one of version 0, counts as "not IPv4" and gets an IPv6 socket unless
    // the mode is IPv4 only. In that mode the socket is IPv4 whatever the target.
    const bool ipv6 = mode != IP_MODE_IPV4_ONLY && (!target || target->version != 4);
    *version = ipv6 ? 6 : 4;
    const int descriptor = ::socket(ipv6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, protocol);
    // With this option the socket refuses IPv4-mapped traffic. In dual mode it is left alone,
    // because there one IPv6 socket is to carry both families.
    if (descriptor >= 0 && ipv6 && mode == IP_MODE_IPV6_ONLY)
    {
        const int on = 1;
        ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    return descriptor;
}

void ip_from_sockaddr(IP_Addr* ip, const sockaddr* address)
{
    if (address->sa_family == AF_INET)
    {
        // The copy into a typed local avoids reading the caller's bytes through a pointer of
        // another type. IPv4 is turned to host order for the record; the IPv6 bytes are taken as
        // they are.
        sockaddr_in in4;
        std::memcpy(&in4, address, sizeof in4);
        *ip = IP_Addr::v4(ntohl(in4.sin_addr.s_addr), ntohs(in4.sin_port));
    }
    else if (address->sa_family == AF_INET6)
    {
        sockaddr_in6 in6;
        std::memcpy(&in6, address, sizeof in6);
        *ip = IP_Addr::v6(in6.sin6_addr.s6_addr, ntohs(in6.sin6_port));
    }
    else
        ESL_ASSERT(0);
}

socklen_t sockaddr_from_ip(sockaddr_storage* address, ESL_UINT16 port, const IP_Addr* ip)
{
    // Clears the fields not set below, such as the IPv6 flow label and scope, which would
    // otherwise hold stack garbage.
    std::memset(address, 0, sizeof *address);
    // Asked even when the record decides: it also makes the %p conversions
    // available before the first log line that prints the address.
    const int mode = get_ip_mode();
    // A record settles the family by itself, whatever the mode. One of version 0 takes the IPv4
    // branch, where its zero bytes amount to the any-address. The port comes from the argument,
    // not from the record.
    const bool ipv6 = ip ? ip->version == 6 : mode != IP_MODE_IPV4_ONLY;
    if (ipv6)
    {
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = in6addr_any;
        if (ip)
            std::memcpy(in6->sin6_addr.s6_addr, ip->address, sizeof ip->address);
        return sizeof *in6;
    }
    sockaddr_in* in4 = reinterpret_cast<sockaddr_in*>(address);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    in4->sin_addr.s_addr = htonl(ip ? ip->v4_address() : INADDR_ANY);
    return sizeof *in4;
}

ESL_UINT32 ipv4_of(const IP_Addr* ip)
{
    if (ip->version == 4)
        return ip->v4_address();
    // The tail of a mapped address is in network order, unlike a plain IPv4 record, so it is put
    // together byte by byte instead of through v4_address().
    if (is_v4_mapped(ip))
        return big_endian_u32(ip->address + 12);
    return 0xFFFFFFFF;
}

void map_v4_to_v6(IP_Addr* ip)
{
    ESL_ASSERT(ip->version == 4);
    const ESL_UINT32 v4 = ip->v4_address();
    std::memcpy(ip->address, k_v4_mapped_prefix, sizeof k_v4_mapped_prefix);
    ip->address[12] = ESL_UINT8(v4 >> 24);
    ip->address[13] = ESL_UINT8(v4 >> 16);
    ip->address[14] = ESL_UINT8(v4 >> 8);
    ip->address[15] = ESL_UINT8(v4);
    ip->version = 6;
}

bool ip_from_text(IP_Addr* ip, const char* text)
{
    in_addr in4;
    // The record is written after a successful parse, so text that fits neither form leaves it
    // untouched.
    if (::inet_pton(AF_INET, text, &in4) == 1)
    {
        std::memset(ip->address, 0, sizeof ip->address);
        ip->version = 4;
        ip->set_v4_address(ntohl(in4.s_addr));
        return true;
    }
    in6_addr in6;
    if (::inet_pton(AF_INET6, text, &in6) == 1)
    {
        ip->version = 6;
        std::memcpy(ip->address, in6.s6_addr, sizeof ip->address);
        return true;
    }
    return false;
}

ESL_String ip_to_text(const IP_Addr* ip)
{
    get_ip_mode(); // the %pD conversion exists once the cache does
    // 45 characters is the longest IPv6 text, six groups with colons (30) and a dotted quad (15);
    // 15 is the longest IPv4 text.
    ESL_String text(size_t(ip->version == 6 ? 45 : 15));
    text.format("%pD", ip);
    return text;
}
