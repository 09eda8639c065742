// The third-party command forms, the message envelope, the media a message
// carries and the module's other texts.
#include <cstddef>

#include "ipc/text/cc_message_text.h"
#include "ipc/text/cc_message_text_support.h"
#include "ipc/text/ipc_id_text.h"

// Commands on behalf of a third party.

ESL_String cc_to_string(const TCC_3rdPartyInfoBody& body)
{
    ESL_String text = cc_enum_text(NAME_TCC_3rdPartyInfoType, body.InfoType, 12);
    text.append(": ");
    // InfoType alone decides which operator ID is read, so an ID left over from another type never
    // reaches the text. An unlisted value is printed as its raw number, which keeps an unexpected
    // type visible.
    switch (body.InfoType)
    {
    case TCC_3rdType_Empty: text.append("void"); break;
    case TCC_3rdType_CallFrom:
        // Any temporary string built inside the call lives until the end of the full expression,
        // so the pointer from c_str() is still valid while the text is formatted. The nested calls
        // throughout rely on this; storing such a pointer in a variable first would leave it
        // dangling.
        cc_append_formatted(text, "CallFromOperatorID: %s", DB_ID_to_hex_string(body.CallFromOperatorID).c_str());
        break;
    case TCC_3rdType_Pickup:
        cc_append_formatted(text, "PickupToOperatorID: %s", DB_ID_to_hex_string(body.PickupToOperatorID).c_str());
        break;
    default: cc_append_formatted(text, "Unknown InfoType(%d)", static_cast<int>(body.InfoType)); break;
    }
    return text;
}

ESL_String cc_to_string(const TCC_ForceSessionControlInfo& info)
{
    // The control type is looked up only when the force value is TCC_FSCT_FORCE. For any other
    // value the string stays empty and the result ends in an empty pair of parentheses.
    const ESL_String type =
        info.Force == TCC_FSCT_FORCE ? cc_enum_text(NAME_SessionControlType, info.ControlType, 4) : ESL_String();
    return cc_formatted_in(48, "%s(%s)", cc_enum_text(NAME_TCC_ForceSessionControlType, info.Force, 9).c_str(),
                           type.c_str());
}

ESL_String cc_to_string(const TCC_3rdPartyInfo& info)
{
    // Nests the two forms above: a pickup reads as source, force value with its parentheses, call
    // handle, and then after the semicolon the body's own "type: PickupToOperatorID: ..." text.
    return cc_formatted_in(128, "%s, %s, QJUID: %s; %s", cc_enum_text(NAME_TCC_3rdPartySource, info.source, 17).c_str(),
                           cc_to_string(info.force_session_control_info).c_str(),
                           QJUID_to_string(info.CallHandle).c_str(), cc_to_string(info.body).c_str());
}

ESL_String cc_to_string(const TCC_Setup3rd& setup)
{
    // The text carries its own line feed at the end, so whatever a caller appends starts on a new
    // line.
    return cc_formatted_in(512, "ClientId: %s; FullAddr: %s; ThirdPartyInfo: %s\n",
                           cc_to_string(setup.ClientId).c_str(), cc_to_string(setup.FullAddr).c_str(),
                           cc_to_string(setup.ThirdPartyInfo).c_str());
}

ESL_String cc_to_string(const TCC_3rdPartyExtSetup& setup)
{
    // Spans three lines, with From and To on their own. The nine arguments match the nine
    // conversions by position only, so a new field must go into the format and the argument list
    // at the same place. The unlabelled value after Caller is the call nature.
    return cc_formatted_in(
        512, "Sch=%s CID=%s; by server: %s; DL=%s Caller=%s %s Auth: %s\nFrom: %s\nTo: %s",
        cc_enum_text(NAME_TCC_3rdPartyExtCallScheme, setup.Scheme, 12).c_str(), cc_to_string(setup.ClientID).c_str(),
        TID_to_string(setup.ServerLoginID).c_str(), cc_to_string(setup.DLHandle).c_str(),
        cc_to_string(setup.Caller).c_str(), cc_enum_text(NAME_ECallNature, setup.CallNature, 5).c_str(),
        cc_to_string(setup.Auth).c_str(), cc_to_string(setup.From).c_str(), cc_to_string(setup.To).c_str());
}

