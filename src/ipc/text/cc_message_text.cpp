/*
 * Turns media descriptors and call-control message bodies into readable text for log lines. Each
 * overload reads one const structure and returns a new string, keeping no state between calls, so
 * no order of calls is needed. A message body is rendered by nesting: its overload formats its own
 * numbers and flags and calls the overloads of its parts, so a change to the text of a small part
 * such as a media address shows up in the bodies that contain it. Enumerators pass through
 * cc_enum_text with a skip count that must match the prefix of their type, and character arrays
 * pass through cc_fixed_text. Where a type field or a change mask says which parts apply, it is
 * tested before those parts are read.
 */
#include "ipc/text/cc_message_text.h"

#include "ipc/text/cc_message_text_support.h"
#include "ipc/text/ipc_gcid_text.h"
#include "ipc/text/ipc_id_text.h"
#include "ipc/language_types.h"

// Media.

ESL_String cc_to_string(const t_media_addr_descr& descr)
{
    // An undefined type ends the text here, so the id, application and network fields are not
    // printed for an address that was never filled in.
    if (descr.type == MT_UNDEFINED)
        return ESL_String("UNDEFINED");
    // The skip count 3 removes "MT_" from the media type. Inside the brackets mid is decimal and
    // hash is hexadecimal: mid 7 with hash 255 prints as [7:FF]. The c_str() pointers belong to
    // temporaries that live until the end of the full expression, so they must be used within this
    // one call and not stored for later.
    return cc_formatted_in(128, "%s[%d:%X]@%s@%d, %pa:%d", cc_enum_text(NAME_t_media_type, descr.type, 3).c_str(),
                           descr.id.mid, static_cast<unsigned>(descr.id.hash),
                           cc_enum_text(NAME_t_app_type, descr.app.type, 3).c_str(), descr.app.node,
                           static_cast<unsigned>(descr.addr.ip), static_cast<int>(descr.addr.port));
}

ESL_String cc_to_string(const t_media_encod_descr& descr)
{
    // Both halves must be defined; a known type with an undefined codec, or the reverse, still
    // prints as EMPTY.
    if (descr.Type == SIPMEDIA_UNDEFINED || descr.Codec.Type == CODEC_UNDEFINED)
        return ESL_String("EMPTY");
    // The skip counts are the prefix lengths: 9 for "SIPMEDIA_" and 6 for "CODEC_".
    return cc_formatted_in(64, "Type: %s, Codec: %s", cc_enum_text(NAME_t_sip_media_descr_type, descr.Type, 9).c_str(),
                           cc_enum_text(NAME_t_media_codec, descr.Codec.Type, 6).c_str());
}

ESL_String cc_to_string(const t_sip_media_descr& descr)
{
    ESL_String text(cc_enum_text(NAME_t_sip_media_descr_type, descr.Type, 9).c_str(), 64);
    text.append("(");
    // The codec array is a list ended by its first CODEC_UNDEFINED entry, or by the end of the
    // array when it is full. Entries after that first undefined one are not printed, even if they
    // hold a codec.
    for (const t_codec_descr& codec : descr.Codecs)
    {
        if (codec.Type == CODEC_UNDEFINED)
            break;
        text.append(cc_enum_text(NAME_t_media_codec, codec.Type, 6).c_str());
        // The separator follows each codec, so two codecs A and B give "(A B )", and a list that
        // starts with an undefined entry gives "()".
        text.append(" ");
    }
    text.append(")");
    return text;
}

ESL_String cc_to_string(const t_sip_media& media)
{
    ESL_String text(size_t(128));
    // The same rule as for the codecs applies one level up: the first descriptor of undefined type
    // ends the list. If that is the first entry, nothing is appended.
    for (const t_sip_media_descr& descr : media.DList)
    {
        if (descr.Type == SIPMEDIA_UNDEFINED)
            break;
        text.append(cc_to_string(descr).c_str());
    }
    return text;
}

ESL_String cc_to_string(const t_media_ext& media)
{
    // The normal mode prints as nothing, so a mode name in the log marks an exception. The string
    // is kept in a named local because its c_str() is used in a later statement, where a temporary
    // from this one would already be gone.
    const ESL_String mode =
        media.MediaMode != MM_NORMAL ? cc_enum_text(NAME_t_media_mode, media.MediaMode, 3) : ESL_String();
    // With the reduction flag off, normal mode, zero bandwidth, an undefined address and no SIP
    // descriptors, the result is "MEDIA( V{Band:0} A{UNDEFINED })".
    return cc_formatted_in(256, "MEDIA(%s%s V{Band:%u} A{%s %s})", media.noJBreduction ? "NO JB red " : "",
                           mode.c_str(), static_cast<unsigned>(media.VideoBandwidth),
                           cc_to_string(media.ADescr).c_str(), cc_to_string(media.SIPMedia).c_str());
}

