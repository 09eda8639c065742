/*
 * Turns call-control addresses, parties, flag sets and routing records into text. A composite
 * record prints its members through their own cc_to_string overloads, so one call can descend
 * several levels and a change to an inner format shows in the outer ones. Device and pre-resolved
 * addresses carry a type tag, which picks the member to print. Enumeration names pass through
 * cc_enum_text, which cuts the shared prefix, and flag sets through loops over bit numbers.
 * Authorization codes pass through masked, so their characters do not reach the text. No state is
 * kept between calls.
 */
#include "ipc/text/cc_address_text.h"

#include <cstring>

#include "ipc/text/ads_text.h"
#include "ipc/text/ipc_gcid_text.h"
#include "ipc/text/ipc_id_text.h"
#include "ipc/text/node_text.h"

namespace {

// The prefixes the members of each enumeration share.
const size_t stack_type_prefix = 6;       // "STACK_"
// These lengths are counts of characters to drop, with nothing comparing the text to the prefix.
// One that is too large eats into the member's own name; one that is too small leaves part of the
// prefix.
const size_t auth_status_prefix = 4;      // "AUS_"
const size_t recording_option_prefix = 4; // "TRO_"
const size_t device_prefix = 3;           // "UD_"
// Cuts five characters and not the full twelve, so a member CALL_NATURE_X prints as NATURE_X.
const size_t call_nature_prefix = 5;      // "CALL_" of "CALL_NATURE_"
const size_t preresolved_prefix = 5;      // "TPIT_"
const size_t vm_password_prefix = 4;      // "VMP_"
const size_t service_type_prefix = 2;     // "st"
const size_t app_type_prefix = 3;         // "AT_"
const size_t client_type_prefix = 3;      // "CT_"
const size_t io_type_prefix = 3;          // "IO_"
const size_t monitoring_prefix = 4;       // "NMT_"
const size_t addr_type_prefix = 4;        // "TAT_"
const size_t search_space_prefix = 6;     // "SPACE_"
const size_t restriction_prefix = 4;      // "TAR_"
const size_t ring_type_prefix = 6;        // "ALERT_"
const size_t request_flag_prefix = 4;     // "RQF_"
const size_t rec_state_prefix = 10;       // "REC_STATE_"
const size_t answer_type_prefix = 4;      // "ANS_"
const size_t recording_type_prefix = 5;   // "VRRT_"
// For enumerations whose names are printed uncut.
const size_t whole = 0;

// How many members of each set are examined.
const ESL_INT32 request_flag_count = 6;
// An exclusive upper bound on the bit number: with 6, bits 0 to 5 are examined and a higher bit
// does not show. A new member of a set needs its count raised along with it.
const ESL_INT32 restriction_count = 6;
const ESL_INT32 listen_flag_count = 1;
const ESL_INT32 rec_state_count = 7;
const ESL_INT32 answer_type_count = 5;
const ESL_INT32 recording_type_count = 4;

// A SIP address holds this many options, whatever its count says.
const ESL_INT32 sip_option_capacity =
    ESL_INT32(sizeof(TSIPDevice_Profile_Option_List::list) / sizeof(TSIPDevice_Profile_Option_List::list[0]));

// The same five characters whatever the length of the code, so the text does not give the length
// away.
const char masked_code[] = "*****";

ESL_String tid(const TID& id)
{
    return TID_to_string(id);
}

ESL_String hex(const DB_ID& id)
{
    return DB_ID_to_hex_string(id);
}

ESL_String gcid(const TGCallID& id)
{
    return GCID_short_string(static_cast<ESL_UINT64>(id.id));
}

// The shift binds tighter than the mask: for bits 0x5, member 2 gives 5 >> 2 = 1 and is set, while
// member 1 gives 2 and is not. The member must lie between 0 and 31, as a wider shift of a 32-bit
// value is undefined.
bool is_set(ESL_UINT32 bits, ESL_INT32 member)
{
    return (bits >> member & 1u) != 0;
}

// Each member below count that is in the set: its text and one blank.
ESL_String set_text(const char* (*name)(ESL_INT32), ESL_UINT32 bits, ESL_INT32 count, size_t skip)
{
    ESL_String text(size_t(128));
    // With bits 0x5 the loop adds the texts of members 0 and 2, in ascending order of bit number,
    // and an empty set gives an empty text. Since each text ends in a blank, so does the result,
    // and callers that add a semicolon get one after a space.
    for (ESL_INT32 v = 0; v < count; ++v)
    {
        if (!is_set(bits, v))
            continue;
        text.append(cc_enum_text(name, v, skip).c_str());
        text.append(" ");
    }
    return text;
}

// The code is a secret: only whether one was given shows.
const char* masked(const char (&code)[32])
{
    // Looks at the first character alone, so an empty code gives an empty text. The parameter is a
    // reference to an array of exactly 32, so a plain pointer or an array of another size does not
    // compile.
    return code[0] ? masked_code : "";
}

ESL_String auth_status(EUserAuthStatus status)
{
    return cc_enum_text(NAME_EUserAuthStatus, status, auth_status_prefix);
}

ESL_String service_type(SystemServiceType type)
{
    return cc_enum_text(NAME_SystemServiceType, type, service_type_prefix);
}

const char* conf_mix_call_label(TConfMixCallType type)
{
    // Values with no case share the label UNKNOWN; the mixer address prints the number beside it
    // to tell them apart.
    switch (type)
    {
    case CMGR_MIX_NORMAL_CALL: return "NORMAL";
    case CMGR_MIX_ANNCMT_CALL: return "ANNCMTL";
    default: return "UNKNOWN";
    }
}

// The arm of a pre-resolved address, for the types that print one.
ESL_String preresolved_arm(const TPreresolvedInfo& info)
{
    // Reads just the member that _Type names, whose declared type then selects the cc_to_string
    // overload. A type without a case gives an empty text, so the caller's line ends after the
    // type name. A new type that should show its data needs a case here and an overload for its
    // member.
    switch (info._Type)
    {
    case TPIT_LOCAL_VM: return cc_to_string(info.LocalVM);
    case TPIT_DISTR_VM: return cc_to_string(info.DistrVM);
    case TPIT_CONF_STACK: return cc_to_string(info.ConfStack);
    case TPIT_CONF_MIXER: return cc_to_string(info.ConfMixer);
    case TPIT_FWD2User: return cc_to_string(info.FWD2User);
    case TPIT_FWD2Agent: return cc_to_string(info.FWD2Agent);
    case TPIT_FWD2AgentWebchat: return cc_to_string(info.FWD2AgentWebchat);
    case TPIT_BY_DEVICE: return cc_to_string(info.Device);
    case TPIT_DISTR_AGENT: return cc_to_string(info.Agent);
    case TPIT_MIX_MONITORIG: return cc_to_string(info.Monitor);
    case TPIT_MIX_BARGE_IN: return cc_to_string(info.BargeIn);
    case TPIT_QJ_PICKUP: return cc_to_string(info.QJPickup);
    case TPIT_LISTEN_CALLBACK: return cc_to_string(info.ListenCB);
    default: return ESL_String();
    }
}

// The arm of a device address; "-" for the kinds that carry none worth
// printing and for values that are no kind.
ESL_String device_arm(const TDevAddr& addr)
{
    // Like preresolved_arm, this reads the one member that the tag names and lets its declared
    // type select the overload. Each case must pair a kind with its own member, since reading
    // another one would print data that the tag does not vouch for. A kind added to the
    // enumeration prints as a dash until it gets a case.
    switch (addr.Type)
    {
    case UD_PSTN: return cc_to_string(addr.PSTNAddr);
    case UD_IP: return cc_to_string(addr.IpAddr);
    case UD_FXS: return cc_to_string(addr.FXSAddr);
    case UD_CLIENT_UI: return cc_to_string(addr.ClientAddr);
    case UD_CALL_INFO: return cc_to_string(addr.CallInfo);
    case UD_SIP: return cc_to_string(addr.SipAddr);
    case UD_PARK: return cc_to_string(addr.ParkAddr);
    case UD_PICKUP_PARKED: return cc_to_string(addr.PickupParked);
    case UD_MERGE: return cc_to_string(addr.CallToMerge);
    case UD_BIND_GROUP: return cc_to_string(addr.BindAddr);
    case UD_VOICE_MAIL: return cc_to_string(addr.VoiceMailAddr);
    case UD_PAGE_GROUP: return cc_to_string(addr.PageGrpAddr);
    case UD_PAGE_SERVER: return cc_to_string(addr.PageServerAddr);
    case UD_VOICE_SERV: return cc_to_string(addr.VoiceServiceAddr);
    case UD_VOICE_SERV_VM_RETURN: return cc_to_string(addr.VMReturn);
    case UD_AUTH_SERV: return cc_to_string(addr.AuthSrvDevAddr);
    case UD_QJ: return cc_to_string(addr.QJ);
    case UD_ACDQ: return cc_to_string(addr.ACD);
    case UD_ACDQ_WC: return cc_to_string(addr.ACDWebchat);
    case UD_ACDQ_FOR_PICKUP: return cc_to_string(addr.ACDForPickup);
    case UD_ACDQ_FOR_AGENT: return cc_to_string(addr.ACDForAgent);
    case UD_ACDQ_FOR_AGENT_WC: return cc_to_string(addr.ACDForAgentWebchat);
    case UD_FAX: return cc_to_string(addr.FAXAddr);
    // The member is a bare database id, so it goes to the hex form directly and not to an overload
    // of its own.
    case UD_DEVICEID: return hex(addr.dev_id);
    case UD_ACDAgent: return cc_to_string(addr.ACDAgent);
    case UD_ACDAgent_WC: return cc_to_string(addr.ACDAgentWebchat);
    case UD_FxoTestCall: return cc_to_string(addr.FxoTestCallAddr);
    case UD_SIP2Analog: return cc_to_string(addr.Sip2Analog);
    case UD_Analog2SIP: return cc_to_string(addr.Analog2Sip);
    case UD_CONF_CALL: return cc_to_string(addr.CnfJoinAddr);
    // This member is fixed text and not a record, so it needs the fixed-text helper.
    case UD_JID: return cc_fixed_text(addr.JIDAddr);
    case UD_AUTH_CONF: return cc_to_string(addr.AuthConfDevAddr);
    case UD_ACDOutbound: return cc_to_string(addr.ACDOutbound);
    case UD_CONF_MIX_CALL: return cc_to_string(addr.CnfMixAddr);
    case UD_MonitoringCall: return cc_to_string(addr.MixMonitoring);
    case UD_FIND_ME_RULE: return cc_to_string(addr.FindMeRule);
    case UD_FIND_ME_CALL: return cc_to_string(addr.FindMeCall);
    // Empty on purpose of the case, unlike the dash of the default: this kind prints as DUMMY{}
    // where an unlisted one ends in {-}.
    case UD_DUMMY: return ESL_String();
    case UD_VM_ESCALATION: return cc_to_string(addr.VMEscCall);
    case UD_OUTB_CAMPAIGN: return cc_to_string(addr.OutbCampaignCall);
    case UD_WC_EXT: return cc_to_string(addr.WebchatCall);
    case UD_WC_ROOM: return cc_to_string(addr.WebchatRoomCall);
    case UD_WC_INT: return cc_to_string(addr.WebchatIntCall);
    case UD_WC_Fwd2User: return cc_to_string(addr.WebchatFwd2User);
    case UD_WC_Fwd2ACD: return cc_to_string(addr.WebchatFwd2ACD);
    case UD_WC_Fwd2Agent: return cc_to_string(addr.WebchatFwd2Agent);
    case UD_WARM_TRANSFER: return cc_to_string(addr.WarmTransfer);
    case UD_WARM_TRANSFER_BLIND: return cc_to_string(addr.WarmTransferBlind);
    default: return ESL_String("-");
    }
}

} // namespace

