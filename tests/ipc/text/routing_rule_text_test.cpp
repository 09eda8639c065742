// The text forms of the call-routing try rules: addresses, result switches,
// actions, action lists and a rule with its client id. Records built here,
// texts written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipc/text/routing_rule_text.h"
#include "record_bytes.h"
#include "text_cases.h"

namespace {

// Both halves are small and distinct, so swapped halves would show in the text: as a database id
// it prints as 00000001.00000002, while the client id {1, 2} further down prints as <1.2>.
const DB_ID user_id = {1, 2};

// Sets only the type over a zeroed record, so a caller that fills in nothing more gets an empty
// address. The null uri case depends on this: its Addr is a null pointer and the text ends after
// the "::".
TTryAddress address(ETryAddressType type)
{
    auto a = zeroed_record<TTryAddress>();
    a._Type = type;
    return a;
}

TTryAddress phone(const char* number)
{
    auto a = address(TRY_ADDRESS_PHONE_NUMBER);
    // The copy is bounded by the array and pads a short number with zeros. A number that fills the
    // array would be left without a terminator, so callers here keep to short ones such as "100".
    std::strncpy(a.Phone.Addr, number, sizeof a.Phone.Addr);
    return a;
}

TTryAddress device()
{
    auto a = address(TRY_ADDRESS_DEVICE);
    a.DeviceDBID.ID = user_id;
    return a;
}

TTryActionBody body(ETryActionType type)
{
    auto b = zeroed_record<TTryActionBody>();
    b._Type = type;
    return b;
}

TTryAction reject(ESL_INT32 announcement, ETryResultCode cause)
{
    auto action = zeroed_record<TTryAction>();
    action.Header.AnnoncementForCaller = announcement;
    // The body is assigned whole, so the cause has to be set after it; the other way round the
    // assignment would reset the cause to zero.
    action.Body = body(TRY_ACTION_REJECT);
    action.Body.Reject.Cause = cause;
    return action;
}

TEST(Routing_Rule_Text, HeadersAndSwitches)
{
    // A switch is an array indexed by result code that holds the target for each result, and zero
    // entries are left out of the text. So the 3 at index 1 prints as TRY_RESULT_NO_ANSWER->3 and
    // the 7 at index 6 as TRY_RESULT_WRONG_PERSON->7, while all zeros give "[]".
    expect_texts({
        {"header", try_header_to_string({-1}), "ANN: -1"},
        {"switch", try_switch_to_string({{0, 3, 0, 0, 0, 0, 7}}),
         "[TRY_RESULT_NO_ANSWER->3 TRY_RESULT_WRONG_PERSON->7 ]"},
        {"first word", try_switch_to_string({{9, 0, 0, 0, 0, 0, 0}}), "[TRY_RESULT_UNSPECIFIED->9 ]"},
        {"empty switch", try_switch_to_string({{0, 0, 0, 0, 0, 0, 0}}), "[]"},
    });
}

TEST(Routing_Rule_Text, Addresses)
{
    auto uri = address(TRY_ADDRESS_URI);
    uri.URI.Addr = const_cast<char*>("sip:x@y");
    auto user = address(TRY_ADDRESS_USER);
    user.User.UserID = user_id;
    // The METADEV enumerators are bit positions, not masks, hence the shifts. The text names each
    // set bit between bars.
    user.User.Devices._Devices.__bits = 1u << METADEV_LINKED_DESKTOP | 1u << METADEV_LINKED_MOBILE;
    auto vm = address(TRY_ADDRESS_VM);
    vm.VoiceMail = {user_id, {2, {1}}};
    auto unterminated = address(TRY_ADDRESS_PHONE_NUMBER);
    // Fills the array to its last byte, so there is no terminator to stop at. The text must end at
    // the capacity, which is the 32 fives expected below.
    std::memset(unterminated.Phone.Addr, '5', sizeof unterminated.Phone.Addr);
    // The list record holds just a pointer and a count, so this array must outlive the call that
    // prints it.
    TTryAddress two[2] = {phone("100"), device()};
    const std::string unterminated_text = "TRY_ADDRESS_PHONE_NUMBER::" + std::string(32, '5');

    // A type outside the enumeration still gives a text, with the unknown-name form in place of
    // the type and nothing after the "::". In a list each address is followed by "; ", the last
    // one included.
    expect_texts({
        {"uri", try_address_to_string(uri), "TRY_ADDRESS_URI::sip:x@y"},
        {"null uri", try_address_to_string(address(TRY_ADDRESS_URI)), "TRY_ADDRESS_URI::"},
        {"phone", try_address_to_string(phone("100")), "TRY_ADDRESS_PHONE_NUMBER::100"},
        {"unterminated phone", try_address_to_string(unterminated), unterminated_text.c_str()},
        {"device", try_address_to_string(device()), "TRY_ADDRESS_DEVICE::00000001.00000002"},
        {"user", try_address_to_string(user),
         "TRY_ADDRESS_USER::00000001.00000002 to |METADEV_LINKED_DESKTOP|METADEV_LINKED_MOBILE|"},
        {"voice mail", try_address_to_string(vm), "TRY_ADDRESS_VM::00000001.00000002~Grt:2;  Opt:0x1;"},
        {"undefined", try_address_to_string(address(TRY_ADDRESS_UNDEFINED)), "TRY_ADDRESS_UNDEFINED::"},
        {"type 9", try_address_to_string(address(static_cast<ETryAddressType>(9))), "<Unknown:ETryAddressType>::"},
        {"list", try_address_list_to_string({{2, two}}),
         "<TRY_ADDRESS_PHONE_NUMBER::100; TRY_ADDRESS_DEVICE::00000001.00000002; >"},
        {"empty list", try_address_list_to_string({{0, nullptr}}), "<>"},
    });
}

TEST(Routing_Rule_Text, ActionsAndLists)
{
    TTryAddress callees[1] = {phone("100")};
    auto attempt = body(TRY_ACTION_TRY);
    attempt.Try.Timeout = 20;
    attempt.Try.OnConnectDo = TRY_CONNECT_ASK;
    attempt.Try.CallTo = {{1, callees}};
    // Indexed by result code, so a 1 stored under TRY_RESULT_BUSY must come out as
    // "TRY_RESULT_BUSY->1".
    attempt.Try.NoSuccessGoTo._CaseList[TRY_RESULT_BUSY] = 1;
    auto transfer = body(TRY_ACTION_TRANSFER);
    transfer.Transfer.To = device();
    TTryAction actions[2] = {reject(1, TRY_RESULT_DND), reject(0, TRY_RESULT_BUSY)};
    const TTryActionList list = {{2, actions}};
    // A list starts with a line break before its first entry, and entries are numbered from 0. An
    // empty list is therefore a lone line break, not an empty string.
    const char* const list_text =
        "\n0) {ANN: 1 - TRY_ACTION_REJECT::TRY_RESULT_DND}\n1) {ANN: 0 - TRY_ACTION_REJECT::TRY_RESULT_BUSY}\n";
    // The id is followed by one space and then the list's own leading line break. With a cause,
    // the cause sits directly after the ">" and the space comes after it.
    const std::string client_text = std::string("<1.2> ") + list_text;
    const std::string cause_text = std::string("<1.2>CAUSE_OK ") + list_text;

    expect_texts({
        {"try", try_action_body_to_string(attempt),
         "TRY_ACTION_TRY::Call <TRY_ADDRESS_PHONE_NUMBER::100; > for 20, on connect TRY_CONNECT_ASK, on failure "
         "[TRY_RESULT_BUSY->1 ]"},
        {"transfer", try_action_body_to_string(transfer),
         "TRY_ACTION_TRANSFER::Transfer to TRY_ADDRESS_DEVICE::00000001.00000002"},
        {"reject", try_action_body_to_string(reject(0, TRY_RESULT_DND).Body), "TRY_ACTION_REJECT::TRY_RESULT_DND"},
        {"undefined", try_action_body_to_string(body(TRY_ACTION_UNDEFINED)), "TRY_ACTION_UNDEFINED::UNKNOWN ACTION"},
        {"type 7", try_action_body_to_string(body(static_cast<ETryActionType>(7))),
         "<Unknown:ETryActionType>::UNKNOWN ACTION"},
        {"action", try_action_to_string(reject(1, TRY_RESULT_DND)), "{ANN: 1 - TRY_ACTION_REJECT::TRY_RESULT_DND}"},
        {"list", try_action_list_to_string(list), list_text},
        {"empty list", try_action_list_to_string({{0, nullptr}}), "\n"},
        {"client and rule", client_rule_to_string({1, 2}, list), client_text.c_str()},
        // The cause keeps its full name.
        {"client, cause and rule", client_rule_to_string({1, 2}, CAUSE_OK, list), cause_text.c_str()},
        {"invalid client", client_rule_to_string({0xFFFF, 2}, {{0, nullptr}}), "<<Invalid TID>> \n"},
    });
}

} // namespace
