// Reads arbitrary texts as the id and enumerator text forms that come back
// from settings, databases and the command line: a DB_ID read from either of
// its forms must print back to a text that reads as the same id, an
// enumerator text that parses must name a value that parses to itself, and
// the call-id readers must end on any text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "esl/esl_string.h"
#include "ipc/callrec_settings.h"
#include "ipc/common_types.h"
#include "ipc/database_records.h"
#include "ipc/file_transfer.h"
#include "ipc/text/ipc_gcid_text.h"
#include "ipc/text/ipc_id_text.h"
#include "ipc/login_types.h"

namespace {

// Traps instead of using assert, so a broken rule stops the fuzzer even in a build with NDEBUG,
// and the input is kept as a crash.
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool same(const DB_ID& a, const DB_ID& b)
{
    return a.boxID == b.boxID && a.dbID == b.dbID;
}

// Reads the text once, then sends the id through each printed form and back. The comparison is
// between ids, not texts, because the input may be spelled differently from what the printers
// write.
void check_db_id(const char* text)
{
    const DB_ID id = DB_ID_from_string(text);
    // A text that gives no valid id ends here: the round trip is only required of valid ones.
    if (!DB_ID_is_valid(id))
        return;
    check(same(DB_ID_from_string(DB_ID_to_string(id)), id));
    check(same(DB_ID_from_string(DB_ID_to_hex_string(id)), id));
    // The third trip goes through the 64-bit number: its text must be readable by the same
    // DB_ID_from_string and give the same number again.
    check(DB_ID_to_hyper(id) == DB_ID_to_hyper(DB_ID_from_string(hyper_to_string(DB_ID_to_hyper(id)))));
}

// Apart from the length check, the results are dropped: these calls only have to return, whatever
// the text.
void check_call_id(const char* text)
{
    const ESL_UINT64 gcid = GCID_from_string(text);
    GCID_short_string(gcid);
    const ESL_String again = GCID_to_string(gcid);
    // The length must not depend on the value, so a gcid read from an unusable text is held to it
    // too.
    check(again.length() == 18);
    node_prefix_to_string(node_prefix_from_string(text));
    // Starts at 0 so that the next call has a defined value even if no digits are read, since the
    // result of the read is not looked at.
    ESL_UINT64 value = 0;
    base64_digits_to_value(text, &value);
    value_to_base64_digits(value);
}

// Enum is deduced from parse alone, and every name function has the same signature, so the
// compiler does not notice a PARSE_ paired with the wrong NAME_.
template <class Enum>
void parse_and_name(const char* text, bool (*parse)(const char*, Enum*), const char* (*name)(ESL_INT32))
{
    Enum value{};
    if (!parse(text, &value))
        return;
    const char* canonical = name(static_cast<ESL_INT32>(value));
    Enum again{};
    // The null test comes first because parse must not be handed a missing name.
    check(canonical != nullptr && parse(canonical, &again) && again == value);
}

void check_enum_texts(const char* text)
{
    parse_and_name(text, PARSE_CallRecordingMode, NAME_CallRecordingMode);
    parse_and_name(text, PARSE_TCallRecordingAccess, NAME_TCallRecordingAccess);
    parse_and_name(text, PARSE_t_app_type, NAME_t_app_type);
    parse_and_name(text, PARSE_SessionControlType, NAME_SessionControlType);
    parse_and_name(text, PARSE_RouteType, NAME_RouteType);
    parse_and_name(text, PARSE_SystemServiceType, NAME_SystemServiceType);
    parse_and_name(text, PARSE_CallDistribution, NAME_CallDistribution);
    parse_and_name(text, PARSE_CallHandlingRuleCommand, NAME_CallHandlingRuleCommand);
    parse_and_name(text, PARSE_CallHandlingRuleOwnerType, NAME_CallHandlingRuleOwnerType);
    parse_and_name(text, PARSE_PlanStatusType, NAME_PlanStatusType);
    parse_and_name(text, PARSE_PatternOverlayType, NAME_PatternOverlayType);
    parse_and_name(text, PARSE_AllowIM2Phone, NAME_AllowIM2Phone);
    parse_and_name(text, PARSE_TUserRestriction, NAME_TUserRestriction);
    parse_and_name(text, PARSE_ConnectionType, NAME_ConnectionType);
    parse_and_name(text, PARSE_ProxySourceEnum, NAME_ProxySourceEnum);
    parse_and_name(text, PARSE_LumFProfileType, NAME_LumFProfileType);
    parse_and_name(text, PARSE_DBN_TID_Src, NAME_DBN_TID_Src);
    parse_and_name(text, PARSE_t_io_type, NAME_t_io_type);
    parse_and_name(text, PARSE_Permission, NAME_Permission);
    parse_and_name(text, PARSE_LogonAs, NAME_LogonAs);
    parse_and_name(text, PARSE_Login_Result, NAME_Login_Result);
    parse_and_name(text, PARSE_Login_ResultSlice, NAME_Login_ResultSlice);
    parse_and_name(text, PARSE_LoginResponseCode, NAME_LoginResponseCode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input has no terminator of its own, so strnlen stops at size: the four bytes '1', '2',
    // 0, '3' give "12".
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    check_db_id(text.c_str());
    check_call_id(text.c_str());
    check_enum_texts(text.c_str());
    return 0;
}
