/*
 * Builds one-line texts for the ADS records. Small records such as handles, keys, values and
 * return codes have their own formats, and the composite ones are put together from those texts,
 * so a change to a small format shows up in each composite that uses it. Enumeration names are
 * shortened by cc_enum_text with the prefix lengths below. Lists are shown by their count and not
 * by their elements. No state is kept between calls.
 */
#include "ipc/text/ads_text.h"

#include "ipc/text/cc_address_text.h"
#include "ipc/text/ipc_gcid_text.h"
#include "ipc/text/node_text.h"

namespace {

// The prefixes the members of each enumeration share.
const size_t notify_type_prefix = 7;  // "ADS_NT_"
// The length must match the prefix exactly: a name ADS_RES_X loses eight characters and prints as
// X.
const size_t ret_code_prefix = 8;     // "ADS_RES_"
const size_t request_type_prefix = 7; // "ADS_RT_"
const size_t app_type_prefix = 3;     // "AT_"

// The handle value that stands for no handle.
const ESL_UINT32 no_handle = 0xFFFFFFFF;

ESL_String short_gcid(const TGCallID& id)
{
    return GCID_short_string(static_cast<ESL_UINT64>(id.id));
}

ESL_String request_type(t_reqType type)
{
    return cc_enum_text(NAME_t_reqType, type, request_type_prefix);
}

// "A, B" of two texts.
ESL_String joined(const ESL_String& first, const ESL_String& second)
{
    // The texts are passed as C strings, which stay valid because both ESL_String objects outlive
    // the call. The same holds for the temporaries used as arguments elsewhere here: they live
    // until the whole expression ends.
    return ESL_String::formatted("%s, %s", first.c_str(), second.c_str());
}

} // namespace

ESL_String ads_to_string(const t_ads_hdl& handle)
{
    // The node is left out for this value, so such handles print alike whatever node they name.
    if (handle.hDL == no_handle)
        return ESL_String("NO CAD");
    // The handle is in upper-case hex without a prefix: 31 prints as 1F, followed by @ and the
    // node's text.
    return ESL_String::formatted("%X@%s", handle.hDL, node_to_string(handle.node).c_str());
}

ESL_String ads_to_string(const t_ads_key& key)
{
    return ESL_String::formatted("Key:'%s'", cc_text(key.body));
}

ESL_String ads_to_string(const t_ads_value& value)
{
    // The tag decides which member is read, so a value whose tag and member disagree would print
    // the wrong field. A new tag needs its own case here.
    switch (value._Type)
    {
    case ADT_UNDEF: return ESL_String("ADT_UNDEF");
    case ADT_BOOL: return ESL_String::formatted("ADT_BOOL:%s", value._bool ? "true" : "false");
    case ADT_BYTE: return ESL_String::formatted("ADT_BYTE:%d", int(value._byte));
    case ADT_WORD: return ESL_String::formatted("ADT_WORD:%d", int(value._word));
    case ADT_LONG: return ESL_String::formatted("ADT_LONG:%ld", ESL_UINT64(value._long));
    case ADT_HYPER: return ESL_String::formatted("ADT_HYPER:%qd", value._hyper);
    case ADT_STR: return ESL_String::formatted("ADT_STR:'%s'", cc_text(value._string));
    // Shows the size alone; the bytes may hold zeros or unprintable characters that %s could not
    // carry.
    case ADT_BIN: return ESL_String::formatted("ADT_BIN: size = %d", int(value._bin.length));
    }
    // Reached when the tag matches no case. The pair text then has an empty place for its value,
    // as in Pair = {Key:'k', , <no descr>, 0}.
    return ESL_String();
}

ESL_String ads_to_string(const t_ads_pair& pair)
{
    // descr may be null, which %s must not receive, so a fixed text takes its place.
    return ESL_String::formatted("Pair = {%s, %s, %s, %d}", ads_to_string(pair.key).c_str(),
                                 ads_to_string(pair.value).c_str(), pair.descr ? pair.descr : "<no descr>",
                                 int(pair.flags));
}

ESL_String ads_to_string(const t_ads_pair_list& list)
{
    // The cast gives %d the int it expects, since variable arguments are not converted to fit the
    // format.
    return ESL_String::formatted("%d pairs list", int(list.elem.count));
}

ESL_String ads_to_string(const t_ads_ret& ret)
{
    return ESL_String::formatted("ret: %s, '%s'", cc_enum_text(NAME_e_ads_ret_code, ret.code, ret_code_prefix).c_str(),
                                 cc_text(ret.description));
}

ESL_String ads_to_string(const t_reqID& id)
{
    return ESL_String::formatted("reqID:%d", int(id.ID));
}

