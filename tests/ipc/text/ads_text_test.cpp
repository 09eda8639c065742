// The text forms of the directory-service records: handles, keys, typed
// values, pairs, return codes and the composite requests, replies and
// notifications. Records built here, texts written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc/text/ads_text.h"
#include "record_bytes.h"
#include "text_cases.h"

namespace {

// The records hold char* fields while the tests use literals. The cast is sound only as long as
// nobody writes through the pointer. Null passes through unchanged, which the rows without a
// description or a string rely on.
char* text(const char* literal)
{
    return const_cast<char*>(literal);
}

// The id 0xFFFFFFFF alone means that there is no handle. The node 3 is ignored and the text is "NO
// CAD".
const t_ads_hdl no_handle = {{3}, 0xFFFFFFFF};
// Prints as the id in hex, then the node: 255 on node 3 gives FF@#3.
const t_ads_hdl handle = {{3}, 255};
// Node -1 is written as MASTER instead of a number, giving 1A@#MASTER.
const t_ads_hdl master_handle = {{-1}, 0x1A};
// A global call id whose short text is 12345-ABC.
const TGCallID call = {ESL_INT64(0x12345) << 12 | 0xABC};
// The low 12 bits form the part after the dash and the rest the part before it, both padded with
// zeros: 00001-002.
const TGCallID other_call = {ESL_INT64(1) << 12 | 2};

// Everything but the tag is zero, so a caller that fills no arm gets false, a null string or an
// empty block.
t_ads_value value(eAdsDataType type)
{
    auto v = zeroed_record<t_ads_value>();
    v._Type = type;
    return v;
}

// The word and the flags are fixed so that the expected text can be too. They also show the signs:
// 65535 stays positive and -2 stays negative.
t_ads_pair pair(const char* key, const char* descr)
{
    auto p = zeroed_record<t_ads_pair>();
    p.key.body = text(key);
    p.value = value(ADT_WORD);
    p.value._word = 65535;
    p.descr = text(descr);
    p.flags = -2;
    return p;
}

t_ads_ret ret(e_ads_ret_code code, const char* description)
{
    return {code, text(description)};
}

TEST(Ads_Text, SingleRecords)
{
    auto boolean = value(ADT_BOOL);
    boolean._bool = true;
    auto byte = value(ADT_BYTE);
    byte._byte = 200;
    auto word = value(ADT_WORD);
    word._word = 65535;
    auto long_value = value(ADT_LONG);
    long_value._long = 0xFFFFFFFF;
    auto hyper = value(ADT_HYPER);
    // Minus 2 to the 40th, too large for 32 bits, so a formatter that narrowed the value would
    // print another number.
    hyper._hyper = -(ESL_INT64(1) << 40);
    auto string = value(ADT_STR);
    string._string = text("abc");
    auto no_string = value(ADT_STR);
    auto binary = value(ADT_BIN);
    // The length is set while the data pointer stays null: the text gives the size and must not
    // touch the bytes.
    binary._bin.length = 17;

    // Each row holds a label, the text produced and the text expected. A value type without a
    // member gives an empty text. For return code 5 the expected text is
    // "<Unknown:e_ads_ret_code>" less its first eight characters, as many as ADS_RES_ has.
    expect_texts({
        {"no handle, whatever its node", ads_to_string(no_handle), "NO CAD"},
        {"handle", ads_to_string(handle), "FF@#3"},
        {"handle on the master", ads_to_string(master_handle), "1A@#MASTER"},
        {"key", ads_to_string(t_ads_key{text("k1")}), "Key:'k1'"},
        {"undefined", ads_to_string(value(ADT_UNDEF)), "ADT_UNDEF"},
        {"bool", ads_to_string(boolean), "ADT_BOOL:true"},
        {"bool false", ads_to_string(value(ADT_BOOL)), "ADT_BOOL:false"},
        {"byte", ads_to_string(byte), "ADT_BYTE:200"},
        {"word", ads_to_string(word), "ADT_WORD:65535"},
        // An unsigned 32-bit value stays positive.
        {"long", ads_to_string(long_value), "ADT_LONG:4294967295"},
        {"hyper", ads_to_string(hyper), "ADT_HYPER:-1099511627776"},
        {"string", ads_to_string(string), "ADT_STR:'abc'"},
        {"null string", ads_to_string(no_string), "ADT_STR:''"},
        {"binary", ads_to_string(binary), "ADT_BIN: size = 17"},
        {"type 8", ads_to_string(value(static_cast<eAdsDataType>(8))), ""},
        {"pair", ads_to_string(pair("k", "d")), "Pair = {Key:'k', ADT_WORD:65535, d, -2}"},
        {"pair without description", ads_to_string(pair("k", nullptr)),
         "Pair = {Key:'k', ADT_WORD:65535, <no descr>, -2}"},
        {"pair list", ads_to_string(t_ads_pair_list{{3, nullptr}}), "3 pairs list"},
        {"return", ads_to_string(ret(ADS_RES_NOKEY, "gone")), "ret: NOKEY, 'gone'"},
        {"unknown return", ads_to_string(ret(static_cast<e_ads_ret_code>(5), nullptr)), "ret: :e_ads_ret_code>, ''"},
        {"request id", ads_to_string(t_reqID{42}), "reqID:42"},
        {"client", ads_to_string(t_clnt_info{AT_URM, {7}, ADS_CT_UDP}), "appID: URM, reqID:7"},
    });
}

TEST(Ads_Text, QueryTypeEndsInABlankReplyTypeDoesNot)
{
    auto query = zeroed_record<t_query_data>();
    query._Type = ADS_RT_DATALIST_SELECT;
    auto reply = zeroed_record<t_reply_data>();
    reply._Type = ADS_RT_DATALIST_SELECT;
    auto full_query = zeroed_record<t_Query>();
    full_query.clnt = {AT_CC, {9}, ADS_CT_TCP};
    full_query.data._Type = ADS_RT_LINK;
    // Set although the expected text leaves it out: a full query shows its type, client and
    // request id, not the arm. The same goes for the return code in the reply below.
    full_query.data.__ADS_RT_LINK__ = handle;
    auto full_reply = zeroed_record<t_Reply>();
    full_reply.reqID = {9};
    full_reply.data._Type = ADS_RT_UNLINK;
    full_reply.data.__ADS_RT_UNLINK__ = ret(ADS_RES_OK, "");

    expect_texts({
        {"query type", ads_to_string(query), "Type: DATALIST_SELECT "},
        {"reply type", ads_to_string(reply), "Type: DATALIST_SELECT"},
        {"query", ads_to_string(full_query), "Type: LINK ; appID: CC, reqID:9"},
        {"reply", ads_to_string(full_reply), "Type: UNLINK; reqID:9"},
    });
}

TEST(Ads_Text, CompositeRecords)
{
    t_ads_key keys[2] = {{text("a")}, {text("b")}};
    t_ads_pair pairs[1] = {pair("k", "d")};
    // The list refers to the array above and does not own it. List texts give the count alone,
    // here "1 pairs list".
    const t_ads_pair_list list = {{1, pairs}};
    const char* const pair_text = "Pair = {Key:'k', ADT_WORD:65535, d, -2}";
    // The rows take plain C strings, so these joined texts are kept in named variables that
    // outlive the call using them.
    const std::string notify_text = std::string("Mod, FF@#3, ") + pair_text;
    const std::string hdl_pair_text = std::string("FF@#3, ") + pair_text;
    const std::string ret_pair_text = std::string("ret: OK, 'fine', ") + pair_text;
    auto subscribe = zeroed_record<t_ads_subscribe>();
    subscribe.hDL = handle;

    // Composites join the texts of their parts with a comma and a blank. The exceptions are a
    // merge, which puts <-> between its two handles, and the split forms, which number their calls
    // and handles 1 and 2. A missing handle keeps its place as NO CAD.
    expect_texts({
        {"notify body", ads_to_string(t_ads_notify_body{ADS_NT_Mod, handle, pair("k", "d")}), notify_text.c_str()},
        {"notify", ads_to_string(t_ads_notify{{ADS_NT_Mod, handle, pair("k", "d")}}), notify_text.c_str()},
        {"subscribe", ads_to_string(subscribe), "FF@#3"},
        {"merge", ads_to_string(t_ads_hdl_merge{handle, no_handle}), "FF@#3<->NO CAD"},
        {"handle and call", ads_to_string(t_ads_hdl_gcid{handle, call}), "FF@#3, gcid:12345-ABC"},
        {"merge and call", ads_to_string(t_ads_hdl_merge_gcid{{handle, master_handle}, call}),
         "FF@#3<->1A@#MASTER, gcid:12345-ABC"},
        {"split", ads_to_string(t_ads_hdl_split{handle, call, other_call}), "FF@#3, gcid1:12345-ABC, gcid2:00001-002"},
        {"handle and key", ads_to_string(t_ads_hdl_key{handle, {text("a")}}), "FF@#3, Key:'a'"},
        {"handle and keys", ads_to_string(t_ads_hdl_key_list{handle, {2, keys}}), "FF@#3, 2 keys list"},
        {"handle and pair", ads_to_string(t_ads_hdl_pair{handle, pair("k", "d")}), hdl_pair_text.c_str()},
        {"handle and pairs", ads_to_string(t_ads_hdl_pair_list{handle, list}), "FF@#3, 1 pairs list"},
        {"return and handle", ads_to_string(t_ads_ret_hdl{ret(ADS_RES_OK, "fine"), handle}), "ret: OK, 'fine', FF@#3"},
        {"return and pair", ads_to_string(t_ads_ret_pair{ret(ADS_RES_OK, "fine"), pair("k", "d")}),
         ret_pair_text.c_str()},
        {"return and pairs", ads_to_string(t_ads_ret_pair_list{ret(ADS_RES_ERROR, "bad"), list}),
         "ret: ERROR, 'bad', 1 pairs list"},
        {"return and split", ads_to_string(t_ads_ret_split{ret(ADS_RES_OK, "fine"), handle, no_handle}),
         "ret: OK, 'fine', hdl1:FF@#3, hdl2:NO CAD"},
    });
}

} // namespace
