// Wire forms of the URM notification records that the catalog's round trips
// do not pin down: the fixed command array, refused classes and kinds, the
// device id's odd capacity and the group list's maximum.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/urm_notification_records.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

TEST(Urm_Notification_Records, RefusedDiscriminatorsNameTheirUnion)
{
    // Pairs an encode call with the union name its error must report. The calls are wrapped in
    // std::function because each one uses a different record type and coder.
    struct Case
    {
        const char* union_name;
        std::function<Bytes()> encode;
    };
    auto body = zeroed_record<TURM_NotifyBody>();
    body._Class = static_cast<TURM_NotifyTypeClass>(45);
    // The records left at zero here are refused as they stand, since zero selects no arm in their
    // unions. The others get a number that their union does not list.
    auto failover = zeroed_record<TFRTNtfBody>();
    auto location = zeroed_record<TChangeLocationInfo>();
    auto session = zeroed_record<TNotifySessionInfo>();
    session.Type = static_cast<TNotifySessionInfoType>(3);
    auto state = zeroed_record<TURM_ChangeStateBody>();
    auto device = zeroed_record<TURM_ChangeDevState_Body>();
    auto setup = zeroed_record<TURM_SetupRequestBody>();
    setup.Type = static_cast<TURM_NT_SetupRequest>(38);
    auto voice_mail = zeroed_record<TURM_VoiceMailNotifyBody>();
    voice_mail.Type = static_cast<TURM_NT_VoiceMailNotify>(40);
    const Case cases[] = {
        {"TURM_NotifyBody", [&] { return xdr_encode(&body, XDR_TURM_NotifyBody); }},
        // 0 is an enumerator, but no arm.
        {"TFRTNtfBody", [&] { return xdr_encode(&failover, XDR_TFRTNtfBody); }},
        {"TChangeLocationInfo", [&] { return xdr_encode(&location, XDR_TChangeLocationInfo); }},
        {"TNotifySessionInfo", [&] { return xdr_encode(&session, XDR_TNotifySessionInfo); }},
        {"TURM_ChangeStateBody", [&] { return xdr_encode(&state, XDR_TURM_ChangeStateBody); }},
        {"TURM_ChangeDevState_Body", [&] { return xdr_encode(&device, XDR_TURM_ChangeDevState_Body); }},
        {"TURM_SetupRequestBody", [&] { return xdr_encode(&setup, XDR_TURM_SetupRequestBody); }},
        {"TURM_VoiceMailNotifyBody", [&] { return xdr_encode(&voice_mail, XDR_TURM_VoiceMailNotifyBody); }},
    };
    // The error code is the same for all the unions, so the reported name is what tells which
    // coder refused the value.
    for (const Case& c : cases)
    {
        std::string where;
        EXPECT_EQ(coding_error([&] { c.encode(); }, &where), XRPC_XDR_Error::invalid_union) << c.union_name;
        EXPECT_EQ(where, c.union_name);
    }

    // Class 0 is listed and carries nothing; a refused body also fails to decode.
    body._Class = NTC_Unknown;
    // The wire is the class word alone: an accepted class without a body adds nothing after it.
    EXPECT_EQ(xdr_encode(&body, XDR_TURM_NotifyBody), words({0}));
    auto decoded = zeroed_record<TURM_NotifyInfo>();
    EXPECT_EQ(coding_error([&] {
                  // The 7 is the field ahead of the body, so the refused class 45 is the second
                  // word. The zero after it keeps the input from ending right at the class.
                  xdr_decode(words({7, 45, 0}), &decoded, XDR_TURM_NotifyInfo);
              }),
              XRPC_XDR_Error::invalid_union);
    XDR_Free(&decoded, XDR_TURM_NotifyInfo);

    // Unlike the coder, the printer does not throw on a type without an arm. It writes an
    // "invalid=union" marker, so a damaged record can still be printed.
    const std::string text = printed([&](Recording_Printer* p) { DP_TFRTNtfBody(p, "body", &failover); });
    EXPECT_NE(text.find("invalid=union"), std::string::npos) << text;
}

