/*
 * Writes node records as log text by nesting: a member status joins the member, node status and
 * network texts, and the member and network texts rest on node_to_string. Enumerators are
 * shortened by fixed lengths, so the constants below must agree with the enumerators' names.
 * set_member_name goes the other way and fills a record.
 */
#include "ipc/text/node_text.h"

#include <cstring>

#include "ipc/text/cc_address_text.h"
#include "net/ip_addr.h"

namespace {

// The prefixes the members of each enumeration share ("QJN_", "QJGRP_"),
// and the "_MUID" every special node id ends with.
const size_t special_node_prefix = 4;
const size_t special_node_suffix = 5;
const size_t connection_prefix = 4;
const size_t synchronisation_prefix = 6;
// meta_devices_to_string tests the bits from 0 to this one; a device with a higher value stays out
// of the text until this is raised.
const ESL_INT32 highest_meta_device = 14;

// The wire's address record differs from the one the formatter prints.
IP_Addr address_of(const t_ip_address& address)
{
    if (address.version == 4)
        return IP_Addr::v4(address.ip4, 0);
    if (address.version == 6)
        return IP_Addr::v6(address.ip6, 0);
    return IP_Addr();
}

} // namespace

ESL_String node_to_string(const QJN_Node& node)
{
    if (node.member_ > 0)
        return ESL_String::formatted("#%d", node.member_);
    ESL_String name = cc_enum_text(NAME_TQJN_MUID_SpecValue, node.member_, special_node_prefix);
    // QJN_LOCAL_MUID arrives without its prefix as LOCAL_MUID, 10 characters, and is cut to 5:
    // LOCAL. The test keeps the unsigned subtraction from wrapping on a shorter name.
    name.truncate(name.length() > special_node_suffix ? name.length() - special_node_suffix : 0);
    return ESL_String::formatted("#%s", name.c_str());
}

ESL_String node_status_to_string(const TQJN_NTF_NodeStatus& status)
{
    // The temporary strings live until the whole expression ends, so their c_str() pointers hold
    // during formatting.
    return ESL_String::formatted("|%s,%s|",
                                 cc_enum_text(NAME_TQJN_ConnectionStatus, status.conn, connection_prefix).c_str(),
                                 cc_enum_text(NAME_TQJGroupSynchStatus, status.sync, synchronisation_prefix).c_str());
}

ESL_String net_descr_to_string(const TQJN_NTF_NetDescr& net)
{
    return ESL_String::formatted("@%s/%s", node_to_string(net.my_node).c_str(),
                                 node_to_string(net.master_node).c_str());
}

ESL_String member_descr_to_string(const TQJN_NTF_MemberDescr& member)
{
    const ESL_String node = node_to_string(member.node);
    // This limit must match the one in node_to_string, which treats ids of 0 and below as special.
    if (member.node.member_ <= 0)
        return node;
    const IP_Addr address = address_of(member.addr);
    return ESL_String::formatted("%s:'%s'@%s", node.c_str(), cc_fixed_text(member._name).c_str(),
                                 ip_to_text(&address).c_str());
}

ESL_String member_status_to_string(const TQJN_NTF_MemberStatus& status)
{
    return ESL_String::formatted("%s=%s (%s)", member_descr_to_string(status.member).c_str(),
                                 node_status_to_string(status.status).c_str(), net_descr_to_string(status.net).c_str());
}

void set_member_name(TQJN_NTF_MemberDescr* member, const char* name)
{
    // strncpy adds no zero when name fills the space it is given, so the last byte cleared here
    // ends the text. Clearing also removes the rest of a longer earlier name.
    std::memset(member->_name, 0, sizeof member->_name);
    if (name)
        std::strncpy(member->_name, name, sizeof member->_name - 1);
}

ESL_String meta_devices_to_string(const ETryMetaDevice_set& devices)
{
    ESL_String text(size_t(64));
    text.append("|");
    for (ESL_INT32 v = 0; v <= highest_meta_device; ++v)
    {
        // Bits 0 and 2 set give a bar, the name of 0, a bar, the name of 2 and a bar; an empty set
        // gives a single bar.
        if (!(devices.__bits >> v & 1u))
            continue;
        text.append(NAME_ETryMetaDevice(v));
        text.append("|");
    }
    return text;
}