// Looks up the name of a value and drops its first skip characters. With skip 3, AT_SC gives SC.
// The caller vouches that the names share a prefix of that length, because the characters dropped
// are not examined.
ESL_String cc_enum_text(const char* (*name)(ESL_INT32), ESL_INT32 value, size_t skip)
{
    const char* text = name(value);
    // A null name gives an empty text; strlen below needs a real string.
    if (!text)
        return ESL_String();
    const size_t length = std::strlen(text);
    // The comparison keeps the pointer from moving past the end of a short name: a name of two
    // characters with skip 3 gives an empty text.
    return ESL_String(skip < length ? text + skip : "");
}

// Returns string literals, so the result goes straight to %s without c_str() and stays valid for
// the life of the program.
const char* cc_yes_no(bool value)
{
    return value ? "yes" : "no";
}

// Ids, legs, stacks and parties.

ESL_String cc_to_string(const TCcAddr& addr)
{
    // An invalid session id shows as a dash, so the first bracket is not left to whatever text an
    // invalid id has. The call, leg and device ids after it are printed without such a test.
    const ESL_String session = TID_is_valid(addr.HyperSessionID) ? tid(addr.HyperSessionID) : ESL_String("-");
    return ESL_String::formatted("[%s]<%s %s %s>", session.c_str(), gcid(addr.CallID).c_str(), tid(addr.LegID).c_str(),
                                 tid(addr.DeviceID).c_str());
}

