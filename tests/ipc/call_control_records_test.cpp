// Wire bytes, refusals, fixed-string limits and printed forms of the
// call-control legs, addresses, message bodies, third-party commands and
// message envelope, and of the fax and SIP device profile records, written
// out by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/call_control_bodies.h"
#include "ipc/call_control_device_addresses.h"
#include "ipc/call_control_legs.h"
#include "ipc/call_control_message.h"
#include "ipc/call_control_third_party.h"
#include "ipc/fax_types.h"
#include "ipc/sip_device_profile.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

// Lets a float be compared as the word on the wire, with no rounding: 196.0f gives 0x43440000.
ESL_UINT32 bits_of(float value)
{
    return std::bit_cast<ESL_UINT32>(value);
}

// A header whose every word differs: HyperSessionID, CallID (one hyper),
// LegID, DeviceID; stack type, id, node; the handle's node and number.
TCC_Header sample_header()
{
    // Starts from zero so that a test can set single fields and still know every word that is
    // sent.
    auto header = zeroed_record<TCC_Header>();
    // XDR sends a hyper with its high word first, so 0x0000000300000004 appears as the words 3 and
    // 4.
    header.CcAddr = {{1, 2}, {0x0000000300000004LL}, {5, 6}, {7, 8}};
    header.StackAddr = {STACK_URM, {9, 10}, 11};
    header.DLHandle.h = {{12}, 13};
    return header;
}

// The wire form of sample_header(): 14 words, or 56 bytes. The 2 after the first eight words is
// STACK_URM.
const Bytes header_words = words({1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 10, 11, 12, 13});

// A hold request carries no body, so its type ends the record: 56 bytes of header, 4 for the cause
// (7) and 4 for the type (22) make 64.
TEST(Call_Control_Records, MessageWithoutBodyIsHeaderCauseAndType)
{
    auto message = zeroed_record<TCC_Message>();
    message.Header = sample_header();
    message.Cause = CAUSE_NORMAL_DISC;
    message.Body.MsgType = CC_HOLD_REQ;
    const Bytes wire = xdr_encode(&message, XDR_TCC_Message);
    EXPECT_EQ(wire, header_words + words({7, 22}));
    EXPECT_EQ(wire.size(), 64u);
}

// Digits of 30 characters travel as their first 22.
TEST(Call_Control_Records, DigitsMessageCutsItsDigits)
{
    auto message = zeroed_record<TCC_Message>();
    message.Header = sample_header();
    message.Body.MsgType = CC_DIGITS_IND;
    const std::string digits(30, '7');
    // Fills the field to its last byte and leaves no terminating null, so the encoder has to stop
    // by its own limit. On the wire the 22 characters take a length word and 24 bytes, padded to a
    // multiple of four.
    std::memcpy(message.Body.DigitsInd.Digits, digits.data(), sizeof message.Body.DigitsInd.Digits);
    EXPECT_EQ(xdr_encode(&message, XDR_TCC_Message), header_words + words({0, 13}) + xdr_text(digits.substr(0, 22)));
}

// The discriminator alone decides what follows it: nothing for 0, an id of two words for a user
// (1), and for a group (2) a type word, here stAA as 2, and then the id.
TEST(Call_Control_Records, OwnerIdArms)
{
    auto owner = zeroed_record<TOwnerID>();
    EXPECT_EQ(xdr_encode(&owner, XDR_TOwnerID), words({0}));
    owner._Type = OT_USER;
    owner.User._ID = {3, 4};
    EXPECT_EQ(xdr_encode(&owner, XDR_TOwnerID), words({1, 3, 4}));
    owner._Type = OT_GROUP;
    owner.Group = {stAA, {5, 6}};
    EXPECT_EQ(xdr_encode(&owner, XDR_TOwnerID), words({2, 2, 5, 6}));
}

// Three shapes of arm: UD_DUMMY (36) sends its type only, UD_UNKNOWN (0) adds a number, and UD_JID
// (29) adds a text.
TEST(Call_Control_Records, DeviceAddressArms)
{
    auto address = zeroed_record<TDevAddr>();
    address.Type = UD_DUMMY;
    EXPECT_EQ(xdr_encode(&address, XDR_TDevAddr), words({36}));
    address.Type = UD_UNKNOWN;
    // Has its top bit set, so a conversion that lost or altered the sign bit would show.
    address.UnknownId = 0xFEDCBA98;
    EXPECT_EQ(xdr_encode(&address, XDR_TDevAddr), words({0, 0xFEDCBA98}));
    address.Type = UD_JID;
    std::strcpy(address.JIDAddr, "agent@example.org");
    EXPECT_EQ(xdr_encode(&address, XDR_TDevAddr), words({29}) + xdr_text("agent@example.org"));
}