namespace {

ESL_String command_arm_text(const TCC_3rdCmdSel& command)
{
    // MsgType says which member of the command is valid, so nothing else may be read. A type
    // without a case yields the empty text, which the caller shows as "name()".
    switch (command.MsgType)
    {
    case CC_CUI_DISC_REQ: return cc_enum_text(NAME_TCC_Cause, command.Cause, 0);
    case CC_CUI_TRANSFER_REQ: return cc_to_string(command.TransferReq);
    case CC_CUI_MERGE_REQ: return cc_to_string(command.MergeReq);
    case CC_CUI_SPLIT_REQ: return cc_to_string(command.SplitReq);
    // Prints the media alone, whereas a CC_CUI_SWITCH_MEDIA message in the envelope goes through
    // the form of the whole switch-media body.
    case CC_CUI_SWITCH_MEDIA: return cc_to_string(command.SwitchMedia.Media);
    case CC_CUI_START_RECORDING: return cc_to_string(command.StartRecording);
    case CC_CUI_STOP_RECORDING: return cc_to_string(command.StopRecording);
    default: return ESL_String();
    }
}

// TCC_Command3rd and TCC_CommandBack share the header, the body and the text.
template <typename Command>
ESL_String command_text(const Command& command)
{
    // The template needs only matching member names: Header.CCAddr.LegID, Header.ClientAddr,
    // Body.RspNeed and Body.Cmd. Renaming one of them in either command type stops the build here.
    const TCC_3rdCmdSel& selected = command.Body.Cmd;
    ESL_String text = cc_formatted_in(256, "<%s>->%s %s %s ", TID_to_string(command.Header.CCAddr.LegID).c_str(),
                                      cc_to_string(command.Header.ClientAddr).c_str(),
                                      cc_enum_text(NAME_TCC_ReqRspType, command.Body.RspNeed, 3).c_str(),
                                      cc_enum_text(NAME_TCC_MsgType, selected.MsgType, 0).c_str());
    // Only a media switch adds its contents; other commands show just their type, and their text
    // ends with the blank from the format above. The full contents come from the TCC_3rdCmdSel
    // form instead.
    if (selected.MsgType == CC_CUI_SWITCH_MEDIA)
        cc_append_formatted(text, "Media: %s", cc_to_string(selected.SwitchMedia.Media).c_str());
    return text;
}

} // namespace

ESL_String cc_to_string(const TCC_3rdCmdSel& command)
{
    return cc_formatted_in(256, "%s(%s)", cc_enum_text(NAME_TCC_MsgType, command.MsgType, 0).c_str(),
                           command_arm_text(command).c_str());
}

ESL_String cc_to_string(const TCC_Command3rd& command)
{
    return command_text(command);
}

ESL_String cc_to_string(const TCC_CommandBack& command)
{
    return command_text(command);
}

ESL_String cc_to_string(const TCC_Response3rdPartyCommandBody& body)
{
    // _AckType selects the one acknowledgement that may be read. With any other type the text is
    // empty, and the response form that embeds it ends right after its colon.
    switch (body._AckType)
    {
    case CC_MERGE_ACK: return cc_to_string(body.MergeAck);
    case CC_SPLIT_ACK: return cc_to_string(body.SplitAck);
    case CC_MEDIA_COMMAND_ACK: return cc_formatted_in(256, "Media: %s", cc_to_string(body.MediaAck.Media).c_str());
    default: return ESL_String();
    }
}

ESL_String cc_to_string(const TCC_Response3rdPartyCommand& response)
{
    // The type of the answer comes first and the command it answers second, so a merge
    // acknowledgement reads as "acknowledgement on command: details".
    return cc_formatted_in(128, "%s on %s: %s", cc_enum_text(NAME_TCC_MsgType, response.Body._AckType, 0).c_str(),
                           cc_enum_text(NAME_TCC_MsgType, response.OriginalCmd, 0).c_str(),
                           cc_to_string(response.Body).c_str());
}