// The labels stay even when nothing is set: an undefined address and an undefined codec give
// "ADescr: UNDEFINED EDescr: EMPTY".
ESL_String cc_to_string(const t_media& media)
{
    return cc_formatted_in(192, "ADescr: %s EDescr: %s", cc_to_string(media.ADescr).c_str(),
                           cc_to_string(media.EDescr).c_str());
}

ESL_String cc_to_string(const t_recording_info& info)
{
    return cc_formatted_in(64, "<%d:%s>", info.id, cc_to_string(info.storage).c_str());
}

// Setup, connect and reconnect bodies.

ESL_String cc_to_string(const TCC_SetupInd& body)
{
    // The text spans four lines: addresses, media, the three authorisation parts, then flags and
    // scalars. After THFC come two separate values, THFMask and SupportedCodecs, both hexadecimal
    // but only the first with 0x: 16 and 255 print as "THFC:0x10/FF". The casts to unsigned give
    // the variable arguments the type that %X expects.
    return cc_formatted_in(
        512, "%s\n%s\n%s > %s by %s\nEncr:%s; ReferedBy:%s; LinkedTo:%s; Lang:%s; THFC:0x%X/%X; AutoAns:%d",
        cc_to_string(body.FullAddr).c_str(), cc_to_string(body.Media).c_str(), cc_to_string(body.Auth).c_str(),
        cc_to_string(body.AuthTo).c_str(), cc_to_string(body.AuthBy).c_str(), cc_to_string(body.IFlags).c_str(),
        cc_fixed_text(body.ReferedBy).c_str(), cc_gcid_text(body.LinkedTo).c_str(),
        cc_enum_text(NAME_t_language, body.Language, 7).c_str(), static_cast<unsigned>(body.THFMask),
        static_cast<unsigned>(body.SupportedCodecs), body.IsAutoAnswerNeeded ? 1 : 0);
}

ESL_String cc_to_string(const TCC_SetupReq& body)
{
    // Only a request type other than SRT_NORMAL is named. For a normal request the text is empty,
    // and the line then begins with the space that follows it in the format.
    const ESL_String type =
        body.SRType != SRT_NORMAL ? cc_enum_text(NAME_TCC_SetupReqType, body.SRType, 4) : ESL_String();
    // Arguments are matched to the format by position, sixteen of each here, so a field added to
    // one must be added at the same place in the other. Media and authorisation come last because
    // they stand on lines of their own. The automatic answer type uses skip 0 and keeps its whole
    // enumerator name.
    return cc_formatted_in(
        512,
        "%s %s %s; RFlags:%s; Paired:%s; RecID:%s; YDH:%s; Lang:%s; %s; THFC:0x%X/%X; Trans:<%s>\n%s\n%s > %s by %s",
        type.c_str(), cc_to_string(body.CtrlAddr).c_str(), cc_to_string(body.FullAddr).c_str(),
        cc_to_string(body.RFlags).c_str(), cc_to_string(body.Paired).c_str(), cc_to_string(body.RecordingID).c_str(),
        cc_fixed_text(body.YDHeader).c_str(), cc_enum_text(NAME_t_language, body.Language, 7).c_str(),
        cc_enum_text(NAME_TCC_AutoAnswerType, body.AutoAnswer, 0).c_str(), static_cast<unsigned>(body.THFMask),
        static_cast<unsigned>(body.SupportedCodecs), cc_to_string(body.TransMem).c_str(),
        cc_to_string(body.Media).c_str(), cc_to_string(body.Auth).c_str(), cc_to_string(body.AuthTo).c_str(),
        cc_to_string(body.AuthBy).c_str());
}

ESL_String cc_to_string(const TCC_SetupAck& body)
{
    return cc_formatted_in(64, "YDHeader: %s", cc_fixed_text(body.YDHeader).c_str());
}

