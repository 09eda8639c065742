// The one-line texts of call-control media, message bodies, third-party
// commands and the message envelope; the media a message carries; the flag
// word. Expected texts are written out from the forms' patterns.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ipc/text/cc_message_text.h"
#include "ipc/text/ipc_id_text.h"
#include "text_cases.h"

namespace {

// Parts whose texts are short and fixed, to build the larger records from.

constexpr ESL_INT64 gcid_12345_ABC = 0x12345ABC; // third part 0x12345, fourth 0xABC
// Spells out what header() holds: "[-]" for the invalid session id, 00000-000 for the zero call
// id, legs 1.2 and 3.4, then the stack address. NO CAD is the text of a handle with all 32 bits
// set. A change in header() or sip_stack() has to be repeated here.
constexpr const char* header_text = "[-]<00000-000 1.2 3.4> [SIP:2:3.7] NO CAD";
constexpr const char* paired_text = "<1.2/3.4>[SIP:2:3.7]";
// The space after UNDEFINED separates the address from the codec descriptions and is printed even
// when there are none, so it belongs to the expected text.
constexpr const char* plain_media_text = "MEDIA( V{Band:0} A{UNDEFINED })";
constexpr const char* client_text = "[QUIB/TDM:7.8]";

// Both ids have to be the invalid id for the party to print as UNKNOWN. The authorisation helpers
// and the external setup case rely on that word.
TCC_InternalCallerDescr unknown_caller()
{
    TCC_InternalCallerDescr caller{};
    caller._UserID = DB_ID_invalid();
    caller._ServiceID = DB_ID_invalid();
    return caller;
}

// The code must fit auth.Code together with its terminator, since strcpy does not check the
// length. A code that is not empty prints as five asterisks whatever its length, so "1234" and
// "99" look alike, while "" prints nothing after "Code: ".
TCC_TransferAuth transfer_auth(const char* code)
{
    TCC_TransferAuth auth{};
    auth.Caller = unknown_caller();
    std::strcpy(auth.Code, code);
    return auth;
}

// Differs from transfer_auth() by the recording option, which adds a "Rec. Opt.:" part to the
// printed authorisation.
TCC_CallerAuth caller_auth(const char* code, TRecordingOption option)
{
    TCC_CallerAuth auth{};
    auth.Caller = unknown_caller();
    std::strcpy(auth.Code, code);
    auth.RecOpt = option;
    return auth;
}

// The node is printed before the id, so node 2 with id {3, 7} gives [SIP:2:3.7]. The three numbers
// differ so that a swapped order would show.
TStackAddr sip_stack()
{
    TStackAddr stack{};
    stack.StackType = STACK_SIP;
    stack.Id = {3, 7};
    stack.Node = 2;
    return stack;
}

TPairedAddr paired()
{
    TPairedAddr addr{};
    addr.Ctrl = {{1, 2}, {3, 4}};
    addr.Stack = sip_stack();
    return addr;
}

// The value 0xFFFFFFFF stands for an absent handle and prints as NO CAD. It is set explicitly
// because value-initialisation would leave 0 there.
TCC_Header header()
{
    TCC_Header h{};
    h.CcAddr.HyperSessionID = TID_invalid();
    h.CcAddr.LegID = {1, 2};
    h.CcAddr.DeviceID = {3, 4};
    h.StackAddr = sip_stack();
    h.DLHandle.h.hDL = 0xFFFFFFFF;
    return h;
}

// Prints as <5.6>->[QUIB/TDM:7.8], the start of the expected texts for both commands and responses
// in ThirdPartyCommands.
TCC_3rdPartyHeader third_party_header()
{
    TCC_3rdPartyHeader h{};
    h.CCAddr.LegID = {5, 6};
    h.ClientAddr.Client = CT_QUIB;
    h.ClientAddr.App = AT_TDM;
    h.ClientAddr.ID = {7, 8};
    return h;
}

// The address type is assigned by name, so the helper does not depend on which enumerator has the
// value zero. Tests add their own fields to the returned copy.
t_media_ext plain_media()
{
    t_media_ext media{};
    media.ADescr.type = MT_UNDEFINED;
    return media;
}

TUserAddr dummy_user()
{
    TUserAddr user{};
    user.DevAddr.Type = UD_DUMMY;
    return user;
}

// Fills the codec slots from the front and leaves the rest zero, and a zero codec is what ends the
// printed list. The caller must not pass more codecs than descr.Codecs has room for; the longest
// list used here has six.
t_sip_media_descr sip_descr(t_sip_media_descr_type type, std::vector<t_media_codec> codecs)
{
    t_sip_media_descr descr{};
    descr.Type = type;
    for (size_t i = 0; i < codecs.size(); ++i)
        descr.Codecs[i].Type = codecs[i];
    return descr;
}

TEST(CC_Message_Text, Media)
{
    t_media_addr_descr rtp{};
    rtp.type = MT_RTP;
    // The second part of the id prints in hexadecimal, so {5, 0xAB} becomes [5:AB]. The IP address
    // is read from its highest byte down: 0x0A000001 is 10.0.0.1.
    rtp.id = {5, 0xAB};
    rtp.addr = {0x0A000001, 5004};
    rtp.app = {AT_TDM, 3};
    // Keeps the id, address and application of the RTP record and changes the type alone, so the
    // bare text UNDEFINED shows that the type decides and leftover fields are not printed.
    t_media_addr_descr undefined = rtp;
    undefined.type = MT_UNDEFINED;
    t_media_addr_descr unknown{};
    // The formatter drops the three characters of the "MT_" prefix without checking that the name
    // has one. An unlisted value yields a placeholder name instead, which loses its own first
    // three characters and so starts at "known:". The remaining fields are still printed, all from
    // zeros.
    unknown.type = static_cast<t_media_type>(12);

    t_media_encod_descr encod{};
    encod.Type = SIPMEDIA_AUDIO;
    encod.Codec.Type = CODEC_PCMU;
    // The type stays AUDIO, so the text EMPTY comes from the missing codec and not from the type.
    t_media_encod_descr no_codec = encod;
    no_codec.Codec.Type = CODEC_UNDEFINED;

    t_sip_media two{};
    two.DList[0] = sip_descr(SIPMEDIA_VIDEO, {CODEC_PCMU});
    two.DList[1] = sip_descr(SIPMEDIA_AUDIO, {CODEC_PCMA});
    // Slot 0 stays zero and slot 1 is filled. Printing stops at the first empty description, so
    // the audio entry behind it is not reached and the text is empty.
    t_sip_media second_only{};
    second_only.DList[1] = sip_descr(SIPMEDIA_AUDIO, {CODEC_PCMA});

    // Sets the optional parts that plain_media() leaves out. The flag and the mode add words in
    // front of V{...}, and the codec description follows the address inside A{...}.
    t_media_ext ext = plain_media();
    ext.noJBreduction = true;
    ext.MediaMode = MM_TRANSIT;
    ext.VideoBandwidth = 64;
    ext.SIPMedia.DList[0] = sip_descr(SIPMEDIA_AUDIO, {CODEC_PCMU});

    t_media media{};
    media.ADescr.type = MT_UNDEFINED;

    t_recording_info recording{};
    recording.id = 7;
    // The two lowest bits are set, and each one adds a name with a plus sign in front:
    // +ON_DEMAND+AUTOMATIC.
    recording.storage.__bits = 0x3;

    expect_texts({
        {"address", cc_to_string(rtp), "RTP[5:AB]@TDM@3, 10.0.0.1:5004"},
        {"undefined address, whatever else it holds", cc_to_string(undefined), "UNDEFINED"},
        {"unknown media type: three characters skipped", cc_to_string(unknown),
         "known:t_media_type>[0:0]@SC@0, 0.0.0.0:0"},
        {"encoding", cc_to_string(encod), "Type: AUDIO, Codec: PCMU"},
        {"encoding without a codec", cc_to_string(no_codec), "EMPTY"},
        {"six codecs",
         cc_to_string(sip_descr(SIPMEDIA_AUDIO,
                                {CODEC_PCMU, CODEC_PCMA, CODEC_G729A, CODEC_G729AB, CODEC_ANY, CODEC_telephoneEvent})),
         "AUDIO(PCMU PCMA G729A G729AB ANY telephoneEvent )"},
        {"a zero codec ends the list",
         cc_to_string(sip_descr(SIPMEDIA_AUDIO, {CODEC_PCMU, CODEC_UNDEFINED, CODEC_PCMA})), "AUDIO(PCMU )"},
        {"two descriptions, no separator", cc_to_string(two), "VIDEO(PCMU )AUDIO(PCMA )"},
        {"an empty first description ends the list", cc_to_string(second_only), ""},
        {"extended media", cc_to_string(ext), "MEDIA(NO JB red TRANSIT V{Band:64} A{UNDEFINED AUDIO(PCMU )})"},
        {"plain media", cc_to_string(plain_media()), plain_media_text},
        {"media", cc_to_string(media), "ADescr: UNDEFINED EDescr: EMPTY"},
        {"recording info", cc_to_string(recording), "<7:+ON_DEMAND+AUTOMATIC>"},
    });
}

TEST(CC_Message_Text, FarEndChangesInMaskOrder)
{
    // All the printable fields are filled once and stay the same for the whole test, so a field
    // missing from a text is missing because of the mask and not because it was empty.
    TCC_ChangeFarEndInfo info{};
    std::strcpy(info._NewDisplay, "Ann");
    std::strcpy(info._NewAddr, "100");
    info._IntCaller = {{1, 2}, {4, 5}, AUS_CALL_FROM};
    // The lock nodes are not printed as a pair. The first goes behind the user id and the second
    // behind the server id, giving 1.2 with /3 and 4.5 with /6.
    info._CallLockNodes = {3, 6};
    info.GCID.id = gcid_12345_ABC;
    info.THFMask = 0x1F;
    info.SupportedCodecs = 0x12;
    // Works on a copy, so the cases share the filled record without affecting one another. 0x7F
    // has seven bits set and seven fields follow; 0x41 is 0x40 + 0x01 and leaves the last and the
    // first; 0x80 lies above them and changes the number alone.
    const auto with_mask = [&](ESL_UINT32 mask) {
        TCC_ChangeFarEndInfo copy = info;
        copy.ChangeMask = mask;
        return cc_to_string(copy);
    };
    expect_texts({
        {"nothing changed", with_mask(0), ":0x0;"},
        {"every change", with_mask(0x7F),
         ":0x7F; Dspl: Ann; Addr: 100; Usr: 00000001.00000002/3; Srv: 00000004.00000005/6; GCID: 12345-ABC; "
         "THF: 0x1F; Codecs: 0x12;"},
        {"first and last", with_mask(0x41), ":0x41; Dspl: Ann; Codecs: 0x12;"},
        {"a bit without a field", with_mask(0x80), ":0x80;"},
    });
}

TEST(CC_Message_Text, TransferIndicationsEndWithTheAuthorisation)
{
    // Builds a zeroed indication, sets the type and authorisation, then lets the case fill in the
    // body. The callback is handed ind.Body alone, so a case cannot disturb the authorisation line
    // that has to close the text.
    const auto indication = [](TCC_TransferType type, const char* code, auto fill) {
        TCC_TransferInd ind{};
        ind.Body.Type = type;
        ind.Auth = transfer_auth(code);
        fill(ind.Body);
        return cc_to_string(ind);
    };
    // For cases that need no body fields. A zero body prints an empty target "{}" and, where the
    // form shows an answer label, RNG.
    const auto nothing = [](TCC_TransferIndBody&) {};
    expect_texts({
        {"unlisted type, secret code masked", indication(static_cast<TCC_TransferType>(12), "1234", nothing),
         "UNKNOWN TYPE\nAUTH[Party: UNKNOWN; Code: *****]"},
        {"no type", indication(TT_TRANSFER_UNKNOWN, "", nothing), "UNKNOWN TYPE\nAUTH[Party: UNKNOWN; Code: ]"},
        {"blind, answered",
         indication(TT_TRANSFER_BLIND, "",
                    [](TCC_TransferIndBody& b) {
                        // Turns the label from RNG into ANS; the bridge and conference cases leave
                        // their bodies zero and show RNG.
                        b.B_To.IsAutoAnswerNeeded = true;
                        b.B_To.VMParam.Greeting = 2;
                        b.B_To.VMParam.Options.__bits = 0x5;
                    }),
         "BLIND[ANS] to {}, Grt:2;  Opt:0x5;\nAUTH[Party: UNKNOWN; Code: ]"},
        {"unattended, ringing",
         indication(TT_TRANSFER_UNATTENDED, "",
                    [](TCC_TransferIndBody& b) {
                        std::strcpy(b.U_To.By, "Bob");
                        std::strcpy(b.U_To.Params, "x=1");
                    }),
         "UNATTENDED[RNG] to {}, by Bob, x=1\nAUTH[Party: UNKNOWN; Code: ]"},
        {"attended",
         indication(TT_TRANSFER_ATTENDED, "", [](TCC_TransferIndBody& b) { b.Link.TransLink = header().CcAddr; }),
         "MERGE with [-]<00000-000 1.2 3.4>\nAUTH[Party: UNKNOWN; Code: ]"},
        {"bridge", indication(TT_TRANSFER_BRIDGE, "", nothing), "BRIDGE[RNG] to {}\nAUTH[Party: UNKNOWN; Code: ]"},
        {"own voice mail",
         indication(TT_TRANSFER_BLIND_USERVMAIL, "", [](TCC_TransferIndBody& b) { b.VoiceMail_Param.Greeting = 2; }),
         "MY VM, Grt:2;  Opt:0x0;\nAUTH[Party: UNKNOWN; Code: ]"},
        {"conference stack", indication(TT_TRANSFER_BLIND_CONF_STACK, "", nothing),
         "BLIND CONF[RNG] to {}, Grt:0;  Opt:0x0;\nAUTH[Party: UNKNOWN; Code: ]"},
    });
}

TEST(CC_Message_Text, Bodies)
{
    TCC_SetupInd setup{};
    setup.FullAddr = {dummy_user(), dummy_user()};
    setup.Media = plain_media();
    setup.Auth = caller_auth("", TRO_NOT_ASKED);
    // A valid user with an invalid service prints as "CALL_FROM USER" and the user's id. The
    // source name comes first although it is the last member in the initialiser.
    setup.AuthTo = {{1, 2}, DB_ID_invalid(), AUS_CALL_FROM};
    setup.AuthBy = transfer_auth("99");
    std::strcpy(setup.ReferedBy, "bob");
    // The id is cut into its upper 20 and lower 12 bits, both in hexadecimal: 0x12345ABC prints as
    // 12345-ABC.
    setup.LinkedTo.id = gcid_12345_ABC;
    setup.Language = QJLANG_ENGLISH_UK;
    setup.THFMask = 0x1F;
    setup.SupportedCodecs = 3;
    setup.IsAutoAnswerNeeded = true;
    // 0x5 sets bits 0 and 2, and the expected text has one name for each after "Encr:".
    setup.IFlags.__bits = 0x5;

    TCC_MediaInfo media_info{};
    // The field is printed as an unsigned 32-bit number, so -1 appears as 4294967295, which is
    // 2^32 - 1.
    media_info.RequestID = -1;
    media_info.From = sip_stack();
    media_info.Media = plain_media();
    media_info.MustConnect = true;

    TCC_DigitsInd unterminated{};
    // Fills the whole array and leaves no terminating zero. The formatter must stop at the size of
    // the field, which is why the expected text has exactly sizeof Digits nines; reading up to a
    // terminator would run into whatever follows.
    std::memset(unterminated.Digits, '9', sizeof unterminated.Digits);

    TCC_InfoInd info{};
    std::strcpy(info.ContentType, "text/plain");
    std::strcpy(info.Body, "hi");

    TCC_CommandContainer container{};
    container._Target = {1, 2};
    container._Cause = CAUSE_OK;
    container._Body._Type = CC_DIGITS_IND;
    std::strcpy(container._Body.DigitsInd.Digits, "12");
    // The digits "12" are still in the body, but the type no longer selects them, so nothing
    // follows "Info: ". The type decides what is read, not the content.
    TCC_CommandContainer armless = container;
    armless._Body._Type = CC_ALERT_REQ;

    // Here the language keeps its QJLANG_ prefix, and so it does in the merge request, while the
    // setup text shortens the same value to ENGLISH_UK. The forms differ, so the expected texts
    // must not be made uniform.
    TCC_CallParam language{};
    language.Body._Type = CPT_LANG;
    language.Body.Lang = QJLANG_ENGLISH_UK;

    TCC_MergeReq merge{};
    merge.ReverseOrder = true;
    merge.SecondLeg = {1, 2};
    merge.Language = QJLANG_ENGLISH_US;
    merge.AuthFirstLeg = caller_auth("", TRO_NOT_ASKED);
    merge.AuthSecondLeg = caller_auth("77", TRO_YES);

    // The fields left zero still print their labels, as in "RFlags:;RecID:<0:>;", and the far-end
    // part shows the mask form ":0x0;" known from the far-end test.
    TCC_ReconnectReq reconnect{};
    reconnect.IsPairedNew = true;
    reconnect.Paired = paired();

    // Initialised by position, so the order of the members matters: 3 prints as the SM number and
    // 9 as the recording id.
    TCC_VRMNotification notification{VRRMT_RTP, 3, 9, VRNE_STOPPED};

    expect_texts({
        {"setup indication", cc_to_string(setup),
         "From: DUMMY{} {}\nTo: DUMMY{} {}\n" + std::string(plain_media_text) +
             "\nAUTH[Party: UNKNOWN; Code: ; Rec. Opt.: NOT_ASKED] > CALL_FROM USER 00000001.00000002 by "
             "AUTH[Party: UNKNOWN; Code: *****]\nEncr:MEDIA_PREFERRED_ENCRYPTED MEDIA_EMPTY ; ReferedBy:bob; "
             "LinkedTo:12345-ABC; Lang:ENGLISH_UK; THFC:0x1F/3; AutoAns:1"},
        {"request id read unsigned", cc_to_string(media_info),
         "[SIP:2:3.7]" + std::string(plain_media_text) + " SUPPRESSED ReqID: 4294967295"},
        {"unterminated digits stop at the field's end", cc_to_string(unterminated),
         "Digits: " + std::string(sizeof unterminated.Digits, '9')},
        {"info between backslashes", cc_to_string(info), "Content-Type: text/plain; Body:\\hi\\"},
        {"container with its arm", cc_to_string(container),
         "Type: CC_DIGITS_IND, Cause: OK, Target: 1.2, Info: Digits: 12"},
        {"container without a printed arm", cc_to_string(armless),
         "Type: CC_ALERT_REQ, Cause: OK, Target: 1.2, Info: "},
        {"language parameter", cc_to_string(language), "Type: LANG; Lang: QJLANG_ENGLISH_UK"},
        {"merge request", cc_to_string(merge),
         "RWRS 1.2 QJLANG_ENGLISH_US; 1-AUTH[Party: UNKNOWN; Code: ; Rec. Opt.: NOT_ASKED] "
         "2-AUTH[Party: UNKNOWN; Code: *****; Rec. Opt.: YES]"},
        {"reconnect with a new pair", cc_to_string(reconnect),
         "NEW  Paired:" + std::string(paired_text) + ";RFlags:;RecID:<0:>;FarEnd::0x0;"},
        {"recording notification", cc_to_string(notification), "<SM:3> RecID: 9 Event: STOPPED;"},
    });
}

TEST(CC_Message_Text, ThirdPartyCommands)
{
    TCC_Command3rd switch_media{};
    switch_media.Header = third_party_header();
    switch_media.Body.RspNeed = CC_RESPONSE_ALWAYS;
    switch_media.Body.Cmd.MsgType = CC_CUI_SWITCH_MEDIA;
    switch_media.Body.Cmd.SwitchMedia.Media = plain_media();
    // Keeps the media of the first command under another type. Its text ends after the type name
    // and a space, which shows that the leftover media is not printed.
    TCC_Command3rd hold = switch_media;
    hold.Body.Cmd.MsgType = CC_CUI_HOLD_REQ;

    TCC_CmdResponse merged{};
    merged.Header = third_party_header();
    merged.Cause = CAUSE_OK;
    merged.Body.CmdResponseType = CC_3RDPARTY_COMMAND_RESPONSE;
    merged.Body.CmdRsp.OriginalCmd = CC_CUI_MERGE_REQ;
    merged.Body.CmdRsp.Body._AckType = CC_MERGE_ACK;
    merged.Body.CmdRsp.Body.MergeAck = {{gcid_12345_ABC}, {1, 2}, {3, 4}};
    // The merge acknowledgement stays in the body and only the response type changes, so the text
    // stops after the cause.
    TCC_CmdResponse setup_response = merged;
    setup_response.Body.CmdResponseType = CC_3RDPARTY_SETUP_RESPONSE;

    TCC_3rdCmdSel disconnect{};
    disconnect.MsgType = CC_CUI_DISC_REQ;
    // This form prints the cause with its CAUSE_ prefix, whereas the responses and the envelope
    // cut it to OK or NORMAL_DISC.
    disconnect.Cause = CAUSE_NORMAL_DISC;
    TCC_3rdCmdSel connect{};
    connect.MsgType = CC_CUI_CONNECT_REQ;

    TCC_3rdPartyInfo info{};
    info.source = TCC_3rdPtySource_CallBack;
    info.force_session_control_info.Force = TCC_FSCT_FORCE;
    info.force_session_control_info.ControlType = sct_ByQuib;
    info.body.InfoType = TCC_3rdType_CallFrom;
    info.body.CallFromOperatorID = {1, 2};
    TCC_3rdPartyInfoBody unknown_info{};
    // The formatter skips twelve characters, the length of "TCC_3rdType_". Applied to the
    // placeholder for an unlisted value this leaves "_3rdPartyInfoType>", and the number 7 appears
    // in the "Unknown InfoType" part.
    unknown_info.InfoType = static_cast<TCC_3rdPartyInfoType>(7);
    // Left entirely at its initial values: the force prints as USE_USER_PREF and the brackets for
    // the control type stay empty.
    TCC_ForceSessionControlInfo preference{};

    TCC_3rdPartyExtSetup ext_setup{};
    ext_setup.Scheme = CALL_SCHEME_BLIND_CALLER;
    ext_setup.ServerLoginID = {9, 9};
    ext_setup.DLHandle.h.hDL = 0xFFFFFFFF;
    ext_setup.Caller = unknown_caller();
    ext_setup.CallNature = CALL_NATURE_USER;
    ext_setup.Auth = transfer_auth("");

    // The same text closes both the From and the To line, because neither party is filled in. The
    // double space and "( )" are the separators around empty fields.
    const std::string empty_party = "CallTo:  ( ) search in UNDEFINED; Restr: ; ";
    expect_texts({
        {"media switch", cc_to_string(switch_media),
         "<5.6>->" + std::string(client_text) + " RESPONSE_ALWAYS CC_CUI_SWITCH_MEDIA Media: " + plain_media_text},
        {"other commands print no arm", cc_to_string(hold),
         "<5.6>->" + std::string(client_text) + " RESPONSE_ALWAYS CC_CUI_HOLD_REQ "},
        {"command response", cc_to_string(merged),
         "<5.6>->" + std::string(client_text) +
             " COMMAND_RESPONSE OK CC_MERGE_ACK on CC_CUI_MERGE_REQ: 12345-ABC{1.2, 3.4}"},
        {"other responses print no body", cc_to_string(setup_response),
         "<5.6>->" + std::string(client_text) + " SETUP_RESPONSE OK "},
        {"disconnect: the cause whole", cc_to_string(disconnect), "CC_CUI_DISC_REQ(CAUSE_NORMAL_DISC)"},
        {"command without an arm", cc_to_string(connect), "CC_CUI_CONNECT_REQ()"},
        {"third-party information", cc_to_string(info),
         "CallBack, FORCE(ByQuib), QJUID: {00000000000000000000000000000000}; CallFrom: CallFromOperatorID: "
         "00000001.00000002"},
        {"unknown information type: twelve characters skipped", cc_to_string(unknown_info),
         "_3rdPartyInfoType>: Unknown InfoType(7)"},
        {"user preference", cc_to_string(preference), "USE_USER_PREF()"},
        {"external setup", cc_to_string(ext_setup),
         "Sch=BLIND_CALLER CID=[UNDEFINED/SC:<Invalid TID>]; by server: 9.9; DL=NO CAD Caller=UNKNOWN NATURE_USER "
         "Auth: AUTH[Party: UNKNOWN; Code: ]\nFrom: " +
             empty_party + "\nTo: " + empty_party},
    });
}

TEST(CC_Message_Text, EnvelopePrintsListedBodiesOnly)
{
    // The body holds "hello", yet the text is the type name and a space: this type is not among
    // those whose bodies the envelope prints.
    TCC_MsgBody text_ind{};
    text_ind.MsgType = CC_TEXT_IND;
    std::strcpy(text_ind.TextInd.Text, "hello");
    // A recording machine's body is not read as the recording request the
    // neighbouring types carry.
    TCC_MsgBody new_machine{};
    new_machine.MsgType = SS_NEW_RECORDING_MACHINE;
    new_machine.NewRecSM.From = {1, 2};
    new_machine.NewRecSM.RecBody.InitInfo = RS_DELAY_MERGE_IND;
    TCC_MsgBody recording{};
    recording.MsgType = CC_CUI_START_RECORDING;
    recording.StartRecording3rd.PartyInfo.AuthorID = DB_ID_invalid();
    recording.StartRecording3rd.PartyInfo.AgentID = DB_ID_invalid();
    recording.StartRecording3rd.IsVisibleForAgent = true;
    // The body is byte for byte the one printed for CC_CUI_START_RECORDING. Only the type differs,
    // so the shorter text shows that bodies are chosen by a list of types.
    TCC_MsgBody ss_recording = recording;
    ss_recording.MsgType = SS_CUI_START_RECORDING;

    TCC_Message message{};
    message.Header = header();
    message.Cause = CAUSE_NORMAL_DISC;
    message.Body.MsgType = CC_DIGITS_IND;
    std::strcpy(message.Body.DigitsInd.Digits, "12");

    expect_texts({
        {"text indication", cc_to_string(text_ind), "CC_TEXT_IND "},
        {"new recording machine", cc_to_string(new_machine), "SS_NEW_RECORDING_MACHINE "},
        {"recording request", cc_to_string(recording),
         "CC_CUI_START_RECORDING Own:UNKNOWN; By:<Invalid DB_ID>; For:<Invalid DB_ID>, VisibleForAgent: 1"},
        {"the same body under an unlisted type", cc_to_string(ss_recording), "SS_CUI_START_RECORDING "},
        {"message without its body", cc_to_string(message, false),
         std::string(header_text) + "; CC_DIGITS_IND; Cause: NORMAL_DISC"},
        {"message with its body", cc_to_string(message, true),
         std::string(header_text) + "; CC_DIGITS_IND Digits: 12; Cause: NORMAL_DISC"},
    });
}

// Labels with a sign are shown in both states; the others appear when set and leave a dot when
// clear. M, ID, Rfr and PCnf are inverted: a clear bit prints plus, so 0x4000, which is bit 14,
// turns +M into -M. Bits 8 to 11, 19 and 31, together 0x80080F00, have no label and show up in the
// leading number alone.
TEST(CC_Message_Text, FlagWord)
{
    expect_texts({
        {"all clear", cc_flag_word_to_string(0),
         "0x00000000:|-T|-H|.|.|.|.|.|-Ur|-R|-CR|+M|+ID|+Rfr|+PCnf|.|-SM|-Brg|.|.|.|.|.|-C|.|.|.|.|"},
        {"all set", cc_flag_word_to_string(0xFFFFFFFF),
         "0xFFFFFFFF:|+T|+H|VM|toVM|3o|Prk|Ret|+Ur|+R|+CR|-M|-ID|-Rfr|-PCnf|3r|+SM|+Brg|2nd|DasH|SH|Fnd|toFnd|+C|"
         "Mix|Cnf|CnfVS2|PAIR|"},
        {"bit 28 alone also names the pair", cc_flag_word_to_string(0x10000000),
         "0x10000000:|-T|-H|.|.|.|.|.|-Ur|-R|-CR|+M|+ID|+Rfr|+PCnf|.|-SM|-Brg|.|.|.|.|.|-C|Mix|.|CnfVS2|.|"},
        {"hidden bits change only the number", cc_flag_word_to_string(0x80080F00),
         "0x80080F00:|-T|-H|.|.|.|.|.|-Ur|-R|-CR|+M|+ID|+Rfr|+PCnf|.|-SM|-Brg|.|.|.|.|.|-C|.|.|.|.|"},
        {"bit 14 set prints the minus", cc_flag_word_to_string(0x4000),
         "0x00004000:|-T|-H|.|.|.|.|.|-Ur|-R|-CR|-M|+ID|+Rfr|+PCnf|.|-SM|-Brg|.|.|.|.|.|-C|.|.|.|.|"},
    });
}

TEST(CC_Message_Text, OtherTexts)
{
    TSIPDevice_Profile_Option_List options{};
    options.list[0] = {POT_displayToFrom, 1};
    options.list[1] = {POT_SilenceSuppression, 0};
    options.len = 2;
    // Both entries are still in the list, so the empty text comes from the negative count.
    TSIPDevice_Profile_Option_List negative = options;
    negative.len = -1;
    TSIPDevice_Profile_Option_List too_many{};
    // A count far above the capacity must be cut to the nine entries held. They are zero, and a
    // zero option prints as "Invalid: 0".
    too_many.len = 1000;
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += std::to_string(i) + ": Invalid: 0 ";

    // The flag chooses what ends an entry, a newline or a space, and the last entry gets it too.
    // In the unknown stack type six characters are skipped, the length of "STACK_", which leaves
    // "wn:TStackType>" of the placeholder.
    expect_texts({
        {"options, one per line", cc_to_string(options, true), "0: displayToFrom: 1\n1: SilenceSuppression: 0\n"},
        {"options on one line", cc_to_string(options, false), "0: displayToFrom: 1 1: SilenceSuppression: 0 "},
        {"negative count", cc_to_string(negative, true), ""},
        {"count past the nine held", cc_to_string(too_many, false), nine},
        {"stack type", cc_to_string(STACK_SIP), "SIP"},
        {"unknown stack type", cc_to_string(static_cast<TStackType>(99)), "wn:TStackType>"},
        {"database error", cc_to_string(UnknownDBError), "UnknownDBError"},
        {"answer labels", ESL_String::formatted("%s %s", cc_answer_label(true), cc_answer_label(false)), "ANS RNG"},
    });
}

// Address type MT_UNDEFINED and every other field zero.
bool is_default_media(const t_media_ext& media)
{
    const t_media_addr_descr& a = media.ADescr;
    // Compares member by member instead of by bytes, because padding has no defined content and a
    // byte comparison could fail on equal records.
    bool zero = a.type == MT_UNDEFINED && a.id.mid == 0 && a.id.hash == 0 && a.addr.ip == 0 && a.addr.port == 0 &&
                a.app.type == 0 && a.app.node == 0 && !media.noJBreduction && media.MediaMode == 0 &&
                media.VideoBandwidth == 0;
    for (const t_sip_media_descr& d : media.SIPMedia.DList)
    {
        zero = zero && d.ID == 0 && d.Type == 0;
        for (const t_codec_descr& c : d.Codecs)
            zero = zero && c.Type == 0;
    }
    return zero;
}

TEST(CC_Message_Text, MessageMediaDefaultsToOneSharedRecord)
{
    TCC_Message media_info{};
    media_info.Body.MsgType = CC_MEDIA_INFO_REQ;
    // Marks the message's own media. The returned record must have bandwidth 0 to pass
    // is_default_media(), so returning this field by mistake would be noticed. The type is one
    // that cc_set_message_media() writes but cc_message_media() does not read from the message.
    media_info.Body.MediaInfoReq.Media.VideoBandwidth = 9;

    // First use from several threads at once: one record for all.
    std::vector<const t_media_ext*> seen(4);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each thread writes its own element
    // without a lock. The index is captured by value because the loop goes on changing i while the
    // threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &cc_message_media(media_info); });
    // All threads must be joined before the results are read: joining makes their writes visible
    // here, and destroying a thread that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const t_media_ext* media : seen)
        EXPECT_EQ(media, seen[0]);
    EXPECT_TRUE(is_default_media(*seen[0]));

    TCC_Message digits{};
    digits.Body.MsgType = CC_DIGITS_IND;
    EXPECT_EQ(&cc_message_media(digits), seen[0]);

    TCC_Message connect{};
    // For a type whose media is read, the result must be a reference into the message itself.
    // Comparing addresses catches a copy that comparing contents would let through.
    connect.Body.MsgType = CC_CONNECT_IND_ACK;
    EXPECT_EQ(&cc_message_media(connect), &connect.Body.ConnectIndAck.Media);
}

TEST(CC_Message_Text, SetMessageMediaWritesSetupConnectAndMediaInformation)
{
    t_media_ext media = plain_media();
    // Bandwidth and mode differ from a zeroed record, so a field that was never written gives a
    // different text.
    media.VideoBandwidth = 64;
    media.MediaMode = MM_TRANSIT;

    // Pairs each message type with the place where its media must land. The offset is needed
    // because the structures behind the types need not keep the field at the same distance from
    // their start.
    const struct
    {
        TCC_MsgType type;
        size_t offset; // of the media field within the body
    } written[] = {
        {CC_SETUP_IND, offsetof(TCC_SetupInd, Media)},         {CC_SETUP_REQ, offsetof(TCC_SetupReq, Media)},
        {CC_CONNECT_IND, offsetof(TCC_ConnectInd, Media)},     {CC_CONNECT_REQ, offsetof(TCC_ConnectReq, Media)},
        {CC_CONNECT_REQ_ACK, offsetof(TCC_ConnectOdd, Media)}, {CC_CONNECT_IND_ACK, offsetof(TCC_ConnectEven, Media)},
        {CC_MEDIA_INFO_REQ, offsetof(TCC_MediaInfo, Media)},   {CC_MEDIA_INFO_RSP, offsetof(TCC_MediaInfo, Media)},
        {SS_MEDIA_INFO_REQ, offsetof(TCC_MediaInfo, Media)},   {SS_MEDIA_INFO_RSP, offsetof(TCC_MediaInfo, Media)},
    };
    for (const auto& w : written)
    {
        TCC_Message message{};
        message.Body.MsgType = w.type;
        cc_set_message_media(message, media);
        // Taking the address of SetupInd for all types holds as long as the arms of the body share
        // one starting address. The field is then found by offset, independently of the code that
        // wrote it.
        const char* body = reinterpret_cast<const char*>(&message.Body.SetupInd); // where every arm starts
        const t_media_ext& field = *reinterpret_cast<const t_media_ext*>(body + w.offset);
        EXPECT_STREQ(cc_to_string(field).c_str(), "MEDIA(TRANSIT V{Band:64} A{UNDEFINED })")
            << NAME_TCC_MsgType(w.type);
    }

    // Any other type, also one whose body holds media, is left alone.
    for (TCC_MsgType type : {CC_DIGITS_IND, CC_CUI_SWITCH_MEDIA, CC_ADD_MEDIA_REQ})
    {
        TCC_Message message;
        // Clears padding as well, which an empty initialiser need not do. Without it the byte
        // comparison below could fail although nothing had been written.
        std::memset(&message, 0, sizeof message);
        message.Body.MsgType = type;
        cc_set_message_media(message, media);
        // Takes back the one change the test made itself, so that the whole message can be
        // compared with zeros. This needs CC_UNDEFINED to have the value zero.
        message.Body.MsgType = CC_UNDEFINED;
        // The elements start as zero, and there are as many as the message has bytes, so a write
        // anywhere in the message is noticed, not just one in a media field.
        const std::vector<char> zero(sizeof message);
        EXPECT_EQ(std::memcmp(&message, zero.data(), sizeof message), 0) << NAME_TCC_MsgType(type);
    }
}

} // namespace
