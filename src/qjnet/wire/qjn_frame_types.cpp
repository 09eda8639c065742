/*
 * Maps the protocol's enumeration values to their names for log lines. Each public function owns a
 * static table indexed by the enumeration value and shares one range-checked lookup, so a number
 * straight off the wire can be passed in. The returned strings are literals and must not be freed.
 */
#include "qjnet/wire/qjn_frame_types.h"

namespace {

const char* name_in(const char* const* names, int count, ESL_INT32 value, const char* unknown)
{
    // Both bounds are tested before indexing because the value is signed; count must equal the
    // table's size.
    return value >= 0 && value < count ? names[value] : unknown;
}

} // namespace

const char* NAME_eTL_MSG(ESL_INT32 value)
{
    // The order must follow eTL_MSG, since the value is the index: 7 gives "TL_MSG_CHANNEL_DATA".
    static const char* const names[] = {"TL_MSG_GLOBAL_REQUEST",
                                        "TL_MSG_REQUEST_SUCCESS",
                                        "TL_MSG_REQUEST_FAILURE",
                                        "TL_MSG_CHANNEL_OPEN",
                                        "TL_MSG_CHANNEL_OPEN_CONFIRMATION",
                                        "TL_MSG_CHANNEL_OPEN_FAILURE",
                                        "TL_MSG_CHANNEL_WINDOW_ADJUST",
                                        "TL_MSG_CHANNEL_DATA",
                                        "TL_MSG_CHANNEL_EXTENDED_DATA",
                                        "TL_MSG_CHANNEL_EOF",
                                        "TL_MSG_CHANNEL_CLOSE",
                                        "TL_MSG_CHANNEL_REQUEST",
                                        "TL_MSG_CHANNEL_SUCCESS",
                                        "TL_MSG_CHANNEL_FAILURE"};
    // The count is 13 + 1 = 14, so raising TL_MSG_LAST requires a new table entry.
    return name_in(names, TL_MSG_LAST + 1, value, "<Unknown:eTL_MSG>");
}

const char* NAME_eTL_Global_Request_Type(ESL_INT32 value)
{
    static const char* const names[] = {"TL_GREQUEST_HELLO", "TL_GREQUEST_HB"};
    // The count is a literal, so a new request type needs both a name and a higher number here.
    return name_in(names, 2, value, "<Unknown:eTL_Global_Request_Type>");
}

const char* NAME_eTL_Reason_Code(ESL_INT32 value)
{
    static const char* const names[] = {"TL_RC_SUCCESS", "TL_RC_OPEN_ADMINISTRATIVELY_PROHIBITIED",
                                        "TL_RC_OPEN_CONNECT_FAILED", "TL_RC_UNKNOWN_CHANNEL_TYPE",
                                        "TL_RC_OPEN_RESOURCE_SHORTAGE"};
    return name_in(names, 5, value, "<Unknown:eTL_Reason_Code>");
}