ESL_String cc_to_string(const TCC_ProcessInd& body)
{
    return cc_formatted_in(128, "RFlags: %s; Ctrl: %s; Paired: %s;", cc_to_string(body.RFlags).c_str(),
                           cc_to_string(body.CtrlAddr).c_str(), cc_to_string(body.Paired).c_str());
}

namespace {

// TCC_ConnectInd and TCC_ConnectOdd share their fields and their text.
template <typename Connect>
ESL_String connect_text(const Connect& body)
{
    // The template relies on both message types having members of these names; renaming one in a
    // single type stops that instantiation from compiling. A change of the format here alters the
    // log text of both messages.
    return cc_formatted_in(
        512, "Media: %s; RecAb: %s; FarEnd: %s; AnsCap: %s; Party:{%s}", cc_to_string(body.Media).c_str(),
        cc_enum_text(NAME_TCC_StackRecordingAbility, body.CanRecord, 4).c_str(), cc_to_string(body.FarEnd).c_str(),
        cc_to_string(body.AnsCap).c_str(), cc_to_string(body.Party).c_str());
}

} // namespace

ESL_String cc_to_string(const TCC_ConnectInd& body)
{
    return connect_text(body);
}

ESL_String cc_to_string(const TCC_ConnectOdd& body)
{
    return connect_text(body);
}

ESL_String cc_to_string(const TCC_ConnectReq& body)
{
    // The two flags print as words only when set. Without IsDomainIgnored its place stays empty
    // but its separator remains, so the text reads "; ; Party: {".
    return cc_formatted_in(
        512, "RFlags: %s; Codecs: %s; %sPaired: %s; RecID: %s; YDH: %s; FarEnd: %s; AnsCap: %s; %s; Party: {%s};",
        cc_to_string(body.RFlags).c_str(), cc_to_string(body.Media).c_str(), body.IsPairedNew ? "NEW " : "",
        cc_to_string(body.Paired).c_str(), cc_to_string(body.RecordingID).c_str(), cc_fixed_text(body.YDHeader).c_str(),
        cc_to_string(body.FarEnd).c_str(), cc_to_string(body.AnsCap).c_str(),
        body.IsDomainIgnored ? "IGNORE DOMAIN" : "", cc_to_string(body.Party).c_str());
}

ESL_String cc_to_string(const TCC_ConnectEven& body)
{
    return cc_formatted_in(256, "Media: %s RecAb: %s; Paired: %s; YDH: %s", cc_to_string(body.Media).c_str(),
                           cc_enum_text(NAME_TCC_StackRecordingAbility, body.CanRecord, 4).c_str(),
                           cc_to_string(body.Paired).c_str(), cc_fixed_text(body.YDHeader).c_str());
}

// The far end is the only part of the body printed, without a label of its own.
ESL_String cc_to_string(const TCC_ReconnectInd& body)
{
    return cc_to_string(body.FarEnd);
}

ESL_String cc_to_string(const TCC_ReconnectReq& body)
{
    return cc_formatted_in(256, "%s Paired:%s;RFlags:%s;RecID:%s;FarEnd:%s", body.IsPairedNew ? "NEW " : "",
                           cc_to_string(body.Paired).c_str(), cc_to_string(body.RFlags).c_str(),
                           cc_to_string(body.RecordingID).c_str(), cc_to_string(body.FarEnd).c_str());
}

// Builds the text step by step, since the number of parts depends on the mask. The bits are
// independent, hence separate tests and not a switch: several parts can follow each other in the
// fixed order below.
ESL_String cc_to_string(const TCC_ChangeFarEndInfo& info)
{
    const ESL_UINT32 mask = info.ChangeMask;
    ESL_String text(size_t(256));
    // The raw mask is printed first, so bits that no test below covers can still be seen in the
    // log. A mask of zero gives ":0x0;".
    cc_append_formatted(text, ":0x%X", static_cast<unsigned>(mask));
    // A field is printed only if its bit is set; a value left in a field whose bit is clear does
    // not appear, so it cannot be mistaken for a change.
    if (mask & IS_FAR_END_CHANGE_DISPLAY)
        cc_append_formatted(text, "; Dspl: %s", cc_fixed_text(info._NewDisplay).c_str());
    if (mask & IS_FAR_END_CHANGE_ADDRESS)
        cc_append_formatted(text, "; Addr: %s", cc_fixed_text(info._NewAddr).c_str());
    // The user id is paired with the node from _CallLockNodes that belongs to it, as the service
    // id is below; the id is hexadecimal and the node decimal.
    if (mask & IS_FAR_END_CHANGE_USER)
        cc_append_formatted(text, "; Usr: %s/%d", DB_ID_to_hex_string(info._IntCaller._UserID).c_str(),
                            info._CallLockNodes.UserNode);
    if (mask & IS_FAR_END_CHANGE_SERVICE)
        cc_append_formatted(text, "; Srv: %s/%d", DB_ID_to_hex_string(info._IntCaller._ServiceID).c_str(),
                            info._CallLockNodes.ServiceNode);
    if (mask & IS_FAR_END_CHANGE_GCID)
        cc_append_formatted(text, "; GCID: %s", cc_gcid_text(info.GCID).c_str());
    if (mask & IS_FAR_END_CHANGE_THF)
        cc_append_formatted(text, "; THF: 0x%X", static_cast<unsigned>(info.THFMask));
    if (mask & IS_FAR_END_CHANGE_CODECS)
        cc_append_formatted(text, "; Codecs: 0x%X", static_cast<unsigned>(info.SupportedCodecs));
    text.append(";");
    return text;
}

