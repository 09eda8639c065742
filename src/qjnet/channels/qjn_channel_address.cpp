/*
 * Cuts addresses at the first separator found, returning new strings and leaving the input as it
 * was. A route is walked by taking its first hop, splitting that at ':', and going on with the
 * remaining hops: "a:1;b:2" gives "a:1", then "b:2".
 */
#include "qjnet/channels/qjn_channel_address.h"

#include <cstring>

namespace {

// The part of text before (or after) its first c.
ESL_String before(const ESL_String& text, char c, bool whole_when_missing)
{
    const char* found = std::strchr(text.c_str(), c);
    if (!found)
        return whole_when_missing ? text : ESL_String();
    return ESL_String(text.c_str(), static_cast<size_t>(found - text.c_str()), 0);
}

// The result points into text's own buffer, so it holds only while text lives unchanged; null
// means that c is missing.
const char* after(const ESL_String& text, char c)
{
    const char* found = std::strchr(text.c_str(), c);
    return found ? found + 1 : nullptr;
}

} // namespace

ESL_String QJN_channel_address::first_hop(const ESL_String& text)
{
    return before(text, ';', true);
}

ESL_String QJN_channel_address::rest_hops(const ESL_String& text)
{
    return ESL_String(after(text, ';'));
}

ESL_String QJN_channel_address::hop_name(const ESL_String& text)
{
    return before(text, ':', false);
}

ESL_String QJN_channel_address::hop_value(const ESL_String& text)
{
    const char* value = after(text, ':');
    if (!value)
        return ESL_String();
    const char* end = std::strchr(value, ';');
    return end ? ESL_String(value, static_cast<size_t>(end - value), 0) : ESL_String(value);
}

QJN_out_buffering_rule QJN_channel_address::split_rule(const ESL_String& address, ESL_String& route)
{
    const QJN_out_buffering_rule rule = qjn_buffering_rule_of(first_hop(address).c_str());
    // An unrecognised first hop is no error: it stays in the route, where it counts as the first
    // real hop.
    route = rule == QJN_OBR_UNDEFINED ? address : rest_hops(address);
    return rule;
}

bool QJN_channel_address::parse_decimal(const ESL_String& text, unsigned long maximum, unsigned long& value)
{
    if (text.empty())
        return false;
    unsigned long result = 0;
    for (const char* p = text.c_str(); *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // Tested before multiplying, so result cannot overflow. With maximum 65535 and result
        // 6553, digit 5 passes (65530 / 10 = 6553) and digit 6 fails (65529 / 10 = 6552). The
        // first test keeps the subtraction from wrapping.
        if (digit > maximum || result > (maximum - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}
