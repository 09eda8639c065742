// The call-control text forms of ids, parties, flag sets, logical addresses,
// pre-resolved routing and device addresses: records built here, texts
// written out by hand from the forms' patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipc/text/cc_address_text.h"
#include "record_bytes.h"
#include "text_cases.h"

namespace {

// The array's size is deduced from the field, so the copy cannot run past it. Shorter texts are
// padded with zeros. A text of N or more characters would be left without a terminator, so callers
// pass shorter ones.
template <size_t N>
void put(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N);
}

// The one id that counts as missing. It prints as <Invalid DB_ID>, or drops the part it belongs to
// from a caller's text.
const DB_ID no_id = {0, -1};
const DB_ID user_id = {1, 2};
// Ids print as two groups of eight hex digits, here 0000000A.0000000B. Letters instead of digits
// show that the form is hex and not decimal.
const DB_ID group_id = {0xA, 0xB};
// Legs print as 1.2 and 3.4. All four numbers differ, so swapped legs or swapped halves change the
// text.
const TID leg = {1, 2};
const TID other_leg = {3, 4};
// A global call id whose short text is 12345-ABC.
const TGCallID call = {ESL_INT64(0x12345) << 12 | 0xABC};

// The owner's tag selects the arm that gets printed, so both are set together. Prints as
// USER:00000001.00000002.
TOwnerID user_owner()
{
    auto owner = zeroed_record<TOwnerID>();
    owner._Type = OT_USER;
    owner.User._ID = user_id;
    return owner;
}

TCC_VMCallInfo vm_info()
{
    return {user_owner(), group_id};
}

// The order is user, then service. Passing no_id for either one is how a test leaves it out.
TCC_InternalCallerDescr caller(DB_ID user, DB_ID service, EUserAuthStatus status)
{
    return {user, service, status};
}

// Only the kind and the number are set, so "100" prints as External{Phn:100; } and the empty parts
// leave no trace.
TLogAddr phone_address(const char* number)
{
    auto addr = zeroed_record<TLogAddr>();
    addr.AddrType__ = TAT_External;
    put(addr.Phn__, number);
    return addr;
}

TEST(Cc_Address_Text, IdsLegsAndParties)
{
    // 0xFFFF in the first half marks the session as not valid. The 7 beside it must not show: the
    // text is [-], where {5, 6} gives [5.6].
    const TCcAddr no_session = {{0xFFFF, 7}, call, leg, other_leg};
    const TCcAddr with_session = {{5, 6}, call, leg, other_leg};
    // The trailing 3 is printed before the leg: [SIP:3:7.8].
    const TStackAddr stack = {STACK_SIP, {7, 8}, 3};
    auto header = zeroed_record<TCC_Header>();
    header.CcAddr = no_session;
    header.StackAddr = stack;
    // The id of a missing handle, so the header ends in NO CAD. The header joins its three texts
    // with blanks.
    header.DLHandle.h = {{3}, 0xFFFFFFFF};
    TCC_3rdPartyExtClientID client = {CT_PEMTOR, AT_URM, leg};
    // The fields are object, number and name, but the text puts the name before the number: <obj>
    // 'Bob'@100 and a closing blank. Null texts print as empty ones.
    Callable callable = {const_cast<char*>("obj"), const_cast<char*>("100"), const_cast<char*>("Bob")};
    const Callable empty_callable = {nullptr, nullptr, nullptr};
    auto party = zeroed_record<TCC_ConnectedPartyInfo>();
    party.id = user_id;
    party.node = 3;
    put(party.first_name, "Ann");
    put(party.last_name, "Lee");
    put(party.pseudonym, "al");
    put(party.extension, "201");
    party.stack = {4, 5};
    auto group_owner = zeroed_record<TOwnerID>();
    group_owner._Type = OT_GROUP;
    group_owner.Group = {stACD, group_id};
    auto odd_owner = zeroed_record<TOwnerID>();
    // Neither a user nor a group, so no arm may be read and the text is UNKNOWN.
    odd_owner._Type = static_cast<TOwnerType>(5);
    TCC_3rdPartyExtAddr third_party = zeroed_record<TCC_3rdPartyExtAddr>();
    put(third_party._PartyName, "Bob");
    put(third_party._PartyAddr, "200");
    put(third_party._CallTo, "300");
    third_party.PartyAddrSpace = TAT_Internal;
    // The member's value is a bit position, so it has to be shifted to make the mask.
    third_party.AddrRestr.__bits = 1u << TAR_ANONYMOUS;
    third_party.SearchBy = SPACE_EXT;

    // The texts carry the formatters' own spacing, including blanks at the end and two blanks
    // before Opt, and the comparison is with the whole text. A change in spacing therefore shows
    // up here.
    expect_texts({
        {"session not valid", cc_to_string(no_session), "[-]<12345-ABC 1.2 3.4>"},
        {"session valid", cc_to_string(with_session), "[5.6]<12345-ABC 1.2 3.4>"},
        {"stack", cc_to_string(stack), "[SIP:3:7.8]"},
        {"control", cc_to_string(TCtrlAddr{leg, other_leg}), "<1.2/3.4>"},
        {"paired", cc_to_string(TPairedAddr{{leg, other_leg}, stack}), "<1.2/3.4>[SIP:3:7.8]"},
        {"header", cc_to_string(header), "[-]<12345-ABC 1.2 3.4> [SIP:3:7.8] NO CAD"},
        {"handle", cc_to_string(TDLHandle{{{3}, 255}}), "FF@#3"},
        {"inter-box", cc_to_string(TInterBoxControlCode{5, leg}), "1.2@5"},
        {"callable", cc_to_string(callable), "<obj> 'Bob'@100 "},
        {"callable without texts", cc_to_string(empty_callable), "<> ''@ "},
        {"client", cc_to_string(client), "[PEMTOR/URM:1.2]"},
        {"party", cc_to_string(party), "id:00000001.00000002, ext:201, nd:3, fn:Ann, ln:Lee, psdn:al, s:4.5"},
        {"user owner", cc_to_string(user_owner()), "USER:00000001.00000002"},
        {"group owner", cc_to_string(group_owner), "GROUP:ACD:0000000A.0000000B"},
        {"other owner", cc_to_string(odd_owner), "UNKNOWN"},
        {"voice-mail call", cc_to_string(vm_info()),
         "VM Box Owner: USER:00000001.00000002; Accessed by: 0000000A.0000000B;"},
        {"recording party", cc_to_string(TCC_RecordingPartyInfo{odd_owner, user_id, no_id}),
         "Own:UNKNOWN; By:00000001.00000002; For:<Invalid DB_ID>"},
        // Bit 7 lies past the seven members.
        {"recording state", cc_to_string(TRecordingState{7, {1u << 0 | 1u << 6 | 1u << 7}}),
         "[7]<ON_DEMAND_CTRL PAUSED >"},
        {"voice-mail box", cc_to_string(TCC_VMBoxCallParam{3, {0x1}}), "Grt:3;  Opt:0x1;"},
        {"third-party address", cc_to_string(third_party), "CallTo: 300 (200 Bob) search in EXT; Restr: ANONYMOUS ; "},
    });
}

