// Wire bytes of the records the interfaces carry: the viewer's notification
// of every type, profiles, assignment and user-information changes, the
// version check, the controller's records and the recording manager's
// messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/callrec_profile.h"
#include "ipc/pemtor_notify.h"
#include "ipc/version_check.h"
#include "ipc/vrm_messages.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

using IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification;
using IPC_Pemtor_Notify::XDR_CLNT_UI_Pemtor_Notification;

// Fills records in memory, encodes them and compares the bytes with hand-written lists of 32-bit
// words; input outside a record's limits is expected to throw XRPC_XDR_Error. Most notification
// tests build on a zeroed record from this helper and hand it to expect_notification_bytes, which
// makes the round trip. Texts set by hand point at local arrays, so those records are not passed
// to XDR_Free; records that a decoder filled with text are.
CLNT_UI_Pemtor_Notification notification(CLNT_UI_Pemtor_MsgType type)
{
    CLNT_UI_Pemtor_Notification n = zeroed_record<CLNT_UI_Pemtor_Notification>();
    n._Type = type;
    return n;
}

// Encodes, checks the bytes, and checks that they decode to a value that
// encodes to the same bytes again.
void expect_notification_bytes(CLNT_UI_Pemtor_Notification n, const Bytes& expected)
{
    EXPECT_EQ(xdr_encode(&n, XDR_CLNT_UI_Pemtor_Notification), expected);
    // Zeroed storage gives the decoder null pointers and zero fields to start from, so nothing
    // left over from the stack can reach the second encoding.
    CLNT_UI_Pemtor_Notification back = zeroed_record<CLNT_UI_Pemtor_Notification>();
    // The decoder returns how many bytes it consumed; equality with the full size shows that no
    // part of the input was left unread.
    EXPECT_EQ(xdr_decode(expected, &back, XDR_CLNT_UI_Pemtor_Notification), expected.size());
    // Comparing the second encoding instead of the fields works for each notification type without
    // knowing which arm is in use.
    EXPECT_EQ(xdr_encode(&back, XDR_CLNT_UI_Pemtor_Notification), expected);
    XDR_Free(&back, XDR_CLNT_UI_Pemtor_Notification);
}

TEST(Notification_Bytes, TypesWithoutArmCarryOnlyTheirType)
{
    expect_notification_bytes(notification(UI_PMTM_SOURCE_DELETED), words({1}));
    expect_notification_bytes(notification(UI_PMTM_FORCED_LOGOUT), words({2}));
}

TEST(Notification_Bytes, AssignmentChanges)
{
    CLNT_UI_Pemtor_Notification deleted = notification(UI_PMTM_OP_ASSIGN);
    deleted.OpAssign.Body.Type = TCOAT_Delete;
    // The words are the notification type 3, the change type 93, then the user's id and the
    // service's id with two words each.
    deleted.OpAssign.Body.Delete = {{1, 2}, {3, 4}};
    expect_notification_bytes(deleted, words({3, 93, 1, 2, 3, 4}));

    CLNT_UI_Pemtor_Notification initial = notification(UI_PMTM_OP_ASSIGN);
    initial.OpAssign.Body.Type = TCOAT_Initial;
    expect_notification_bytes(initial, words({3, 90, 0}));

    CLNT_UI_Pemtor_Notification added = notification(UI_PMTM_OP_ASSIGN);
    added.OpAssign.Body.Type = TCOAT_AddNew;
    AgentAssignment& a = added.OpAssign.Body.AddNew;
    a.UserID = {1, 2};
    // Fields that are not set still travel. After the words 3 and 91 come fifteen more: eleven
    // from the values set here and four zeros for the rest.
    a.SystemServiceID = {3, 4};
    a.Enabled = true;
    a.Priority = 5;
    a.CallRecordMode = crm_OnDemand;
    a.CallRecordAccess = craViewAll;
    a.ModifiedTS = {6, 7};
    a.CanChat = true;
    expect_notification_bytes(added, words({3, 91, 1, 2, 3, 4, 1, 0, 5, 2, 2, 0, 0, 6, 7, 0, 1}));
}

TEST(Notification_Bytes, UserInformationChange)
{
    CLNT_UI_Pemtor_Notification update = notification(UI_PMTM_USER_INFO);
    update.UserInfo.Type = NT_CUI_UserInfoUpdate;
    ChangeUserInfoData& data = update.UserInfo.UpdateInfo;
    std::strcpy(data.Extension, "204");
    data.CallRecProfileID = {5, 6};
    data.PrefAgentWrapup = 30;
    std::strcpy(data.PIN, "1234");
    // Texts are counted and padded to whole words: "204" takes a length word, three characters and
    // one zero byte, while "1234" needs no padding.
    expect_notification_bytes(update, words({4, 142}) + xdr_text("204") + words({5, 6, 30}) + xdr_text("1234"));
    // An unknown change decodes to an empty update.
    expect_notification_bytes(notification(UI_PMTM_USER_INFO), words({4, 0}));
}

