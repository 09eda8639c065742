/*
 * Builds the shared bed for channel-end tests and takes it down again. The certificates are made
 * once per suite, while the monitor, the socket pair and the fake tunnel are new for each test.
 * TearDown releases the handles first, then the tunnel, and the monitor last.
 */
#include "channel_end_fixture.h"

#include <unistd.h>

#include "qjnet/rpc/mem_chunk_monitor.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "test_pki.h"
#include "tunnel_test_support.h"

Test_PKI* Channel_End_Fixture::pki_ = nullptr;

void Channel_End_Fixture::SetUpTestSuite()
{
    pki_ = new Test_PKI;
    if (pki_->ok)
        use_test_identity(*pki_);
}

void Channel_End_Fixture::TearDownTestSuite()
{
    delete pki_;
    pki_ = nullptr;
}

void Channel_End_Fixture::SetUp()
{
    // GoogleTest runs TearDown even after a failure here, hence its checks for null and -1.
    ASSERT_TRUE(pki_->ok) << "the openssl tool could not make the test certificates";
    monitor_ = t_mem_chunk_monitor::create();
    int descriptor = -1;
    ASSERT_TRUE(listener_.connect_pair(descriptor, peer_descriptor_));
    tunnel_ = new Fake_Tunnel(descriptor);
    host_.tunnels["qj:0"] = tunnel_;
}

void Channel_End_Fixture::TearDown()
{
    for (QJN_handle* handle : host_.handles)
        handle->release();
    host_.handles.clear();
    if (tunnel_)
        tunnel_->release();
    if (peer_descriptor_ >= 0)
        ::close(peer_descriptor_);
    if (monitor_)
        monitor_->release();
}

std::unique_ptr<QJN_channel_ctx> Channel_End_Fixture::make_ctx(QJN_out_buffering_rule rule, int state)
{
    // Tests pass this 5 to unlink() and channel_removed() as the local channel number.
    auto ctx = std::make_unique<QJN_channel_ctx>(tunnel_, 5, rule, ESL_String("app:AT_QUIB"));
    ctx->state_ = state;
    ctx->peer_id_ = 12;
    return ctx;
}