TEST(Cc_Address_Text, CallerByWhichIdsAreValid)
{
    // The two ids give four cases. With neither, the caller is UNKNOWN, and with a service alone
    // the status is not printed. A user alone gives the status and USER, and both together give
    // the status, AGENT and the service after "of".
    const DB_ID service = {0xC, 0xD};
    expect_texts({
        {"neither", cc_to_string(caller(no_id, no_id, AUS_CALL_FROM)), "UNKNOWN"},
        {"service", cc_to_string(caller(no_id, service, AUS_CALL_FROM)), "SERVICE 0000000C.0000000D"},
        {"user", cc_to_string(caller(user_id, no_id, AUS_QUIB)), "QUIB USER 00000001.00000002"},
        {"agent", cc_to_string(caller(user_id, service, AUS_CALL_FROM)),
         "CALL_FROM AGENT 00000001.00000002 of 0000000C.0000000D"},
        // {0, 0} is a valid id: only {0, -1} is none.
        {"zero ids", cc_to_string(caller({0, 0}, no_id, AUS_UNDEFINED)), "UNDEFINED USER 00000000.00000000"},
    });
}

// The code is a secret: whether one was given shows, never the code.
TEST(Cc_Address_Text, AuthorisationCodeIsMasked)
{
    auto transfer = zeroed_record<TCC_TransferAuth>();
    transfer.Caller = caller(no_id, no_id, AUS_UNDEFINED);
    // Copied before the code is filled in, so the two records differ in nothing but the code.
    auto without_code = transfer;
    put(transfer.Code, "1234");
    auto caller_auth = zeroed_record<TCC_CallerAuth>();
    caller_auth.Caller = caller(user_id, no_id, AUS_PASSWORD);
    // Fills the field to its last byte with no terminator, so finding out whether a code was given
    // must not read past the field. The mask is five stars both here and for the four-digit code,
    // which keeps the length hidden as well.
    std::memset(caller_auth.Code, '9', sizeof caller_auth.Code);
    caller_auth.RecOpt = TRO_YES;

    expect_texts({
        {"transfer", cc_to_string(transfer), "AUTH[Party: UNKNOWN; Code: *****]"},
        {"no code", cc_to_string(without_code), "AUTH[Party: UNKNOWN; Code: ]"},
        {"caller, unterminated code", cc_to_string(caller_auth),
         "AUTH[Party: PASSWORD USER 00000001.00000002; Code: *****; Rec. Opt.: YES]"},
    });
}

TEST(Cc_Address_Text, Stamps)
{
    // A stamp prints as one number, the first field shifted up 16 bits plus the second: {1, 2}
    // gives 65536 + 2 = 65538. With all bits set in both fields it is no stamp, while the last row
    // differs from that just in its low half and is still a number.
    expect_texts({
        {"invalid", cc_to_string(TStamp{0xFFFFFFFF, 0xFFFF}), "No_TStamp"},
        {"small", cc_to_string(TStamp{1, 2}), "65538"},
        // Past 32 bits: 0xFFFFFFFF << 16.
        {"wide", cc_to_string(TStamp{0xFFFFFFFF, 0}), "281474976645120"},
    });
}

TEST(Cc_Address_Text, FlagSets)
{
    // Each kind of set joins its names in its own way: request flags, restrictions, listen flags
    // and recording states put a blank after each name, answer types a bar after each position,
    // and recording types a plus before each name. Bits without a name add nothing, so 0xFF gives
    // the same five answer types as 0x1F would.
    expect_texts({
        {"request flags", cc_to_string(ERequestFlag_set{1u << 0 | 1u << 2}), "MEDIA_PREFERRED_ENCRYPTED MEDIA_EMPTY "},
        {"request flag past the members", cc_to_string(ERequestFlag_set{1u << 6}), ""},
        {"restrictions", cc_to_string(TAddrRestriction_set{1u << 5 | 1u << 0}), "LIMITED_INTERNAL_ONLY TRYING "},
        {"listen flags", cc_to_string(GCM_ListenReqFlag_set{0x3}), "LISTEN_AUTOANSWER "},
        {"recording states", cc_to_string(ERecStateFlag_set{1u << 3}), "AUTO_ACTIVE "},
        // A bar after each of the five positions, so bit 2 alone has three
        // bars after it.
        {"answer types, one", cc_to_string(TCC_AnswerType_set{1u << 2}), "||TMP|||"},
        {"answer types, none", cc_to_string(TCC_AnswerType_set{0}), "|||||"},
        {"answer types, all", cc_to_string(TCC_AnswerType_set{0xFF}), "DEAF|MUTE|TMP|AUTO|CALL_DISTRIBUTOR|"},
        {"recording types", cc_to_string(TVRRecordingType_set{0x3}), "+ON_DEMAND+AUTOMATIC"},
        {"recording types, last", cc_to_string(TVRRecordingType_set{1u << 3 | 1u << 4}), "+EMERGENCY"},
    });
}

