// Wire bytes, limits and printed forms of the routing, node, subscription,
// ADS, ACD, media and location records, written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/acd_records.h"
#include "ipc/ads_records.h"
#include "ipc/location_types.h"
#include "ipc/media_types.h"
#include "ipc/notification_subscription.h"
#include "ipc/qjn_node_types.h"
#include "ipc/try_rules.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

Bytes zero_bytes(size_t count)
{
    // Parentheses pick the constructor that takes a count and a value; braces would ask for a list
    // of two bytes.
    return Bytes(count, 0);
}

TEST(Protocol_Family_Records, TryActionAndFixedSwitch)
{
    auto action = zeroed_record<TTryAction>();
    action.Body._Type = TRY_ACTION_REJECT;
    action.Body.Reject.Cause = TRY_RESULT_BUSY;
    // The leading zero is a member left unset. Then come the union's type, 3 for
    // TRY_ACTION_REJECT, and the one member of the chosen arm, 2 for TRY_RESULT_BUSY.
    EXPECT_EQ(xdr_encode(&action, XDR_TTryAction), words({0, 3, 2}));

    // Seven words whatever they hold, with no count before them.
    auto tried = zeroed_record<TTryAction_Try>();
    tried.Timeout = 30;
    tried.OnConnectDo = TRY_CONNECT_ASK;
    for (ESL_UINT32 i = 0; i < 7; ++i)
        tried.NoSuccessGoTo._CaseList[i] = 10 + i;
    // The words are the timeout 30, TRY_CONNECT_ASK as 2, a member left at zero, and the seven
    // cases 10 to 16.
    EXPECT_EQ(xdr_encode(&tried, XDR_TTryAction_Try), words({30, 2, 0, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(Protocol_Family_Records, MediaDescriptionsAndKeysTravelWhole)
{
    auto media = zeroed_record<t_sip_media>();
    media.DList[0] = {7, SIPMEDIA_AUDIO, {{CODEC_PCMU}, {CODEC_PCMA}}};
    media.DList[1].ID = -1;
    // Each of the two descriptions takes eight words, with no count before them. The first has id
    // 7, type 1 and codecs 3 and 4, then four unused words; the second is sent too, although only
    // its id of -1 is set.
    EXPECT_EQ(xdr_encode(&media, XDR_t_sip_media), words({7, 1, 3, 4, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0}));

    auto srtp = zeroed_record<srtp_media>();
    srtp.is_srtp = true;
    // The two directions get different numbers and only the sending key is filled, so swapped
    // halves would show in the bytes. Each key is 40 bytes, a multiple of four, and needs no
    // padding.
    srtp.srtp_tx = {1, 2, {}};
    srtp.srtp_rx = {3, 4, {}};
    std::memset(srtp.srtp_tx.key, 0xAB, sizeof srtp.srtp_tx.key);
    const Bytes key(40, 0xAB);
    EXPECT_EQ(xdr_encode(&srtp, XDR_srtp_media), words({1, 0, 1, 2}) + key + words({3, 4}) + zero_bytes(40));

    // All 64 bytes travel, whatever the length says.
    auto half = zeroed_record<t_sip_half_key>();
    half.len = 3;
    // This byte lies far beyond len, which is 3; a coder that sent only len bytes would lose it.
    half.val[63] = 9;
    Bytes val = zero_bytes(64);
    val[63] = 9;
    EXPECT_EQ(xdr_encode(&half, XDR_t_sip_half_key), words({3}) + val);

    auto sounds = zeroed_record<t_wav_list>();
    sounds.ftype = WAV_HOLD;
    EXPECT_EQ(xdr_encode(&sounds, XDR_t_wav_list), words({8, 0}));
}

TEST(Protocol_Family_Records, AdsValuesAndPairs)
{
    auto value = zeroed_record<t_ads_value>();
    // The zero type brings no arm, so the discriminator is the whole value.
    EXPECT_EQ(xdr_encode(&value, XDR_t_ads_value), words({0}));

    char data[] = "abcde";
    value._Type = ADT_BIN;
    value._bin = {5, data};
    const Bytes bin = words({7, 5}) + Bytes{'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    EXPECT_EQ(xdr_encode(&value, XDR_t_ads_value), bin);
    auto back = zeroed_record<t_ads_value>();
    EXPECT_EQ(xdr_decode(bin, &back, XDR_t_ads_value), bin.size());
    // The decoded data is counted and need not end in a zero, so the string is built from the
    // pointer and the length.
    EXPECT_EQ(std::string(back._bin.data, back._bin.length), "abcde");
    // Only the decoded record is freed. The data of value is an array on the stack, which the free
    // pass must not be given.
    XDR_Free(&back, XDR_t_ads_value);

    // flags is a short: one word of its own.
    char key[] = "k";
    char descr[] = "d";
    auto pair = zeroed_record<t_ads_pair>();
    pair.key.body = key;
    pair.value._Type = ADT_LONG;
    pair.value._long = 9;
    pair.descr = descr;
    pair.flags = 3;
    // The key, the value's type 4 (ADT_LONG) with its number 9, the description and the flags
    // follow one another.
    EXPECT_EQ(xdr_encode(&pair, XDR_t_ads_pair), xdr_text("k") + words({4, 9}) + xdr_text("d") + words({3}));

    auto list = zeroed_record<t_ads_pair_list>();
    EXPECT_EQ(xdr_encode(&list, XDR_t_ads_pair_list), words({0}));
}

TEST(Protocol_Family_Records, NodeMemberStatusWithIpv4Address)
{
    auto status = zeroed_record<TQJN_NTF_MemberStatus>();
    status.member.node.member_ = 5;
    std::strcpy(status.member._name, "alpha");
    status.member.addr.version = 4;
    status.member.addr.ip4 = 0x0A000001;
    status.status = {QJN_AUTH_FAILURE, QJGRP_SYNCH_WARNINGS};
    status.net = {{QJN_MASTER_MUID}, {5}};
    // Version 4 means that one address word follows. Then come the two status enumerations, both 2
    // here, and the two net ids, of which QJN_MASTER_MUID is -1 and travels as 0xFFFFFFFF.
    EXPECT_EQ(xdr_encode(&status, XDR_TQJN_NTF_MemberStatus),
              words({5}) + xdr_text("alpha") + words({4, 0x0A000001, 2, 2, 0xFFFFFFFF, 5}));
}

TEST(Protocol_Family_Records, LocationsCutTheTimeZoneName)
{
    auto location = zeroed_record<Location>();
    location.LocationID = {1, 2};
    const std::string zone(45, 'z');
    // The copy fills the whole buffer and leaves no terminator. The encoder sends 39 characters of
    // it, which keeps room for a terminator on the reading side.
    std::memcpy(location.TimeZoneId, zone.data(), sizeof location.TimeZoneId);
    location.IsDefault = true;
    char name[] = "Head office";
    location.LocationName = name;
    EXPECT_EQ(xdr_encode(&location, XDR_Location),
              words({1, 2}) + xdr_text(zone.substr(0, 39)) + words({1}) + xdr_text("Head office"));

    auto list = zeroed_record<LocationList>();
    EXPECT_EQ(xdr_encode(&list, XDR_LocationList), words({0}));
}

TEST(Protocol_Family_Records, BoundedTextsAndLists)
{
    auto uri = zeroed_record<TTryAddress_URI>();
    std::string text(256, 'u');
    uri.Addr = text.data();
    // An empty string from coding_error means that the coder raised nothing: 256 characters are
    // still accepted, and 257 below are not.
    EXPECT_EQ(coding_error([&] { xdr_encode(&uri, XDR_TTryAddress_URI); }), "");
    text += 'u';
    // Appending may move the string's buffer, so the pointer has to be taken again.
    uri.Addr = text.data();
    EXPECT_EQ(coding_error([&] { xdr_encode(&uri, XDR_TTryAddress_URI); }), XRPC_XDR_Error::invalid_size);

    auto location = zeroed_record<Location>();
    // A text held by pointer is refused when it is too long, unlike TimeZoneId in the same record,
    // a fixed buffer whose text is cut.
    std::string name(33, 'n');
    location.LocationName = name.data();
    EXPECT_EQ(coding_error([&] { xdr_encode(&location, XDR_Location); }), XRPC_XDR_Error::invalid_size);

    // The key's limit holds both ways.
    auto key = zeroed_record<t_ads_key>();
    std::string body(1025, 'b');
    key.body = body.data();
    EXPECT_EQ(coding_error([&] { xdr_encode(&key, XDR_t_ads_key); }), XRPC_XDR_Error::invalid_size);
    auto decoded_key = zeroed_record<t_ads_key>();
    // The message is built by xdr_text and not by the key's coder, which would refuse the body
    // before the decoder ever saw it.
    EXPECT_EQ(coding_error([&] { xdr_decode(xdr_text(body), &decoded_key, XDR_t_ads_key); }),
              XRPC_XDR_Error::invalid_size);
    XDR_Free(&decoded_key, XDR_t_ads_key);
}

TEST(Protocol_Family_Records, AddressListAboveItsMaximumEncodesButDoesNotDecode)
{
    TTryAddress addresses[20];
    std::memset(addresses, 0, sizeof addresses);
    for (TTryAddress& address : addresses)
    {
        address._Type = TRY_ADDRESS_DEVICE;
        address.DeviceDBID.ID = {1, 2};
    }
    auto list = zeroed_record<TTryAddressList>();
    // The list borrows the array on the stack, so only the decoded list is passed to the free
    // pass.
    list.AddrList = {20, addresses};
    const Bytes wire = xdr_encode(&list, XDR_TTryAddressList);
    // The count takes 4 bytes and each address 12: its type and the two words of the device id.
    // That makes 244 bytes.
    EXPECT_EQ(wire.size(), 4u + 20 * 12);

    auto decoded = zeroed_record<TTryAddressList>();
    // All twenty addresses are present on the wire, so the refusal comes from the count and not
    // from missing bytes.
    EXPECT_EQ(coding_error([&] { xdr_decode(wire, &decoded, XDR_TTryAddressList); }), XRPC_XDR_Error::invalid_size);
    XDR_Free(&decoded, XDR_TTryAddressList);
}

// A count that the bytes left cannot hold at the elements' smallest size is
// refused before the block is allocated.
TEST(Protocol_Family_Records, UnboundedListCountBeyondTheBytesLeftIsRefused)
{
    // Eight pairs of at least four words each cannot fit in eight words.
    auto pairs = zeroed_record<t_ads_pair_list>();
    // Eight pairs at four words each need 128 bytes, and only 32 follow the count.
    EXPECT_EQ(coding_error([&] { xdr_decode(words({8}) + zero_bytes(32), &pairs, XDR_t_ads_pair_list); }),
              XRPC_XDR_Error::invalid_size);
    // The pointer is still null, which shows that the count was refused before a block was
    // allocated for it.
    EXPECT_EQ(pairs.elem.elements, nullptr);
    XDR_Free(&pairs, XDR_t_ads_pair_list);

    auto sounds = zeroed_record<t_wav_list>();
    EXPECT_EQ(coding_error([&] {
                  // After the type word the count asks for three files with two words left, less
                  // than one word for each.
                  xdr_decode(words({0, 3}) + zero_bytes(8), &sounds, XDR_t_wav_list);
              }),
              XRPC_XDR_Error::invalid_size);
    EXPECT_EQ(sounds.files.elements, nullptr);
    XDR_Free(&sounds, XDR_t_wav_list);
}

TEST(Protocol_Family_Records, AgentListPrintsEnumArrayThenRecord)
{
    char extension[] = "201";
    ACDAgentInfo agent = {extension, {1, 7}};
    auto reply = zeroed_record<ACDActiveAgentsExtRsp>();
    reply.result_ = Acdr_Wait;
    reply.agents = {1, &agent};
    // These are the group id, the call id and the flags; the flags print as a plain number, not as
    // names.
    reply.info_ = {{1, 9}, {3, 4}, 5};
    // Enumerations print as a name with the number in parentheses, texts in single quotes, and a
    // list as its count followed by one item for each element. Each nested record is indented by
    // two more spaces.
    EXPECT_EQ(printed([&](Recording_Printer* p) { DP_ACDActiveAgentsExtRsp(p, "reply", &reply); }),
              "reply=ACDActiveAgentsExtRsp {\n"
              "  result_=Acdr_Wait(1)\n"
              "  agents=[1]\n"
              "    item=ACDAgentInfo {\n"
              "      extension='201'\n"
              "      userid=DB_ID {\n"
              "        boxID=1\n"
              "        dbID=7\n"
              "      }\n"
              "    }\n"
              "  info_=ACDcallGroupInfo {\n"
              "    groupid_=DB_ID {\n"
              "      boxID=1\n"
              "      dbID=9\n"
              "    }\n"
              "    call_id_=TID {\n"
              "      idx=3\n"
              "      hash=4\n"
              "    }\n"
              "    flags_=5\n"
              "  }\n"
              "}\n");
}

TEST(Protocol_Family_Records, NotifyPacketPrintsIdsAndRawData)
{
    char data[] = "xyz";
    auto packet = zeroed_record<NTS_NotifyPacket>();
    // The ids 11 and 12 differ while app is the same, so a printer that mixed up the two records
    // would be noticed.
    packet.subscription_id = {11, AT_SC};
    packet.subscriber_id = {12, AT_SC};
    packet.subscription_type = NTS_ACD_Cfg;
    // The count leaves out the array's terminator; the printer shows exactly these three bytes
    // between angle brackets.
    packet.data = {3, data};
    EXPECT_EQ(printed([&](Recording_Printer* p) { DP_NTS_NotifyPacket(p, "packet", &packet); }),
              "packet=NTS_NotifyPacket {\n"
              "  subscription_id=t_nts_data_id {\n"
              "    __=11\n"
              "    app=AT_SC(0)\n"
              "  }\n"
              "  subscriber_id=t_nts_listen_id {\n"
              "    __=12\n"
              "    app=AT_SC(0)\n"
              "  }\n"
              "  subscription_type=NTS_ACD_Cfg(24)\n"
              "  data=<xyz>\n"
              "}\n");
}

// The replies leave out two requests that the queries list.
TEST(Protocol_Family_Records, PrinterOnlyUnionReportsUnlistedValues)
{
    auto reply = zeroed_record<t_reply_data>();
    reply._Type = ADS_RT_MERGE_GCID;
    // The enumerator is known, so its name and number still print; the union has no arm for it and
    // reports itself invalid in place of the arm.
    EXPECT_EQ(printed([&](Recording_Printer* p) { DP_t_reply_data(p, "data", &reply); }),
              "data=t_reply_data union {\n"
              "  _Type=ADS_RT_MERGE_GCID(6)\n"
              "  invalid=union\n"
              "}\n");

    auto query = zeroed_record<t_query_data>();
    query._Type = ADS_RT_MERGE_GCID;
    // The same enumerator has an arm in this union, so validity depends on the union and not on
    // the enumeration.
    query.__ADS_RT_MERGE_GCID__.gcid.id = 77;
    const std::string text = printed([&](Recording_Printer* p) { DP_t_query_data(p, "data", &query); });
    EXPECT_NE(text.find("__ADS_RT_MERGE_GCID__=t_ads_hdl_merge_gcid {"), std::string::npos) << text;
    EXPECT_EQ(text.find("invalid"), std::string::npos) << text;
}

} // namespace
