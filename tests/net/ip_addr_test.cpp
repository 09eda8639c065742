/*
 * Checks how IP_Addr records are printed, parsed, mapped to IPv6 and turned into socket addresses
 * and back. Printing goes through extra letters after %p, which the fixture makes available before
 * each test by asking for the IP mode. Records hold address numbers and ports in host order, while
 * sockaddr structures hold them in network order, so the tests convert with htons and htonl when
 * they fill or read a sockaddr directly. Misuse that the code treats as fatal is checked with
 * death tests.
 */
#include "net/ip_addr.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include "esl/esl_string.h"
#include "net/ip_info_cache.h"

namespace {

const ESL_UINT8 k_doc_v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const ESL_UINT8 k_mapped_v6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3};
const ESL_UINT8 k_loopback_v6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

class IP_Addr_Test : public ::testing::Test
{
protected:
    // The %p letters exist once the IP mode has been asked for.
    void SetUp() override { get_ip_mode(); }

    // Returns a std::string so that EXPECT_EQ against a literal compares the text and not two
    // pointers.
    static std::string format(const char* format, const void* value)
    {
        return ESL_String::formatted(format, value).c_str();
    }
};

// Each one-letter field holds the text expected from the %p conversion of that letter. D and d
// print the address alone, E and e add the port; the lower-case ones print a v4-mapped address as
// plain IPv4.
struct Format_Case
{
    const char* name;
    IP_Addr ip;
    const char* D;
    const char* d;
    const char* E;
    const char* e;
};

TEST_F(IP_Addr_Test, EndpointConversionsPrintEachVersion)
{
    // Version 5 is neither 4 nor 6, so the number itself is printed in place of an address, and
    // the port still follows with E and e.
    IP_Addr invalid;
    invalid.version = 5;
    invalid.port = 9;
    const Format_Case cases[] = {
        {"IPv4", IP_Addr::v4(0xC0A80102, 7505), "192.168.1.2", "192.168.1.2", "192.168.1.2:7505", "192.168.1.2:7505"},
        {"IPv6", IP_Addr::v6(k_doc_v6, 80), "2001:db8::1", "2001:db8::1", "[2001:db8::1]:80", "[2001:db8::1]:80"},
        {"v4-mapped", IP_Addr::v6(k_mapped_v6, 80), "::ffff:10.1.2.3", "10.1.2.3", "[::ffff:10.1.2.3]:80",
         "[10.1.2.3]:80"},
        {"loopback", IP_Addr::v6(k_loopback_v6, 1), "::1", "::1", "[::1]:1", "[::1]:1"},
        {"invalid", invalid, "(invalid:5)", "(invalid:5)", "(invalid:5):9", "(invalid:5):9"},
    };
    for (const Format_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format("%pD", &c.ip), c.D);
        EXPECT_EQ(format("%pd", &c.ip), c.d);
        EXPECT_EQ(format("%pE", &c.ip), c.E);
        EXPECT_EQ(format("%pe", &c.ip), c.e);
    }
}

TEST_F(IP_Addr_Test, EveryLetterPrintsNullPointerAsNull)
{
    for (const char* f : {"%pD", "%pd", "%pE", "%pe", "%pS", "%ps", "%pM", "%pm"})
    {
        SCOPED_TRACE(f);
        EXPECT_EQ(format(f, nullptr), "(null)");
    }
}

TEST_F(IP_Addr_Test, SocketAddressConversionsPrintFamilyForms)
{
    sockaddr_in in4 = {};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(80);
    in4.sin_addr.s_addr = htonl(0x0A000001);
    EXPECT_EQ(format("%pS", &in4), "10.0.0.1:80");
    EXPECT_EQ(format("%ps", &in4), "10.0.0.1:80");

    sockaddr_in6 in6 = {};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(443);
    // sin6_addr is already a byte array in network order, so it is copied without swapping.
    std::memcpy(in6.sin6_addr.s6_addr, k_mapped_v6, 16);
    EXPECT_EQ(format("%pS", &in6), "[::ffff:10.1.2.3]:443");
    EXPECT_EQ(format("%ps", &in6), "[10.1.2.3]:443");

    sockaddr_un local = {};
    local.sun_family = AF_UNIX;
    // AF_UNIX has the value 1 on Linux, and the unsupported family is printed as that number.
    EXPECT_EQ(format("%pS", &local), "(invalid:1)");
}

TEST_F(IP_Addr_Test, MacConversionsChooseLetterCase)
{
    const unsigned char mac[6] = {0x00, 0x1a, 0x2b, 0xcc, 0xdd, 0xef};
    EXPECT_EQ(format("%pM", mac), "00:1A:2B:CC:DD:EF");
    EXPECT_EQ(format("%pm", mac), "00:1a:2b:cc:dd:ef");
}

TEST_F(IP_Addr_Test, PrecisionCutsAndWidthPadsAnEndpoint)
{
    const IP_Addr ip = IP_Addr::v4(0x7F000001, 80);
    EXPECT_EQ(ESL_String::formatted("<%.9pe>", &ip).c_str(), std::string("<127.0.0.1>"));
    EXPECT_EQ(ESL_String::formatted("<%14pe>", &ip).c_str(), std::string("<  127.0.0.1:80>"));
}