TEST(Cc_Address_Text, LogicalAddresses)
{
    auto full = zeroed_record<TLogAddr>();
    // Fills every part once to fix their order: number, URL, display name, pre-resolved routing,
    // restrictions. Each part carries its own label and semicolon.
    full.AddrType__ = TAT_Internal;
    put(full.Phn__, "1");
    put(full.Url__, "sip:a@b");
    put(full.Display__, "Ann");
    full.PreInfo__._Type = TPIT_BLK_ACDRules;
    full.AddrRestr__.__bits = 1u << TAR_NO_HOLD;
    auto odd_kind = zeroed_record<TLogAddr>();
    // A kind without a member. The expected text is "<Unknown:TAddrType>" less its first four
    // characters, as many as TAT_ has.
    odd_kind.AddrType__ = static_cast<TAddrType>(77);

    expect_texts({
        {"phone only", cc_to_string(phone_address("100")), "External{Phn:100; }"},
        {"every part", cc_to_string(full),
         "Internal{Phn:1; URL:sip:a@b; Disp:Ann; TPIT:Type: BLK_ACDRules; Restr:NO_HOLD ;}"},
        {"nothing", cc_to_string(zeroed_record<TLogAddr>()), "{}"},
        {"kind 77", cc_to_string(odd_kind), "nown:TAddrType>{}"},
    });
}

// All arms start at zero, so a test sets just the arm that belongs to the tag it passes.
TPreresolvedInfo preresolved(TPreresolvedInfoType type)
{
    auto info = zeroed_record<TPreresolvedInfo>();
    info._Type = type;
    return info;
}

TEST(Cc_Address_Text, PreresolvedRouting)
{
    auto local_vm = preresolved(TPIT_LOCAL_VM);
    // The type name and the arm's text follow each other without a gap, so the expected text
    // starts "Type: LOCAL_VMVM Box Owner".
    local_vm.LocalVM = {vm_info(), VMP_OK};
    auto distr_vm = preresolved(TPIT_DISTR_VM);
    // The node id 4 is stored last but printed first. The text ends in two semicolons, one closing
    // the authorisation result and one closing the whole arm.
    distr_vm.DistrVM = {{vm_info(), VMP_EXPIRED}, 4};
    auto conf_stack = preresolved(TPIT_CONF_STACK);
    conf_stack.ConfStack = {user_id, group_id};
    auto conf_mixer = preresolved(TPIT_CONF_MIXER);
    conf_mixer.ConfMixer = {1, 2, true};
    auto forward = preresolved(TPIT_FWD2User);
    // The metadevices are a mask again, shifted by member. They print with a bar on both sides and
    // keep their METADEV_ prefix.
    forward.FWD2User = {user_id, {{1u << METADEV_DUMMY | 1u << METADEV_HOME_PHONE}}};
    // Shared by the two forwards to an agent, whose texts then differ in nothing but the type
    // name. The last field prints as a number, flags: 2.
    const TACDAgentAddr agent = {leg, group_id, user_id, stACD, acdcgi_PersonalWhileOnACD};
    auto to_agent = preresolved(TPIT_FWD2Agent);
    to_agent.FWD2Agent = agent;
    auto to_agent_webchat = preresolved(TPIT_FWD2AgentWebchat);
    to_agent_webchat.FWD2AgentWebchat = agent;
    auto device = preresolved(TPIT_BY_DEVICE);
    device.Device = {user_id, group_id, CALL_NATURE_USER};
    auto distr_agent = preresolved(TPIT_DISTR_AGENT);
    // The 7 does not appear in the text, which names the group and the user only.
    distr_agent.Agent = {group_id, user_id, 7};
    auto monitoring = preresolved(TPIT_MIX_MONITORIG);
    monitoring.Monitor = {leg};
    auto barge_in = preresolved(TPIT_MIX_BARGE_IN);
    barge_in.BargeIn = {other_leg};
    auto pickup = preresolved(TPIT_QJ_PICKUP);
    pickup.QJPickup = {group_id, user_id, call};
    auto listen = preresolved(TPIT_LISTEN_CALLBACK);
    // CtrlLeg comes after the actor in the text, and flag bit 0 prints as LISTEN_AUTOANSWER in the
    // brackets: 'boss'? 1.2[LISTEN_AUTOANSWER ].
    listen.ListenCB.CtrlLeg = leg;
    put(listen.ListenCB.Actor, "boss");
    listen.ListenCB.Flags.__bits = 1;
    // Types with an arm that is not printed.
    auto user_vm = preresolved(TPIT_USER_VM);
    // The arm is filled on purpose. With a zeroed arm, a formatter that began to print it could go
    // unnoticed.
    user_vm.UserVM.UserID = user_id;
    auto whisper = preresolved(TPIT_MIX_WHISPER);
    whisper.Whisper = {leg};

    const char* const vm = "VM Box Owner: USER:00000001.00000002; Accessed by: 0000000A.0000000B;";
    // The rows below keep pointers into these strings, so they are named variables rather than
    // temporaries.
    const std::string local_vm_text = std::string("Type: LOCAL_VM") + vm + ", AuthResult: OK;";
    const std::string distr_vm_text = std::string("Type: DISTR_VMQJNodeID: 4; ") + vm + ", AuthResult: EXPIRED;;";
    const char* const agent_text = "GroupID: 0000000A.0000000B AgentID: 00000001.00000002 GroupType: ACD, flags: 2, "
                                   "URMCallDestID: 1.2";
    const std::string to_agent_text = std::string("Type: FWD2Agent") + agent_text;
    const std::string to_agent_webchat_text = std::string("Type: FWD2AgentWebchat") + agent_text;

    // Kind 77 has no member: its text is "<Unknown:TPreresolvedInfoType>" less the first five
    // characters, as many as TPIT_ has. The undefined type, in contrast, has a name of its own.
    expect_texts({
        {"local voice mail", cc_to_string(local_vm), local_vm_text.c_str()},
        {"distributed voice mail", cc_to_string(distr_vm), distr_vm_text.c_str()},
        {"conference stack", cc_to_string(conf_stack),
         "Type: CONF_STACKIntConfID: 00000001.00000002;ParticipantID: 0000000A.0000000B;"},
        {"conference mixer", cc_to_string(conf_mixer), "Type: CONF_MIXERboxID: 1; portID: 2; anncmt: yes;"},
        {"forward to user", cc_to_string(forward),
         "Type: FWD2UserUser: 00000001.00000002 on |METADEV_DUMMY|METADEV_HOME_PHONE|"},
        {"forward to agent", cc_to_string(to_agent), to_agent_text.c_str()},
        {"forward to webchat agent", cc_to_string(to_agent_webchat), to_agent_webchat_text.c_str()},
        {"by device", cc_to_string(device),
         "Type: BY_DEVICEDev:00000001.00000002; User:0000000A.0000000B; NATURE_USER"},
        {"distributed agent", cc_to_string(distr_agent),
         "Type: DISTR_AGENTGroupID: 0000000A.0000000B; UserID: 00000001.00000002;"},
        {"monitoring", cc_to_string(monitoring), "Type: MIX_MONITORIGCC leg: 1.2"},
        {"barge-in", cc_to_string(barge_in), "Type: MIX_BARGE_INCC leg: 3.4"},
        {"pickup", cc_to_string(pickup), "Type: QJ_PICKUPPickup(0000000A.0000000B 00000001.00000002 12345-ABC)"},
        {"listen callback", cc_to_string(listen), "Type: LISTEN_CALLBACK'boss'? 1.2[LISTEN_AUTOANSWER ]"},
        {"user voice mail", cc_to_string(user_vm), "Type: USER_VM"},
        {"whisper", cc_to_string(whisper), "Type: MIX_WHISPER"},
        {"undefined", cc_to_string(preresolved(TPIT_UNDEFINED)), "Type: UNDEFINED"},
        {"kind 77", cc_to_string(preresolved(static_cast<TPreresolvedInfoType>(77))),
         "Type: own:TPreresolvedInfoType>"},
        {"refer", cc_to_string(TPI_Refer3rd{leg}), "Refer address: 1.2;"},
    });
}