TEST(Notification_Bytes, ProfileDeletedAndChanged)
{
    CLNT_UI_Pemtor_Notification deleted = notification(UI_PMTM_CALLRECPROFILE_DELETED);
    deleted.ProfileID = {8, 9};
    expect_notification_bytes(deleted, words({5, 8, 9}));

    char name[] = "Sup";
    CLNT_UI_Pemtor_Notification changed = notification(UI_PMTM_CALLRECPROFILE_CHANGED);
    CallRecProfile& p = changed.ProfileData;
    p.Profile_Name = name;
    p.Call_Rec_On_Demand = true;
    p.Manage_Personal = true;
    p.Play_Personal = true;
    p.Play_Emergency = true;
    // Each property is a bit position. CRP_OnDemandStartStop is 2 and gives 4,
    // CRP_CanPauseAutomatic gives 1, and together they make the word 5 after the eight flags.
    p.ControlProperties.__bits = 1u << CRP_CanPauseAutomatic | 1u << CRP_OnDemandStartStop;
    p.HomeSystem = 1;
    p.ModifiedSystem = 2;
    p.ModifiedTS = {3, 4};
    p.Profile_ID = {5, 6};
    expect_notification_bytes(changed,
                              words({6}) + xdr_text("Sup") + words({1, 0, 1, 0, 0, 1, 0, 1, 5, 1, 2, 3, 4, 5, 6}));
}

TEST(Notification_Bytes, UnknownTypesAreRefusedEveryWay)
{
    // 7 is the first number after the last listed type, 6, so the encoder has no arm to write.
    CLNT_UI_Pemtor_Notification n = notification(static_cast<CLNT_UI_Pemtor_MsgType>(7));
    EXPECT_THROW(xdr_encode(&n, XDR_CLNT_UI_Pemtor_Notification), XRPC_XDR_Error);
    CLNT_UI_Pemtor_Notification back = zeroed_record<CLNT_UI_Pemtor_Notification>();
    EXPECT_THROW(xdr_decode(words({7, 1, 2}), &back, XDR_CLNT_UI_Pemtor_Notification), XRPC_XDR_Error);
    // A refused decode may already have filled part of the record, so it is released here as well.
    XDR_Free(&back, XDR_CLNT_UI_Pemtor_Notification);

    CLNT_UI_Pemtor_Notification op = notification(UI_PMTM_OP_ASSIGN);
    op.OpAssign.Body.Type = static_cast<TChangeOpAssignType>(94);
    EXPECT_THROW(xdr_encode(&op, XDR_CLNT_UI_Pemtor_Notification), XRPC_XDR_Error);
    TChangeUserInfo info = zeroed_record<TChangeUserInfo>();
    // A change type of 0 decodes as an empty update in the user information test, but 141, one
    // below the update's 142, is refused.
    EXPECT_THROW(xdr_decode(words({141}), &info, XDR_TChangeUserInfo), XRPC_XDR_Error);
}

TEST(Notification_Bytes, MovedNotificationLeavesNothingInTheSource)
{
    char name[] = "Moved";
    CLNT_UI_Pemtor_Notification changed = notification(UI_PMTM_CALLRECPROFILE_CHANGED);
    changed.ProfileData.Profile_Name = name;
    // The record goes through the wire form once so that the name in source is memory the decoder
    // allocated. The local array could not be released by XDR_Free.
    const Bytes bytes = xdr_encode(&changed, XDR_CLNT_UI_Pemtor_Notification);
    CLNT_UI_Pemtor_Notification source = zeroed_record<CLNT_UI_Pemtor_Notification>();
    xdr_decode(bytes, &source, XDR_CLNT_UI_Pemtor_Notification);
    // kept is left uninitialised, so the move must fill it without relying on its old contents.
    CLNT_UI_Pemtor_Notification kept;
    XRPC_move(&kept, &source);
    // The source is released before the name is read. If the move had left the pointer in both
    // records, the next check would read freed memory and the last line would free it twice.
    XDR_Free(&source, XDR_CLNT_UI_Pemtor_Notification);
    EXPECT_STREQ(kept.ProfileData.Profile_Name, "Moved");
    XDR_Free(&kept, XDR_CLNT_UI_Pemtor_Notification);
}

