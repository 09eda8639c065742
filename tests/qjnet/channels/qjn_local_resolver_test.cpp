/*
 * Resolves the addressee of an incoming channel to a local end and checks which kind it becomes.
 * The restricted resolver serves its own application type and reverse channels with in-memory
 * ends, which reach the RPC server only when the host runs its deferred work. The routing resolver
 * connects applications and, if allowed, ports over TCP. The fixture opens one channel on the fake
 * tunnel, and the tests resolve different addressees for it.
 */
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "channel_end_fixture.h"
#include "esl/esl_exception.h"
#include "net/io_handle_set.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/server/qjn_own_app.h"
#include "qjnet/channels/qjn_restricted_local_resolver.h"
#include "qjnet/channels/qjn_routing_local_resolver.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/rpc/xrpc_qjn_server.h"

namespace {

constexpr int at_vrm = 5;

// Keeps the ends it is handed (or refuses them) and gives them back at the end.
class Keeping_RPC_Server : public XRPC_QJN_Server
{
public:
    ~Keeping_RPC_Server() override
    {
        for (QJN_Socket_Ptr* socket : sockets)
            socket->destroy();
    }
    int register_module(const XRPC_Module_Def*) override { return 0; }
    int add_socket(QJN_Socket_Ptr* socket) override
    {
        // Thrown before the socket is stored, so the destructor does not destroy an end this
        // server never took.
        if (refuse)
            throw ESL_Exception("refused");
        sockets.push_back(socket);
        return 0;
    }

    bool refuse = false;
    std::vector<QJN_Socket_Ptr*> sockets;
};

// Gives AT_VRM the type that the address resolver below looks for; other names go to the real
// parser.
int parse_test_app(const char* name)
{
    if (std::string(name) == "AT_VRM")
        return at_vrm;
    return qjn_parse_app_type(name);
}

class QJN_Local_Resolver_Test : public Channel_End_Fixture
{
protected:
    void SetUp() override
    {
        Channel_End_Fixture::SetUp();
        // Opened through the tunnel, not by make_ctx, so the tests read the number from local_id_
        // instead of assuming 5.
        ctx_ = tunnel_->new_channel(QJN_OBR_BUFFER, ESL_String("app:AT_QUIB"));
    }

    void TearDown() override
    {
        // The kept sockets are destroyed while the host and the tunnel still exist; the base then
        // releases the host's own references.
        rpc_.reset();
        Channel_End_Fixture::TearDown();
    }

    QJN_delivery_handle* resolve(QJN_local_resolver& resolver, const std::string& addressee)
    {
        return resolver.new_QJN_local_req(host_, ESL_String(addressee.c_str()), ctx_);
    }