// As with preresolved(), just the tag is set. A part that a test leaves alone therefore prints in
// its empty form, such as {} for a logical address.
TDevAddr device(TDevices type)
{
    auto addr = zeroed_record<TDevAddr>();
    addr.Type = type;
    return addr;
}

TEST(Cc_Address_Text, DeviceAddressesWithoutArmText)
{
    auto internal = device(UD_INTERNAL);
    // An id that must not show: the text stays INTERNAL{-}.
    internal.Id = 99;
    // A dummy has empty braces, while the other kinds here have a dash in them. Kinds 51 and 77
    // both lack a name and give "<Unknown:TDevices>" less its first three characters, as many as
    // UD_ has.
    expect_texts({
        {"dummy", cc_to_string(device(UD_DUMMY)), "DUMMY{}"},
        {"internal", cc_to_string(internal), "INTERNAL{-}"},
        {"unknown", cc_to_string(device(UD_UNKNOWN)), "UNKNOWN{-}"},
        {"outbound conference", cc_to_string(device(UD_CONF_OUTB_CALL)), "CONF_OUTB_CALL{-}"},
        {"kind 51", cc_to_string(device(static_cast<TDevices>(51))), "known:TDevices>{-}"},
        {"kind 77", cc_to_string(device(static_cast<TDevices>(77))), "known:TDevices>{-}"},
    });
}