// Digits, info, transfers.

ESL_String cc_to_string(const TCC_DigitsInd& body)
{
    return cc_formatted_in(48, "Digits: %s", cc_fixed_text(body.Digits).c_str());
}

ESL_String cc_to_string(const TCC_InfoInd& body)
{
    // The doubled backslashes in the literal print as one each. They mark where the body begins
    // and ends, which helps when it contains spaces or line breaks.
    return cc_formatted_in(256, "Content-Type: %s; Body:\\%s\\", cc_fixed_text(body.ContentType).c_str(),
                           cc_fixed_text(body.Body).c_str());
}

ESL_String cc_to_string(const TCC_TransferReq& body)
{
    // The target and voice-mail parameters share the first line and the authorisation goes on a
    // second. The automatic answer word is left out when the flag is clear.
    return cc_formatted_in(256, "Type: %s to: %s. %s %s\n%s", cc_enum_text(NAME_TCC_TransferType, body.Type, 3).c_str(),
                           cc_to_string(body.To).c_str(), body.IsAutoAnswerNeeded ? "Autoanswer" : "",
                           cc_to_string(body.VMParam).c_str(), cc_to_string(body.Auth).c_str());
}

namespace {

// "LABEL[ANS|RNG] to <address>, <voice-mail parameters>"
template <typename Arm>
ESL_String to_with_param(const char* label, const Arm& arm)
{
    // Works for an arm that has IsAutoAnswerNeeded, To and VMParam. The blind, forward and
    // conference stack arms are printed through it; the others have text of their own below.
    return cc_formatted_in(256, "%s[%s] to %s, %s", label, cc_answer_label(arm.IsAutoAnswerNeeded),
                           cc_to_string(arm.To).c_str(), cc_to_string(arm.VMParam).c_str());
}

// Type decides which arm of the body is read, and each case must touch only the arm belonging to
// its type. A new transfer type needs a case here, otherwise it prints as UNKNOWN TYPE.
ESL_String transfer_kind_text(const TCC_TransferIndBody& body)
{
    switch (body.Type)
    {
    case TT_TRANSFER_BLIND: return to_with_param("BLIND", body.B_To);
    case TT_TRANSFER_UNATTENDED:
        // By and Params are fixed character fields in this arm, so they go through cc_fixed_text,
        // which stops at the first zero byte or at the end of the array.
        return cc_formatted_in(256, "UNATTENDED[%s] to %s, by %s, %s", cc_answer_label(body.U_To.IsAutoAnswerNeeded),
                               cc_to_string(body.U_To.To).c_str(), cc_fixed_text(body.U_To.By).c_str(),
                               cc_fixed_text(body.U_To.Params).c_str());
    // An attended transfer has no target address to show; it is identified by the leg or call it
    // links to.
    case TT_TRANSFER_ATTENDED: return cc_formatted_in(64, "MERGE with %s", cc_to_string(body.Link.TransLink).c_str());
    case TT_FORWARD_DISC: return to_with_param("FWD", body.Forward_To);
    case TT_TRANSFER_BRIDGE:
        return cc_formatted_in(128, "BRIDGE[%s] to %s", cc_answer_label(body.Bridge_To.IsAutoAnswerNeeded),
                               cc_to_string(body.Bridge_To.To).c_str());
    case TT_TRANSFER_BLIND_VOICEMAIL:
        return cc_formatted_in(128, "BLIND VM to %s, %s", cc_to_string(body.VoiceMail_To.To).c_str(),
                               cc_to_string(body.VoiceMail_To.VMParam).c_str());
    case TT_TRANSFER_BLIND_USERVMAIL:
        // This case prints only the voice-mail parameters, with no target, unlike the blind
        // voice-mail case above.
        return cc_formatted_in(64, "MY VM, %s", cc_to_string(body.VoiceMail_Param).c_str());
    case TT_FORWARD_DISC_USERVMAIL:
        return cc_formatted_in(128, "FWD VM to %s, %s", cc_to_string(body.Forward_VoiceMail.To).c_str(),
                               cc_to_string(body.Forward_VoiceMail.VMParam).c_str());
    case TT_TRANSFER_BLIND_CONF_STACK: return to_with_param("BLIND CONF", body.ConfStack_To);
    default: return ESL_String("UNKNOWN TYPE");
    }
}

} // namespace

