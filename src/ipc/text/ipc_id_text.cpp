/*
 * Defines the invalid id values, tests ids against them and turns ids into text. A DB_ID can also
 * be read back: its decimal form is one signed 64-bit number made of both fields, its hexadecimal
 * form keeps the fields apart with a point, and that point decides which reader runs.
 */
#include "ipc/text/ipc_id_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

const TID& TID_invalid()
{
    static const TID invalid = {0xFFFF, 0};
    return invalid;
}

const DB_ID& DB_ID_invalid()
{
    static const DB_ID invalid = {0, -1};
    return invalid;
}

const TStamp& TStamp_invalid()
{
    static const TStamp invalid = {0xFFFFFFFF, 0xFFFF};
    return invalid;
}

bool TID_is_valid(const TID& id)
{
    return id.idx != 0xFFFF && id.hash != 0;
}

bool DB_ID_is_valid(const DB_ID& id)
{
    // One differing field is enough, so {0, 0} is a valid id.
    return id.boxID != DB_ID_invalid().boxID || id.dbID != DB_ID_invalid().dbID;
}

bool TStamp_is_valid(const TStamp& stamp)
{
    return stamp.vx != TStamp_invalid().vx || stamp.vminor != TStamp_invalid().vminor;
}

ESL_String TID_to_string(const TID& id)
{
    if (!TID_is_valid(id))
        return ESL_String("<Invalid TID>");
    return ESL_String::formatted("%u.%u", static_cast<unsigned>(id.idx), static_cast<unsigned>(id.hash));
}

ESL_INT64 DB_ID_to_hyper(const DB_ID& id)
{
    // boxID is widened before the shift, and dbID is made unsigned so that a negative one does not
    // spread its sign over the boxID half: {1, -1} gives 0x1FFFFFFFF.
    const ESL_UINT64 bits = ESL_UINT64(id.boxID) << 32 | static_cast<ESL_UINT32>(id.dbID);
    return static_cast<ESL_INT64>(bits);
}

ESL_String DB_ID_to_string(const DB_ID& id)
{
    return hyper_to_string(DB_ID_to_hyper(id));
}

ESL_String DB_ID_to_hex_string(const DB_ID& id)
{
    if (!DB_ID_is_valid(id))
        return ESL_String("<Invalid DB_ID>");
    return ESL_String::formatted("%08X.%08X", id.boxID, static_cast<ESL_UINT32>(id.dbID));
}

namespace {

// boxID and dbID in hexadecimal, as DB_ID_to_hex_string writes them. Like
// the C library's readers it takes blanks and a sign and stops at the first
// character that is no digit, without reporting errors.
DB_ID hex_form(const char* text, const char* point)
{
    DB_ID id;
    errno = 0;
    id.boxID = static_cast<ESL_UINT32>(std::strtoull(text, nullptr, 16));
    errno = 0;
    // Read in 64 bits and then narrowed, "FFFFFFFF" becomes -1 again; a 32-bit signed reader would
    // stop at 0x7FFFFFFF.
    id.dbID = static_cast<ESL_INT32>(static_cast<ESL_UINT32>(std::strtoll(point + 1, nullptr, 16)));
    return id;
}

// The signed 64-bit decimal form; anything but a number followed by the
// end of the text or a blank leaves the id invalid.
DB_ID decimal_form(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    // end == text means that no digits were found. Text after a blank is ignored. The cast is
    // needed because isspace is undefined for negative char values.
    if (errno == ERANGE || end == text || (*end && !std::isspace(static_cast<unsigned char>(*end))))
        return DB_ID_invalid();
    const ESL_UINT64 bits = static_cast<ESL_UINT64>(number);
    DB_ID id;
    // 4294967298 is 0x100000002 and splits into boxID 1 and dbID 2.
    id.boxID = static_cast<ESL_UINT32>(bits >> 32);
    id.dbID = static_cast<ESL_INT32>(static_cast<ESL_UINT32>(bits));
    return id;
}

} // namespace

DB_ID DB_ID_from_string(const char* text)
{
    if (!text || !*text)
        return DB_ID_invalid();
    // A point anywhere selects hexadecimal: "12.5" is boxID 18 and dbID 5.
    if (const char* point = std::strchr(text, '.'))
        return hex_form(text, point);
    return decimal_form(text);
}

DB_ID DB_ID_from_string(const ESL_String& text)
{
    return DB_ID_from_string(text.c_str());
}

ESL_String hyper_to_string(ESL_INT64 value)
{
    return ESL_String::formatted("%qd", value);
}

ESL_String QJUID_to_string(const QJUID& id)
{
    ESL_UINT32 words[4];
    for (int w = 0; w < 4; ++w)
    {
        const ESL_UINT8* b = id.Data + 4 * w;
        // Shifts make the result independent of the host's byte order: bytes 01 02 03 04 print as
        // 04030201. The casts keep the top byte from being shifted into an int's sign bit.
        words[w] = ESL_UINT32(b[0]) | ESL_UINT32(b[1]) << 8 | ESL_UINT32(b[2]) << 16 | ESL_UINT32(b[3]) << 24;
    }
    return ESL_String::formatted("{%08X%08X%08X%08X}", words[0], words[1], words[2], words[3]);
}