ESL_String ads_to_string(const t_clnt_info& client)
{
    return ESL_String::formatted("appID: %s, %s", cc_enum_text(NAME_t_app_type, client.appID, app_type_prefix).c_str(),
                                 ads_to_string(client.reqID).c_str());
}

ESL_String ads_to_string(const t_reply_data& data)
{
    // The member that the type selects is not printed, so two replies of one type differ here only
    // by their request id.
    return ESL_String::formatted("Type: %s", request_type(data._Type).c_str());
}

ESL_String ads_to_string(const t_query_data& data)
{
    return ESL_String::formatted("Type: %s ", request_type(data._Type).c_str());
}

ESL_String ads_to_string(const t_ads_notify_body& body)
{
    return ESL_String::formatted("%s, %s, %s",
                                 cc_enum_text(NAME_e_ads_notify_info_type, body.type, notify_type_prefix).c_str(),
                                 ads_to_string(body.hdl).c_str(), ads_to_string(body.pair).c_str());
}

ESL_String ads_to_string(const t_ads_notify& notify)
{
    // Prints the body alone; other fields of the notification, if it has them, do not show.
    return ads_to_string(notify.Body);
}

ESL_String ads_to_string(const t_ads_subscribe& subscribe)
{
    return ads_to_string(subscribe.hDL);
}

ESL_String ads_to_string(const t_ads_hdl_merge& merge)
{
    return ESL_String::formatted("%s<->%s", ads_to_string(merge.hDL1).c_str(), ads_to_string(merge.hDL2).c_str());
}

ESL_String ads_to_string(const t_ads_hdl_gcid& hdl_gcid)
{
    return ESL_String::formatted("%s, gcid:%s", ads_to_string(hdl_gcid.hdl).c_str(), short_gcid(hdl_gcid.gcid).c_str());
}

ESL_String ads_to_string(const t_ads_hdl_merge_gcid& merge_gcid)
{
    return ESL_String::formatted("%s, gcid:%s", ads_to_string(merge_gcid.merge).c_str(),
                                 short_gcid(merge_gcid.gcid).c_str());
}

ESL_String ads_to_string(const t_ads_hdl_split& split)
{
    return ESL_String::formatted("%s, gcid1:%s, gcid2:%s", ads_to_string(split.hdl).c_str(),
                                 short_gcid(split.gcid1).c_str(), short_gcid(split.gcid2).c_str());
}

ESL_String ads_to_string(const t_ads_hdl_key& hdl_key)
{
    return joined(ads_to_string(hdl_key.hdl), ads_to_string(hdl_key.key));
}

ESL_String ads_to_string(const t_ads_hdl_key_list& hdl_keys)
{
    // The keys are counted and not listed, which keeps the line short for long lists.
    return ESL_String::formatted("%s, %d keys list", ads_to_string(hdl_keys.hdl).c_str(), int(hdl_keys.key.count));
}

ESL_String ads_to_string(const t_ads_hdl_pair& hdl_pair)
{
    return joined(ads_to_string(hdl_pair.hdl), ads_to_string(hdl_pair.pair));
}

ESL_String ads_to_string(const t_ads_hdl_pair_list& hdl_pairs)
{
    return joined(ads_to_string(hdl_pairs.hdl), ads_to_string(hdl_pairs.list));
}

ESL_String ads_to_string(const t_ads_ret_hdl& ret_hdl)
{
    return joined(ads_to_string(ret_hdl.ret), ads_to_string(ret_hdl.hdl));
}

ESL_String ads_to_string(const t_ads_ret_pair& ret_pair)
{
    return joined(ads_to_string(ret_pair.ret), ads_to_string(ret_pair.pair));
}

ESL_String ads_to_string(const t_ads_ret_pair_list& ret_pairs)
{
    return joined(ads_to_string(ret_pairs.ret), ads_to_string(ret_pairs.list));
}

ESL_String ads_to_string(const t_ads_ret_split& ret_split)
{
    // The return code comes first, as in the other ret texts, and both handles print even when the
    // code reports a failure.
    return ESL_String::formatted("%s, hdl1:%s, hdl2:%s", ads_to_string(ret_split.ret).c_str(),
                                 ads_to_string(ret_split.hdl1).c_str(), ads_to_string(ret_split.hdl2).c_str());
}

ESL_String ads_to_string(const t_Reply& reply)
{
    return ESL_String::formatted("%s; %s", ads_to_string(reply.data).c_str(), ads_to_string(reply.reqID).c_str());
}

ESL_String ads_to_string(const t_Query& query)
{
    // The query data text ends in a blank, so the semicolon follows a space: Type: X ; appID: Y,
    // reqID:5.
    return ESL_String::formatted("%s; %s", ads_to_string(query.data).c_str(), ads_to_string(query.clnt).c_str());
}