// Each half: three fixed strings, the address type, the pre-resolved
// union, the restrictions; then the device address.
TEST(Call_Control_Records, FullAddressIsTwoUserAddresses)
{
    auto full = zeroed_record<TFullAddr>();
    std::strcpy(full.From.LogAddr.Url__, "sip:a");
    full.From.LogAddr.AddrType__ = TAT_Internal;
    full.From.LogAddr.AddrRestr__.__bits = 0x5;
    full.From.DevAddr.Type = UD_INTERNAL;
    full.From.DevAddr.Id = 77;
    std::strcpy(full.To.LogAddr.Phn__, "5550");
    full.To.LogAddr.PreInfo__._Type = TPIT_RETRIEVE;
    full.To.LogAddr.PreInfo__.RetrieveBy = static_cast<ClientType>(3);
    full.To.DevAddr.Type = UD_DUMMY;
    // In the first half, "sip:a" is followed by two empty strings (0, 0), the address type 1, an
    // empty union (0), the restrictions 5, and the device type 1 with id 77. In the second, "5550"
    // stands between two empty strings, and the union sends 17 with its value 3. Then come
    // restrictions 0 and device type 36.
    EXPECT_EQ(xdr_encode(&full, XDR_TFullAddr), xdr_text("sip:a") + words({0, 0, 1, 0, 5, 1, 77}) + words({0}) +
                                                    xdr_text("5550") + words({0, 0, 17, 3, 0, 36}));
}

