// Text forms of the call-routing try rules, for log lines: addresses,
// result switches, actions and action lists, and a rule that comes with the
// client id it belongs to.
#pragma once

#include "esl/esl_string.h"
#include "ipc/call_control_enums.h"
#include "ipc/common_types.h"
#include "ipc/try_rules.h"

// "ANN: n".
ESL_String try_header_to_string(const TTryActionHeader& header);
// "[RESULT->target ...]" of the results that lead somewhere.
ESL_String try_switch_to_string(const TTrySwitch& cases);
// "TYPE::" and the address itself.
ESL_String try_address_to_string(const TTryAddress& address);
// "<a; b; >".
ESL_String try_address_list_to_string(const TTryAddressList& list);
ESL_String try_action_body_to_string(const TTryActionBody& body);
// "{header - body}".
ESL_String try_action_to_string(const TTryAction& action);
// A line feed, then one numbered line per action.
ESL_String try_action_list_to_string(const TTryActionList& list);

// "<client> rule".
ESL_String client_rule_to_string(const TID& client, const TTryActionList& rule);
// "<client>CAUSE rule", the cause with its full name.
ESL_String client_rule_to_string(const TID& client, TCC_Cause cause, const TTryActionList& rule);