TEST(Profile_Records, NameLimitAndNullName)
{
    CallRecProfile p = zeroed_record<CallRecProfile>();
    const Bytes with_null_name = xdr_encode(&p, XDR_CallRecProfile);
    char empty[] = "";
    p.Profile_Name = empty;
    EXPECT_EQ(xdr_encode(&p, XDR_CallRecProfile), with_null_name);
    // The name comes first in the record, so a null name shows up as a length word of 0 at the
    // front.
    EXPECT_EQ(Bytes(with_null_name.begin(), with_null_name.begin() + 4), words({0}));

    // 33 characters are one more than the limit of 32. Removing one further down gives the longest
    // name that is accepted.
    std::string long_name(33, 'n');
    p.Profile_Name = long_name.data();
    EXPECT_THROW(xdr_encode(&p, XDR_CallRecProfile), XRPC_XDR_Error);
    CallRecProfile back = zeroed_record<CallRecProfile>();
    // The 60 zero bytes stand for the fifteen words that follow the name in a profile, so the
    // refusal comes from the name's length and not from input that ends early.
    EXPECT_THROW(xdr_decode(xdr_text(long_name) + Bytes(60, 0), &back, XDR_CallRecProfile), XRPC_XDR_Error);
    XDR_Free(&back, XDR_CallRecProfile);
    long_name.pop_back();
    p.Profile_Name = long_name.data();
    EXPECT_NO_THROW(xdr_encode(&p, XDR_CallRecProfile));
}

TEST(Profile_Records, SubscriptionAndInfoLayout)
{
    // The negative half of the id travels in two's complement, so -1 becomes 0xFFFFFFFF.
    CallRecProfileSubscribeRequest request = {{0x10, -1}, true};
    EXPECT_EQ(xdr_encode(&request, XDR_CallRecProfileSubscribeRequest), words({0x10, 0xFFFFFFFF, 1}));
    // The info record is the profile without its id.
    CallRecProfile profile = zeroed_record<CallRecProfile>();
    CallRecProfileInfo info = zeroed_record<CallRecProfileInfo>();
    // The id's two words of 4 bytes account for the difference of 8.
    EXPECT_EQ(xdr_encode(&info, XDR_CallRecProfileInfo).size() + 8, xdr_encode(&profile, XDR_CallRecProfile).size());
}

TEST(Change_Records, ValueTextsAndHiddenPin)
{
    EXPECT_STREQ(NAME_CLNT_UI_Pemtor_MsgType(6), "UI_PMTM_CALLRECPROFILE_CHANGED");
    EXPECT_STREQ(NAME_CLNT_UI_Pemtor_MsgType(-1), "<Unknown:CLNT_UI_Pemtor_MsgType>");
    EXPECT_STREQ(NAME_TChangeOpAssignType(92), "TCOAT_Update");
    EXPECT_STREQ(NAME_TChangeOpAssignType(0), "<Unknown:TChangeOpAssignType>");
    EXPECT_STREQ(NAME_TChangeUserInfoType(142), "NT_CUI_UserInfoUpdate");
    EXPECT_STREQ(NAME_TChangeUserInfoType(141), "<Unknown:TChangeUserInfoType>");
    EXPECT_STREQ(NAME_ELogAmount(LA_ALL), "LA_ALL");
    EXPECT_STREQ(NAME_ELogAmount(7), "<Unknown:ELogAmount>");
    EXPECT_STREQ(NAME_ECRP_ControlProperties(2), "CRP_OnDemandStartStop");

    ChangeUserInfoData data = zeroed_record<ChangeUserInfoData>();
    // The rest of the record is zero, so these digits can reach the printed text only through the
    // PIN.
    std::strcpy(data.PIN, "908172");
    Recording_Printer printer;
    DP_ChangeUserInfoData(&printer, "data", &data);
    EXPECT_EQ(printer.text().find("908172"), std::string::npos) << printer.text();
}

TEST(Version_Check_Records, ClientVersionAndFixedLists)
{
    IPC_UI_Update::t_client_version version = {nullptr};
    EXPECT_EQ(xdr_encode(&version, IPC_UI_Update::XDR_t_client_version), words({0}));

    IPC_SC::t_app_req_list required = zeroed_record<IPC_SC::t_app_req_list>();
    // The list has a fixed length of 73 flags with one word each, which makes 292 bytes. Index 72
    // is the last entry, so the final two words are entry 71 as 0 and entry 72 as 1.
    required.required[72] = true;
    const Bytes bytes = xdr_encode(&required, IPC_SC::XDR_t_app_req_list);
    ASSERT_EQ(bytes.size(), 292u);
    EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()), words({0, 1}));
}

