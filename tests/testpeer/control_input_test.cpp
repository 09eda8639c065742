// Control commands push notifications to the viewer over "app:AT_QUIB" on
// its tunnel; bad commands are refused.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <vector>

#include "control_input.h"
#include "esl/esl_sync.h"
#include "ipc/pemtor_notify.h"
#include "peer_over_tunnel.h"
#include "qjnet/qjn_srv.h"
#include "qjnet/xrpc_lftp_qjn_server.h"

namespace {

// What reached the viewer's notification servant, in order.
class Received_Notifications : public IPC_Pemtor_Notify::PemtorNotify
{
public:
    void release() override {}
    void ping() override { noted(-1); }
    // Notifications are noted as 100 + their type.
    void notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* argument) override { noted(100 + argument->_Type); }
    void ini_file_update() override { noted(-3); }
    void upload_log_request(ELogAmount amount) override { noted(amount); }

    // The calls seen, waiting up to 5 s for count of them.
    std::vector<int> wait_for(size_t count)
    {
        std::lock_guard<ESL_Thread_Condition> lock(condition_);
        while (calls_.size() < count)
            if (!condition_.wait_until(deadline()))
                break;
        return calls_;
    }

private:
    void noted(int call)
    {
        std::lock_guard<ESL_Thread_Condition> lock(condition_);
        calls_.push_back(call);
        condition_.signal();
    }

    // Five seconds from now on the monotonic clock.
    static timespec deadline()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        now.tv_sec += 5;
        return now;
    }

    ESL_Thread_Condition condition_;
    std::vector<int> calls_;
};

Received_Notifications* installed = nullptr;

class Control_Input_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installed = &received_;
        viewer_rpc_ = std::make_unique<XRPC_LFTP_QJN_Server>(2, 16, std::vector{&IPC_Pemtor_Notify_module});
        tunnel_ = std::make_unique<Peer_Over_Tunnel>(nullptr, viewer_rpc_.get());
        ASSERT_TRUE(tunnel_->connected());
    }

    void TearDown() override
    {
        viewer_rpc_.reset();
        tunnel_.reset();
        installed = nullptr;
    }

    Received_Notifications received_;
    std::unique_ptr<XRPC_LFTP_QJN_Server> viewer_rpc_;
    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
};

TEST_F(Control_Input_Test, PushesIniUpdatesAndLogRequests)
{
    Control_Input control(tunnel_->peer().notifier());
    const std::string viewer = Peer_Over_Tunnel::viewer_name;
    // The peer's side learns the viewer's name a little after the tunnel is
    // up; the viewer is reachable from then on.
    testing::internal::CaptureStderr();
    bool reached = false;
    for (int attempt = 0; attempt < 500 && !reached; ++attempt) {
        reached = control.execute("ini-update " + viewer) == Control_Input::Outcome::done;
        if (!reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reached);
    EXPECT_EQ(control.execute("upload-log " + viewer + " LA_ALL"), Control_Input::Outcome::done);
    EXPECT_EQ(control.execute("  upload-log   " + viewer + "  LA_NONE "), Control_Input::Outcome::done);
    EXPECT_EQ(control.execute("forced-logout " + viewer), Control_Input::Outcome::done);
    EXPECT_EQ(control.execute("user-deleted " + viewer), Control_Input::Outcome::done);
    EXPECT_EQ(received_.wait_for(5), (std::vector<int>{-3, LA_ALL, LA_NONE, 100 + UI_PMTM_FORCED_LOGOUT,
                                                       100 + UI_PMTM_SOURCE_DELETED}));
}

TEST_F(Control_Input_Test, RefusesBadCommandsAndStopsOnQuit)
{
    Control_Input control(tunnel_->peer().notifier());
    for (const char* line :
         {"", "ini-update", "upload-log pemtor:unknown_user LA_SOME", "upload-log x", "forced-logout", "reboot"})
        EXPECT_EQ(control.execute(line), Control_Input::Outcome::failed) << line;
    EXPECT_EQ(control.execute("quit"), Control_Input::Outcome::quit);
}

} // namespace

XRPC_Interface* IPC_Pemtor_Notify::PemtorNotify::create_server(XRPC_Server_Dispatcher*)
{
    return installed;
}