TEST(Cc_Address_Text, DeviceAddressArms)
{
    auto pstn = device(UD_PSTN);
    pstn.PSTNAddr = {1, 2};
    auto ip = device(UD_IP);
    // The address is one 32-bit number with its highest byte first: 0xC0A80001 is 192.168.0.1.
    ip.IpAddr = {0xC0A80001, 5060};
    auto no_ip = device(UD_IP);
    auto port_only = device(UD_IP);
    port_only.IpAddr = {0, 5060};
    auto fxs = device(UD_FXS);
    fxs.FXSAddr = {7};
    auto client = device(UD_CLIENT_UI);
    client.ClientAddr = {CT_QUIB, AT_CC, leg};
    auto call_info = device(UD_CALL_INFO);
    call_info.CallInfo = {user_id, group_id, {0, 5}};
    auto park = device(UD_PARK);
    // The call-back part is left at zero and prints as cb({}).
    put(park.ParkAddr.Slot, "s1");
    put(park.ParkAddr.ParkedByExt, "200");
    auto pickup_parked = device(UD_PICKUP_PARKED);
    pickup_parked.PickupParked = {leg};
    auto merge = device(UD_MERGE);
    merge.CallToMerge = {other_leg};
    auto bind = device(UD_BIND_GROUP);
    bind.BindAddr.DeviceNumber = user_id;
    put(bind.BindAddr.UniqId, "u-1");
    auto voice_mail = device(UD_VOICE_MAIL);
    voice_mail.VoiceMailAddr.Info = vm_info();
    // The option mask is printed even when it is zero, as Opt:0x0.
    voice_mail.VoiceMailAddr.Param = {1, {0}};
    put(voice_mail.VoiceMailAddr._ScriptPath, "/vm");
    auto page_group = device(UD_PAGE_GROUP);
    // The time-out is printed first, then the prompt and the port as yes or no. The leg is left
    // out of the text.
    page_group.PageGrpAddr = {true, false, 0xFFFFFFFF, leg};
    auto page_server = device(UD_PAGE_SERVER);
    page_server.PageServerAddr = {leg};
    auto voice_service = device(UD_VOICE_SERV);
    voice_service.VoiceServiceAddr.ServiceID = group_id;
    voice_service.VoiceServiceAddr.OrgURMLegId = leg;
    // The location prints without its IO_ prefix, joined to the path by a colon: RECORDER:main.aa.
    voice_service.VoiceServiceAddr._ScriptLocation = IO_RECORDER;
    put(voice_service.VoiceServiceAddr._ScriptPath, "main.aa");
    auto vm_return = device(UD_VOICE_SERV_VM_RETURN);
    vm_return.VMReturn.Info = {vm_info(), VMP_ERR};
    put(vm_return.VMReturn._ScriptPath, "/r");
    auto auth_server = device(UD_AUTH_SERV);
    auth_server.AuthSrvDevAddr.ID = leg;
    auth_server.AuthSrvDevAddr.What._Mask = 0x5;
    auth_server.AuthSrvDevAddr.DestOK = phone_address("1");
    // Set so that the text can show which destination it uses: only the good one appears, after
    // To=.
    auth_server.AuthSrvDevAddr.DestBad = phone_address("2");
    auto qj = device(UD_QJ);
    // The box id prints under the label Node. The destination is not set, hence Dest:{}.
    qj.QJ.BoxID = 3;
    qj.QJ.ForeignCallID = call;
    auto acd = device(UD_ACDQ);
    acd.ACD = {group_id, leg};
    auto acd_webchat = device(UD_ACDQ_WC);
    acd_webchat.ACDWebchat = {group_id, other_leg};
    auto acd_pickup = device(UD_ACDQ_FOR_PICKUP);
    acd_pickup.ACDForPickup = {group_id, call};
    auto acd_agent_queue = device(UD_ACDQ_FOR_AGENT);
    // The leg is stored but not printed; the text names the group and the user. The webchat form
    // below does the same.
    acd_agent_queue.ACDForAgent = {group_id, user_id, leg};
    auto acd_agent_queue_webchat = device(UD_ACDQ_FOR_AGENT_WC);
    acd_agent_queue_webchat.ACDForAgentWebchat = {group_id, user_id, leg};
    auto fax = device(UD_FAX);
    fax.FAXAddr = {group_id, user_id};
    auto device_id = device(UD_DEVICEID);
    device_id.dev_id = user_id;
    auto acd_agent = device(UD_ACDAgent);
    acd_agent.ACDAgent = {leg, group_id, user_id, stOperator, acdcgi_CleanHistory};
    auto acd_agent_webchat = device(UD_ACDAgent_WC);
    // Zero is cast because the test wants no flag at all, and it prints as flags: 0.
    acd_agent_webchat.ACDAgentWebchat = {other_leg, group_id, user_id, stVM, static_cast<Acd_cgi_flags>(0)};
    auto fxo_test = device(UD_FxoTestCall);
    fxo_test.FxoTestCallAddr = {true, STACK_FXO};
    auto sip_to_analog = device(UD_SIP2Analog);
    put(sip_to_analog.Sip2Analog.Contact__, "c");
    put(sip_to_analog.Sip2Analog.DestinationGW__, "gw");
    auto analog_to_sip = device(UD_Analog2SIP);
    analog_to_sip.Analog2Sip.IpAddr = {0x0A000001, 0};
    put(analog_to_sip.Analog2Sip.Contact__, "c");
    put(analog_to_sip.Analog2Sip.SourceGW__, "gw");
    auto conference = device(UD_CONF_CALL);
    conference.CnfJoinAddr.ParticipantId = user_id;
    put(conference.CnfJoinAddr.conf_id, "c1");
    put(conference.CnfJoinAddr.caller_id, "100");
    put(conference.CnfJoinAddr.caller_name, "Bob");
    auto jid = device(UD_JID);
    put(jid.JIDAddr, "a@b");
    auto auth_conf = device(UD_AUTH_CONF);
    auth_conf.AuthConfDevAddr = {4};
    auto outbound = device(UD_ACDOutbound);
    outbound.ACDOutbound = {group_id};
    auto monitoring = device(UD_MonitoringCall);
    // The legs print in the reverse of the order set here, C before A: BargeIn(3.4->1.2).
    monitoring.MixMonitoring._GCallID = call;
    monitoring.MixMonitoring._Type = NMT_BargeIn;
    monitoring.MixMonitoring._LegA = {leg};
    monitoring.MixMonitoring._LegC = {other_leg};
    // Shared by the rule and the call. Both print the same context, but the rule puts its own id
    // and "in cx" in front.
    const TCHRContext context = {call, {user_id, "201"}, group_id};
    auto find_me_rule = device(UD_FIND_ME_RULE);
    find_me_rule.FindMeRule = {context, {0, 9}};
    auto find_me_call = device(UD_FIND_ME_CALL);
    find_me_call.FindMeCall = {context};
    auto escalation = device(UD_VM_ESCALATION);
    escalation.VMEscCall = {user_owner()};
    auto campaign = device(UD_OUTB_CAMPAIGN);
    campaign.OutbCampaignCall.campaign_ = group_id;
    put(campaign.OutbCampaignCall.instanceID_, "i1");
    auto webchat = device(UD_WC_EXT);
    put(webchat.WebchatCall.id_, "w1");
    webchat.WebchatCall.session_ = leg;
    // The session type keeps its wlt_ prefix in the text. The room below leaves the field at zero,
    // which prints as wlt_default.
    webchat.WebchatCall.tp_ = wlt_whisper;
    auto webchat_room = device(UD_WC_ROOM);
    put(webchat_room.WebchatRoomCall.id_, "r");
    webchat_room.WebchatRoomCall.session_ = other_leg;
    auto webchat_internal = device(UD_WC_INT);
    webchat_internal.WebchatIntCall = {user_id};
    auto webchat_user = device(UD_WC_Fwd2User);
    webchat_user.WebchatFwd2User = {user_id, leg};
    auto webchat_acd = device(UD_WC_Fwd2ACD);
    // The mask is unsigned, so all bits set prints as 4294967295 and not as -1.
    webchat_acd.WebchatFwd2ACD = {group_id, 0xFFFFFFFF, leg};
    auto webchat_agent = device(UD_WC_Fwd2Agent);
    webchat_agent.WebchatFwd2Agent = {group_id, 3, leg, user_id};
    auto warm = device(UD_WARM_TRANSFER);
    warm.WarmTransfer = {leg, other_leg};
    auto warm_blind = device(UD_WARM_TRANSFER_BLIND);
    // The listening leg stands before the arrow and the target after it, while the transferring
    // leg follows "by": 12345-ABC(1.2->300)(by 3.4).
    warm_blind.WarmTransferBlind.LockCallID = call;
    warm_blind.WarmTransferBlind.ListenLeg = leg;
    warm_blind.WarmTransferBlind.TransferLeg = other_leg;
    put(warm_blind.WarmTransferBlind.TransferTo, "300");

    const char* const vm = "VM Box Owner: USER:00000001.00000002; Accessed by: 0000000A.0000000B;";
    // The voice-mail text is the same one the routing test expects, so a change in that form has
    // to be made in both places.
    const std::string voice_mail_text = std::string("VOICE_MAIL{") + vm + " Grt:1;  Opt:0x0; Path:/vm;}";
    const std::string vm_return_text = std::string("VOICE_SERV_VM_RETURN{") + vm + ", AuthResult: ERR; Path: /r;}";

    // The device kind opens each text and the arm's own form stands in the braces. Where an arm
    // holds a record with a form of its own, such as a client or a logical address, that form
    // appears unchanged inside.
    expect_texts({
        {"pstn", cc_to_string(pstn), "PSTN{IID=1, Chan=2}"},
        {"ip", cc_to_string(ip), "IP{IP: 192.168.0.1:5060}"},
        {"no ip", cc_to_string(no_ip), "IP{<no IP>}"},
        {"port without address", cc_to_string(port_only), "IP{IP: 0.0.0.0:5060}"},
        {"fxs", cc_to_string(fxs), "FXS{7}"},
        {"client", cc_to_string(client), "CLIENT_UI{[QUIB/CC:1.2]}"},
        {"call info", cc_to_string(call_info),
         "CALL_INFO{User: 00000001.00000002 Group: 0000000A.0000000B Device: 00000000.00000005]}"},
        {"park", cc_to_string(park), "PARK{at s1 by 200 cb({})}"},
        {"pickup parked", cc_to_string(pickup_parked), "PICKUP_PARKED{MergeTo: 1.2}"},
        {"merge", cc_to_string(merge), "MERGE{MergeTo: 3.4}"},
        {"bind", cc_to_string(bind), "BIND_GROUP{<00000001.00000002:u-1>}"},
        {"voice mail", cc_to_string(voice_mail), voice_mail_text.c_str()},
        // An unsigned 32-bit time-out stays positive.
        {"page group", cc_to_string(page_group), "PAGE_GROUP{Timeout=4294967295; prompt yes; port: no}"},
        {"page server", cc_to_string(page_server), "PAGE_SERVER{1.2}"},
        {"voice service", cc_to_string(voice_service),
         "VOICE_SERV{ID: 0000000A.0000000B; URMLegID: 1.2; Script: RECORDER:main.aa;}"},
        {"voice-mail return", cc_to_string(vm_return), vm_return_text.c_str()},
        {"auth server", cc_to_string(auth_server), "AUTH_SERV{ID=1.2, What=0x5, To=External{Phn:1; }}"},
        {"qj", cc_to_string(qj), "QJ{Node:3; GCID:12345-ABC; Dest:{}}"},
        {"acd queue", cc_to_string(acd), "ACDQ{GroupID: 0000000A.0000000B URMCallDestID: 1.2}"},
        {"webchat acd queue", cc_to_string(acd_webchat), "ACDQ_WC{GroupID: 0000000A.0000000B URMCallDestID: 3.4}"},
        {"acd pickup", cc_to_string(acd_pickup), "ACDQ_FOR_PICKUP{GroupID: 0000000A.0000000B; Call: 12345-ABC}"},
        {"acd agent queue", cc_to_string(acd_agent_queue),
         "ACDQ_FOR_AGENT{GroupID: 0000000A.0000000B; UserID: 00000001.00000002}"},
        {"webchat acd agent queue", cc_to_string(acd_agent_queue_webchat),
         "ACDQ_FOR_AGENT_WC{GroupID: 0000000A.0000000B; UserID: 00000001.00000002}"},
        {"fax", cc_to_string(fax), "FAX{FAX: GroupID: 0000000A.0000000B UserID: 00000001.00000002 }"},
        {"device id", cc_to_string(device_id), "DEVICEID{00000001.00000002}"},
        {"acd agent", cc_to_string(acd_agent),
         "ACDAgent{GroupID: 0000000A.0000000B AgentID: 00000001.00000002 GroupType: Operator, flags: 1, "
         "URMCallDestID: 1.2}"},
        {"webchat acd agent", cc_to_string(acd_agent_webchat),
         "ACDAgent_WC{GroupID: 0000000A.0000000B AgentID: 00000001.00000002 GroupType: VM, flags: 0, "
         "URMCallDestID: 3.4}"},
        {"fxo test", cc_to_string(fxo_test), "FxoTestCall{directDevCall: true, stackType: FXO}"},
        {"sip to analog", cc_to_string(sip_to_analog), "SIP2Analog{Contact: c GW: gw <no IP>}"},
        {"analog to sip", cc_to_string(analog_to_sip), "Analog2SIP{Contact: c GW: gw IP: 10.0.0.1:0}"},
        {"conference", cc_to_string(conference), "CONF_CALL{PartID: 00000001.00000002; CID: 100; CIN: Bob; Conf c1}"},
        {"jid", cc_to_string(jid), "JID{a@b}"},
        {"auth conference", cc_to_string(auth_conf), "AUTH_CONF{Port=4}"},
        {"outbound", cc_to_string(outbound), "ACDOutbound{CampaignID: 0000000A.0000000B}"},
        {"monitoring", cc_to_string(monitoring), "MonitoringCall{12345-ABC:BargeIn(3.4->1.2)}"},
        {"find-me rule", cc_to_string(find_me_rule),
         "FIND_ME_RULE{Rule:00000000.00000009 in cx <12345-ABC> find 201[00000001.00000002] check 0000000A.0000000B}"},
        {"find-me call", cc_to_string(find_me_call),
         "FIND_ME_CALL{<12345-ABC> find 201[00000001.00000002] check 0000000A.0000000B}"},
        {"escalation", cc_to_string(escalation), "VM_ESCALATION{MB owner: USER:00000001.00000002}"},
        {"campaign", cc_to_string(campaign), "OUTB_CAMPAIGN{cmp: 0000000A.0000000B, instance: 'i1'}"},
        {"webchat", cc_to_string(webchat), "WC_EXT{id: 'w1', session: 1.2, tp: wlt_whisper}"},
        {"webchat room", cc_to_string(webchat_room), "WC_ROOM{id: 'r', session: 3.4, tp: wlt_default}"},
        {"webchat internal", cc_to_string(webchat_internal), "WC_INT{u: 00000001.00000002}"},
        {"webchat to user", cc_to_string(webchat_user), "WC_Fwd2User{user: 00000001.00000002, session: 1.2}"},
        {"webchat to acd", cc_to_string(webchat_acd),
         "WC_Fwd2ACD{group: 0000000A.0000000B, mask: 4294967295, session: 1.2}"},
        {"webchat to agent", cc_to_string(webchat_agent),
         "WC_Fwd2Agent{group: 0000000A.0000000B, mask: 3, session: 1.2, user: 00000001.00000002}"},
        {"warm transfer", cc_to_string(warm), "WARM_TRANSFER{~(1.2+3.4)}"},
        {"blind warm transfer", cc_to_string(warm_blind), "WARM_TRANSFER_BLIND{12345-ABC(1.2->300)(by 3.4)}"},
    });
}

