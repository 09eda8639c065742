// One-line text forms of the call-control ids, legs, stacks, parties, flag
// sets, logical addresses, pre-resolved routing and device addresses, for the
// log lines of the call-control components: short labels, ids in their text
// forms, enumerators without their common prefix. All are overloads of
// cc_to_string; none fails on any field value.
#pragma once

#include <cstddef>

#include "esl/esl_string.h"
#include "esl/esl_types.h"
#include "ipc/call_control_device_addresses.h"
#include "ipc/call_control_legs.h"
#include "ipc/call_control_logical_addresses.h"
#include "ipc/call_control_third_party.h"
#include "ipc/common_types.h"
#include "ipc/media_types.h"

// Helpers the call-control text forms share.

// The value's text less its first skip characters: the length of the prefix
// all members share. A count, so an unknown value's default text is cut the
// same way; a text shorter than skip gives the empty text.
ESL_String cc_enum_text(const char* (*name)(ESL_INT32), ESL_INT32 value, size_t skip);
// A fixed-size text field up to its first zero byte, never past its end.
template <size_t N>
ESL_String cc_fixed_text(const char (&field)[N])
{
    return ESL_String::from_buffer(field, N);
}
// A variable text field; null prints as the empty text.
inline const char* cc_text(const char* field)
{
    return field ? field : "";
}
const char* cc_yes_no(bool value);

// Ids, legs, stacks and parties.
ESL_String cc_to_string(const TCcAddr& addr);
ESL_String cc_to_string(const TStackAddr& addr);
ESL_String cc_to_string(const TCtrlAddr& addr);
ESL_String cc_to_string(const TPairedAddr& addr);
ESL_String cc_to_string(const TDLHandle& handle);
ESL_String cc_to_string(const TCC_Header& header);
ESL_String cc_to_string(const TInterBoxControlCode& code);
ESL_String cc_to_string(const Callable& callable);
ESL_String cc_to_string(const TCC_3rdPartyExtClientID& id);
ESL_String cc_to_string(const TCC_InternalCallerDescr& caller);
// A non-empty authorisation code prints as "*****": it is a secret.
ESL_String cc_to_string(const TCC_TransferAuth& auth);
ESL_String cc_to_string(const TCC_CallerAuth& auth);
ESL_String cc_to_string(const TCC_ConnectedPartyInfo& party);
ESL_String cc_to_string(const TOwnerID& owner);
ESL_String cc_to_string(const TCC_VMCallInfo& info);
ESL_String cc_to_string(const TCC_RecordingPartyInfo& party);
ESL_String cc_to_string(const TRecordingState& state);
ESL_String cc_to_string(const TStamp& stamp);
ESL_String cc_to_string(const TCC_VMBoxCallParam& param);
ESL_String cc_to_string(const TCC_3rdPartyExtAddr& addr);

// Flag sets.
ESL_String cc_to_string(const ERequestFlag_set& set);
ESL_String cc_to_string(const TAddrRestriction_set& set);
ESL_String cc_to_string(const GCM_ListenReqFlag_set& set);
ESL_String cc_to_string(const ERecStateFlag_set& set);
ESL_String cc_to_string(const TCC_AnswerType_set& set);
ESL_String cc_to_string(const TVRRecordingType_set& set);

// Logical addresses and pre-resolved routing.
ESL_String cc_to_string(const TLogAddr& addr);
ESL_String cc_to_string(const TPreresolvedInfo& info);
ESL_String cc_to_string(const TPI_VoiceMail& arm);
ESL_String cc_to_string(const TPI_DistributedVoiceMail& arm);
ESL_String cc_to_string(const TPI_ConferenceStack& arm);
ESL_String cc_to_string(const TPI_ConferenceMixer& arm);
ESL_String cc_to_string(const TPI_Forward2User& arm);
ESL_String cc_to_string(const TPI_Device& arm);
ESL_String cc_to_string(const TPI_DistrAgent& arm);
ESL_String cc_to_string(const TPI_Monitoring& arm);
ESL_String cc_to_string(const TPI_BargeIn& arm);
ESL_String cc_to_string(const TPI_QJPickup& arm);
ESL_String cc_to_string(const TPI_ListenCallback& arm);
ESL_String cc_to_string(const TPI_Refer3rd& arm);

// Device addresses and their arms.
ESL_String cc_to_string(const TDevAddr& addr);
ESL_String cc_to_string(const TPSTNInterfaceAddr& addr);
ESL_String cc_to_string(const TIpAddr& addr);
ESL_String cc_to_string(const TFXSAddr& addr);
ESL_String cc_to_string(const TCallInfo& info);
ESL_String cc_to_string(const TSIPEndPointDescr& descr);
ESL_String cc_to_string(const TSipAddr& addr);
ESL_String cc_to_string(const TParkAddr& addr);
ESL_String cc_to_string(const TCallToMerge& merge);
ESL_String cc_to_string(const TBindAddr& addr);
ESL_String cc_to_string(const TVoiceMailAddr& addr);
ESL_String cc_to_string(const TPageGroupAddr& addr);
ESL_String cc_to_string(const TPageServerAddr& addr);
ESL_String cc_to_string(const TVoiceServiceAddr& addr);
ESL_String cc_to_string(const TVoiceMailReturn& addr);
ESL_String cc_to_string(const TAuthSrvDevAddr& addr);
ESL_String cc_to_string(const TQJCallQJDevAddr& addr);
ESL_String cc_to_string(const TACDQServerAddr& addr);
ESL_String cc_to_string(const TACDQForPickup& addr);
ESL_String cc_to_string(const TACDQForAgent& addr);
ESL_String cc_to_string(const TFAXStackAddr& addr);
ESL_String cc_to_string(const TACDAgentAddr& addr);
ESL_String cc_to_string(const TFxoTestCallAddr& addr);
ESL_String cc_to_string(const TSip2AnalogAddr& addr);
ESL_String cc_to_string(const TAnalog2SipAddr& addr);
ESL_String cc_to_string(const TConfJoinAddr& addr);
ESL_String cc_to_string(const TAuthConfDevAddr& addr);
ESL_String cc_to_string(const TACDOutboundAddr& addr);
ESL_String cc_to_string(const TConfMixAddr& addr);
ESL_String cc_to_string(const TMixMonitoring& monitoring);
ESL_String cc_to_string(const TUserBasics& user);
ESL_String cc_to_string(const TCHRContext& context);
ESL_String cc_to_string(const TFindMeAddrRule& rule);
ESL_String cc_to_string(const TFindMeAddrCall& call);
ESL_String cc_to_string(const TVMEscalationAddrCall& call);
ESL_String cc_to_string(const TOutbCampaignAddrCall& call);
ESL_String cc_to_string(const TWebchatAddrCall& call);
ESL_String cc_to_string(const TWebchatIntAddrCall& call);
ESL_String cc_to_string(const TWebchatFwd2User& call);
ESL_String cc_to_string(const TWebchatFwd2ACD& call);
ESL_String cc_to_string(const TWebchatFwd2Agent& call);
ESL_String cc_to_string(const TWarmTransfer& transfer);
ESL_String cc_to_string(const TWarmTransferBlind& transfer);

// The two halves of an address together, and caller with callee.
ESL_String cc_to_string(const TUserAddr& addr);
ESL_String cc_to_string(const TFullAddr& addr);