ESL_String cc_to_string(const TStackAddr& addr)
{
    // The order is type, node, id, split by colons; the type name has lost its STACK_ prefix.
    return ESL_String::formatted("[%s:%d:%s]", cc_enum_text(NAME_TStackType, addr.StackType, stack_type_prefix).c_str(),
                                 addr.Node, tid(addr.Id).c_str());
}

ESL_String cc_to_string(const TCtrlAddr& addr)
{
    return ESL_String::formatted("<%s/%s>", tid(addr.CCLegID).c_str(), tid(addr.URMLegID).c_str());
}

ESL_String cc_to_string(const TPairedAddr& addr)
{
    // The two texts bring their own brackets, <..> and [..], and so need no separator between
    // them.
    return ESL_String::formatted("%s%s", cc_to_string(addr.Ctrl).c_str(), cc_to_string(addr.Stack).c_str());
}

ESL_String cc_to_string(const TDLHandle& handle)
{
    // The text comes from the ads_to_string family, so a change of format there also changes the
    // header text below.
    return ads_to_string(handle.h);
}

ESL_String cc_to_string(const TCC_Header& header)
{
    return ESL_String::formatted("%s %s %s", cc_to_string(header.CcAddr).c_str(),
                                 cc_to_string(header.StackAddr).c_str(), cc_to_string(header.DLHandle).c_str());
}

ESL_String cc_to_string(const TInterBoxControlCode& code)
{
    return ESL_String::formatted("%s@%d", tid(code._ID).c_str(), code._Node);
}

ESL_String cc_to_string(const Callable& callable)
{
    // Ends in a blank that belongs to the text. cc_text yields a C string that goes to %s as it
    // is, while cc_fixed_text, used for the fixed fields elsewhere, yields an ESL_String and needs
    // c_str().
    return ESL_String::formatted("<%s> '%s'@%s ", cc_text(callable.ObjectName), cc_text(callable.Display),
                                 cc_text(callable.Address));
}

ESL_String cc_to_string(const TCC_3rdPartyExtClientID& id)
{
    return ESL_String::formatted("[%s/%s:%s]", cc_enum_text(NAME_ClientType, id.Client, client_type_prefix).c_str(),
                                 cc_enum_text(NAME_t_app_type, id.App, app_type_prefix).c_str(), tid(id.ID).c_str());
}

ESL_String cc_to_string(const TCC_InternalCallerDescr& caller)
{
    const bool user = DB_ID_is_valid(caller._UserID);
    const bool service = DB_ID_is_valid(caller._ServiceID);
    // The test for both ids must come first: either of the single tests below would also match
    // such a caller and drop the other id.
    if (user && service)
        return ESL_String::formatted("%s AGENT %s of %s", auth_status(caller._AStatus).c_str(),
                                     hex(caller._UserID).c_str(), hex(caller._ServiceID).c_str());
    if (user)
        return ESL_String::formatted("%s USER %s", auth_status(caller._AStatus).c_str(), hex(caller._UserID).c_str());
    // A service without a user prints no authentication status. A caller with neither valid id
    // falls through to UNKNOWN.
    if (service)
        return ESL_String::formatted("SERVICE %s", hex(caller._ServiceID).c_str());
    return ESL_String("UNKNOWN");
}