TEST(Cc_Address_Text, ConferenceMixCallTypes)
{
    const struct
    {
        // A plain integer, so that the rows can hold types without a member. The cast to the enum
        // happens when the record is filled.
        ESL_INT32 type;
        const char* expected;
    } cases[] = {
        {1, "CONF_MIX_CALL{ConfPortID: 1 DspChnlID: 2 CallType NORMAL(1)}"},
        {2, "CONF_MIX_CALL{ConfPortID: 1 DspChnlID: 2 CallType ANNCMTL(2)}"},
        {3, "CONF_MIX_CALL{ConfPortID: 1 DspChnlID: 2 CallType UNKNOWN(3)}"},
        {-4, "CONF_MIX_CALL{ConfPortID: 1 DspChnlID: 2 CallType UNKNOWN(-4)}"},
    };
    for (const auto& c : cases)
    {
        auto mix = device(UD_CONF_MIX_CALL);
        mix.CnfMixAddr = {1, 2, static_cast<TConfMixCallType>(c.type)};
        EXPECT_STREQ(cc_to_string(mix).c_str(), c.expected) << c.type;
    }
}

// The common base of the SIP cases, with each text filled in. The tests copy it and change a few
// fields, so a difference in the expected text points to those fields.
TSipAddr sip_address()
{
    auto sip = zeroed_record<TSipAddr>();
    sip.IpAddr = {0x0A000001, 5060};
    sip.Transport = TLS;
    put(sip.Contact__, "c");
    put(sip.UserAgent__, "ua");
    put(sip.AlertInfo__, "ai");
    put(sip.Params__, "p");
    put(sip.from_contact_name, "f");
    sip.EPDescr._Type = SEP_PHONE;
    sip.EPDescr.DBID = user_id;
    sip.IsDomainIgnored = true;
    sip.RingType = ALERT_ACD;
    // Fills all nine slots but leaves the count at zero, so the base prints no options. Slot i
    // holds tag i + 1 with value i * 10: the third one prints as 3=20.
    for (int i = 0; i < 9; ++i)
        sip.SIPProfileOptions.list[i] = {static_cast<TSIPDevice_Profile_Option_Tag>(i + 1), i * 10};
    return sip;
}

