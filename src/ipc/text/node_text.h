// Text forms of the node records of a group of joined QJ systems (node ids,
// node status, network and member descriptions) and of a meta-device set,
// for log lines; and the setter of a member's name.
#pragma once

#include "esl/esl_string.h"
#include "ipc/qjn_node_types.h"
#include "ipc/try_rules.h"

// "#5" for a node id above 0; a special id by its short name: #LOCAL,
// #MASTER, #BROADCAST, #INQUIRE.
ESL_String node_to_string(const QJN_Node& node);
// "|connection,synchronisation|" without the values' common prefixes.
ESL_String node_status_to_string(const TQJN_NTF_NodeStatus& status);
// "@own/master".
ESL_String net_descr_to_string(const TQJN_NTF_NetDescr& net);
// "#5:'name'@address" for a real node; the node text alone otherwise.
ESL_String member_descr_to_string(const TQJN_NTF_MemberDescr& member);
// "member=status (net)".
ESL_String member_status_to_string(const TQJN_NTF_MemberStatus& status);
// Copies at most 31 bytes of name and zero-ends them; null leaves it empty.
void set_member_name(TQJN_NTF_MemberDescr* member, const char* name);
// "|" and then each meta device of the set, in value order, followed by "|".
ESL_String meta_devices_to_string(const ETryMetaDevice_set& devices);