ESL_String cc_to_string(const TCC_TransferAuth& auth)
{
    // The code goes through masked and not through a text helper; printing the field directly
    // would put the secret into the text. Without a code the line ends in Code: ].
    return ESL_String::formatted("AUTH[Party: %s; Code: %s]", cc_to_string(auth.Caller).c_str(), masked(auth.Code));
}

ESL_String cc_to_string(const TCC_CallerAuth& auth)
{
    // Follows the transfer form, with the code masked in the same way, and adds the recording
    // option.
    return ESL_String::formatted("AUTH[Party: %s; Code: %s; Rec. Opt.: %s]", cc_to_string(auth.Caller).c_str(),
                                 masked(auth.Code),
                                 cc_enum_text(NAME_TRecordingOption, auth.RecOpt, recording_option_prefix).c_str());
}

ESL_String cc_to_string(const TCC_ConnectedPartyInfo& party)
{
    return ESL_String::formatted("id:%s, ext:%s, nd:%d, fn:%s, ln:%s, psdn:%s, s:%s", hex(party.id).c_str(),
                                 cc_fixed_text(party.extension).c_str(), party.node,
                                 cc_fixed_text(party.first_name).c_str(), cc_fixed_text(party.last_name).c_str(),
                                 cc_fixed_text(party.pseudonym).c_str(), tid(party.stack).c_str());
}

ESL_String cc_to_string(const TOwnerID& owner)
{
    // The tag decides whether User or Group is read. A group also prints its service type, with
    // the st prefix cut, because its id is shown in the context of that type.
    switch (owner._Type)
    {
    case OT_USER: return ESL_String::formatted("USER:%s", hex(owner.User._ID).c_str());
    case OT_GROUP:
        return ESL_String::formatted("GROUP:%s:%s", service_type(owner.Group._Type).c_str(),
                                     hex(owner.Group._ID).c_str());
    default: return ESL_String("UNKNOWN");
    }
}

ESL_String cc_to_string(const TCC_VMCallInfo& info)
{
    return ESL_String::formatted("VM Box Owner: %s; Accessed by: %s;", cc_to_string(info.MailBoxOwnerID).c_str(),
                                 hex(info.AccessingUserID).c_str());
}

ESL_String cc_to_string(const TCC_RecordingPartyInfo& party)
{
    return ESL_String::formatted("Own:%s; By:%s; For:%s", cc_to_string(party.OwnerID).c_str(),
                                 hex(party.AuthorID).c_str(), hex(party.AgentID).c_str());
}

ESL_String cc_to_string(const TRecordingState& state)
{
    // The number is the recording id. The flags text ends in a blank when a flag is set, so the
    // closing bracket then follows a space; without flags the brackets are empty: [7]<>.
    return ESL_String::formatted("[%d]<%s>", state.CcRecordingID, cc_to_string(state.Flags).c_str());
}

ESL_String cc_to_string(const TStamp& stamp)
{
    // An invalid stamp is caught before the number is built, so it cannot be mistaken for a real
    // value in the text.
    if (!TStamp_is_valid(stamp))
        return ESL_String("No_TStamp");
    // Packs both parts into one number, with vx above the low 16 bits: vx 2 and vminor 5 give 2 *
    // 65536 + 5 = 131077. The cast comes before the shift so that the upper bits of vx are kept in
    // 64 bits.
    const ESL_UINT64 number = ESL_UINT64(stamp.vx) << 16 | stamp.vminor;
    return ESL_String::formatted("%qd", static_cast<ESL_INT64>(number));
}

ESL_String cc_to_string(const TCC_VMBoxCallParam& param)
{
    // The options print as the raw bit set in hex and not as names: bits 0 and 2 give Opt:0x5.
    return ESL_String::formatted("Grt:%d;  Opt:0x%X;", param.Greeting, param.Options.__bits);
}

ESL_String cc_to_string(const TCC_3rdPartyExtAddr& addr)
{
    // The restriction text closes with a blank for each member, so two restrictions A and B read
    // Restr: A B ; here.
    return ESL_String::formatted("CallTo: %s (%s %s) search in %s; Restr: %s; ", cc_fixed_text(addr._CallTo).c_str(),
                                 cc_fixed_text(addr._PartyAddr).c_str(), cc_fixed_text(addr._PartyName).c_str(),
                                 cc_enum_text(NAME_TAddressSearchSpace, addr.SearchBy, search_space_prefix).c_str(),
                                 cc_to_string(addr.AddrRestr).c_str());
}

// Flag sets.

ESL_String cc_to_string(const ERequestFlag_set& set)
{
    return set_text(NAME_ERequestFlag, set.__bits, request_flag_count, request_flag_prefix);
}

ESL_String cc_to_string(const TAddrRestriction_set& set)
{
    return set_text(NAME_TAddrRestriction, set.__bits, restriction_count, restriction_prefix);
}

ESL_String cc_to_string(const GCM_ListenReqFlag_set& set)
{
    // Examines bit 0 alone, as its count is 1, and prints the member's name uncut.
    return set_text(NAME_GCM_ListenReqFlag, set.__bits, listen_flag_count, whole);
}

ESL_String cc_to_string(const ERecStateFlag_set& set)
{
    return set_text(NAME_ERecStateFlag, set.__bits, rec_state_count, rec_state_prefix);
}

// Every position ends in a bar, set or not, so the columns line up.
ESL_String cc_to_string(const TCC_AnswerType_set& set)
{
    ESL_String text(size_t(64));
    // Bits 0x5 give A||C|||, where A and C stand for members 0 and 2: five positions make five
    // bars. An empty set gives five bars and not an empty text, so callers cannot test the result
    // for emptiness to find an empty set.
    for (ESL_INT32 v = 0; v < answer_type_count; ++v)
    {
        if (is_set(set.__bits, v))
            text.append(cc_enum_text(NAME_TCC_AnswerType, v, answer_type_prefix).c_str());
        text.append("|");
    }
    return text;
}