// The part that depends on the transfer type comes first, then the authorisation on its own line,
// which is printed for an unknown type too.
ESL_String cc_to_string(const TCC_TransferInd& body)
{
    ESL_String text = transfer_kind_text(body.Body);
    text.append("\n");
    text.append(cc_to_string(body.Auth).c_str());
    return text;
}

ESL_String cc_to_string(const TCC_TransferIndAck& body)
{
    return cc_formatted_in(64, "NtfInfo: %s", cc_fixed_text(body.NtfInfo).c_str());
}

ESL_String cc_to_string(const TCC_TransferMemory& memory)
{
    return cc_formatted_in(128, "%s - %s", cc_enum_text(NAME_TCC_TMAType, memory._Type, 5).c_str(),
                           cc_to_string(memory._Addr).c_str());
}

ESL_String cc_to_string(const TCC_CommandContainer& container)
{
    const TCC_CommandContainerBody& body = container._Body;
    // The head is the same for each command type. Message types are printed with skip 0 because
    // their names do not share one prefix: both CC_PROCESS_IND and SS_PARK_INFO occur below.
    ESL_String text = cc_formatted_in(
        128, "Type: %s, Cause: %s, Target: %s, Info: ", cc_enum_text(NAME_TCC_MsgType, body._Type, 0).c_str(),
        cc_enum_text(NAME_TCC_Cause, container._Cause, 6).c_str(), TID_to_string(container._Target).c_str());
    // Only these four types have their content printed. For another type the text ends after
    // "Info: ", which means that no detail is rendered, not that the command is empty.
    switch (body._Type)
    {
    case CC_PROCESS_IND: text.append(cc_to_string(body.ProcessInd).c_str()); break;
    case CC_CONNECT_REQ: text.append(cc_to_string(body.ConnectReq).c_str()); break;
    case CC_DIGITS_IND: text.append(cc_to_string(body.DigitsInd).c_str()); break;
    case SS_PARK_INFO: text.append(cc_to_string(body.SSParkInfo).c_str()); break;
    default: break;
    }
    return text;
}

// Address changes, signals, parameters, merge and split.

ESL_String cc_to_string(const TCC_ChangeAddr& body)
{
    return cc_formatted_in(256, "Addr: %s; YDHeader: %s", cc_to_string(body.FullAddr).c_str(),
                           cc_fixed_text(body.YDHeader).c_str());
}

ESL_String cc_to_string(const TCC_SignalDetection& body)
{
    return cc_formatted_in(48, "Sgn: %s - %d ms", cc_enum_text(NAME_TCC_SignalType, body._Type, 8).c_str(),
                           body.Duration_ms);
}

ESL_String cc_to_string(const TCC_CallParam& body)
{
    ESL_String text =
        cc_formatted_in(64, "Type: %s; ", cc_enum_text(NAME_TCC_CallParamType, body.Body._Type, 4).c_str());
    // Lang is read only when the type says it holds the value. CPT_LANG loses its four-character
    // prefix, so the text starts "Type: LANG; Lang: "; other types end after the type and its
    // separator.
    if (body.Body._Type == CPT_LANG)
        cc_append_formatted(text, "Lang: %s", cc_enum_text(NAME_t_language, body.Body.Lang, 0).c_str());
    return text;
}

