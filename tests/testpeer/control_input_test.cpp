// Control commands push notifications to the viewer over "app:AT_QUIB" on
// its tunnel; bad commands are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "control_input.h"
#include "peer_over_tunnel.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/rpc/xrpc_lftp_qjn_server.h"
#include "received_notifications.h"

namespace {

// The viewer's end of the tunnel gets an RPC server of its own, which the peer calls to push; the
// tests read what arrived from received_.
class Control_Input_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer_rpc_ = std::make_unique<XRPC_LFTP_QJN_Server>(2, 16, std::vector{&IPC_Pemtor_Notify_module});
        tunnel_ = std::make_unique<Peer_Over_Tunnel>(nullptr, viewer_rpc_.get());
        ASSERT_TRUE(tunnel_->connected());
    }

    void TearDown() override
    {
        // The viewer was given a plain pointer, so it is detached before the RPC server is
        // destroyed. The check covers a SetUp that failed before the tunnel existed.
        if (tunnel_)
            tunnel_->viewer().detach_rpc_server();
        viewer_rpc_.reset();
        tunnel_.reset();
    }

    Received_Notifications received_;
    std::unique_ptr<XRPC_LFTP_QJN_Server> viewer_rpc_;
    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
};

TEST_F(Control_Input_Test, PushesIniUpdatesAndLogRequests)
{
    Control_Input control(tunnel_->peer());
    const std::string viewer = Peer_Over_Tunnel::viewer_name;
    // The peer's side learns the viewer's name a little after the tunnel is
    // up; the viewer is reachable from then on.
    testing::internal::CaptureStderr();
    bool reached = false;
    // 3000 tries with pauses of 10 ms give the peer about 30 seconds. The try that succeeds also
    // sends the first notification expected below.
    for (int attempt = 0; attempt < 3000 && !reached; ++attempt)
    {
        reached = control.execute("ini-update " + viewer) == Control_Input::Outcome::done;
        if (!reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Ends the capture and drops what the failed tries printed. It comes before ASSERT_TRUE, which
    // returns on failure and would leave stderr captured.
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reached);
    EXPECT_EQ(control.execute("upload-log " + viewer + " LA_ALL"), Control_Input::Outcome::done);
    EXPECT_EQ(control.execute("  upload-log   " + viewer + "  LA_NONE "), Control_Input::Outcome::done);
    EXPECT_EQ(control.execute("forced-logout " + viewer), Control_Input::Outcome::done);
    EXPECT_EQ(control.execute("user-deleted " + viewer), Control_Input::Outcome::done);
    // Order and number both count: one update from the successful try, two log requests, then the
    // two last commands. A failed try that still delivered would break the comparison.
    EXPECT_EQ(received_.wait_for(5),
              (std::vector<std::string>{"ini_file_update", "upload_log_request LA_ALL", "upload_log_request LA_NONE",
                                        "UI_PMTM_FORCED_LOGOUT", "UI_PMTM_SOURCE_DELETED"}));
}

TEST_F(Control_Input_Test, RefusesBadCommandsAndStopsOnQuit)
{
    Control_Input control(tunnel_->peer());
    // An empty line counts as failed too, not as done.
    for (const char* line :
         {"", "ini-update", "upload-log pemtor:unknown_user LA_SOME", "upload-log x", "forced-logout", "reboot"})
        EXPECT_EQ(control.execute(line), Control_Input::Outcome::failed) << line;
    EXPECT_EQ(control.execute("quit"), Control_Input::Outcome::quit);
}

} // namespace