TEST(Call_Control_Records, FaxConversionFloatsTravelAsTheirBitPatterns)
{
    auto info = zeroed_record<TFaxTiffConvInfo>();
    // Filled in declaration order. The values include one with the top bit set and a -1, which
    // travels as 0xFFFFFFFF.
    info = {4, 1, 0x80000001u, -1, 1728, 196.0f, 204.5f, 215, 297, 1700000000};
    EXPECT_EQ(xdr_encode(&info, XDR_TFaxTiffConvInfo),
              words({4, 1, 0x80000001u, 0xFFFFFFFF, 1728, bits_of(196.0f), bits_of(204.5f), 215, 297, 1700000000}));

    // The two resolutions differ, so a printer that swapped them would fail. std::to_string writes
    // six decimals, so the first line reads "resY=196.000000".
    const std::string text = printed([&](Recording_Printer* p) { DP_TFaxTiffConvInfo(p, "conv", &info); });
    EXPECT_NE(text.find("  resY=" + std::to_string(196.0f) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  resX=" + std::to_string(204.5f) + "\n"), std::string::npos) << text;
}

TEST(Call_Control_Records, ProfileOptionListIsAlwaysNinePairsThenLen)
{
    auto options = zeroed_record<TSIPDevice_Profile_Option_List>();
    // The entries sit at both ends of the list while len says 2, which shows that len does not
    // choose what is sent.
    options.list[0] = {POT_AutoAnswerType, 2};
    options.list[8] = {POT_displayToFrom, -1};
    options.len = 2;
    // The first pair: POT_AutoAnswerType travels as 8, with its value 2.
    Bytes expected = words({8, 2});
    for (int i = 1; i < 8; ++i)
        expected = expected + words({0, 0});
    // The ninth pair, 5 with -1, then len. Nine pairs of two words and one more word make 19.
    expected = expected + words({5, 0xFFFFFFFF, 2});
    const Bytes wire = xdr_encode(&options, XDR_TSIPDevice_Profile_Option_List);
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(wire.size(), 19u * 4);
}

TEST(Call_Control_Records, FaxAndRecordingUnionArms)
{
    auto body = zeroed_record<TFD_MsgBody>();
    body.MsgType = TFD_COMPLETE;
    // TFD_COMPLETE has no arm, so the record is its discriminator and nothing else.
    EXPECT_EQ(xdr_encode(&body, XDR_TFD_MsgBody), words({6}));

    auto status = zeroed_record<TFaxTxStatusInfo>();
    status.notf = FAX_LAST_NOTF;
    status.endNotf.faxCause = FAX_CAUSE_DEVICE_BUSY;
    // Discriminator 4, then the cause (20) from the arm it selects.
    EXPECT_EQ(xdr_encode(&status, XDR_TFaxTxStatusInfo), words({4, 20}));

    auto destination = zeroed_record<TFaxDestinationInfoRequest>();
    destination.dest = FDT_Group;
    destination.GroupID = {9, 10};
    EXPECT_EQ(xdr_encode(&destination, XDR_TFaxDestinationInfoRequest), words({2, 9, 10}));

    auto recording = zeroed_record<TCC_RecordingBody>();
    recording.InitInfo = RS_DELAY_CONNECT_REQ;
    recording.ConnectReqCause = CAUSE_USER_REJECTED;
    // The first word is the discriminator RS_DELAY_CONNECT_REQ (3), the second the cause of that
    // arm (16).
    EXPECT_EQ(xdr_encode(&recording, XDR_TCC_RecordingBody), words({3, 16}));
}

// Each union refuses a value next to one it lists; the neighbour codes
// with the arm it lists (or the discriminator alone).
TEST(Call_Control_Records, UnionsRefuseValuesNextToListedOnes)
{
    const struct
    {
        // The type's name, which is also what the error must report as the place where coding
        // failed.
        const char* name;
        XDR_Proc coder;
        size_t size;
        ESL_INT32 refused;
        ESL_INT32 neighbour;
        // Full encoded size of a zeroed union holding the neighbour, its discriminator included: 8
        // means one more word, 4 the discriminator alone. 0 skips the check.
        size_t neighbour_bytes;
    } cases[] = {
        {"TCC_CallParamBody", XDR_TCC_CallParamBody, sizeof(TCC_CallParamBody), 0, 1, 8},
        {"TCC_CommandContainerBody", XDR_TCC_CommandContainerBody, sizeof(TCC_CommandContainerBody), 5, 6, 4},
        {"TCC_3rdCmdSel", XDR_TCC_3rdCmdSel, sizeof(TCC_3rdCmdSel), 1, 42, 4},
        {"TCC_Response3rdPartyCommandBody", XDR_TCC_Response3rdPartyCommandBody,
         sizeof(TCC_Response3rdPartyCommandBody), 37, 66, 4},
        {"TCC_RecordingBody", XDR_TCC_RecordingBody, sizeof(TCC_RecordingBody), 0, 1, 4},
        {"TDevAddr", XDR_TDevAddr, sizeof(TDevAddr), 51, 50, 32},
        {"TSIPEndPointDescr", XDR_TSIPEndPointDescr, sizeof(TSIPEndPointDescr), 4, 3, 8},
        {"TCC_MsgBody", XDR_TCC_MsgBody, sizeof(TCC_MsgBody), 0, 1, 0},
        {"TCC_MsgBody", XDR_TCC_MsgBody, sizeof(TCC_MsgBody), 68, 67, 4},
        {"TCC_MsgBody", XDR_TCC_MsgBody, sizeof(TCC_MsgBody), 105, 104, 4},
        {"TFD_MsgBody", XDR_TFD_MsgBody, sizeof(TFD_MsgBody), 13, 12, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.refused));
        // Every union starts with its int32 discriminator.
        std::vector<unsigned char> value(c.size, 0);
        // The types differ from row to row, so the union is handled as raw bytes of its size and
        // the discriminator is copied to the front.
        std::memcpy(value.data(), &c.refused, sizeof c.refused);
        std::string where;
        EXPECT_EQ(coding_error([&] { xdr_encode(value.data(), c.coder); }, &where), XRPC_XDR_Error::invalid_union);
        EXPECT_EQ(where, c.name);

        std::vector<unsigned char> decoded(c.size, 0);
        where.clear();
        // The three zero words after the discriminator keep the decoder from running out of input,
        // so the error can only come from the value itself.
        const Bytes wire = words({static_cast<ESL_UINT32>(c.refused), 0, 0, 0});
        EXPECT_EQ(coding_error([&] { xdr_decode(wire, decoded.data(), c.coder); }, &where),
                  XRPC_XDR_Error::invalid_union);
        EXPECT_EQ(where, c.name);

        // Reuses the zeroed buffer, so the arm that the neighbour selects holds zeros and empty
        // strings.
        std::memcpy(value.data(), &c.neighbour, sizeof c.neighbour);
        if (c.neighbour_bytes)
        {
            EXPECT_EQ(xdr_encode(value.data(), c.coder).size(), c.neighbour_bytes);
        }
    }
}

TEST(Call_Control_Records, FixedStringsAreCutWhenSentAndRefusedWhenTooLong)
{
    // The user agent holds 255, one less than its neighbours: 254 travel.
    auto sip = zeroed_record<TSipAddr>();
    const std::string agent(300, 'u');
    // Leaves the last byte at zero, so the text is 254 characters with its terminating null in
    // place.
    std::memcpy(sip.UserAgent__, agent.data(), sizeof sip.UserAgent__ - 1);
    std::strcpy(sip.AlertInfo__, "ring");
    // The rest of the record is unset and travels as 1 + 4 + 19 = 24 zero words.
    const Bytes tail = words({0}) + words({0, 0, 0, 0}) + Bytes(19 * 4, 0);
    EXPECT_EQ(xdr_encode(&sip, XDR_TSipAddr),
              words({0, 0, 0, 0}) + xdr_text(agent.substr(0, 254)) + xdr_text("ring") + words({0}) + tail);

    auto received = zeroed_record<TSipAddr>();
    // One character more than the encoder sends. The zeros behind it supply plenty of bytes, so
    // the refusal is due to the text's length and not to a short record.
    const Bytes too_long = words({0, 0, 0, 0}) + xdr_text(agent.substr(0, 255)) + Bytes(32 * 4, 0);
    EXPECT_EQ(coding_error([&] { xdr_decode(too_long, &received, XDR_TSipAddr); }), XRPC_XDR_Error::invalid_size);

    auto party = zeroed_record<TCC_ConnectedPartyInfo>();
    const std::string name(40, 'f');
    // No terminating null is left in the field, yet just 31 characters may travel.
    std::memcpy(party.first_name, name.data(), sizeof party.first_name);
    EXPECT_EQ(xdr_encode(&party, XDR_TCC_ConnectedPartyInfo),
              words({0, 0, 0}) + xdr_text(name.substr(0, 31)) + words({0, 0, 0, 0, 0}));
}

// The names the protocol prints, misspellings included, and no clear
// authorisation code.
TEST(Call_Control_Records, PrintersUseTheProtocolsNames)
{
    auto owner = zeroed_record<TOwnerID>();
    // A union prints its type, then the discriminator as name and number. With a value that
    // selects no arm, nothing follows.
    EXPECT_EQ(printed([&](Recording_Printer* p) { DP_TOwnerID(p, "owner", &owner); }), "owner=TOwnerID union {\n"
                                                                                       "  _Type=OT_UNDEFINED(0)\n"
                                                                                       "}\n");

    auto address = zeroed_record<TDevAddr>();
    address.Type = UD_DUMMY;
    EXPECT_EQ(printed([&](Recording_Printer* p) { DP_TDevAddr(p, "dev", &address); }), "dev=TDevAddr union {\n"
                                                                                       "  Type=UD_DUMMY(36)\n"
                                                                                       "}\n");

    auto info = zeroed_record<TCC_3rdPartyInfo>();
    const std::string third = printed([&](Recording_Printer* p) { DP_TCC_3rdPartyInfo(p, "info", &info); });
    EXPECT_NE(third.find("\n  desination="), std::string::npos) << third;
    // The four spaces before InfoType show that the nested union is indented one level deeper than
    // its parent.
    EXPECT_NE(third.find("body=TCC_3rdPartyInfoBody union {\n    InfoType=TCC_3rdType_Empty(0)\n"), std::string::npos)
        << third;

    auto body = zeroed_record<TCC_MsgBody>();
    // The encoder refuses this value, 68, in the test above. The printer must not fail on it, and
    // writes "invalid=union" in place of an arm.
    body.MsgType = SS_CC_ONLY_COMMANDS;
    EXPECT_EQ(printed([&](Recording_Printer* p) { DP_TCC_MsgBody(p, "body", &body); }),
              "body=TCC_MsgBody union {\n"
              "  MsgType=SS_CC_ONLY_COMMANDS(68)\n"
              "  invalid=union\n"
              "}\n");
    // Goes through three nested levels, each choosing its arm by its own discriminator; the
    // printed text must contain all three.
    body.MsgType = SS_CUI_CMD_RSP;
    body.CUIRsp.Body.CmdResponseType = CC_3RDPARTY_COMMAND_RESPONSE;
    body.CUIRsp.Body.CmdRsp.Body._AckType = CC_ACK;
    const std::string response = printed([&](Recording_Printer* p) { DP_TCC_MsgBody(p, "body", &body); });
    EXPECT_NE(response.find("  CUIRsp=TCC_CmdResponse {\n"), std::string::npos) << response;
    EXPECT_NE(response.find("CmdResponseType=CC_3RDPARTY_COMMAND_RESPONSE(3)"), std::string::npos) << response;
    EXPECT_NE(response.find("_AckType=CC_ACK(66)"), std::string::npos) << response;

    const struct
    {
        // Each entry builds and prints its own record, so unions of different types fit into one
        // table.
        std::function<std::string()> print;
        // The newline at the end makes sure that nothing follows the number. Where a second line
        // is given, it also checks that the chosen arm comes right after the discriminator.
        const char* line;
    } unions[] = {
        {[] {
             auto v = zeroed_record<TPreresolvedInfo>();
             return printed([&](Recording_Printer* p) { DP_TPreresolvedInfo(p, "v", &v); });
         },
         "  _Type=TPIT_UNDEFINED(0)\n"},
        {[] {
             auto v = zeroed_record<TSIPEndPointDescr>();
             return printed([&](Recording_Printer* p) { DP_TSIPEndPointDescr(p, "v", &v); });
         },
         "  _Type=SEP_UNDEFINED(0)\n"},
        {[] {
             auto v = zeroed_record<TCC_CommandContainerBody>();
             v._Type = CC_ALERT_REQ;
             return printed([&](Recording_Printer* p) { DP_TCC_CommandContainerBody(p, "v", &v); });
         },
         "  _Type=CC_ALERT_REQ(6)\n"},
        {[] {
             auto v = zeroed_record<TCC_CallParamBody>();
             v._Type = CPT_LANG;
             return printed([&](Recording_Printer* p) { DP_TCC_CallParamBody(p, "v", &v); });
         },
         "  _Type=CPT_LANG(1)\n"},
        {[] {
             auto v = zeroed_record<TCC_TransferIndBody>();
             return printed([&](Recording_Printer* p) { DP_TCC_TransferIndBody(p, "v", &v); });
         },
         "  Type=TT_TRANSFER_UNKNOWN(0)\n"},
        {[] {
             auto v = zeroed_record<TCC_RecordingBody>();
             v.InitInfo = RS_DELAY_SETUP_REQ;
             return printed([&](Recording_Printer* p) { DP_TCC_RecordingBody(p, "v", &v); });
         },
         "  InitInfo=RS_DELAY_SETUP_REQ(1)\n"},
        {[] {
             auto v = zeroed_record<TCC_3rdCmdSel>();
             v.MsgType = CC_CUI_HOLD_REQ;
             return printed([&](Recording_Printer* p) { DP_TCC_3rdCmdSel(p, "v", &v); });
         },
         "  MsgType=CC_CUI_HOLD_REQ(44)\n"},
        {[] {
             auto v = zeroed_record<TFaxDestinationInfoRequest>();
             return printed([&](Recording_Printer* p) { DP_TFaxDestinationInfoRequest(p, "v", &v); });
         },
         "  dest=FDT_Unknown(0)\n"},
        {[] {
             // Besides the discriminator, this checks that the last notification opens its own
             // nested record.
             auto v = zeroed_record<TFaxTxStatusInfo>();
             v.notf = FAX_LAST_NOTF;
             return printed([&](Recording_Printer* p) { DP_TFaxTxStatusInfo(p, "v", &v); });
         },
         "  notf=FAX_LAST_NOTF(4)\n  endNotf=TFaxStatusLastNotf {\n"},
        {[] {
             // The arm is printed as "canceled", spelt differently from the discriminator's name.
             auto v = zeroed_record<TFD_MsgBody>();
             v.MsgType = TFD_CANCELLED;
             return printed([&](Recording_Printer* p) { DP_TFD_MsgBody(p, "v", &v); });
         },
         "  MsgType=TFD_CANCELLED(8)\n  canceled=TFD_FailedInd {\n"},
    };
    for (const auto& u : unions)
    {
        const std::string text = u.print();
        EXPECT_NE(text.find(u.line), std::string::npos) << text;
    }
}

TEST(Call_Control_Records, AuthorisationCodesNeverReachThePrinter)
{
    // The record holds a code in two places, Auth and AuthBy, and neither may show in the printed
    // text.
    auto setup = zeroed_record<TCC_SetupInd>();
    std::strcpy(setup.Auth.Code, "4711");
    std::strcpy(setup.AuthBy.Code, "0815");
    const std::string text = printed([&](Recording_Printer* p) { DP_TCC_SetupInd(p, "setup", &setup); });
    EXPECT_EQ(text.find("4711"), std::string::npos) << text;
    EXPECT_EQ(text.find("0815"), std::string::npos) << text;
    // Five stars for a code of four characters: the mask does not follow the code's length.
    EXPECT_NE(text.find("Code='*****'"), std::string::npos) << text;

    // The code still travels.
    auto auth = zeroed_record<TCC_TransferAuth>();
    std::strcpy(auth.Code, "4711");
    // The masking belongs to the printer alone: the encoder sends the code in full after five zero
    // words.
    EXPECT_EQ(xdr_encode(&auth, XDR_TCC_TransferAuth), words({0, 0, 0, 0, 0}) + xdr_text("4711"));
}

} // namespace