ESL_String cc_to_string(const TVRRecordingType_set& set)
{
    ESL_String text(size_t(64));
    // The sign goes in front of each member that is set, so members 0 and 1 read +A+B, with no
    // trailing separator, and an empty set gives an empty text.
    for (ESL_INT32 v = 0; v < recording_type_count; ++v)
    {
        if (!is_set(set.__bits, v))
            continue;
        text.append("+");
        text.append(cc_enum_text(NAME_TVRRecordingType, v, recording_type_prefix).c_str());
    }
    return text;
}

// Logical addresses and pre-resolved routing.

ESL_String cc_to_string(const TLogAddr& addr)
{
    ESL_String text(size_t(512));
    // Type 0 prints no name, and the fields below are left out when empty, so a zeroed address
    // shrinks to {}. One that holds just the phone 100 reads {Phn:100; }.
    if (addr.AddrType__ != 0)
        text.append(cc_enum_text(NAME_TAddrType, addr.AddrType__, addr_type_prefix).c_str());
    text.append("{");
    // The field is converted first and the resulting text tested, so the test and the printed
    // value cannot differ. The URL and display fields work the same way.
    const ESL_String phone = cc_fixed_text(addr.Phn__);
    if (!phone.empty())
        text.append(ESL_String::formatted("Phn:%s; ", phone.c_str()).c_str());
    const ESL_String url = cc_fixed_text(addr.Url__);
    if (!url.empty())
        text.append(ESL_String::formatted("URL:%s; ", url.c_str()).c_str());
    const ESL_String display = cc_fixed_text(addr.Display__);
    if (!display.empty())
        text.append(ESL_String::formatted("Disp:%s; ", display.c_str()).c_str());
    // Tag 0 is taken as no pre-resolved data. The test stands here because the overload for
    // TPreresolvedInfo prints its Type: label for any tag.
    if (addr.PreInfo__._Type != 0)
        text.append(ESL_String::formatted("TPIT:%s; ", cc_to_string(addr.PreInfo__).c_str()).c_str());
    // Tests the raw bits and not the text. A bit above the examined members therefore brings up
    // the label with no name after it.
    if (addr.AddrRestr__.__bits != 0)
        text.append(ESL_String::formatted("Restr:%s;", cc_to_string(addr.AddrRestr__).c_str()).c_str());
    text.append("}");
    return text;
}

ESL_String cc_to_string(const TPreresolvedInfo& info)
{
    return ESL_String::formatted("Type: %s%s",
                                 cc_enum_text(NAME_TPreresolvedInfoType, info._Type, preresolved_prefix).c_str(),
                                 preresolved_arm(info).c_str());
}

ESL_String cc_to_string(const TPI_VoiceMail& arm)
{
    return ESL_String::formatted("%s, AuthResult: %s;", cc_to_string(arm.Info).c_str(),
                                 cc_enum_text(NAME_VMPASSWORD, arm.AuthPathwordResult, vm_password_prefix).c_str());
}

ESL_String cc_to_string(const TPI_DistributedVoiceMail& arm)
{
    return ESL_String::formatted("QJNodeID: %d; %s;", arm.QJNodeID, cc_to_string(arm.VMBoxInfo).c_str());
}

ESL_String cc_to_string(const TPI_ConferenceStack& arm)
{
    return ESL_String::formatted("IntConfID: %s;ParticipantID: %s;", hex(arm.IntConfID).c_str(),
                                 hex(arm.ParticipantID).c_str());
}

ESL_String cc_to_string(const TPI_ConferenceMixer& arm)
{
    return ESL_String::formatted("boxID: %d; portID: %d; anncmt: %s;", arm.boxID, arm.portID, cc_yes_no(arm.anncmt));
}

ESL_String cc_to_string(const TPI_Forward2User& arm)
{
    // The devices are passed as a raw mask to the helper that names them.
    return ESL_String::formatted("User: %s on %s", hex(arm.UserID).c_str(),
                                 meta_devices_to_string(arm.Devices._Devices).c_str());
}

ESL_String cc_to_string(const TPI_Device& arm)
{
    // The call nature keeps part of its prefix, because call_nature_prefix cuts just CALL_.
    return ESL_String::formatted("Dev:%s; User:%s; %s", hex(arm.DeviceID).c_str(), hex(arm.UserLink).c_str(),
                                 cc_enum_text(NAME_ECallNature, arm.CallNature, call_nature_prefix).c_str());
}

ESL_String cc_to_string(const TPI_DistrAgent& arm)
{
    return ESL_String::formatted("GroupID: %s; UserID: %s;", hex(arm.GroupID).c_str(), hex(arm.UserID).c_str());
}

ESL_String cc_to_string(const TPI_Monitoring& arm)
{
    return ESL_String::formatted("CC leg: %s", tid(arm.CClegID).c_str());
}

ESL_String cc_to_string(const TPI_BargeIn& arm)
{
    return ESL_String::formatted("CC leg: %s", tid(arm.CClegID).c_str());
}

ESL_String cc_to_string(const TPI_QJPickup& arm)
{
    return ESL_String::formatted("Pickup(%s %s %s)", hex(arm.GroupID).c_str(), hex(arm.UserID).c_str(),
                                 gcid(arm.CallID).c_str());
}

