// Cuts arbitrary addressee texts, as a CHANNEL_OPEN brings them, into hops the
// way the receiving resolvers do: every piece must be a part of the text in
// its place, a buffering rule split must leave the route behind it, and a
// decimal accepted must stay within its maximum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "esl/esl_string.h"
#include "qjnet/channels/qjn_channel_address.h"
#include "qjnet/channels/qjn_out_buffering_rule.h"
#include "qjnet/server/qjn_own_app.h"

namespace {

using Address = QJN_channel_address;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool starts_with(const std::string& text, const ESL_String& part)
{
    return text.compare(0, part.length(), part.c_str()) == 0 && part.length() <= text.size();
}

void check_hops(const std::string& text)
{
    const ESL_String address(text.c_str());
    const ESL_String first = Address::first_hop(address);
    const ESL_String rest = Address::rest_hops(address);
    check(starts_with(text, first));
    if (std::strchr(text.c_str(), ';'))
        check(std::string(first.c_str()) + ";" + rest.c_str() == text);
    else
        check(rest.empty() && first.length() == text.size());

    const ESL_String name = Address::hop_name(address);
    const ESL_String value = Address::hop_value(address);
    check(starts_with(text, name));
    check(std::strchr(value.c_str(), ';') == nullptr);
    if (!std::strchr(text.c_str(), ':'))
        check(name.empty() && value.empty());
    else
        check(text.compare(name.length() + 1, value.length(), value.c_str()) == 0);

    ESL_String route;
    const QJN_out_buffering_rule rule = Address::split_rule(address, route);
    check(rule == QJN_OBR_UNDEFINED ? route.compare(address.c_str()) == 0 : route.compare(rest.c_str()) == 0);
    qjn_buffering_rule_name(rule);
    qjn_parse_app_type(value.c_str());
}

void check_decimal(const std::string& text, unsigned long maximum)
{
    unsigned long number = maximum + 1;
    if (!Address::parse_decimal(ESL_String(text.c_str()), maximum, number))
        return;
    check(number <= maximum);
    check(!text.empty() && text.find_first_not_of("0123456789") == std::string::npos);
    check(std::stoul(text) == number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Texts end at the first zero byte, as the frame's text does.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    check_hops(text);
    check_decimal(text, 0xFFFF);
    check_decimal(text, 0x7FFFFFFF);
    check_decimal(text, 0xFFFFFFFFu);
    const std::string value = Address::hop_value(ESL_String(text.c_str())).c_str();
    check_decimal(value, 0xFFFFFFFFu);
    return 0;
}