ESL_String cc_to_string(const TCC_CmdResponse& response)
{
    ESL_String text = cc_formatted_in(256, "<%s>->%s %s %s ", TID_to_string(response.Header.CCAddr.LegID).c_str(),
                                      cc_to_string(response.Header.ClientAddr).c_str(),
                                      cc_enum_text(NAME_TCC_CmdResponseType, response.Body.CmdResponseType, 12).c_str(),
                                      cc_enum_text(NAME_TCC_Cause, response.Cause, 6).c_str());
    // Body.CmdRsp is read only for this response type. For the others the line stops after the
    // cause and its blank.
    if (response.Body.CmdResponseType == CC_3RDPARTY_COMMAND_RESPONSE)
        text.append(cc_to_string(response.Body.CmdRsp).c_str());
    return text;
}

// The envelope.

namespace {

// The body's text for the types that have one; the empty text for the
// others, whose body (if any) is not read.
ESL_String body_text(const TCC_MsgBody& body)
{
    // A new message type needs a case here that reads the member belonging to that type, plus a
    // cc_to_string overload for the member. Without the case it falls to the default and shows
    // only its name.
    switch (body.MsgType)
    {
    case CC_SETUP_IND: return cc_to_string(body.SetupInd);
    case CC_SETUP_REQ: return cc_to_string(body.SetupReq);
    case CC_SETUP_ACK: return cc_to_string(body.SetupAck);
    case CC_PROCESS_IND: return cc_to_string(body.ProcessInd);
    case CC_CONNECT_IND: return cc_to_string(body.ConnectInd);
    case CC_CONNECT_REQ: return cc_to_string(body.ConnectReq);
    case CC_CONNECT_REQ_ACK: return cc_to_string(body.ConnectReqAck);
    case CC_CONNECT_IND_ACK: return cc_to_string(body.ConnectIndAck);
    case CC_RECONNECT_IND: return cc_to_string(body.ReconnectInd);
    case CC_RECONNECT_REQ: return cc_to_string(body.ReconnectReq);
    case CC_DIGITS_IND: return cc_to_string(body.DigitsInd);
    case CC_INFO_IND: return cc_to_string(body.Info);
    case CC_TRANSFER_REQ: return cc_to_string(body.TransferReq);
    case CC_TRANSFER_IND: return cc_to_string(body.TransferI);
    case CC_TRANSFER_IND_ACK: return cc_to_string(body.TransferAck);
    case CC_CONTAINER: return cc_to_string(body.Container);
    case SS_CONTAINER: return cc_to_string(body.SSContainer);
    case CC_SET_CC_ADDR: return cc_to_string(body.ChangeAddr);
    case CC_SIGNAL_DETECTION_REQ: return cc_to_string(body.SignalDetReq);
    case CC_SIGNAL_IND: return cc_to_string(body.SignalInd);
    case CC_CALL_PARAM_CHANGE: return cc_to_string(body.CallParam);
    case CC_FAR_END_CHANGE: return cc_to_string(body.ChangeFarEndInfo);
    case CC_MERGE_REQ: return cc_to_string(body.MergeReq);
    case CC_CUI_MERGE_REQ: return cc_to_string(body.CUIMergeReq);
    case CC_SPLIT_REQ: return cc_to_string(body.SplitReq);
    case CC_CUI_SPLIT_REQ: return cc_to_string(body.CUISplitReq);
    case CC_SPLIT_ACK: return cc_to_string(body.SplitAck);
    case CC_PARK_INFO: return cc_to_string(body.ParkInfo);
    case SS_PARK_INFO: return cc_to_string(body.SSParkInfo);
    case CC_CUI_SWITCH_MEDIA: return cc_to_string(body.CUISwitchMedia);
    case CC_CUI_START_RECORDING: return cc_to_string(body.StartRecording3rd);
    case CC_MEDIA_INFO_REQ: return cc_to_string(body.MediaInfoReq);
    case CC_MEDIA_INFO_RSP: return cc_to_string(body.MediaInfoRsp);
    case SS_MEDIA_INFO_REQ: return cc_to_string(body.SSMediaInfoReq);
    case SS_MEDIA_INFO_RSP: return cc_to_string(body.SSMediaInfoRsp);
    case CC_ADD_MEDIA_REQ: return cc_to_string(body.MediaAdd);
    case CC_REMOVE_MEDIA_REQ: return cc_to_string(body.MediaRemove);
    case CC_VRM_NOTIFICATION: return cc_to_string(body.VRMNotification);
    case SS_TRANSFER_IND: return cc_to_string(body.SSTransferI);
    case SS_MERGE_IND: return cc_to_string(body.MergeInd);
    // SS_NEW_RECORDING_MACHINE carries a TSS_NewRecSM, which has no text form
    // and is never read as another record.
    default: return ESL_String();
    }
}

} // namespace