ESL_String cc_to_string(const TPI_ListenCallback& arm)
{
    // Reads 'actor'? leg[flags]. The flags are printed with their whole names and stay an empty
    // pair of brackets when none is set.
    return ESL_String::formatted("'%s'? %s[%s]", cc_fixed_text(arm.Actor).c_str(), tid(arm.CtrlLeg).c_str(),
                                 cc_to_string(arm.Flags).c_str());
}

ESL_String cc_to_string(const TPI_Refer3rd& arm)
{
    return ESL_String::formatted("Refer address: %s;", tid(arm.CallTo).c_str());
}

// Device addresses and their arms.

ESL_String cc_to_string(const TDevAddr& addr)
{
    // The kind goes in front of the braces and its data inside: an FXS address with port 3 gives
    // FXS{3}.
    return ESL_String::formatted("%s{%s}", cc_enum_text(NAME_TDevices, addr.Type, device_prefix).c_str(),
                                 device_arm(addr).c_str());
}

ESL_String cc_to_string(const TPSTNInterfaceAddr& addr)
{
    return ESL_String::formatted("IID=%d, Chan=%d", addr._InterfaceID, addr._Chan);
}

ESL_String cc_to_string(const TIpAddr& addr)
{
    // Both must be zero to count as absent. An address with IP 0 and a port, or with an IP and
    // port 0, is still printed in full.
    if (addr.IP == 0 && addr.Port == 0)
        return ESL_String("<no IP>");
    return ESL_String::formatted("IP: %pa:%d", unsigned(addr.IP), int(addr.Port));
}

ESL_String cc_to_string(const TFXSAddr& addr)
{
    return ESL_String::formatted("%d", int(addr.Port));
}

// The closing bracket has no opening one: that is the text the logs carry.
ESL_String cc_to_string(const TCallInfo& info)
{
    return ESL_String::formatted("User: %s Group: %s Device: %s]", hex(info.UserID).c_str(), hex(info.GroupID).c_str(),
                                 hex(info.DeviceNmb).c_str());
}

ESL_String cc_to_string(const TSIPEndPointDescr& descr)
{
    // The three kinds read different members: a server and a node print decimal numbers, a phone
    // prints a database id in hex. Any other kind gives an empty text, and the SIP text that
    // starts with this one then begins with a blank.
    switch (descr._Type)
    {
    case SEP_SERVER: return ESL_String::formatted("ITSP:%d", descr.YDBID);
    case SEP_PHONE: return ESL_String::formatted("PHN:%s", hex(descr.DBID).c_str());
    case SEP_QJNODE: return ESL_String::formatted("QJ:%d", descr.QJNODEID);
    default: return ESL_String();
    }
}

ESL_String cc_to_string(const TSipAddr& addr)
{
    ESL_String text(size_t(512));
    // The eleven conversions take their arguments by position, so a field added to the format
    // needs its argument at the same place. The two flags at the end print nothing when they are
    // off but keep their semicolons, so the number of fields in the line does not change.
    text.append(ESL_String::formatted(
                    "%s %s %s; Transport: %s; UA: %s; Params: %s; From: %s; Alert-info: %s - %s; %s; %s; ",
                    cc_to_string(addr.EPDescr).c_str(), cc_fixed_text(addr.Contact__).c_str(),
                    cc_to_string(addr.IpAddr).c_str(), cc_enum_text(NAME_TransportType, addr.Transport, whole).c_str(),
                    cc_fixed_text(addr.UserAgent__).c_str(), cc_fixed_text(addr.Params__).c_str(),
                    cc_fixed_text(addr.from_contact_name).c_str(), cc_fixed_text(addr.AlertInfo__).c_str(),
                    cc_enum_text(NAME_ERingType, addr.RingType, ring_type_prefix).c_str(),
                    addr.IsDomainIgnored ? "IGNORE DOMAIN" : "", addr.BlockPRACK ? "Block PRACKs" : "")
                    .c_str());
    const TSIPDevice_Profile_Option_List& options = addr.SIPProfileOptions;
    // Also catches a negative count. An address without options ends here, without the opt: label.
    if (options.len <= 0)
        return text;
    text.append("opt: ");
    // Takes the smaller of the count and the capacity, so the loop below never reads past the
    // array. If the array held 4 options and the count said 9, the first 4 would be shown and the
    // rest of the count ignored.
    const ESL_INT32 shown = options.len < sip_option_capacity ? options.len : sip_option_capacity;
    for (ESL_INT32 i = 0; i < shown; ++i)
        text.append(ESL_String::formatted("%d=%d;", int(options.list[i].tag), options.list[i].value).c_str());
    return text;
}

ESL_String cc_to_string(const TParkAddr& addr)
{
    // The slot and the extension are fixed text, and the callback address is a record printed by
    // its own overload inside cb(..).
    return ESL_String::formatted("at %s by %s cb(%s)", cc_fixed_text(addr.Slot).c_str(),
                                 cc_fixed_text(addr.ParkedByExt).c_str(), cc_to_string(addr.CallBack).c_str());
}

ESL_String cc_to_string(const TCallToMerge& merge)
{
    return ESL_String::formatted("MergeTo: %s", tid(merge.MergeTo).c_str());
}

ESL_String cc_to_string(const TBindAddr& addr)
{
    return ESL_String::formatted("<%s:%s>", hex(addr.DeviceNumber).c_str(), cc_fixed_text(addr.UniqId).c_str());
}

ESL_String cc_to_string(const TVoiceMailAddr& addr)
{
    return ESL_String::formatted("%s %s Path:%s;", cc_to_string(addr.Info).c_str(), cc_to_string(addr.Param).c_str(),
                                 cc_fixed_text(addr._ScriptPath).c_str());
}

