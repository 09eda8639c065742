// The text forms of node ids, node status, network and member descriptions
// and meta-device sets, and the setter of a member's name: records built
// here, texts written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ipc/text/node_text.h"
#include "record_bytes.h"

namespace {

// Builds a member record with an IPv4 address, which the tests adapt and pass to the text
// functions. Small texts are nested in larger ones: a node id appears in the network and member
// texts, and a member status joins member, status and network. The remaining tests cover the name
// setter, which bounds what it stores in the fixed name array, and the text of device sets.
TQJN_NTF_MemberDescr member(ESL_INT32 node, const char* name)
{
    auto descr = zeroed_record<TQJN_NTF_MemberDescr>();
    descr.node.member_ = node;
    // strncpy fills the rest of the array with zeros, but a name of 32 bytes or more would leave
    // no terminator.
    std::strncpy(descr._name, name, sizeof descr._name);
    descr.addr.version = 4;
    descr.addr.ip4 = 0xC0A80002;
    return descr;
}

TEST(Node_Text, NodeIds)
{
    // Positive ids print as numbers, while 0 and the listed negative ids print as names without
    // their enum prefix.
    const struct
    {
        ESL_INT32 id;
        const char* expected;
    } cases[] = {
        {5, "#5"},
        {0, "#LOCAL"},
        {-1, "#MASTER"},
        {-2, "#BROADCAST"},
        {-10, "#INQUIRE"},
        // No special id: the default text is cut by the same counts.
        {-5, "#nown:TQJN_MUID_SpecV"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(node_to_string(QJN_Node{c.id}).c_str(), c.expected) << c.id;
}

TEST(Node_Text, StatusNetworkAndMembers)
{
    auto ipv6 = member(4, "beta");
    // The version decides which address is printed, so it has to change together with the bytes
    // copied below.
    ipv6.addr.version = 6;
    const ESL_UINT8 address[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(ipv6.addr.ip6, address, sizeof address);
    auto unterminated = member(7, "");
    // All 32 bytes are filled, leaving no terminator. The text function has to stop at the end of
    // the array by itself.
    std::memset(unterminated._name, 'n', sizeof unterminated._name);
    auto status = zeroed_record<TQJN_NTF_MemberStatus>();
    status.member = member(4, "alpha");
    status.status = {QJN_CONNECTION_OK, QJGRP_SYNCH_OK};
    // The first id is the master and the second the own node. The text shows them the other way
    // round, as @#4/#1.
    status.net = {{1}, {4}};

    // The table below keeps only a pointer into this string, so the string must outlive it.
    const std::string unterminated_text = "#7:'" + std::string(32, 'n') + "'@192.168.0.2";
    const struct
    {
        const char* what;
        ESL_String text;
        // The status names lose their enum prefixes. For the unknown status 9 the same cut of four
        // characters removes the start of the marker text. Members with the id 0 or -1 print as
        // the id alone, without name or address.
        const char* expected;
    } cases[] = {
        {"status", node_status_to_string({QJN_AUTH_FAILURE, QJGRP_SYNCH_PROGRESS}), "|AUTH_FAILURE,SYNCH_PROGRESS|"},
        {"unknown status", node_status_to_string({static_cast<TQJN_ConnectionStatus>(9), QJGRP_NO_SYNCH}),
         "|nown:TQJN_ConnectionStatus>,NO_SYNCH|"},
        {"network: own node, then master", net_descr_to_string({{-1}, {4}}), "@#4/#MASTER"},
        {"IPv4 member", member_descr_to_string(member(4, "alpha")), "#4:'alpha'@192.168.0.2"},
        {"IPv6 member", member_descr_to_string(ipv6), "#4:'beta'@2001:db8::1"},
        {"unterminated name", member_descr_to_string(unterminated), unterminated_text.c_str()},
        {"local member", member_descr_to_string(member(0, "alpha")), "#LOCAL"},
        {"master member", member_descr_to_string(member(-1, "alpha")), "#MASTER"},
        {"member status", member_status_to_string(status), "#4:'alpha'@192.168.0.2=|CONNECTION_OK,SYNCH_OK| (@#4/#1)"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text.c_str(), c.expected) << c.what;
}

TEST(Node_Text, SetMemberNameKeepsAtMost31Bytes)
{
    // 40 characters exceed the array, so the setter must cut the name to 31 and keep the last byte
    // for the terminator.
    const std::string long_name(40, 'x');
    const struct
    {
        const char* name;
        std::string expected;
    } cases[] = {
        {"alpha", "alpha"},
        {nullptr, ""},
        {long_name.c_str(), std::string(31, 'x')},
    };
    for (const auto& c : cases)
    {
        auto descr = zeroed_record<TQJN_NTF_MemberDescr>();
        // Filling the array with g first makes a missing terminator show; in a zeroed record it
        // would go unnoticed.
        std::memset(descr._name, 'g', sizeof descr._name);
        set_member_name(&descr, c.name);
        EXPECT_EQ(std::string(descr._name), c.expected);
        // The last byte has to be zero for short and null names too, not just for the one that is
        // cut.
        EXPECT_EQ(descr._name[31], '\0');
    }
}

TEST(Node_Text, MetaDevices)
{
    // Each device name is followed by a bar, so the empty set is a single bar. Bits 0 and 14 are
    // the first and last of the fifteen devices, and bits 15 and 31 add nothing to the text.
    const struct
    {
        ESL_UINT32 bits;
        const char* expected;
    } cases[] = {
        {0, "|"},
        {1u << 0 | 1u << 14, "|METADEV_DUMMY|METADEV_WEBCHAT|"},
        // Bits past the fifteen devices are not devices.
        {1u << 8 | 1u << 15 | 1u << 31, "|METADEV_HOME_PHONE|"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(meta_devices_to_string(ETryMetaDevice_set{c.bits}).c_str(), c.expected) << c.bits;
}

} // namespace