    std::unique_ptr<Keeping_RPC_Server> rpc_ = std::make_unique<Keeping_RPC_Server>();
    QJN_channel_ctx* ctx_ = nullptr;
};

TEST_F(QJN_Local_Resolver_Test, ConnectingSideServesItsOwnTypeInMemory)
{
    QJN_restricted_local_resolver resolver;
    EXPECT_EQ(nullptr, resolve(resolver, "app:AT_QUIB")) << "no RPC server";
    // The only change between the two calls: the same addressee fails without a server and
    // succeeds with one.
    host_.rpc = rpc_.get();
    QJN_delivery_handle* end = resolve(resolver, "app:AT_QUIB");
    ASSERT_NE(nullptr, end);
    ASSERT_EQ(1u, host_.handles.size());
    EXPECT_EQ(QJN_handle::T_Mem_Local, host_.handles[0]->type());
    EXPECT_TRUE(rpc_->sockets.empty()) << "handed over only outside the tunnel's lock";
    host_.run_deferred();
    ASSERT_EQ(1u, rpc_->sockets.size());
    // The host lists the end as a QJN_handle and the server as a QJN_Socket_Ptr. The cast to the
    // full type lets the compiler convert to the right base before comparing.
    EXPECT_EQ(static_cast<QJN_mem_local*>(host_.handles[0]), rpc_->sockets[0]);
    static_cast<QJN_mem_local*>(host_.handles[0])->unlink(int(ctx_->local_id_));
}

TEST_F(QJN_Local_Resolver_Test, ConnectingSideRefusesEverythingElse)
{
    host_.rpc = rpc_.get();
    QJN_restricted_local_resolver resolver;
    // Covers another application, an unknown name, a port, an unknown reverse kind, a channel that
    // is not open, a channel that is no number, an unknown hop and an empty addressee.
    for (const char* addressee : {"app:AT_VRM", "app:AT_NOSUCH", "port:3306", "reverse:xyz:1;", "reverse:channel:99;",
                                  "reverse:channel:x;", "tcp:1", ""})
        EXPECT_EQ(nullptr, resolve(resolver, addressee)) << addressee;
    EXPECT_TRUE(host_.handles.empty());
}

TEST_F(QJN_Local_Resolver_Test, ReverseChannelsEndInMemory)
{
    host_.rpc = rpc_.get();
    QJN_restricted_local_resolver resolver;
    // The same form, trailing semicolon included, that the opener writes for a reverse channel.
    const std::string addressee = "reverse:channel:" + std::to_string(ctx_->local_id_) + ";";
    ASSERT_NE(nullptr, resolve(resolver, addressee));
    host_.run_deferred();
    EXPECT_EQ(1u, rpc_->sockets.size());
    static_cast<QJN_mem_local*>(host_.handles[0])->unlink(int(ctx_->local_id_));
}

TEST_F(QJN_Local_Resolver_Test, FailedHandOverClosesTheEnd)
{
    host_.rpc = rpc_.get();
    rpc_->refuse = true;
    QJN_restricted_local_resolver resolver;
    // Resolving still succeeds, because the server is not asked before run_deferred.
    ASSERT_NE(nullptr, resolve(resolver, "app:AT_QUIB"));
    auto* end = static_cast<QJN_mem_local*>(host_.handles[0]);
    host_.run_deferred();
    EXPECT_EQ(nullptr, end->channel_ctx());
    // That reference belongs to the host's list and is released in TearDown.
    EXPECT_EQ(1, end->ref_count()) << "only the server's reference is left";
    EXPECT_EQ(std::vector<int>{end->handle_id()}, host_.closed_ids());
}

TEST_F(QJN_Local_Resolver_Test, AcceptingSideRoutesApplicationsAndPorts)
{
    QJN_routing_local_resolver resolver(parse_test_app, qjn_own_app_type(), true);
    EXPECT_EQ(nullptr, resolve(resolver, "app:AT_VRM")) << "no address resolver";
    EXPECT_EQ(nullptr, resolve(resolver, "app:AT_NOSUCH"));
    // Beyond 65535, so no port number.
    EXPECT_EQ(nullptr, resolve(resolver, "port:99999"));

    // Sets the endpoint for AT_VRM only and leaves it alone for anything else, which is what the
    // port case below relies on. 0x7F000001 is 127.0.0.1.
    host_.resolver = [this](IP_Addr& endpoint, ESL_UINT16 port, int app_type) {
        if (app_type == at_vrm)
            endpoint = IP_Addr::v4(0x7F000001, ESL_UINT16(listener_.port()));
    };
    QJN_delivery_handle* end = resolve(resolver, "app:AT_VRM");
    ASSERT_NE(nullptr, end);
    // Accepting proves that the resolver really began a connection to this listener.
    const int accepted = listener_.accept_one();
    EXPECT_GE(accepted, 0);
    ASSERT_EQ(1u, host_.handles.size());
    auto* tcp = static_cast<QJN_tcp_local*>(host_.handles[0]);
    EXPECT_EQ(QJN_handle::T_TCP_Local, tcp->type());
    EXPECT_FALSE(tcp->connected()) << "watched for the connection first";
    EXPECT_STREQ("app:AT_VRM", tcp->name().c_str());
    ::close(accepted);

    // The resolver knows no endpoint for ports: the local one is used.
    ASSERT_NE(nullptr, resolve(resolver, "port:" + std::to_string(listener_.port())));
    const int second = listener_.accept_one();
    EXPECT_GE(second, 0);
    ::close(second);
}

TEST_F(QJN_Local_Resolver_Test, AcceptingSideWithoutPorts)
{
    QJN_routing_local_resolver resolver(parse_test_app, qjn_own_app_type(), false);
    // The port is a listening one, so the refusal comes from the false flag above and not from a
    // failed connection.
    EXPECT_EQ(nullptr, resolve(resolver, "port:" + std::to_string(listener_.port())));
    EXPECT_TRUE(host_.handles.empty());
}

} // namespace