ESL_String cc_to_string(const TPageGroupAddr& addr)
{
    return ESL_String::formatted("Timeout=%ld; prompt %s; port: %s", ESL_UINT64(addr._Timeout),
                                 cc_yes_no(addr._usePrompt), cc_yes_no(addr._AnalogPort));
}

ESL_String cc_to_string(const TPageServerAddr& addr)
{
    // The id stands alone without a label; the kind in front of the braces in the device text
    // tells what it belongs to.
    return tid(addr.URMID);
}

ESL_String cc_to_string(const TVoiceServiceAddr& addr)
{
    // The script is shown as location and path with a colon between them, the location without its
    // IO_ prefix.
    return ESL_String::formatted("ID: %s; URMLegID: %s; Script: %s:%s;", hex(addr.ServiceID).c_str(),
                                 tid(addr.OrgURMLegId).c_str(),
                                 cc_enum_text(NAME_t_io_type, addr._ScriptLocation, io_type_prefix).c_str(),
                                 cc_fixed_text(addr._ScriptPath).c_str());
}

ESL_String cc_to_string(const TVoiceMailReturn& addr)
{
    return ESL_String::formatted("%s Path: %s;", cc_to_string(addr.Info).c_str(),
                                 cc_fixed_text(addr._ScriptPath).c_str());
}

ESL_String cc_to_string(const TAuthSrvDevAddr& addr)
{
    // What is a mask and prints as raw hex, so its bits have to be looked up by hand; the
    // destination is a nested record.
    return ESL_String::formatted("ID=%s, What=0x%X, To=%s", tid(addr.ID).c_str(), addr.What._Mask,
                                 cc_to_string(addr.DestOK).c_str());
}

ESL_String cc_to_string(const TQJCallQJDevAddr& addr)
{
    // The number is decimal, the foreign call id uses the short form of the other call ids here,
    // and the destination prints through its own overload.
    return ESL_String::formatted("Node:%d; GCID:%s; Dest:%s", addr.BoxID, gcid(addr.ForeignCallID).c_str(),
                                 cc_to_string(addr.Dest).c_str());
}

ESL_String cc_to_string(const TACDQServerAddr& addr)
{
    return ESL_String::formatted("GroupID: %s URMCallDestID: %s", hex(addr.GroupID).c_str(),
                                 tid(addr.URMCallDestID).c_str());
}

ESL_String cc_to_string(const TACDQForPickup& addr)
{
    return ESL_String::formatted("GroupID: %s; Call: %s", hex(addr.GroupID).c_str(), gcid(addr.CallID).c_str());
}

ESL_String cc_to_string(const TACDQForAgent& addr)
{
    return ESL_String::formatted("GroupID: %s; UserID: %s", hex(addr.GroupID).c_str(), hex(addr.UserID).c_str());
}

ESL_String cc_to_string(const TFAXStackAddr& addr)
{
    // Ends in a blank that is part of the text, so inside the braces of a device address it stands
    // before the closing one.
    return ESL_String::formatted("FAX: GroupID: %s UserID: %s ", hex(addr._GroupID).c_str(), hex(addr._UserID).c_str());
}

ESL_String cc_to_string(const TACDAgentAddr& addr)
{
    // The group type goes through service_type, as in the owner text, so both show the same name
    // for the same type.
    return ESL_String::formatted("GroupID: %s AgentID: %s GroupType: %s, flags: %d, URMCallDestID: %s",
                                 hex(addr.GroupID).c_str(), hex(addr.AgentID).c_str(),
                                 service_type(addr.TypeID).c_str(), int(addr.Flags), tid(addr.URMCallDestID).c_str());
}

ESL_String cc_to_string(const TFxoTestCallAddr& addr)
{
    // Prints true or false here, not the yes or no of cc_yes_no that other records use; tools that
    // search the text must know both forms.
    return ESL_String::formatted("directDevCall: %s, stackType: %s", addr.directDevCall ? "true" : "false",
                                 cc_enum_text(NAME_TStackType, addr.stackType, stack_type_prefix).c_str());
}

ESL_String cc_to_string(const TSip2AnalogAddr& addr)
{
    return ESL_String::formatted("Contact: %s GW: %s %s", cc_fixed_text(addr.Contact__).c_str(),
                                 cc_fixed_text(addr.DestinationGW__).c_str(), cc_to_string(addr.IpAddr).c_str());
}

ESL_String cc_to_string(const TAnalog2SipAddr& addr)
{
    return ESL_String::formatted("Contact: %s GW: %s %s", cc_fixed_text(addr.Contact__).c_str(),
                                 cc_fixed_text(addr.SourceGW__).c_str(), cc_to_string(addr.IpAddr).c_str());
}

ESL_String cc_to_string(const TConfJoinAddr& addr)
{
    // The caller id, caller name and conference id are fixed text, while the participant is a
    // database id in hex.
    return ESL_String::formatted("PartID: %s; CID: %s; CIN: %s; Conf %s", hex(addr.ParticipantId).c_str(),
                                 cc_fixed_text(addr.caller_id).c_str(), cc_fixed_text(addr.caller_name).c_str(),
                                 cc_fixed_text(addr.conf_id).c_str());
}

ESL_String cc_to_string(const TAuthConfDevAddr& addr)
{
    return ESL_String::formatted("Port=%d", addr.PortID);
}

ESL_String cc_to_string(const TACDOutboundAddr& addr)
{
    return ESL_String::formatted("CampaignID: %s", hex(addr.CampaignID).c_str());
}

