/*
 * Opens channels by address through QJN_channel_opener and checks the context that comes back. A
 * plain address names a tunnel registered with the fake host, while a reverse address names an
 * existing channel end, by handle or by TCP endpoints, and leads back over that end's channel.
 * Addresses that match nothing must give null.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "channel_end_fixture.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_channel_opener.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/channels/qjn_tcp_local.h"

namespace {

class QJN_Channel_Opener_Test : public Channel_End_Fixture
{
protected:
    QJN_channel_ctx* open(const char* address) { return QJN_channel_opener(host_).new_QJN_ctx(ESL_String(address)); }
};

TEST_F(QJN_Channel_Opener_Test, OpensOnTheNamedTunnelWithTheRule)
{
    QJN_channel_ctx* plain = open("qj:0;app:AT_FILE_MANAGER");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(QJN_OBR_UNDEFINED, plain->rule_);
    EXPECT_STREQ("app:AT_FILE_MANAGER", plain->addressee_.c_str());
    EXPECT_EQ(nullptr, plain->output_cache_);
    // The tunnel must know the new context under its local number, or input could not find its way
    // to it.
    EXPECT_EQ(plain, tunnel_->find_channel(plain->local_id_));

    QJN_channel_ctx* buffered = open("buffer;qj:0;app:AT_CLIENT_GATE");
    ASSERT_NE(nullptr, buffered);
    EXPECT_EQ(QJN_OBR_BUFFER, buffered->rule_);
    EXPECT_STREQ("app:AT_CLIENT_GATE", buffered->addressee_.c_str());
    // Only the buffering rule brings an output cache; the plain channel above has none.
    EXPECT_NE(nullptr, buffered->output_cache_);
    EXPECT_EQ(0, host_.reports);
}

TEST_F(QJN_Channel_Opener_Test, UnknownTunnelsAndRoutesOpenNothing)
{
    // The fixture registers only "qj:0", so this tunnel is unknown.
    EXPECT_EQ(nullptr, open("no-buffer;qj:1;port:3306"));
    EXPECT_EQ(1, host_.reports) << "the connections report is printed";
    EXPECT_EQ(nullptr, open("QJ:0;app:AT_VRM")) << "names match exactly";
    for (const char* route :
         {"reverse:xyz:1", "reverse:handle:999", "reverse:handle:x", "reverse:endpoint:local",
          "reverse:endpoint:local:127.0.0.1:1:peer:0.0.0.0:2", "reverse:endpoint:local:127.0.0.1:1:peer:127.0.0.1:2"})
        EXPECT_EQ(nullptr, open(route)) << route;
}

TEST_F(QJN_Channel_Opener_Test, ReverseToAnInMemoryEnd)
{
    auto ctx = make_ctx(QJN_OBR_NO_BUFFER);
    auto* end = new QJN_mem_local(ctx.get(), &host_);
    host_.handles.push_back(end);
    const std::string address = "no-buffer;reverse:handle:" + std::to_string(end->handle_id());
    QJN_channel_ctx* back = open(address.c_str());
    ASSERT_NE(nullptr, back);
    // The 12 is the peer's channel number from make_ctx, not the local 5, because the peer has to
    // find the channel by it.
    EXPECT_STREQ("reverse:channel:12;", back->addressee_.c_str());
    EXPECT_EQ(QJN_OBR_NO_BUFFER, back->rule_);

    // Also parts the end from ctx, which dies with this test body, before TearDown releases the
    // end.
    end->unlink(5);
    EXPECT_EQ(nullptr, open(address.c_str())) << "the original channel is gone";
}

TEST_F(QJN_Channel_Opener_Test, ReverseToATcpEndpoint)
{
    int local = -1;
    int remote = -1;
    ASSERT_TRUE(listener_.connect_pair(local, remote));
    auto ctx = make_ctx(QJN_OBR_NO_BUFFER);
    auto* end = new QJN_tcp_local(local, ctx.get(), ESL_String("port:1"), &host_);
    host_.handles.push_back(end);
    sockaddr_in mine = {};
    sockaddr_in peer = {};
    socklen_t length = sizeof mine;
    ASSERT_EQ(0, getsockname(local, reinterpret_cast<sockaddr*>(&mine), &length));
    // getsockname wrote the address size into length, so it is set again for the next call.
    length = sizeof peer;
    ASSERT_EQ(0, getpeername(local, reinterpret_cast<sockaddr*>(&peer), &length));
    const std::string address = "reverse:endpoint:local:127.0.0.1:" + std::to_string(ntohs(mine.sin_port)) +
                                ":peer:127.0.0.1:" + std::to_string(ntohs(peer.sin_port));
    QJN_channel_ctx* back = open(address.c_str());
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("reverse:channel:12;", back->addressee_.c_str());
    end->unlink(5);
    ::close(remote);
}

} // namespace
