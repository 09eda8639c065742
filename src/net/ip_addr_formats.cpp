/*
 * Prints addresses for the formatter's %p extensions. The formatter hands a callback the value, a
 * work buffer and that buffer's size; the callback returns the text to print and replaces the size
 * with the text's length. One thin function per letter adds a flag for capital or small and passes
 * on to a shared function for its kind of value. These print with the formatter's own conversions,
 * including %pa, %pB and %pb, which are not registered here, and end in a common step that settles
 * the length.
 */
#include "net/ip_addr_formats.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "esl/esl_formatter.h"
#include "net/ip_addr.h"

namespace {

// Returned in place of the work buffer, so a caller has to use the returned pointer rather than
// assume its own buffer was filled. The reported length is 6, without the terminator.
const char k_null_text[] = "(null)";

const char* null_text(size_t* length)
{
    *length = sizeof k_null_text - 1;
    return k_null_text;
}

// *length still holds the work buffer's size; a cut text reports that size.
const char* finish(char* work, size_t* length, int written)
{
    // With a 16-byte buffer, a written count of 20 reports 15, the last place being the
    // terminator's; a count of 9 reports 9, and a failed print reports an empty text.
    if (written < 0)
        *length = 0;
    else if (size_t(written) >= *length)
        *length -= 1;
    else
        *length = size_t(written);
    return work;
}

// mapped_prefix selects %pB (keeps ::ffff:) over %pb (bare dotted quad).
const char* format_address(const void* value, char* work, size_t* length, bool mapped_prefix)
{
    if (!value)
        return null_text(length);
    const IP_Addr* ip = static_cast<const IP_Addr*>(value);
    int written;
    // %pa takes the IPv4 address as a host-order number, while %pB and %pb take a pointer to the
    // sixteen network-order bytes. Swapping the two argument forms would compile, since these are
    // variable arguments. A version other than 4 or 6 is printed as a number, so a zero record
    // shows up as "(invalid:0)".
    if (ip->version == 4)
        written = esl_snprintf(work, *length, "%pa", ip->v4_address());
    else if (ip->version == 6)
        written = esl_snprintf(work, *length, mapped_prefix ? "%pB" : "%pb", ip->address);
    else
        written = esl_snprintf(work, *length, "(invalid:%d)", ip->version);
    return finish(work, length, written);
}

const char* format_endpoint(const void* value, char* work, size_t* length, bool mapped_prefix)
{
    if (!value)
        return null_text(length);
    const IP_Addr* ip = static_cast<const IP_Addr*>(value);
    const unsigned port = ip->port;
    int written;
    if (ip->version == 4)
        written = esl_snprintf(work, *length, "%pa:%u", ip->v4_address(), port);
    else if (ip->version == 6)
        written = esl_snprintf(work, *length, mapped_prefix ? "[%pB]:%u" : "[%pb]:%u", ip->address, port);
    else
        written = esl_snprintf(work, *length, "(invalid:%d):%u", ip->version, port);
    return finish(work, length, written);
}

// The value has to point at a complete socket address of the family its first field names, as the
// cast chosen by that family reads the whole of it. Address and port are in network order there:
// the IPv4 address and the ports are turned round for %pa and %u, the IPv6 bytes are passed as
// they stand.
const char* format_sockaddr(const void* value, char* work, size_t* length, bool mapped_prefix)
{
    if (!value)
        return null_text(length);
    const sockaddr* address = static_cast<const sockaddr*>(value);
    int written;
    if (address->sa_family == AF_INET)
    {
        const sockaddr_in* in4 = static_cast<const sockaddr_in*>(value);
        written = esl_snprintf(work, *length, "%pa:%u", ntohl(in4->sin_addr.s_addr), unsigned(ntohs(in4->sin_port)));
    }
    else if (address->sa_family == AF_INET6)
    {
        const sockaddr_in6* in6 = static_cast<const sockaddr_in6*>(value);
        written = esl_snprintf(work, *length, mapped_prefix ? "[%pB]:%u" : "[%pb]:%u", in6->sin6_addr.s6_addr,
                               unsigned(ntohs(in6->sin6_port)));
    }
    else
        written = esl_snprintf(work, *length, "(invalid:%d)", int(address->sa_family));
    return finish(work, length, written);
}

// Reads exactly six bytes from the value, with nothing to tell it the length. The bytes 0, 26, 43,
// 60, 77, 94 print as 00:1A:2B:3C:4D:5E, or with small letters.
const char* format_mac(const void* value, char* work, size_t* length, bool upper_case)
{
    if (!value)
        return null_text(length);
    const unsigned char* b = static_cast<const unsigned char*>(value);
    const char* format = upper_case ? "%02X:%02X:%02X:%02X:%02X:%02X" : "%02x:%02x:%02x:%02x:%02x:%02x";
    return finish(work, length, esl_snprintf(work, *length, format, b[0], b[1], b[2], b[3], b[4], b[5]));
}

// The formatter's callback has no room for a flag, hence one function per letter: true stands for
// the capital letter, false for the small one.
const char* format_D(const void* v, char* w, size_t* n)
{
    return format_address(v, w, n, true);
}
const char* format_d(const void* v, char* w, size_t* n)
{
    return format_address(v, w, n, false);
}
const char* format_E(const void* v, char* w, size_t* n)
{
    return format_endpoint(v, w, n, true);
}
const char* format_e(const void* v, char* w, size_t* n)
{
    return format_endpoint(v, w, n, false);
}
const char* format_S(const void* v, char* w, size_t* n)
{
    return format_sockaddr(v, w, n, true);
}
const char* format_s(const void* v, char* w, size_t* n)
{
    return format_sockaddr(v, w, n, false);
}
// For MAC addresses the flag picks the case of the hex digits, there being no prefix to keep or
// drop.
const char* format_M(const void* v, char* w, size_t* n)
{
    return format_mac(v, w, n, true);
}
const char* format_m(const void* v, char* w, size_t* n)
{
    return format_mac(v, w, n, false);
}

} // namespace

// Puts the callbacks into the formatter's table under the letter that follows %p. IP_Info_Cache
// runs this through a once-flag, so a %pE or the like works after the first get_ip_mode().
void register_ip_addr_formats()
{
    esl_register_vformatter_extension('D', format_D);
    esl_register_vformatter_extension('d', format_d);
    esl_register_vformatter_extension('E', format_E);
    esl_register_vformatter_extension('e', format_e);
    esl_register_vformatter_extension('S', format_S);
    esl_register_vformatter_extension('s', format_s);
    esl_register_vformatter_extension('M', format_M);
    esl_register_vformatter_extension('m', format_m);
}
