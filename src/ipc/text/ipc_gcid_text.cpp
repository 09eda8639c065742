/*
 * Converts 64-bit global call ids and node prefixes to text and back, and reads and writes base-64
 * digits. The shifts and masks at the top fix where each part lies: the writers cut an id apart
 * with them and GCID_from_string joins the parts with the same shifts. The first five characters
 * of the long form go through the base-36 pair of node prefix functions.
 */
#include "ipc/text/ipc_gcid_text.h"

#include <cstring>

namespace {

constexpr int prefix_shift = 38;
constexpr int second_shift = 30;
constexpr int third_shift = 12;
constexpr ESL_UINT64 prefix_mask = (1u << 26) - 1;
constexpr ESL_UINT64 second_mask = 0xFF;
constexpr ESL_UINT64 third_mask = (1u << 18) - 1;
constexpr ESL_UINT64 fourth_mask = 0xFFF;
constexpr ESL_UINT64 low_38_bits = (ESL_UINT64(1) << 38) - 1;

constexpr size_t prefix_digits = 5;
constexpr size_t long_form_length = 18;
constexpr char base36_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char base64_alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_-";

ESL_UINT32 third_part(ESL_UINT64 gcid)
{
    // The shift binds tighter than the mask, so the part is moved down first and then cut to 18
    // bits.
    return static_cast<ESL_UINT32>(gcid >> third_shift & third_mask);
}

ESL_UINT32 fourth_part(ESL_UINT64 gcid)
{
    return static_cast<ESL_UINT32>(gcid & fourth_mask);
}

int base36_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Lower-case letters also end up here and count as 0, whereas hex_value takes both cases.
    return 0;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Ends the loop in read_hex, also at the terminating zero, so reading stays inside the text.
    return -1;
}

// The hexadecimal digits from text up to the first character that is none.
ESL_UINT64 read_hex(const char* text)
{
    ESL_UINT64 value = 0;
    for (int digit; (digit = hex_value(*text)) >= 0; ++text)
        value = value << 4 | static_cast<ESL_UINT64>(digit);
    return value;
}

} // namespace

ESL_String GCID_short_string(ESL_UINT64 gcid)
{
    // 0x12345678 gives "12345-678"; bits 30 and up do not show.
    return ESL_String::formatted("%05X-%03X", third_part(gcid), fourth_part(gcid));
}

ESL_String GCID_to_string(ESL_UINT64 gcid)
{
    const ESL_String prefix = node_prefix_to_string(static_cast<ESL_UINT32>(gcid >> prefix_shift & prefix_mask));
    const auto second = static_cast<ESL_UINT32>(gcid >> second_shift & second_mask);
    return ESL_String::formatted("%5s-%02X-%05X-%03X", prefix.c_str(), second, third_part(gcid), fourth_part(gcid));
}

ESL_UINT64 GCID_from_string(const char* text)
{
    // The length is tested first, so the fixed positions exist. The dashes then end each group for
    // read_hex.
    if (!text || std::strlen(text) != long_form_length || text[5] != '-' || text[8] != '-' || text[14] != '-')
        return 0;
    const ESL_UINT64 prefix = node_prefix_from_string(text);
    const ESL_UINT64 second = read_hex(text + 6);
    const ESL_UINT64 third = read_hex(text + 9);
    const ESL_UINT64 fourth = read_hex(text + 15);
    return prefix << prefix_shift | (second << second_shift & low_38_bits) | third << third_shift | fourth;
}

ESL_String node_prefix_to_string(ESL_UINT32 prefix)
{
    char text[prefix_digits + 1];
    ESL_UINT32 value = static_cast<ESL_UINT32>(prefix & prefix_mask);
    // Fills from the right: 37 leaves remainder 1 and quotient 1, then 1 and 0, and the remaining
    // places become X, giving "XXX11". The value 0 gives "XXXXX".
    for (size_t position = prefix_digits; position-- > 0;)
    {
        if (value)
        {
            text[position] = base36_digits[value % 36];
            value /= 36;
        }
        else
        {
            text[position] = 'X';
        }
    }
    text[prefix_digits] = '\0';
    return ESL_String(text);
}

ESL_UINT32 node_prefix_from_string(const char* text)
{
    ESL_UINT32 value = 0;
    for (size_t i = 0; text && i < prefix_digits && text[i]; ++i)
        value = value * 36 + static_cast<ESL_UINT32>(base36_value(text[i]));
    return value;
}

void base64_digits_to_value(const char* text, ESL_UINT64* value)
{
    ESL_UINT64 result = 0;
    for (; text && *text; ++text)
    {
        // strchr would also find the terminating zero of the alphabet; the loop condition keeps
        // that character out.
        const char* digit = std::strchr(base64_alphabet, *text);
        if (!digit)
            break;
        result = result * 64 + static_cast<ESL_UINT64>(digit - base64_alphabet);
        *value = result;
    }
}

ESL_String value_to_base64_digits(ESL_UINT64 value)
{
    char text[12]; // 64 bits are at most 11 digits
    size_t position = sizeof text - 1;
    text[position] = '\0';
    // Digits come out least significant first, so they are written backwards: 64 puts down "0",
    // then "1" before it, for "10".
    for (; value; value /= 64)
        text[--position] = base64_alphabet[value % 64];
    return ESL_String(text + position);
}