TEST(Version_Check_Records, ShellCommandLimit)
{
    // 257 characters are the longest command accepted; the one added further down makes 258, which
    // both directions refuse.
    std::string command(257, 'c');
    IPC_SC::t_shell_command_request request = {command.data()};
    const Bytes accepted = xdr_encode(&request, IPC_SC::XDR_t_shell_command_request);
    IPC_SC::t_shell_command_request back = zeroed_record<IPC_SC::t_shell_command_request>();
    EXPECT_EQ(xdr_decode(accepted, &back, IPC_SC::XDR_t_shell_command_request), accepted.size());
    XDR_Free(&back, IPC_SC::XDR_t_shell_command_request);

    command.push_back('c');
    request.command = command.data();
    EXPECT_THROW(xdr_encode(&request, IPC_SC::XDR_t_shell_command_request), XRPC_XDR_Error);
    // back is used again without being zeroed, which relies on XDR_Free having left no stale
    // pointer in it.
    EXPECT_THROW(xdr_decode(xdr_text(command), &back, IPC_SC::XDR_t_shell_command_request), XRPC_XDR_Error);
    XDR_Free(&back, IPC_SC::XDR_t_shell_command_request);
}

TEST(Version_Check_Records, StatusUnions)
{
    IPC_SC::t_rt_fwupdate_info progress = {};
    progress.kind = 3;
    progress.progress = {10, 20};
    EXPECT_EQ(xdr_encode(&progress, IPC_SC::XDR_t_rt_fwupdate_info), words({3, 10, 20}));
    // The kind picks what is written. The record is reused, yet the two progress numbers no longer
    // appear: kind 11 sends just the flag.
    progress.kind = 11;
    progress.flag = true;
    EXPECT_EQ(xdr_encode(&progress, IPC_SC::XDR_t_rt_fwupdate_info), words({11, 1}));
    progress.kind = 12;
    EXPECT_THROW(xdr_encode(&progress, IPC_SC::XDR_t_rt_fwupdate_info), XRPC_XDR_Error);

    IPC_SC::t_postal_packet packet = zeroed_record<IPC_SC::t_postal_packet>();
    // The zeroed packet is refused as well, so a packet needs its selector set before it can be
    // sent.
    EXPECT_THROW(xdr_encode(&packet, IPC_SC::XDR_t_postal_packet), XRPC_XDR_Error);
    IPC_SC::t_rt_patch_update patch = {};
    EXPECT_THROW(xdr_decode(words({0, 1}), &patch, IPC_SC::XDR_t_rt_patch_update), XRPC_XDR_Error);
}

TEST(Recording_Manager_Records, MessageBodiesAndLastPacket)
{
    IPC_VRManager::TVRMessage message = zeroed_record<IPC_VRManager::TVRMessage>();
    // Kind 4 is the largest one accepted and has no content, so the body adds only its own word to
    // the 48 bytes of header.
    message.body.kind = 4;
    // The header is a leg address (32 bytes), a word and a word with a client id.
    const Bytes bytes = xdr_encode(&message, IPC_VRManager::XDR_TVRMessage);
    ASSERT_EQ(bytes.size(), 32u + 4 + 12 + 4);
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), words({4}));
    message.body.kind = 5;
    EXPECT_THROW(xdr_encode(&message, IPC_VRManager::XDR_TVRMessage), XRPC_XDR_Error);

    IPC_VRManager::TVRLastPacket packet = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(xdr_encode(&packet, IPC_VRManager::XDR_TVRLastPacket), words({1, 2, 3, 4, 5, 6}));
}

TEST(Recording_Manager_Records, PreresolvedAddressRefusesTheUnlistedReferral)
{
    TPreresolvedInfo info = zeroed_record<TPreresolvedInfo>();
    info._Type = TPIT_RETRIEVE;
    info.RetrieveBy = CT_PEMTOR;
    EXPECT_EQ(xdr_encode(&info, XDR_TPreresolvedInfo), words({17, 7}));
    info._Type = TPIT_BLK_ACDRules;
    // RetrieveBy still holds its value from above, but this type does not send it, so one word
    // remains.
    EXPECT_EQ(xdr_encode(&info, XDR_TPreresolvedInfo), words({9}));
    // Neither 6 nor 24 may be sent, though 9 and 17 between them are fine; a range check alone
    // would not tell them apart from the listed types.
    for (ESL_INT32 type : {6, 24})
    {
        info._Type = static_cast<TPreresolvedInfoType>(type);
        EXPECT_THROW(xdr_encode(&info, XDR_TPreresolvedInfo), XRPC_XDR_Error) << type;
    }
}

} // namespace
