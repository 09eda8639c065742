#include "support/io/socket_device.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/loopback_listener.h"
#include "common/wait_until.h"
#include "esl/esl_exception.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A loopback listener whose accepted end the test drives by hand.
class Loopback_Peer
{
public:
    Loopback_Peer() { EXPECT_NE(listener_.port(), 0u) << "no loopback port"; }
    ~Loopback_Peer() { closeConnection(); }

    unsigned int port() const { return listener_.port(); }

    void connect(SocketDevice* device)
    {
        ASSERT_TRUE(device->connect(QHostAddress(QHostAddress::LocalHost), listener_.port()));
        connection_ = ::accept(listener_.fd(), nullptr, nullptr);
        ASSERT_GE(connection_, 0);
    }
    void send(const std::string& bytes)
    {
        ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    std::string receive(size_t count)
    {
        std::string bytes(count, '\0');
        size_t got = 0;
        while (got < count)
        {
            const ssize_t n = ::recv(connection_, bytes.data() + got, count - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
    void closeConnection()
    {
        if (connection_ >= 0)
            ::close(connection_);
        connection_ = -1;
    }

private:
    Loopback_Listener listener_;
    int connection_ = -1;
};

// The where text of the communication error the call throws; empty when it
// throws nothing.
std::string commErrorWhere(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const XRPC_Communication_Error& error)
    {
        EXPECT_STREQ(error.message(), "communication_error");
        return error.where();
    }
    return "";
}

} // namespace

TEST(SocketDeviceTest, ConnectsReadsAndWrites)
{
    Loopback_Peer peer;
    SocketDevice device;
    peer.connect(&device);
    EXPECT_TRUE(device.isValid());
    EXPECT_EQ(device.error(), 0);
    EXPECT_EQ(device.localAddress(), QHostAddress(QHostAddress::LocalHost));

    peer.send("hello world");
    char buffer[64] = {};
    device.read_exact(buffer, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // read hands over what is there, up to the size asked for: the rest of
    // the one segment.
    EXPECT_EQ(device.read(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), " world");
    peer.send("xyz");
    EXPECT_EQ(device.read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "xy");

    device.write("ping", 4);
    EXPECT_EQ(peer.receive(4), "ping");
    device.read_exact(buffer, 0);
}

TEST(SocketDeviceTest, ConnectsThroughTheProtocolAddressAndKnowsItsPeer)
{
    Loopback_Peer peer;
    SocketDevice device;
    const IP_Addr loopback = IP_Addr::v4(0x7F000001, 0);
    ASSERT_TRUE(device.connect(loopback, static_cast<ESL_UINT16>(peer.port())));
    const IP_Addr seen = device.peer_address();
    EXPECT_EQ(seen.version, 4);
    EXPECT_EQ(seen.v4_address(), 0x7F000001u);
    EXPECT_EQ(seen.port, peer.port());

    EXPECT_FALSE(device.connect(IP_Addr(), 1));
    EXPECT_EQ(device.error(), EAFNOSUPPORT);
    EXPECT_EQ(device.peer_address().version, 0);
}

TEST(SocketDeviceTest, PortIsCutTo16BitsAndRefusalIsAResultNotAnException)
{
    Loopback_Peer peer;
    SocketDevice device;
    EXPECT_TRUE(device.connect(QHostAddress(QHostAddress::LocalHost), peer.port() + 65536));

    unsigned int closedPort = 0;
    {
        Loopback_Peer gone; // bound and released: nobody listens there any more
        closedPort = gone.port();
    }
    SocketDevice refused;
    EXPECT_FALSE(refused.connect(QHostAddress(QHostAddress::LocalHost), closedPort));
    EXPECT_EQ(refused.error(), ECONNREFUSED);
    EXPECT_FALSE(refused.isValid());
    EXPECT_TRUE(refused.localAddress().isNull());

    EXPECT_FALSE(refused.connect(QHostAddress(), closedPort));
    EXPECT_EQ(refused.error(), EAFNOSUPPORT);
}

TEST(SocketDeviceTest, EveryOperationOnAnUnconnectedDeviceThrows)
{
    SocketDevice device;
    char buffer[4];
    EXPECT_EQ(commErrorWhere([&] { device.write("x", 1); }), "SocketDevice::write not connected");
    EXPECT_EQ(commErrorWhere([&] { device.read(buffer, 4); }), "SocketDevice::read");
    EXPECT_EQ(commErrorWhere([&] { device.read_exact(buffer, 4); }), "SocketDevice::read_exact not connected");
}

TEST(SocketDeviceTest, SilentPeerTimesOutAfterTheTimeOut)
{
    Loopback_Peer peer;
    SocketDevice device(200);
    peer.connect(&device);
    char buffer[4];
    for (const auto& [call, where] :
         {std::pair<std::function<void()>, std::string>{[&] { device.read(buffer, 4); }, "SocketDevice::read"},
          {[&] { device.read_exact(buffer, 4); }, "SocketDevice::read_exact timed out"}})
    {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(commErrorWhere(call), where);
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, milliseconds(200));
        EXPECT_LT(waited, milliseconds(30000));
    }
}

TEST(SocketDeviceTest, LateBytesStillArriveWithinTheTimeOut)
{
    Loopback_Peer peer;
    SocketDevice device(30000);
    peer.connect(&device);
    std::thread sender([&] {
        std::this_thread::sleep_for(milliseconds(100));
        peer.send("ab");
        std::this_thread::sleep_for(milliseconds(100));
        peer.send("cde");
    });
    char buffer[5];
    EXPECT_EQ(commErrorWhere([&] { device.read_exact(buffer, 5); }), "");
    sender.join();
    EXPECT_EQ(std::string(buffer, 5), "abcde");
}

// True once the thread sits in a poll: a call that waits for input.
bool waitingInPoll(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return file >> number && (number == SYS_poll || number == SYS_ppoll);
}

// How often the thread has blocked: a wait for input that ends empty (one
// poll step of the call) is one block, so the call's steps can be counted
// from outside.
long blocksOf(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(file, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// The silences add up over one call: neither reaches the time-out alone.
// The call counts its time in the steps it waits, which a busy machine
// stretches, so each silence is measured in the reader's own steps (20 ms
// each): 16 steps, then the first byte; 16 more once it waits again, then
// the second. Together they pass the 500 ms, so the call times out before
// the second byte; a time-out per wait would take both.
TEST(SocketDeviceTest, TimeOutCoversTheWholeCall)
{
    constexpr long kSilenceSteps = 16;
    Loopback_Peer peer;
    SocketDevice device(500);
    peer.connect(&device);
    const pid_t reader = ::gettid();
    std::atomic<bool> ended{false};
    std::thread sender([&] {
        const auto readerBlocked = [&](long count) {
            return waitUntil([&] { return ended || (waitingInPoll(reader) && blocksOf(reader) >= count); });
        };
        if (!readerBlocked(0) || ended)
            return;
        const long first = blocksOf(reader);
        if (!readerBlocked(first + kSilenceSteps) || ended)
            return;
        const long atFirstByte = blocksOf(reader);
        peer.send("a");
        // The next block is the wait after the byte was taken: a waiting
        // poll sees the byte before it blocks again.
        if (!readerBlocked(atFirstByte + 1) || ended)
            return;
        const long second = blocksOf(reader);
        if (!readerBlocked(second + kSilenceSteps) || ended)
            return;
        peer.send("b");
    });
    char buffer[2];
    const std::string where = commErrorWhere([&] { device.read_exact(buffer, 2); });
    ended = true;
    sender.join();
    EXPECT_EQ(where, "SocketDevice::read_exact timed out");
}

TEST(SocketDeviceTest, PeerThatClosesMakesReadsFail)
{
    char buffer[8];
    {
        Loopback_Peer peer;
        SocketDevice device;
        peer.connect(&device);
        peer.closeConnection();
        EXPECT_EQ(commErrorWhere([&] { device.read(buffer, 8); }), "SocketDevice::read");
        EXPECT_EQ(commErrorWhere([&] { device.read_exact(buffer, 8); }), "SocketDevice::read_exact IO");
    }
    {
        // Part of the bytes, then the end: never a short read_exact.
        Loopback_Peer peer;
        SocketDevice device;
        peer.connect(&device);
        peer.send("abc");
        peer.closeConnection();
        EXPECT_EQ(commErrorWhere([&] { device.read_exact(buffer, 8); }), "SocketDevice::read_exact IO");
    }
}

// Writing to a peer that has gone fails with an exception, never SIGPIPE.
TEST(SocketDeviceTest, WriteToAClosedPeerThrows)
{
    Loopback_Peer peer;
    SocketDevice device;
    peer.connect(&device);
    peer.closeConnection();
    // The first write may still be taken; the peer's reset fails a later one.
    std::string where;
    EXPECT_TRUE(waitUntil([&] { return !(where = commErrorWhere([&] { device.write("data", 4); })).empty(); },
                          kHangBound, milliseconds(5)));
    EXPECT_EQ(where, "SocketDevice::write comm error");
}

TEST(SocketDeviceTest, WriteToAPeerThatNeverReadsTimesOut)
{
    Loopback_Peer peer;
    SocketDevice device(300);
    peer.connect(&device);
    const std::vector<char> bulk(64 * 1024 * 1024, 'w');
    EXPECT_EQ(commErrorWhere([&] { device.write(bulk.data(), bulk.size()); }), "SocketDevice::write comm error");
}
