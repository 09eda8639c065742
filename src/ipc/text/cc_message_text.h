// One-line text forms of the call-control media descriptions, message bodies,
// commands on behalf of a third party and the message envelope, built from
// the address and party forms; the media a message carries; the text of a
// call's 32-bit flag word. Overloads of cc_to_string, like those forms.
#pragma once

#include "esl/esl_string.h"
#include "esl/esl_types.h"
#include "ipc/call_control_bodies.h"
#include "ipc/call_control_message.h"
#include "ipc/call_control_third_party.h"
#include "ipc/text/cc_address_text.h"
#include "ipc/database_records.h"
#include "ipc/media_types.h"
#include "ipc/sip_device_profile.h"

// Media.
ESL_String cc_to_string(const t_media_addr_descr& descr);
ESL_String cc_to_string(const t_media_encod_descr& descr);
ESL_String cc_to_string(const t_sip_media_descr& descr);
ESL_String cc_to_string(const t_sip_media& media);
ESL_String cc_to_string(const t_media_ext& media);
ESL_String cc_to_string(const t_media& media);
ESL_String cc_to_string(const t_recording_info& info);

// Message bodies.
ESL_String cc_to_string(const TCC_SetupInd& body);
ESL_String cc_to_string(const TCC_SetupReq& body);
ESL_String cc_to_string(const TCC_SetupAck& body);
ESL_String cc_to_string(const TCC_ProcessInd& body);
ESL_String cc_to_string(const TCC_ConnectInd& body);
ESL_String cc_to_string(const TCC_ConnectOdd& body);
ESL_String cc_to_string(const TCC_ConnectReq& body);
ESL_String cc_to_string(const TCC_ConnectEven& body);
ESL_String cc_to_string(const TCC_ReconnectInd& body);
ESL_String cc_to_string(const TCC_ReconnectReq& body);
ESL_String cc_to_string(const TCC_ChangeFarEndInfo& info);
ESL_String cc_to_string(const TCC_DigitsInd& body);
ESL_String cc_to_string(const TCC_InfoInd& body);
ESL_String cc_to_string(const TCC_TransferReq& body);
ESL_String cc_to_string(const TCC_TransferInd& body);
ESL_String cc_to_string(const TCC_TransferIndAck& body);
ESL_String cc_to_string(const TCC_TransferMemory& memory);
ESL_String cc_to_string(const TCC_CommandContainer& container);
ESL_String cc_to_string(const TCC_ChangeAddr& body);
ESL_String cc_to_string(const TCC_SignalDetection& body);
ESL_String cc_to_string(const TCC_CallParam& body);
ESL_String cc_to_string(const TCC_MergeReq& body);
ESL_String cc_to_string(const TCC_SplitReq& body);
ESL_String cc_to_string(const TCC_AfterSplitLegInfo& info);
ESL_String cc_to_string(const TCC_SplitAck& body);
ESL_String cc_to_string(const TCC_MergeAck& body);
ESL_String cc_to_string(const TCC_MergeInd& body);
ESL_String cc_to_string(const TCC_ParkInfo& body);
ESL_String cc_to_string(const TCC_CUI_SwitchMedia& body);
ESL_String cc_to_string(const TCC_CUI_MediaAck& body);
ESL_String cc_to_string(const TCC_MediaControlReq& body);
ESL_String cc_to_string(const TCC_MediaInfo& body);
ESL_String cc_to_string(const TCC_RecordingRequest3rd& body);
ESL_String cc_to_string(const TCC_VRMNotification& body);
ESL_String cc_to_string(const TSS_TransferInd& body);

// Commands on behalf of a third party.
ESL_String cc_to_string(const TCC_3rdPartyInfoBody& body);
ESL_String cc_to_string(const TCC_ForceSessionControlInfo& info);
ESL_String cc_to_string(const TCC_3rdPartyInfo& info);
ESL_String cc_to_string(const TCC_Setup3rd& setup);
ESL_String cc_to_string(const TCC_3rdPartyExtSetup& setup);
ESL_String cc_to_string(const TCC_3rdCmdSel& command);
ESL_String cc_to_string(const TCC_Command3rd& command);
ESL_String cc_to_string(const TCC_CommandBack& command);
ESL_String cc_to_string(const TCC_Response3rdPartyCommandBody& body);
ESL_String cc_to_string(const TCC_Response3rdPartyCommand& response);
ESL_String cc_to_string(const TCC_CmdResponse& response);

// The envelope. The type's name and a blank, then the body's text for the
// types whose bodies have a text form; the others print their name alone.
ESL_String cc_to_string(const TCC_MsgBody& body);
// The header, the body's text (with_body) or its type's name, and the cause.
ESL_String cc_to_string(const TCC_Message& message, bool with_body);

// Other texts of the module.
// "ANS" for a transfer answered automatically, "RNG" for one that rings.
const char* cc_answer_label(bool auto_answer);
ESL_String cc_to_string(DBError error);
ESL_String cc_to_string(TStackType type);
// "index: tag: value" for each of the first len options (at most the nine
// held), each ended by a line feed (one_per_line) or a blank.
ESL_String cc_to_string(const TSIPDevice_Profile_Option_List& options, bool one_per_line);
// The flag word in hexadecimal, then 27 fields between bars, each naming a
// bit (or bit pair) as set or clear.
ESL_String cc_flag_word_to_string(ESL_UINT32 flags);

// The media inside a setup or connect message; for any other type a shared
// default record (address type MT_UNDEFINED, everything else zero).
const t_media_ext& cc_message_media(const TCC_Message& message);
// Copies media into the setup or connect body, or into the media information
// of the four media-information types; leaves any other message alone.
void cc_set_message_media(TCC_Message& message, const t_media_ext& media);