TEST(Urm_Notification_Records, ValueTexts)
{
    // The class numbers are sparse: 45 has no name although 180 does. A zero can be a named
    // member, as in the ANSWER_CMD and NFRT cases, so zero must not be taken as unknown by itself.
    EXPECT_STREQ(NAME_TURM_NotifyTypeClass(45), "<Unknown:TURM_NotifyTypeClass>");
    EXPECT_STREQ(NAME_TURM_NotifyTypeClass(180), "NTC_MailboxInfo");
    EXPECT_STREQ(NAME_TChangeUserInfoType(142), "NT_CUI_UserInfoUpdate");
    EXPECT_STREQ(NAME_ELegAnswerCommandType(0), "ANSWER_CMD_UNDFINED");
    EXPECT_STREQ(NAME_TOP_ChangeFlag(3), "<Unknown:TOP_ChangeFlag>");
    EXPECT_STREQ(NAME_EFailoverRuntimeNtfType(0), "NFRT_UNDEFINED");
}

TEST(Urm_Notification_Records, LegStateCarriesThreeCommandsWithoutACount)
{
    auto state = zeroed_record<TURM_NT_LegState>();
    state.State = static_cast<TLegState>(2);
    // Each command gets its own mask and cause, 1 and 10, 2 and 11, 4 and 12, so that swapped or
    // repeated elements would change the wire.
    for (ESL_UINT32 i = 0; i < 3; ++i)
        state.SesCtrlCommands[i] = {ANSWER_CMD_TO_QJ, {1u << i}, static_cast<TCC_Cause>(10 + i)};
    const Bytes wire = xdr_encode(&state, XDR_TURM_NT_LegState);
    EXPECT_EQ(wire.size(), 40u);
    // The state 2 comes first, then three groups of command, mask and cause. That makes 1 + 3 * 3
    // = 10 words or 40 bytes; a count ahead of the array would make it 44.
    EXPECT_EQ(wire, words({2, 3, 1, 10, 3, 2, 11, 3, 4, 12}));

    const std::string text = printed([&](Recording_Printer* p) { DP_TURM_NT_LegState(p, "leg", &state); });
    // The printer does show the length of the array, although the wire does not carry it.
    EXPECT_NE(text.find("SesCtrlCommands=[3]"), std::string::npos) << text;
}

// The two directions differ: the encoder cuts an id that is too long without an error, while the
// decoder refuses one of 255 bytes instead of cutting it.
TEST(Urm_Notification_Records, DeviceIdTravelsAtMost254Bytes)
{
    auto info = zeroed_record<TDeviceInfo>();
    // The response and the kind both travel as 1 here, which gives the first two words expected
    // below; the number {3, 4} gives the next two.
    info.Responce = BRN_Rejected;
    info.DeviceKind = BRN_Managed;
    info.DeviceNumb = {3, 4};
    const std::string id(255, 'i');
    // Fills the id without leaving a terminator, so the encoder has to stop by its own limit, at
    // 254 of the 255 characters.
    std::memcpy(info.DeviceID, id.data(), sizeof info.DeviceID);
    EXPECT_EQ(xdr_encode(&info, XDR_TDeviceInfo), words({1, 1, 3, 4}) + xdr_text(id.substr(0, 254)));

    auto decoded = zeroed_record<TDeviceInfo>();
    EXPECT_EQ(coding_error([&] {
                  xdr_decode(words({1, 1, 3, 4}) + xdr_text(id), &decoded, XDR_TDeviceInfo);
              }),
              XRPC_XDR_Error::invalid_size);
}

TEST(Urm_Notification_Records, GroupListAboveItsMaximumEncodesButDoesNotDecode)
{
    TLoggedGroup groups[17];
    std::memset(groups, 0, sizeof groups);
    auto list = zeroed_record<TLoggedGroupList>();
    // The list points at the local array, which therefore has to live until the encoding is done
    // and must not be freed through the list.
    list.Logins = {17, groups};
    const Bytes wire = xdr_encode(&list, XDR_TLoggedGroupList);
    // Per group: id (two words), two empty names, sources and status.
    EXPECT_EQ(wire.size(), 4u + 17 * 24);

    auto decoded = zeroed_record<TLoggedGroupList>();
    EXPECT_EQ(coding_error([&] { xdr_decode(wire, &decoded, XDR_TLoggedGroupList); }), XRPC_XDR_Error::invalid_size);
    // The decoded record is freed even though the decode threw, because a failed decode leaves the
    // value to its caller.
    XDR_Free(&decoded, XDR_TLoggedGroupList);
}

} // namespace
