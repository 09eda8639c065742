/*
 * Checks how the process-wide IP mode is set up and how it decides the family of new sockets. The
 * mode lives in the IP_Info_Cache singleton, which get_ip_mode() creates on first use with IPv4
 * only. Tests for other modes hold an IP_Mode_Scope, which puts the earlier mode back when it
 * ends, so they do not affect one another.
 */
#include "net/ip_info_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "esl/esl_singleton.h"
#include "ip_mode_scope.h"
#include "net/ip_addr.h"

namespace {

const ESL_UINT8 k_loopback_v6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// getsockname reports the family even for a socket that has not been bound.
int family_of(int descriptor)
{
    sockaddr_storage address;
    socklen_t length = sizeof address;
    EXPECT_EQ(0, getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length));
    return address.ss_family;
}

int v6_only(int descriptor)
{
    // Starts at -1 so that a failed call is not taken for either setting of the option.
    int on = -1;
    socklen_t length = sizeof on;
    EXPECT_EQ(0, getsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &on, &length));
    return on;
}

TEST(IP_Info_Cache_Test, FirstUsePrintsTheModeOnceWithoutRegisteringLettersAgain)
{
    // Starts afresh as after an object manager restart: the conversions
    // registered by the first cache must not be registered (and refused) again.
    get_ip_mode();
    // Dropping the singleton makes the next get_ip_mode() build a new one. Capturing starts after
    // this, so the text printed for the first cache is not counted.
    ESL_Singleton<IP_Info_Cache>::close();
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_ip_mode(), IP_MODE_IPV4_ONLY);
    EXPECT_EQ(get_ip_mode(), IP_MODE_IPV4_ONLY);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "IP mode set to IPv4 only\n");
}

TEST(IP_Info_Cache_Test, ModeNames)
{
    EXPECT_STREQ(IP_Info_Cache::mode_name(0), "IPv4 only");
    EXPECT_STREQ(IP_Info_Cache::mode_name(1), "dual IPv4/IPv6");
    EXPECT_STREQ(IP_Info_Cache::mode_name(2), "IPv6 only");
    EXPECT_STREQ(IP_Info_Cache::mode_name(3), "unknown");
    EXPECT_STREQ(IP_Info_Cache::mode_name(-1), "unknown");
}

TEST(IP_Info_Cache_Test, Ipv4ModeCreatesIpv4SocketsEvenForAnIpv6Target)
{
    const IP_Addr target = IP_Addr::v6(k_loopback_v6, 80);
    int version = 0;
    const int descriptor = create_socket(SOCK_STREAM, 0, &target, &version);
    ASSERT_GE(descriptor, 0);
    // The mode wins over the target: an IPv6 target still gets an IPv4 socket, and the version
    // passed back tells the caller so.
    EXPECT_EQ(version, 4);
    EXPECT_EQ(family_of(descriptor), AF_INET);
    EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    close(descriptor);
}

TEST(IP_Info_Cache_Test, DualModeCreatesIpv6SocketsUnlessTheTargetIsIpv4)
{
    IP_Mode_Scope dual(IP_MODE_DUAL);
    int version = 0;
    // With no target, dual mode picks IPv6; the IPv4 target below brings the version back to 4.
    const int any = create_socket(SOCK_DGRAM, 0, nullptr, &version);
    ASSERT_GE(any, 0);
    EXPECT_EQ(version, 6);
    EXPECT_EQ(family_of(any), AF_INET6);
    close(any);

    const IP_Addr v4_target = IP_Addr::v4(0x7F000001, 80);
    const int v4 = create_socket(SOCK_DGRAM, 0, &v4_target, &version);
    ASSERT_GE(v4, 0);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(family_of(v4), AF_INET);
    close(v4);

    sockaddr_storage address;
    // The any address follows the same mode, so it fits a socket made without a target.
    EXPECT_EQ(sockaddr_from_ip(&address, 1, nullptr), sizeof(sockaddr_in6));
    EXPECT_EQ(address.ss_family, AF_INET6);
}

TEST(IP_Info_Cache_Test, Ipv6OnlyModeSetsV6Only)
{
    int version = 0;
    IP_Mode_Scope v6(IP_MODE_IPV6_ONLY);
    const int descriptor = create_socket(SOCK_STREAM, 0, nullptr, &version);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(version, 6);
    EXPECT_EQ(v6_only(descriptor), 1);
    close(descriptor);
}

} // namespace
