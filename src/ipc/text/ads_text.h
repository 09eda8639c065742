// Text forms of the directory-service (ADS) records, for log lines: handles,
// keys, typed values, pairs, return codes, client and request ids, and the
// composite requests, replies, subscriptions and notifications built from
// them. All are overloads of ads_to_string.
#pragma once

#include "esl/esl_string.h"
#include "ipc/ads_records.h"

ESL_String ads_to_string(const t_ads_hdl& handle);
ESL_String ads_to_string(const t_ads_key& key);
ESL_String ads_to_string(const t_ads_value& value);
ESL_String ads_to_string(const t_ads_pair& pair);
ESL_String ads_to_string(const t_ads_pair_list& list);
ESL_String ads_to_string(const t_ads_ret& ret);
ESL_String ads_to_string(const t_reqID& id);
ESL_String ads_to_string(const t_clnt_info& client);
// The type of a reply alone: "Type: X".
ESL_String ads_to_string(const t_reply_data& data);
// The type of a query alone: "Type: X " (with a trailing blank).
ESL_String ads_to_string(const t_query_data& data);

ESL_String ads_to_string(const t_ads_notify_body& body);
ESL_String ads_to_string(const t_ads_notify& notify);
ESL_String ads_to_string(const t_ads_subscribe& subscribe);
ESL_String ads_to_string(const t_ads_hdl_merge& merge);
ESL_String ads_to_string(const t_ads_hdl_gcid& hdl_gcid);
ESL_String ads_to_string(const t_ads_hdl_merge_gcid& merge_gcid);
ESL_String ads_to_string(const t_ads_hdl_split& split);
ESL_String ads_to_string(const t_ads_hdl_key& hdl_key);
ESL_String ads_to_string(const t_ads_hdl_key_list& hdl_keys);
ESL_String ads_to_string(const t_ads_hdl_pair& hdl_pair);
ESL_String ads_to_string(const t_ads_hdl_pair_list& hdl_pairs);
ESL_String ads_to_string(const t_ads_ret_hdl& ret_hdl);
ESL_String ads_to_string(const t_ads_ret_pair& ret_pair);
ESL_String ads_to_string(const t_ads_ret_pair_list& ret_pairs);
ESL_String ads_to_string(const t_ads_ret_split& ret_split);
ESL_String ads_to_string(const t_Reply& reply);
ESL_String ads_to_string(const t_Query& query);