ESL_String cc_to_string(const TCC_MergeReq& body)
{
    // The numbers 1 and 2 label the authorisations of the first and second leg as stored in the
    // body; ReverseOrder changes only the leading word, not the order in which they are printed.
    return cc_formatted_in(256, "%s %s %s; 1-%s 2-%s", body.ReverseOrder ? "RWRS" : "NORM",
                           TID_to_string(body.SecondLeg).c_str(),
                           cc_enum_text(NAME_t_language, body.Language, 0).c_str(),
                           cc_to_string(body.AuthFirstLeg).c_str(), cc_to_string(body.AuthSecondLeg).c_str());
}

ESL_String cc_to_string(const TCC_SplitReq& body)
{
    return cc_formatted_in(256, "1->%s; 2->%s; %s", cc_to_string(body.To).c_str(), cc_to_string(body.PairedTo).c_str(),
                           cc_to_string(body.Auth).c_str());
}

ESL_String cc_to_string(const TCC_AfterSplitLegInfo& info)
{
    return cc_formatted_in(64, "%s %s %s", TID_to_string(info.CCLegID).c_str(), cc_gcid_text(info.GCID).c_str(),
                           cc_to_string(info.CAD).c_str());
}

ESL_String cc_to_string(const TCC_SplitAck& body)
{
    // Each half is rendered by the TCC_AfterSplitLegInfo overload above: leg id, call id, then the
    // CAD text.
    return cc_formatted_in(128, "1:%s; 2:%s;", cc_to_string(body.Call1).c_str(), cc_to_string(body.Call2).c_str());
}

ESL_String cc_to_string(const TCC_MergeAck& body)
{
    // The new call id stands before the braces, and the two new legs inside them in the order
    // from, to.
    return cc_formatted_in(64, "%s{%s, %s}", cc_gcid_text(body.NewGCID).c_str(), TID_to_string(body.NewLegFrom).c_str(),
                           TID_to_string(body.NewLegTo).c_str());
}

ESL_String cc_to_string(const TCC_MergeInd& body)
{
    return cc_formatted_in(128, "Order = %s; Codec = %s", cc_enum_text(NAME_TCC_MergeOrder, body.MergeOrder, 3).c_str(),
                           cc_to_string(body.Codec).c_str());
}

ESL_String cc_to_string(const TCC_ParkInfo& body)
{
    return cc_formatted_in(48, "Park Id = %s", cc_fixed_text(body.ParkCallId__).c_str());
}

// Media switching and information, recordings.

ESL_String cc_to_string(const TCC_CUI_SwitchMedia& body)
{
    return cc_formatted_in(256, "Media: %s", cc_to_string(body.Media).c_str());
}

ESL_String cc_to_string(const TCC_CUI_MediaAck& body)
{
    return cc_formatted_in(256, "Media: %s", cc_to_string(body.Media).c_str());
}

// Returns the media text as it is, with no label, unlike the two media bodies above.
ESL_String cc_to_string(const TCC_MediaControlReq& body)
{
    return cc_to_string(body.Media);
}

ESL_String cc_to_string(const TCC_MediaInfo& body)
{
    // The request id is an unsigned number that travels in a signed field.
    const ESL_UINT64 request_id = static_cast<ESL_UINT32>(body.RequestID);
    // Reducing the id to 32 bits before widening it keeps the sign from spreading: a stored -1
    // prints as 4294967295, where direct widening would print -1. The 64-bit variable also matches
    // the width that %qd reads, so its type and the format must change together.
    return cc_formatted_in(256, "%s%s%s ReqID: %qd", cc_to_string(body.From).c_str(), cc_to_string(body.Media).c_str(),
                           body.MustConnect ? " SUPPRESSED" : "", request_id);
}

ESL_String cc_to_string(const TCC_RecordingRequest3rd& body)
{
    // The flag is passed as 1 or 0 to suit %d, after the text of the recorded party.
    return cc_formatted_in(128, "%s, VisibleForAgent: %d", cc_to_string(body.PartyInfo).c_str(),
                           body.IsVisibleForAgent ? 1 : 0);
}

ESL_String cc_to_string(const TCC_VRMNotification& body)
{
    // Both ids are decimal, and the event name is printed without its first five characters.
    return cc_formatted_in(64, "<SM:%d> RecID: %d Event: %s;", body.SMID, body.RecordingID,
                           cc_enum_text(NAME_TCC_VRMNotificationEvent, body.Event, 5).c_str());
}

ESL_String cc_to_string(const TSS_TransferInd& body)
{
    return cc_formatted_in(32, "from leg: %s", TID_to_string(body.FromLeg).c_str());
}