ESL_String cc_to_string(const TCC_MsgBody& body)
{
    ESL_String text(cc_enum_text(NAME_TCC_MsgType, body.MsgType, 0).c_str(), 512);
    // The blank is added before the body is known to have a text, so a type without one gives its
    // name followed by a single blank.
    text.append(" ");
    text.append(body_text(body).c_str());
    return text;
}

ESL_String cc_to_string(const TCC_Message& message, bool with_body)
{
    ESL_String text = cc_formatted_in(512, "%s; ", cc_to_string(message.Header).c_str());
    // Without the body only MsgType is read from it. Both branches create temporaries that last
    // until append returns, so the chosen pointer stays valid for the copy.
    text.append(with_body ? cc_to_string(message.Body).c_str()
                          : cc_enum_text(NAME_TCC_MsgType, message.Body.MsgType, 0).c_str());
    cc_append_formatted(text, "; Cause: %s", cc_enum_text(NAME_TCC_Cause, message.Cause, 6).c_str());
    return text;
}

// The media a message carries.

namespace {

const t_media_ext& default_media()
{
    // A function-local static: built once, on first use, safely across threads.
    static const t_media_ext media = [] {
        // The empty braces zero the record. The address type is then set by name, so the default
        // does not depend on which number MT_UNDEFINED has.
        t_media_ext value{};
        value.ADescr.type = MT_UNDEFINED;
        return value;
    }();
    return media;
}

// The media field of a setup or connect body; null for any other type.
// Body is TCC_MsgBody, const or not.
template <typename Body>
auto body_media(Body& body) -> decltype(&body.SetupInd.Media)
{
    // The return type follows the constness of Body: a const message gives a pointer to const
    // media, a mutable one a pointer that can be written through. The pointer leads into the body
    // itself, so it is meaningful only while the message exists and keeps its MsgType.
    switch (body.MsgType)
    {
    case CC_SETUP_IND: return &body.SetupInd.Media;
    case CC_SETUP_REQ: return &body.SetupReq.Media;
    case CC_CONNECT_IND: return &body.ConnectInd.Media;
    case CC_CONNECT_REQ: return &body.ConnectReq.Media;
    case CC_CONNECT_REQ_ACK: return &body.ConnectReqAck.Media;
    case CC_CONNECT_IND_ACK: return &body.ConnectIndAck.Media;
    default: return nullptr;
    }
}

// The media-information body of the four media-information types; null otherwise.
TCC_MediaInfo* media_info(TCC_MsgBody& body)
{
    // Kept apart from body_media because only the setter uses it: cc_set_message_media stores
    // media into a CC_MEDIA_INFO_REQ, but cc_message_media called on that same message returns the
    // default record.
    switch (body.MsgType)
    {
    case CC_MEDIA_INFO_REQ: return &body.MediaInfoReq;
    case CC_MEDIA_INFO_RSP: return &body.MediaInfoRsp;
    case SS_MEDIA_INFO_REQ: return &body.SSMediaInfoReq;
    case SS_MEDIA_INFO_RSP: return &body.SSMediaInfoRsp;
    default: return nullptr;
    }
}

} // namespace

const t_media_ext& cc_message_media(const TCC_Message& message)
{
    const t_media_ext* media = body_media(message.Body);
    // The result refers either into the message or to the static default, never to a copy. A
    // caller that needs the media beyond the life of the message, or across a change to it, must
    // copy it.
    return media ? *media : default_media();
}

void cc_set_message_media(TCC_Message& message, const t_media_ext& media)
{
    // MsgType must be set before this call, since it picks the destination. When both lookups give
    // null nothing is written, and the caller gets no sign of it.
    if (t_media_ext* field = body_media(message.Body))
        *field = media;
    else if (TCC_MediaInfo* info = media_info(message.Body))
        info->Media = media;
}

// Other texts.

