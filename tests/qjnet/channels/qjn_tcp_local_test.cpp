/*
 * Tests one end of a tunnel channel whose other side is a local TCP socket, with the test itself
 * playing the local program through client_. An end comes either from a ready connected pair bound
 * to a channel context, or from an acceptor, in which case the client must first send a header
 * that names the tunnel and the addressee. The tests then push bytes in both directions by calling
 * deliver, handle_input and handle_output by hand and compare the socket with what the tunnel
 * recorded. No event loop runs, so each step waits with poll before it asks an end to read.
 */
#include <cerrno>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "channel_end_fixture.h"
#include "common/wait_until.h"
#include "net/io_handle_set.h"
#include "net/tcp_socket.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/channels/qjn_tcp_local_acceptor.h"

namespace {

// Reads what arrives within timeout_ms.
std::string read_some(int descriptor, int timeout_ms = kHangBoundMs)
{
    pollfd fd = {descriptor, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0)
        return "";
    // One recv per call, so at most 64 KB comes back and longer data needs a loop. A timeout, a
    // closed peer and an error all give an empty string; a test that must tell them apart has to
    // call recv itself.
    char buffer[65536];
    const ssize_t n = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

void send_all(int descriptor, const std::string& data)
{
    // ASSERT_EQ leaves just this helper, not the calling test, which goes on after a short send
    // with the failure recorded.
    ASSERT_EQ(ssize_t(data.size()), ::send(descriptor, data.data(), data.size(), MSG_NOSIGNAL));
}

class QJN_Tcp_Local_Test : public Channel_End_Fixture
{
protected:
    void TearDown() override
    {
        if (client_ >= 0)
            ::close(client_);
        Channel_End_Fixture::TearDown();
    }

    // A "port:" end over a connected pair; client_ is the local program's side.
    QJN_tcp_local* port_end(QJN_channel_ctx* ctx)
    {
        int descriptor = -1;
        EXPECT_TRUE(listener_.connect_pair(descriptor, client_));
        // The host's list takes the end over and releases it when the fixture goes away, so tests
        // never delete it.
        auto* end = new QJN_tcp_local(descriptor, ctx, ESL_String("port:3306"), &host_);
        host_.handles.push_back(end);
        return end;
    }

    // An acceptor's end whose client_ is connected.
    QJN_tcp_local* accepted_end()
    {
        // A test may call this twice. The earlier client is closed here because client_ is about
        // to be overwritten.
        if (client_ >= 0)
            ::close(client_);
        // Port 0 lets the system choose a free port, so the real number has to be read back before
        // the client can connect.
        auto socket = std::make_unique<TCP_Socket>(ESL_UINT16(0), nullptr);
        socket->local_name();
        // Read before the move below, after which socket is null.
        const int port = socket->local_addr().port;
        acceptor_ = new QJN_tcp_local_acceptor(std::move(socket), &host_);
        host_.handles.push_back(acceptor_);
        client_ = connect_loopback(port);
        // Accepting before the connection is pending would find nothing, so wait for the listener
        // to become readable.
        pollfd fd = {acceptor_->socket(), POLLIN, 0};
        ::poll(&fd, 1, kHangBoundMs);
        int mask = IO_Handle_Set::IO_INPUT;
        EXPECT_EQ(1, acceptor_->handle_input(mask, 5));
        // Accepting registers the new end with the host, which appends it, so it is the last
        // handle. The cast relies on nothing else being added in between.
        return static_cast<QJN_tcp_local*>(host_.handles.back());
    }

    // Runs handle_input once input is there.
    int input_step(QJN_tcp_local* end)
    {
        // One step does one handle_input call. TCP may hand over a message in pieces, so a caller
        // that sent much data has to repeat the step.
        pollfd fd = {end->socket(), POLLIN, 0};
        ::poll(&fd, 1, kHangBoundMs);
        int mask = IO_Handle_Set::IO_INPUT;
        return end->handle_input(mask, 5);
    }

    int client_ = -1;
    QJN_tcp_local_acceptor* acceptor_ = nullptr;
};

TEST_F(QJN_Tcp_Local_Test, ChannelDataGoesToTheSocketAndBack)
{
    auto ctx = make_ctx(QJN_OBR_BUFFER);
    QJN_tcp_local* end = port_end(ctx.get());
    // An end built with a channel context starts in state 1, past the header stage, but counts as
    // connected only after handle_connected. An accepted end is the reverse: connected at once,
    // yet in state 0 until its header is read.
    EXPECT_EQ(1, end->state());
    EXPECT_FALSE(end->connected());
    EXPECT_EQ(0, end->handle_connected());
    EXPECT_EQ(5, end->deliver(5, "hello", 5));
    EXPECT_EQ("hello", read_some(client_));
    EXPECT_EQ(5u, ctx->bytes_received_);

    send_all(client_, "reply");
    EXPECT_EQ(5, input_step(end));
    EXPECT_EQ("reply", tunnel_->sent());
    EXPECT_EQ(5u, ctx->bytes_sent_);
    end->unlink(5);
}

TEST_F(QJN_Tcp_Local_Test, SlowReaderCollectsInTheInputBuffer)
{
    auto ctx = make_ctx(QJN_OBR_NO_BUFFER);
    QJN_tcp_local* end = port_end(ctx.get());
    const std::string block(64 * 1024, 'z');
    size_t delivered = 0;
    // The client reads nothing here, so the socket buffers fill and the remainder lands in input_.
    // The 64 MB limit ends the loop if that never happens.
    while (ctx->input_.size() == 0 && delivered < 64 * 1024 * 1024)
    {
        // deliver reports the whole block as taken even when the socket accepted just part of it;
        // the rest waits in input_.
        ASSERT_EQ(int(block.size()), end->deliver(5, block.data(), block.size()));
        delivered += block.size();
    }
    ASSERT_GT(ctx->input_.size(), 0u) << "the socket filled up";
    EXPECT_TRUE(host_.watching(end->socket(), IO_Handle_Set::IO_OUTPUT));
    EXPECT_FALSE(tunnel_->adjustments().empty()) << "written bytes go back as window";

    size_t received = 0;
    // Reading makes room and handle_output moves buffered bytes into it, so the two must
    // alternate. The round limit keeps lost bytes from looping for ever.
    for (int round = 0; round < 100000 && received < delivered; ++round)
    {
        received += read_some(client_, 100).size();
        int mask = IO_Handle_Set::IO_OUTPUT;
        ASSERT_GE(end->handle_output(mask, 5), 0);
    }
    EXPECT_EQ(delivered, received);
    EXPECT_EQ(0u, ctx->input_.size());
    // Once input_ is empty the output watch has to go, since a socket with free space is writable
    // all the time.
    EXPECT_FALSE(host_.watching(end->socket(), IO_Handle_Set::IO_OUTPUT));
    end->unlink(5);
}

TEST_F(QJN_Tcp_Local_Test, AcceptedConnectionNamesItsChannel)
{
    QJN_tcp_local* end = accepted_end();
    ASSERT_NE(nullptr, end);
    EXPECT_EQ(0, end->state());
    EXPECT_TRUE(end->connected());
    EXPECT_EQ(3, end->deliver(1, "abc", 3)) << "reported as taken before the header";
    EXPECT_EQ("", read_some(client_, 10));

    // The header is four leading bytes, then rule, tunnel and addressee separated by semicolons,
    // ended by ### and a tab. Holding back the tab shows that a partial marker returns 1 and keeps
    // the end waiting.
    send_all(client_, std::string("\x01\x02\x03\x04") + "no-buffer;qj:0;app:AT_X###");
    EXPECT_EQ(1, input_step(end)) << "the marker is not complete yet";
    send_all(client_, "\t");
    EXPECT_EQ(0, input_step(end));
    EXPECT_EQ(1, end->state());
    ASSERT_NE(nullptr, end->channel_ctx());
    EXPECT_STREQ("app:AT_X", end->channel_ctx()->addressee_.c_str());
    EXPECT_EQ(QJN_OBR_NO_BUFFER, end->channel_ctx()->rule_);
    EXPECT_EQ(end, end->channel_ctx()->local_);

    send_all(client_, "payload");
    EXPECT_EQ(7, input_step(end));
    EXPECT_EQ("payload", tunnel_->sent());
}

TEST_F(QJN_Tcp_Local_Test, DataBehindTheHeaderAndUnknownTunnels)
{
    QJN_tcp_local* end = accepted_end();
    ASSERT_NE(nullptr, end);
    // The four zero bytes are built by count because a string literal would stop at the first one.
    // The text after the tab is channel data, so the step returns 5, the length of "first", and
    // not 0 as for a bare header.
    send_all(client_, std::string(4, '\0') + "buffer;qj:0;port:1###\tfirst");
    EXPECT_EQ(5, input_step(end));
    EXPECT_EQ("first", tunnel_->sent());

    QJN_tcp_local* other = accepted_end();
    ASSERT_NE(nullptr, other);
    send_all(client_, std::string(4, '\0') + "buffer;qj:9;port:1###\t");
    EXPECT_EQ(-ENOTCONN, input_step(other));
}

TEST_F(QJN_Tcp_Local_Test, HeaderLongerThanTheBufferClosesTheEnd)
{
    QJN_tcp_local* end = accepted_end();
    ASSERT_NE(nullptr, end);
    send_all(client_, std::string(4, '\0') + std::string(QJN_tcp_local::INPUT_BUFFER_SIZE, 'a'));
    int result = 1;
    // The bytes may arrive over several reads, each returning 1 while the end still hopes for a
    // marker. The loop stops at the first other result.
    for (int round = 0; round < 100 && result == 1; ++round)
        result = input_step(end);
    EXPECT_EQ(-ENOTCONN, result);
}

TEST_F(QJN_Tcp_Local_Test, ClosingEitherSide)
{
    auto ctx = make_ctx(QJN_OBR_NO_BUFFER);
    QJN_tcp_local* end = port_end(ctx.get());
    end->unlink(5);
    EXPECT_EQ("", read_some(client_)) << "the local program sees the end of the stream";
    char byte;
    // An empty read_some could also mean a timeout. A recv result of 0 proves that the stream was
    // closed, as an open idle socket would give -1.
    EXPECT_EQ(0, ::recv(client_, &byte, 1, MSG_DONTWAIT));
    EXPECT_EQ(-ENOTCONN, end->deliver(5, "x", 1));
    int mask = IO_Handle_Set::IO_INPUT;
    EXPECT_EQ(-ENOTCONN, end->handle_input(mask, 5));

    auto second_ctx = make_ctx(QJN_OBR_NO_BUFFER);
    ::close(client_);
    // port_end overwrites client_, so the first pair's descriptor had to be closed before this
    // call.
    QJN_tcp_local* second = port_end(second_ctx.get());
    ::shutdown(client_, SHUT_WR);
    EXPECT_EQ(-ENOTCONN, input_step(second)) << "the local program closed";
    second->shutdown();
    // One entry for two closed ends, so a second report to the tunnel would fail here.
    EXPECT_EQ(std::vector<int>{5}, tunnel_->unlinked());
    EXPECT_EQ(nullptr, second->channel_ctx());
    EXPECT_DEATH(second->hold_input(), "0");
}

} // namespace