TEST(Cc_Address_Text, SipAddresses)
{
    auto two_options = sip_address();
    two_options.SIPProfileOptions.len = 2;
    // Only nine options are held, whatever the count says.
    auto len_1000 = sip_address();
    len_1000.SIPProfileOptions.len = 1000;
    auto negative = sip_address();
    // A count below zero is taken as no options, and the text equals that of the base.
    negative.SIPProfileOptions.len = -1;
    auto server = sip_address();
    // The tag decides which id is printed and under which label: PHN with DBID, ITSP with YDBID,
    // QJ with QJNODEID. The DBID set by the base must not show here.
    server.EPDescr._Type = SEP_SERVER;
    server.EPDescr.YDBID = 5;
    server.IsDomainIgnored = false;
    server.BlockPRACK = true;
    auto node = sip_address();
    node.EPDescr._Type = SEP_QJNODE;
    node.EPDescr.QJNODEID = 7;
    auto undefined = sip_address();
    // Without a known end point there is no label and no id, so the text starts with the blank
    // that opens the common part.
    undefined.EPDescr._Type = static_cast<ESIPEndPoint>(9);
    auto as_device = device(UD_SIP);
    as_device.SipAddr = two_options;

    // The part that all SIP texts here share, from the contact to the ring type. It starts with
    // the blank that follows the end point.
    const char* const rest = " c IP: 10.0.0.1:5060; Transport: TLS; UA: ua; Params: p; From: f; Alert-info: ai - ACD; ";
    // The two switches each end in a semicolon and a blank even when they are off. With the domain
    // ignored and PRACK not blocked that gives "IGNORE DOMAIN; ; ", and the server case has it the
    // other way round: "; Block PRACKs; ".
    const std::string phone = std::string("PHN:00000001.00000002") + rest + "IGNORE DOMAIN; ; ";
    const std::string two = phone + "opt: 1=0;2=10;";
    const std::string nine = phone + "opt: 1=0;2=10;3=20;4=30;5=40;6=50;7=60;8=70;9=80;";
    const std::string server_text = std::string("ITSP:5") + rest + "; Block PRACKs; ";
    const std::string node_text = std::string("QJ:7") + rest + "IGNORE DOMAIN; ; ";
    const std::string undefined_text = std::string(rest) + "IGNORE DOMAIN; ; ";
    const std::string device_text = "SIP{" + two + "}";

    expect_texts({
        {"no options", cc_to_string(sip_address()), phone.c_str()},
        {"two options", cc_to_string(two_options), two.c_str()},
        {"len 1000", cc_to_string(len_1000), nine.c_str()},
        {"negative len", cc_to_string(negative), phone.c_str()},
        {"server", cc_to_string(server), server_text.c_str()},
        {"node", cc_to_string(node), node_text.c_str()},
        {"undefined end point", cc_to_string(undefined), undefined_text.c_str()},
        {"as a device", cc_to_string(as_device), device_text.c_str()},
    });
}

