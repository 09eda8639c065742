/*
 * Writes call-routing rules as log text by descending from the action list through action and body
 * to addresses and result switches. Each level returns a string of its own, which the level above
 * places in its format. The two detail functions read the member that belongs to _Type, and their
 * callers put the type's name in front.
 */
#include "ipc/text/routing_rule_text.h"

#include "ipc/text/cc_address_text.h"
#include "ipc/text/ipc_id_text.h"
#include "ipc/text/node_text.h"

namespace {

// Prefix length for cc_enum_text where the enumerator is to keep its full name.
const size_t whole = 0;

// Taken from the array type itself, so the loop in try_switch_to_string follows a change of its
// size.
const ESL_INT32 switch_words = ESL_INT32(sizeof(TTrySwitch::_CaseList) / sizeof(TTrySwitch::_CaseList[0]));

ESL_String address_detail(const TTryAddress& address)
{
    switch (address._Type)
    {
    case TRY_ADDRESS_URI: return ESL_String(cc_text(address.URI.Addr));
    case TRY_ADDRESS_PHONE_NUMBER: return cc_fixed_text(address.Phone.Addr);
    case TRY_ADDRESS_DEVICE: return DB_ID_to_hex_string(address.DeviceDBID.ID);
    case TRY_ADDRESS_USER:
        // For a user id {1, 5} this starts with "00000001.00000005 to " and goes on with the
        // device set between bars.
        return ESL_String::formatted("%s to %s", DB_ID_to_hex_string(address.User.UserID).c_str(),
                                     meta_devices_to_string(address.User.Devices._Devices).c_str());
    case TRY_ADDRESS_VM:
        return ESL_String::formatted("%s~%s", DB_ID_to_hex_string(address.VoiceMail.UserID).c_str(),
                                     cc_to_string(address.VoiceMail.Param).c_str());
    // A type without a case adds nothing, so the address text ends right after "::".
    default: return ESL_String();
    }
}

ESL_String action_detail(const TTryActionBody& body)
{
    switch (body._Type)
    {
    case TRY_ACTION_TRY:
        // Timeout is cast because %d takes an int from the variable arguments. The address list
        // and the switch bring their own brackets, which keeps them apart within the sentence.
        return ESL_String::formatted("Call %s for %d, on connect %s, on failure %s",
                                     try_address_list_to_string(body.Try.CallTo).c_str(), int(body.Try.Timeout),
                                     cc_enum_text(NAME_ETryOnConnect, body.Try.OnConnectDo, whole).c_str(),
                                     try_switch_to_string(body.Try.NoSuccessGoTo).c_str());
    case TRY_ACTION_TRANSFER:
        return ESL_String::formatted("Transfer to %s", try_address_to_string(body.Transfer.To).c_str());
    case TRY_ACTION_REJECT: return cc_enum_text(NAME_ETryResultCode, body.Reject.Cause, whole);
    // An unlisted type still leaves a trace in the log, behind whatever name
    // try_action_body_to_string finds for it.
    default: return ESL_String("UNKNOWN ACTION");
    }
}

} // namespace

ESL_String try_header_to_string(const TTryActionHeader& header)
{
    return ESL_String::formatted("ANN: %d", header.AnnoncementForCaller);
}

ESL_String try_switch_to_string(const TTrySwitch& cases)
{
    ESL_String text(size_t(256));
    text.append("[");
    for (ESL_INT32 i = 0; i < switch_words; ++i)
    {
        // The index is the result code and the entry its target; 0 means no target. With no
        // targets at all the text is "[]".
        if (cases._CaseList[i] == 0)
            continue;
        // Each entry ends with a blank, the last one too, so a single target 2 reads "[NAME->2 ]"
        // with the result's name.
        text.append(ESL_String::formatted("%s->%d ", NAME_ETryResultCode(i), int(cases._CaseList[i])).c_str());
    }
    text.append("]");
    return text;
}

ESL_String try_address_to_string(const TTryAddress& address)
{
    return ESL_String::formatted("%s::%s", NAME_ETryAddressType(address._Type), address_detail(address).c_str());
}

ESL_String try_address_list_to_string(const TTryAddressList& list)
{
    ESL_String text(size_t(512));
    text.append("<");
    // count limits the reading of elements; an empty list gives "<>".
    for (ESL_UINT32 i = 0; i < list.AddrList.count; ++i)
    {
        text.append(try_address_to_string(list.AddrList.elements[i]).c_str());
        text.append("; ");
    }
    text.append(">");
    return text;
}

ESL_String try_action_body_to_string(const TTryActionBody& body)
{
    return ESL_String::formatted("%s::%s", NAME_ETryActionType(body._Type), action_detail(body).c_str());
}

ESL_String try_action_to_string(const TTryAction& action)
{
    return ESL_String::formatted("{%s - %s}", try_header_to_string(action.Header).c_str(),
                                 try_action_body_to_string(action.Body).c_str());
}

ESL_String try_action_list_to_string(const TTryActionList& list)
{
    ESL_String text(size_t(512));
    // The leading line feed puts the first action below the client id that client_rule_to_string
    // writes before it.
    text.append("\n");
    for (ESL_UINT32 i = 0; i < list.ActionList.count; ++i)
    {
        const ESL_String action = try_action_to_string(list.ActionList.elements[i]);
        // Numbering follows the array index and starts at 0, so the first line begins with "0)
        // {ANN: ".
        text.append(ESL_String::formatted("%d) %s\n", int(i), action.c_str()).c_str());
    }
    return text;
}

ESL_String client_rule_to_string(const TID& client, const TTryActionList& rule)
{
    return ESL_String::formatted("<%s> %s", TID_to_string(client).c_str(), try_action_list_to_string(rule).c_str());
}

ESL_String client_rule_to_string(const TID& client, TCC_Cause cause, const TTryActionList& rule)
{
    // The cause follows the closing bracket without a blank, which tells this form from the one
    // without a cause.
    return ESL_String::formatted("<%s>%s %s", TID_to_string(client).c_str(), NAME_TCC_Cause(cause),
                                 try_action_list_to_string(rule).c_str());
}