const char* cc_answer_label(bool auto_answer)
{
    // Both results are string literals, so the caller may keep the pointer and must not free it.
    return auto_answer ? "ANS" : "RNG";
}

ESL_String cc_to_string(DBError error)
{
    return ESL_String(NAME_DBError(error));
}

ESL_String cc_to_string(TStackType type)
{
    return cc_enum_text(NAME_TStackType, type, 6);
}

ESL_String cc_to_string(const TSIPDevice_Profile_Option_List& options, bool one_per_line)
{
    // len travels beside the nine options and may claim more, or be negative.
    const int held = static_cast<int>(sizeof options.list / sizeof options.list[0]);
    // Limits the loop to the entries that exist: a len of 12 gives 9, -1 gives 0 and 5 stays 5.
    // Without it the loop could read past the array.
    const int count = options.len < 0 ? 0 : options.len > held ? held : options.len;
    ESL_String text(size_t(256));
    // The number printed is the position in the list, not the tag. The separator follows the last
    // option too, so two options on separate lines end in two line feeds; an empty list gives an
    // empty text.
    for (int i = 0; i < count; ++i)
        cc_append_formatted(text, "%d: %s: %d%c", i,
                            cc_enum_text(NAME_TSIPDevice_Profile_Option_Tag, options.list[i].tag, 4).c_str(),
                            options.list[i].value, one_per_line ? '\n' : ' ');
    return text;
}

namespace {

// One column of the flag text. A clear text of "." marks a field that has nothing to say when its
// bits are off but still holds its place.
struct Flag_Field
{
    ESL_UINT32 bits; // the field reads as set when any of these is set
    const char* set;
    const char* clear;
};

constexpr ESL_UINT32 bit(int n)
{
    // The one is widened to the unsigned type before the shift, so even bit 31 would not touch a
    // sign bit. n must stay between 0 and 31.
    return ESL_UINT32(1) << n;
}

// Bits 8 to 11, 19 and 31 are not shown; for 14 to 17 the minus sign stands
// for a set bit.
constexpr Flag_Field flag_fields[] = {
    {bit(0), "+T", "-T"},      {bit(1), "+H", "-H"},
    {bit(2), "VM", "."},       {bit(3), "toVM", "."},
    {bit(4), "3o", "."},       {bit(5), "Prk", "."},
    {bit(6), "Ret", "."},      {bit(7), "+Ur", "-Ur"},
    {bit(12), "+R", "-R"},     {bit(13), "+CR", "-CR"},
    {bit(14), "-M", "+M"},     {bit(15), "-ID", "+ID"},
    {bit(16), "-Rfr", "+Rfr"}, {bit(17), "-PCnf", "+PCnf"},
    {bit(18), "3r", "."},      {bit(20), "+SM", "-SM"},
    {bit(21), "+Brg", "-Brg"}, {bit(22), "2nd", "."},
    {bit(23), "DasH", "."},    {bit(24), "SH", "."},
    {bit(25), "Fnd", "."},     {bit(26), "toFnd", "."},
    {bit(27), "+C", "-C"},     {bit(28), "Mix", "."},
    {bit(29), "Cnf", "."},     {bit(28) | bit(29), "CnfVS2", "."},
    {bit(30), "PAIR", "."},
};

constexpr int flag_field_count = 27;
// Stops the build when a row is added or dropped without changing the count, which the header also
// promises to readers of the text.
static_assert(sizeof flag_fields / sizeof flag_fields[0] == flag_field_count);

} // namespace

ESL_String cc_flag_word_to_string(ESL_UINT32 flags)
{
    // The full word comes first, so bits without a column can still be read from it. For
    // 0x00000005 the text begins "0x00000005:|+T|-H|VM|.|.|.|.|-Ur|".
    ESL_String text = cc_formatted_in(160, "0x%08X:|", static_cast<unsigned>(flags));
    for (const Flag_Field& field : flag_fields)
    {
        // Columns appear in table order and each prints something, so a column's position is fixed
        // whatever the flags. With only bit 29 set, Mix shows ".", while both Cnf and CnfVS2
        // appear, because one bit of the pair is enough.
        text.append((flags & field.bits) != 0 ? field.set : field.clear);
        text.append("|");
    }
    return text;
}
