// The test bed of the channel-end and address tests: a fake tunnel named
// "qj:0" registered with a fake server host, the chunk monitor the buffers
// need, and the TLS context the tunnel's socket is built from.
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "fakes/fake_server_host.h"
#include "fakes/fake_tunnel.h"
#include "qjnet/channels/qjn_out_buffering_rule.h"
#include "tls_loopback.h"

class QJN_channel_ctx;
class t_mem_chunk_monitor;
struct Test_PKI;

class Channel_End_Fixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A context on the fake tunnel, open towards peer channel 12 unless told.
    std::unique_ptr<QJN_channel_ctx> make_ctx(QJN_out_buffering_rule rule, int state = 1);

    Loopback_Listener listener_;
    Fake_Server_Host host_;
    Fake_Tunnel* tunnel_ = nullptr;

private:
    static Test_PKI* pki_;
    t_mem_chunk_monitor* monitor_ = nullptr;
    int peer_descriptor_ = -1;
};