// A fixed string that fills its field prints whole and stops there.
TEST(Cc_Address_Text, UnterminatedFixedStringsStopAtTheirEnd)
{
    auto party = zeroed_record<TCC_ConnectedPartyInfo>();
    party.id = user_id;
    // Every byte is filled and none is left for a terminator, so the field's size is the only
    // thing that can stop the formatter. The neighbouring last name is filled with another letter,
    // so running on into it would show.
    std::memset(party.first_name, 'F', sizeof party.first_name);
    std::memset(party.last_name, 'L', sizeof party.last_name);
    party.stack = leg;
    auto campaign = device(UD_OUTB_CAMPAIGN);
    campaign.OutbCampaignCall.campaign_ = group_id;
    std::memset(campaign.OutbCampaignCall.instanceID_, 'i', sizeof campaign.OutbCampaignCall.instanceID_);
    auto jid = device(UD_JID);
    std::memset(jid.JIDAddr, 'j', sizeof jid.JIDAddr);

    // The lengths 32 and 256 are the sizes of the fields. If a field is resized, the expected text
    // has to change with it.
    const std::string party_text = "id:00000001.00000002, ext:, nd:0, fn:" + std::string(32, 'F') +
                                   ", ln:" + std::string(32, 'L') + ", psdn:, s:1.2";
    const std::string jid_text = "JID{" + std::string(256, 'j') + "}";
    expect_texts({
        {"party", cc_to_string(party), party_text.c_str()},
        {"campaign", cc_to_string(campaign), "OUTB_CAMPAIGN{cmp: 0000000A.0000000B, instance: 'iiiiiiiiiiii'}"},
        {"jid", cc_to_string(jid), jid_text.c_str()},
    });
}

TEST(Cc_Address_Text, UserAndFullAddresses)
{
    // The record holds the logical address first and the device second, but the text turns them
    // round: DUMMY{} External{Phn:100; }.
    const TUserAddr from = {phone_address("100"), device(UD_DUMMY)};
    const TUserAddr to = {zeroed_record<TLogAddr>(), device(UD_INTERNAL)};
    // The full form puts each side on a line of its own, with no line break after the second.
    expect_texts({
        {"user", cc_to_string(from), "DUMMY{} External{Phn:100; }"},
        {"full", cc_to_string(TFullAddr{from, to}), "From: DUMMY{} External{Phn:100; }\nTo: INTERNAL{-} {}"},
    });
}

} // namespace
