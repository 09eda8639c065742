/*
 * Exercises UDP_Socket with real sockets on the loopback interface, so no outside network is
 * needed. Sockets are mostly bound to port 0, and port_of then asks the kernel which port it
 * chose, which lets tests run side by side without agreeing on numbers. Where data is expected, a
 * test sends, waits for input up to kHangBoundMs and only then receives, so a lost datagram fails
 * the test before a blocking receive can hang it.
 */
#include "net/udp_socket.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/wait_until.h"
#include "esl/esl_string.h"
#include "ip_mode_scope.h"

namespace {

IP_Addr loopback(ESL_UINT16 port)
{
    return IP_Addr::v4(INADDR_LOOPBACK, port);
}

// The address goes into a sockaddr_storage because the socket may be IPv4 or, in dual mode, IPv6.
ESL_UINT16 port_of(const UDP_Socket& socket)
{
    sockaddr_storage address;
    socklen_t length = sizeof address;
    EXPECT_EQ(0, getsockname(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length));
    IP_Addr ip;
    ip_from_sockaddr(&ip, reinterpret_cast<const sockaddr*>(&address));
    return ip.port;
}

TEST(UDP_Socket_Test, DatagramTravelsOverLoopbackWithItsSender)
{
    const IP_Addr local = loopback(0);
    UDP_Socket sender(false, 0, &local);
    UDP_Socket receiver(false, 0, &local);
    EXPECT_EQ(sender.ip_version(), 4);

    EXPECT_EQ(sender.sendto(loopback(port_of(receiver)), "hello", 5), 5);
    ASSERT_TRUE(receiver.wait_input(kHangBoundMs));
    // The zeroed buffer supplies the terminator: five bytes arrive without one, and EXPECT_STREQ
    // needs it.
    char buffer[16] = {};
    IP_Addr from;
    EXPECT_EQ(receiver.recv_from(&from, buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_STREQ(ESL_String::formatted("%pe", &from).c_str(),
                 ESL_String::formatted("127.0.0.1:%u", unsigned(port_of(sender))).c_str());

    EXPECT_EQ(sender.sendto(INADDR_LOOPBACK, port_of(receiver), "again", 5), 5);
    ASSERT_TRUE(receiver.wait_input(kHangBoundMs));
    ESL_UINT32 address = 0;
    ESL_UINT16 port = 0;
    EXPECT_EQ(receiver.recv_from(&address, &port, buffer, sizeof buffer), 5u);
    EXPECT_EQ(address, ESL_UINT32(INADDR_LOOPBACK));
    EXPECT_EQ(port, port_of(sender));
}

TEST(UDP_Socket_Test, NothingWaitingTimesOutAndReceivesNothing)
{
    const IP_Addr local = loopback(0);
    UDP_Socket socket(false, 0, &local);
    EXPECT_FALSE(socket.wait_input(10));
    // With blocking off, the receive below returns at once on an empty queue; its result is then
    // 0, not an error value.
    ASSERT_TRUE(socket.set_nonblocking(true));
    char buffer[4];
    IP_Addr from;
    EXPECT_EQ(socket.recv_from(&from, buffer, sizeof buffer), 0u);
}

TEST(UDP_Socket_Test, DualModeSocketsSendToIpv4AddressesThroughTheMappedForm)
{
    IP_Mode_Scope dual(IP_MODE_DUAL);
    UDP_Socket sender(false, 0, nullptr);
    UDP_Socket receiver(false, 0, nullptr);
    ASSERT_EQ(sender.ip_version(), 6);
    ASSERT_EQ(receiver.ip_version(), 6);

    EXPECT_EQ(sender.sendto(INADDR_LOOPBACK, port_of(receiver), "mapped", 6), 6);
    ASSERT_TRUE(receiver.wait_input(kHangBoundMs));
    char buffer[8];
    ESL_UINT32 address = 0;
    ESL_UINT16 port = 0;
    EXPECT_EQ(receiver.recv_from(&address, &port, buffer, sizeof buffer), 6u);
    // The sender comes back as the plain IPv4 address, not as the IPv6 form ::ffff:127.0.0.1.
    EXPECT_EQ(address, ESL_UINT32(INADDR_LOOPBACK));
    EXPECT_EQ(port, port_of(sender));
}

TEST(UDP_Socket_Test, BindingAPortInUseFails)
{
    const IP_Addr local = loopback(0);
    UDP_Socket first(false, 0, &local);
    const ESL_UINT16 port = port_of(first);

    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(descriptor, 0);
    UDP_Socket adopted(descriptor);
    // The descriptor has not been bound yet, so the version is 0 until a bind succeeds.
    EXPECT_EQ(adopted.ip_version(), 0);
    int error = 0;
    EXPECT_FALSE(adopted.bind(&local, port, &error));
    EXPECT_EQ(error, EADDRINUSE);
    // A refused bind leaves the descriptor usable: the same socket can still take a free port.
    EXPECT_TRUE(adopted.bind(&local, 0));
    EXPECT_EQ(adopted.ip_version(), 4);

    // The constructor reports the same conflict by throwing, where bind returned false. The 98 in
    // the expected text is Linux's number for EADDRINUSE.
    try
    {
        UDP_Socket second(false, port, &local);
        ADD_FAILURE() << "bound a port in use";
    }
    catch (const Socket_Error& e)
    {
        EXPECT_EQ(e.code(), EADDRINUSE);
        EXPECT_STREQ(
            e.message(),
            ESL_String::formatted("UDP, bind(%u) failed, error 98 (Address already in use)", unsigned(port)).c_str());
    }
}

TEST(UDP_Socket_Test, BroadcastFlagIsRecordedAndReadFromAnAdoptedSocket)
{
    const IP_Addr local = loopback(0);
    UDP_Socket created(true, 0, &local);
    EXPECT_TRUE(created.broadcast_enabled());
    EXPECT_TRUE(created.set_broadcast(false));
    EXPECT_FALSE(created.broadcast_enabled());

    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // The option is set behind the class's back, so a true answer has to come from the descriptor
    // itself.
    ASSERT_EQ(0, setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
    UDP_Socket adopted(descriptor);
    EXPECT_TRUE(adopted.broadcast_enabled());
}

TEST(UDP_Socket_Test, BroadcastWithoutTheFlagIsFatal)
{
    // The threadsafe style runs the test program anew for the death test instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const IP_Addr local = loopback(0);
    UDP_Socket socket(false, 0, &local);
    EXPECT_DEATH(socket.broadcast(9, "x", 1), "broadcast_");
}

TEST(UDP_Socket_Test, OptionsReportSuccess)
{
    const IP_Addr local = loopback(0);
    UDP_Socket socket(false, 0, &local);
    EXPECT_TRUE(socket.set_reuse_addr(true));
    EXPECT_TRUE(socket.setrbuf_size(65536));
    // Starting from -1 shows that the 0 was written by the call.
    int waiting = -1;
    EXPECT_EQ(socket.ioctl(FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0);
}

} // namespace