ESL_String cc_to_string(const TConfMixAddr& addr)
{
    // The number follows the label because several values can share UNKNOWN: a type 7 without a
    // label of its own reads CallType UNKNOWN(7).
    return ESL_String::formatted("ConfPortID: %d DspChnlID: %d CallType %s(%d)", addr._ConfPortID, addr._DspChan,
                                 conf_mix_call_label(addr._CallType), int(addr._CallType));
}

ESL_String cc_to_string(const TMixMonitoring& monitoring)
{
    // The arrow runs from _LegC to _LegA, with the call id and the monitoring type in front.
    return ESL_String::formatted("%s:%s(%s->%s)", gcid(monitoring._GCallID).c_str(),
                                 cc_enum_text(NAME_TMonitoringType, monitoring._Type, monitoring_prefix).c_str(),
                                 tid(monitoring._LegC._CCLegID).c_str(), tid(monitoring._LegA._CCLegID).c_str());
}

ESL_String cc_to_string(const TUserBasics& user)
{
    return ESL_String::formatted("%s[%s]", cc_fixed_text(user.Ext).c_str(), hex(user.ID).c_str());
}

ESL_String cc_to_string(const TCHRContext& context)
{
    // The context is printed here once and reused by the find-me texts below, so a change shows in
    // both of them.
    return ESL_String::formatted("<%s> find %s check %s", gcid(context.MainCallID).c_str(),
                                 cc_to_string(context.Dest).c_str(), hex(context.Callee).c_str());
}

ESL_String cc_to_string(const TFindMeAddrRule& rule)
{
    // Adds the rule's id to the text of the context it runs in.
    return ESL_String::formatted("Rule:%s in cx %s", hex(rule.RuleID).c_str(), cc_to_string(rule.Context).c_str());
}

ESL_String cc_to_string(const TFindMeAddrCall& call)
{
    // Gives the context alone, so it reads like a rule's text without the part in front.
    return cc_to_string(call.Context);
}

ESL_String cc_to_string(const TVMEscalationAddrCall& call)
{
    // The owner goes through its own overload, which tells a user from a group.
    return ESL_String::formatted("MB owner: %s", cc_to_string(call.mailboxOwner_).c_str());
}

ESL_String cc_to_string(const TOutbCampaignAddrCall& call)
{
    return ESL_String::formatted("cmp: %s, instance: '%s'", hex(call.campaign_).c_str(),
                                 cc_fixed_text(call.instanceID_).c_str());
}

ESL_String cc_to_string(const TWebchatAddrCall& call)
{
    // The leg type keeps its whole name, since this enumeration is passed with no prefix to cut.
    return ESL_String::formatted("id: '%s', session: %s, tp: %s", cc_fixed_text(call.id_).c_str(),
                                 tid(call.session_).c_str(),
                                 cc_enum_text(NAME_EWebchatLegType, call.tp_, whole).c_str());
}

ESL_String cc_to_string(const TWebchatIntAddrCall& call)
{
    return ESL_String::formatted("u: %s", hex(call.user_id_).c_str());
}

ESL_String cc_to_string(const TWebchatFwd2User& call)
{
    return ESL_String::formatted("user: %s, session: %s", hex(call.user_id_).c_str(), tid(call.session_).c_str());
}

ESL_String cc_to_string(const TWebchatFwd2ACD& call)
{
    // The mask is printed in decimal with %u, unlike the hex masks above: bits 0 and 1 read mask:
    // 3.
    return ESL_String::formatted("group: %s, mask: %u, session: %s", hex(call.group_id_).c_str(), call.URMSSMask_,
                                 tid(call.session_).c_str());
}

// The agent form starts with the group form of its own leading fields.
ESL_String cc_to_string(const TWebchatFwd2Agent& call)
{
    // The initializer fills the members by position, so it depends on the group record declaring
    // its id, mask and session in this order. The result reads group: G, mask: 3, session: S,
    // user: U.
    const TWebchatFwd2ACD group = {call.group_id_, call.URMSSMask_, call.session_};
    return ESL_String::formatted("%s, user: %s", cc_to_string(group).c_str(), hex(call.user_id_).c_str());
}

ESL_String cc_to_string(const TWarmTransfer& transfer)
{
    // The tilde and the plus sign mark the pair of legs; the order in the text is that of the
    // fields, Leg1 first.
    return ESL_String::formatted("~(%s+%s)", tid(transfer.Leg1).c_str(), tid(transfer.Leg2).c_str());
}

ESL_String cc_to_string(const TWarmTransferBlind& transfer)
{
    // Reads call(listening leg->target)(by leg). The target is fixed text and the legs are ids, so
    // the part after the arrow may be empty when no target is set.
    return ESL_String::formatted("%s(%s->%s)(by %s)", gcid(transfer.LockCallID).c_str(),
                                 tid(transfer.ListenLeg).c_str(), cc_fixed_text(transfer.TransferTo).c_str(),
                                 tid(transfer.TransferLeg).c_str());
}

// The two halves of an address together, and caller with callee.

ESL_String cc_to_string(const TUserAddr& addr)
{
    // The device half comes first and keeps its braces even when empty, so the logical half can
    // still be found after it.
    return ESL_String::formatted("%s %s", cc_to_string(addr.DevAddr).c_str(), cc_to_string(addr.LogAddr).c_str());
}

ESL_String cc_to_string(const TFullAddr& addr)
{
    // Holds a line break between the two parties, so the result takes two lines in a log, unlike
    // the other formats here.
    return ESL_String::formatted("From: %s\nTo: %s", cc_to_string(addr.From).c_str(), cc_to_string(addr.To).c_str());
}
