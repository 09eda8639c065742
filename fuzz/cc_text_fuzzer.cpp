// Decodes arbitrary bytes as one of the call-control, routing, directory and
// node records (the first byte picks which) and prints whatever decodes
// through its one-line text form: no field value may make a form fail or
// read outside the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "esl/esl_exception.h"
#include "esl/esl_string.h"
#include "ipc/text/ads_text.h"
#include "ipc/text/cc_message_text.h"
#include "ipc/ipc_free_guard.h"
#include "ipc/text/node_text.h"
#include "ipc/text/routing_rule_text.h"
#include "xrpc/xrpc_memory_stream_input.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A text is whole: its length is where its terminator is.
void check_text(const ESL_String& text)
{
    check(std::strlen(text.c_str()) == text.length());
}

// Decodes T into zeroed storage and, when that succeeds, hands it to print.
template <typename T, typename Print>
void print_decoded(XDR_Proc coder, const uint8_t* data, size_t size, Print print)
{
    std::vector<std::max_align_t> storage((sizeof(T) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    T* value = reinterpret_cast<T*>(storage.data());
    IPC_Free_Guard guard(value, coder);
    XRPC_Memory_Stream_Input in(data, data + size);
    try
    {
        coder(in.input_coder(), value);
    }
    catch (const XRPC_XDR_Error&)
    {
        return;
    }
    print(static_cast<const T&>(*value));
}

template <typename T>
void print_cc(XDR_Proc coder, const uint8_t* data, size_t size)
{
    print_decoded<T>(coder, data, size, [](const T& value) { check_text(cc_to_string(value)); });
}

void print_message(const uint8_t* data, size_t size)
{
    print_decoded<TCC_Message>(XDR_TCC_Message, data, size, [](const TCC_Message& message) {
        check_text(cc_to_string(message, false));
        check_text(cc_to_string(message, true));
        check_text(cc_to_string(cc_message_media(message)));
    });
}

template <typename T>
void print_ads(XDR_Proc coder, const uint8_t* data, size_t size)
{
    print_decoded<T>(coder, data, size, [](const T& value) { check_text(ads_to_string(value)); });
}

void print_rule(const uint8_t* data, size_t size)
{
    print_decoded<TTryActionList>(XDR_TTryActionList, data, size, [](const TTryActionList& rule) {
        check_text(try_action_list_to_string(rule));
        const TID client = {1, 2};
        check_text(client_rule_to_string(client, rule));
        check_text(client_rule_to_string(client, CAUSE_OK, rule));
    });
}

void print_member(const uint8_t* data, size_t size)
{
    print_decoded<TQJN_NTF_MemberStatus>(
        XDR_TQJN_NTF_MemberStatus, data, size,
        [](const TQJN_NTF_MemberStatus& status) { check_text(member_status_to_string(status)); });
}

void print_meta_devices(const uint8_t* data, size_t size)
{
    print_decoded<ETryMetaDevice_set>(XDR_ETryMetaDevice_set, data, size, [](const ETryMetaDevice_set& devices) {
        check_text(meta_devices_to_string(devices));
    });
}

// The notification, query and reply records have no coder of their own:
// they are built around a decoded handle and pair, their enumerators and
// ids taken from the pair's flags and handle.
void print_ads_envelopes(const uint8_t* data, size_t size)
{
    print_decoded<t_ads_hdl_pair>(XDR_t_ads_hdl_pair, data, size, [](const t_ads_hdl_pair& decoded) {
        t_ads_notify notify{};
        notify.Body.type = static_cast<e_ads_notify_info_type>(decoded.pair.flags);
        notify.Body.hdl = decoded.hdl;
        notify.Body.pair = decoded.pair;
        check_text(ads_to_string(notify));
        t_ads_subscribe subscribe{};
        subscribe.hDL = decoded.hdl;
        check_text(ads_to_string(subscribe));
        t_Query query{};
        query.clnt.appID = static_cast<t_app_type>(decoded.hdl.node.member_);
        query.clnt.reqID.ID = decoded.hdl.hDL;
        query.data._Type = static_cast<t_reqType>(decoded.pair.flags);
        check_text(ads_to_string(query));
        t_Reply reply{};
        reply.reqID.ID = decoded.hdl.hDL;
        reply.data._Type = static_cast<t_reqType>(decoded.hdl.node.member_);
        check_text(ads_to_string(reply));
    });
}

using Target = void (*)(const uint8_t* data, size_t size);

// The seed corpus names its inputs by these positions: add new ones at the end.
const Target targets[] = {
    print_message,
    [](const uint8_t* d, size_t n) { print_cc<TCC_Command3rd>(XDR_TCC_Command3rd, d, n); },
    [](const uint8_t* d, size_t n) { print_cc<TCC_CmdResponse>(XDR_TCC_CmdResponse, d, n); },
    [](const uint8_t* d, size_t n) { print_cc<TCC_3rdPartyExtSetup>(XDR_TCC_3rdPartyExtSetup, d, n); },
    print_rule,
    [](const uint8_t* d, size_t n) { print_ads<t_ads_ret_pair_list>(XDR_t_ads_ret_pair_list, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_ret_split>(XDR_t_ads_ret_split, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_ret_hdl>(XDR_t_ads_ret_hdl, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_ret_pair>(XDR_t_ads_ret_pair, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_hdl_key>(XDR_t_ads_hdl_key, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_hdl_key_list>(XDR_t_ads_hdl_key_list, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_hdl_pair>(XDR_t_ads_hdl_pair, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_hdl_pair_list>(XDR_t_ads_hdl_pair_list, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_hdl_gcid>(XDR_t_ads_hdl_gcid, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_hdl_split>(XDR_t_ads_hdl_split, d, n); },
    [](const uint8_t* d, size_t n) { print_ads<t_ads_hdl_merge_gcid>(XDR_t_ads_hdl_merge_gcid, d, n); },
    print_ads_envelopes,
    print_member,
    print_meta_devices,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t count = sizeof targets / sizeof targets[0];
    targets[data[0] % count](data + 1, size - 1);
    return 0;
}