TEST_F(IP_Addr_Test, Ipv4OfReadsPlainAndMappedAddressesOnly)
{
    const IP_Addr v4 = IP_Addr::v4(0x0A010203, 1);
    const IP_Addr mapped = IP_Addr::v6(k_mapped_v6, 1);
    const IP_Addr loopback = IP_Addr::v6(k_loopback_v6, 1);
    const IP_Addr none;
    EXPECT_EQ(ipv4_of(&v4), 0x0A010203u);
    EXPECT_EQ(ipv4_of(&mapped), 0x0A010203u);
    EXPECT_EQ(ipv4_of(&loopback), 0xFFFFFFFFu);
    EXPECT_EQ(ipv4_of(&none), 0xFFFFFFFFu);
}

TEST_F(IP_Addr_Test, MapV4ToV6KeepsThePort)
{
    IP_Addr ip = IP_Addr::v4(0x0A010203, 8080);
    // The record is rewritten in place: the version becomes 6 and the four address bytes move
    // behind the ::ffff: prefix.
    map_v4_to_v6(&ip);
    EXPECT_EQ(ip.version, 6);
    EXPECT_EQ(0, std::memcmp(ip.address, k_mapped_v6, 16));
    EXPECT_EQ(ip.port, 8080);
    EXPECT_EQ(ipv4_of(&ip), 0x0A010203u);
}

TEST_F(IP_Addr_Test, MapV4ToV6OfAnIpv6RecordIsFatal)
{
    // The threadsafe style runs the test binary afresh for the dying statement instead of going on
    // from a bare fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IP_Addr ip = IP_Addr::v6(k_doc_v6, 1);
    EXPECT_DEATH(map_v4_to_v6(&ip), "ip->version == 4");
}

TEST_F(IP_Addr_Test, TextParsesBothFamiliesAndRefusesOthers)
{
    IP_Addr ip;
    ASSERT_TRUE(ip_from_text(&ip, "10.1.2.3"));
    EXPECT_EQ(ip.version, 4);
    EXPECT_EQ(ip.v4_address(), 0x0A010203u);
    EXPECT_STREQ(ip_to_text(&ip).c_str(), "10.1.2.3");

    ASSERT_TRUE(ip_from_text(&ip, "2001:db8::1"));
    EXPECT_EQ(ip.version, 6);
    EXPECT_EQ(0, std::memcmp(ip.address, k_doc_v6, 16));
    EXPECT_STREQ(ip_to_text(&ip).c_str(), "2001:db8::1");

    // A refused text must leave the record as it was, so it is compared with the last good parse.
    // Among the bad texts are one with too few octets, one with an octet over 255 and a host name,
    // which is not looked up.
    const IP_Addr before = ip;
    for (const char* bad : {"", "10.1.2", "10.1.2.256", "2001:db8:::1", "host.example"})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ip_from_text(&ip, bad));
        EXPECT_EQ(0, std::memcmp(&ip, &before, sizeof ip));
    }
}

TEST_F(IP_Addr_Test, SocketAddressesRoundTrip)
{
    for (const IP_Addr& ip : {IP_Addr::v4(0x7F000001, 7505), IP_Addr::v6(k_doc_v6, 80)})
    {
        SCOPED_TRACE(ip.version);
        sockaddr_storage address;
        const socklen_t length = sockaddr_from_ip(&address, ip.port, &ip);
        // The length depends on the family, since bind() and connect() expect the size that
        // belongs to the address.
        EXPECT_EQ(length, ip.version == 4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        IP_Addr back;
        ip_from_sockaddr(&back, reinterpret_cast<const sockaddr*>(&address));
        EXPECT_EQ(back.version, ip.version);
        EXPECT_EQ(back.port, ip.port);
        // All 16 bytes are compared, so for IPv4 the bytes the address does not use must match
        // too.
        EXPECT_EQ(0, std::memcmp(back.address, ip.address, 16));
    }
}

TEST_F(IP_Addr_Test, NoRecordGivesTheIpv4AnyAddressInIpv4Mode)
{
    sockaddr_storage address;
    // Without a record the family comes from the process-wide IP mode, and the port from the
    // second argument.
    ASSERT_EQ(sockaddr_from_ip(&address, 99, nullptr), sizeof(sockaddr_in));
    const sockaddr_in* in4 = reinterpret_cast<const sockaddr_in*>(&address);
    EXPECT_EQ(in4->sin_family, AF_INET);
    EXPECT_EQ(in4->sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(ntohs(in4->sin_port), 99);
}

TEST_F(IP_Addr_Test, SocketAddressOfAnotherFamilyIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sockaddr_un local = {};
    local.sun_family = AF_UNIX;
    IP_Addr ip;
    // The pattern matches the report of a check whose condition is the constant 0, reached for a
    // family that is neither IPv4 nor IPv6.
    EXPECT_DEATH(ip_from_sockaddr(&ip, reinterpret_cast<const sockaddr*>(&local)), "Condition: '0'");
}

} // namespace
