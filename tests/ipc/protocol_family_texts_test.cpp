// The value texts of the call-control, routing, node, subscription, ADS,
// ACD and media enumerations: the protocol's own letters, negative values,
// enumerations that start at 1, bit values, gaps and the end of each list.
#include <gtest/gtest.h>

#include "ipc/acd_records.h"
#include "ipc/ads_records.h"
#include "ipc/call_control_enums.h"
#include "ipc/media_types.h"
#include "ipc/notification_subscription.h"
#include "ipc/qjn_node_types.h"
#include "ipc/try_rules.h"

namespace {

// Many rows come in pairs that mark a border: a value with a name and its neighbour without one.
// For e_ads_ret_code, -10 and 0 have names while -11 and 1 do not; for TCC_Cause, 13 is a gap
// between 12 and 14. A value added to an enumeration can therefore turn an unknown row into a
// named one, and that row must then change with it.
TEST(Protocol_Family_Texts, NamesAndUnknownValues)
{
    const struct
    {
        // The functions take a plain integer and not their enumeration. That lets one table hold
        // them all, and lets a row pass a number that no enumerator has.
        const char* (*name)(ESL_INT32);
        // Bit values are looked up whole: 0x30000000 has a name of its own, while 3 for
        // Acd_cgi_flags gives the unknown text instead of a list of bits.
        ESL_INT32 value;
        // The spelling must match the protocol's letter for letter, misspellings included. The
        // unknown text carries the enumeration's name, so it also shows which function answered;
        // the number 1 gives Acdr_Wait or Acdr_TimeoutExpired depending on the function.
        const char* text;
    } cases[] = {
        // The protocol's misspellings.
        {NAME_TCallFalureAnnouncements, 2, "ANNO_NOT_FOUND"},
        {NAME_TCallFalureAnnouncements, 3, "<Unknown:TCallFalureAnnouncements>"},
        {NAME_ERingType, 3, "ALERT_BLIND_TRASNFER"},
        {NAME_ERequestFlag, 3, "RQF_ON_TRANFSFER"},
        {NAME_TPreresolvedInfoType, 12, "TPIT_MIX_MONITORIG"},
        {NAME_NTS_Error_Code, 2, "NTS_E_SUBSRC_CANCELED"},
        // Negative values.
        {NAME_TMediaUsing, -1, "MU_UNDEFINED"},
        {NAME_TMediaUsing, 5, "<Unknown:TMediaUsing>"},
        {NAME_e_ads_ret_code, -10, "ADS_RES_UNKNOWN"},
        {NAME_e_ads_ret_code, -11, "<Unknown:e_ads_ret_code>"},
        {NAME_e_ads_ret_code, 0, "ADS_RES_OK"},
        {NAME_e_ads_ret_code, 1, "<Unknown:e_ads_ret_code>"},
        {NAME_TQJN_MUID_SpecValue, -10, "QJN_INQUIRE_MUID"},
        {NAME_TQJN_MUID_SpecValue, -3, "<Unknown:TQJN_MUID_SpecValue>"},
        {NAME_TQJN_MUID_SpecValue, 0, "QJN_LOCAL_MUID"},
        {NAME_t_media_type, -1, "MT_UNDEFINED"},
        {NAME_t_media_type, 12, "<Unknown:t_media_type>"},
        // Enumerations that start at 1.
        {NAME_TRecordingInitInfo, 0, "<Unknown:TRecordingInitInfo>"},
        {NAME_TRecordingInitInfo, 1, "RS_DELAY_SETUP_REQ"},
        {NAME_TCC_MergeOrder, 0, "<Unknown:TCC_MergeOrder>"},
        {NAME_TCC_MergeOrder, 2, "MO_2nd"},
        {NAME_Acd_cgi_flags, 0, "<Unknown:Acd_cgi_flags>"},
        // Bit values: named combinations only, no combination split into bits.
        {NAME_URM_NTF_FlagsMask, 0x30000000, "URM_NTF_ConfAnnouncement"},
        {NAME_URM_NTF_FlagsMask, 0x70000000, "URM_NTF_ConferenceMask"},
        {NAME_URM_NTF_FlagsMask, 0x1000000, "URM_CC_SilentHold"},
        {NAME_URM_NTF_FlagsMask, 3, "<Unknown:URM_NTF_FlagsMask>"},
        {NAME_URM_NTF_FlagsMask, 0x200, "<Unknown:URM_NTF_FlagsMask>"},
        {NAME_TAuthReqType, 8, "ART_PLAY_AUTHORIZATION_FAILED"},
        {NAME_TAuthReqType, 3, "<Unknown:TAuthReqType>"},
        {NAME_TCC_FarEndInfoSelector, 64, "IS_FAR_END_CHANGE_CODECS"},
        {NAME_TCC_FarEndInfoSelector, 6, "<Unknown:TCC_FarEndInfoSelector>"},
        {NAME_Acd_cgi_flags, 4, "acdcgi_ACDWhileOnPersonal"},
        {NAME_Acd_cgi_flags, 3, "<Unknown:Acd_cgi_flags>"},
        // Gaps.
        {NAME_TCC_Cause, 12, "CAUSE_EMERGENCY_DISC"},
        {NAME_TCC_Cause, 13, "<Unknown:TCC_Cause>"},
        {NAME_TCC_Cause, 14, "CAUSE_NO_RIGHTS"},
        {NAME_e_ads_notify_info_type, 1, "<Unknown:e_ads_notify_info_type>"},
        {NAME_e_ads_notify_info_type, 13, "ADS_NT_Del"},
        // The ends of the lists.
        {NAME_TCC_MsgType, 68, "SS_CC_ONLY_COMMANDS"},
        {NAME_TCC_MsgType, 104, "SS_CUI_RESTORE_MEDIA"},
        {NAME_TCC_MsgType, 105, "<Unknown:TCC_MsgType>"},
        {NAME_TCC_MsgType, -1, "<Unknown:TCC_MsgType>"},
        {NAME_TCC_Cause, 28, "<Unknown:TCC_Cause>"},
        {NAME_TDevices, 50, "UD_WARM_TRANSFER_BLIND"},
        {NAME_TCC_3rdPartyExtCallScheme, 2, "<Unknown:TCC_3rdPartyExtCallScheme>"},
        {NAME_ETryResultCode, 7, "TRY_RESULT_TOTAL"},
        {NAME_ETryResultCode, 8, "<Unknown:ETryResultCode>"},
        {NAME_ETryMetaDevice, 14, "METADEV_WEBCHAT"},
        {NAME_NTS_Subscription_Type, 24, "NTS_ACD_Cfg"},
        {NAME_NTS_Subscription_Type, 25, "<Unknown:NTS_Subscription_Type>"},
        {NAME_t_reqType, 15, "ADS_RT_DATALIST_SELECT"},
        {NAME_t_wav_type, 17, "<Unknown:t_wav_type>"},
        {NAME_TQJGroupSynchStatus, 6, "QJGRP_NO_SYNCH"},
        // Two enumerations that share a prefix.
        {NAME_Acd_result, 1, "Acdr_Wait"},
        {NAME_Acd_reason, 1, "Acdr_TimeoutExpired"},
        {NAME_Acd_call_reason, 3, "<Unknown:Acd_call_reason>"},
    };
    // A mismatch does not stop the loop, so one run reports every wrong row. The number is added
    // to the message because the texts alone do not show which value was asked for.
    for (const auto& c : cases)
        EXPECT_STREQ(c.name(c.value), c.text) << c.value;
}

} // namespace
