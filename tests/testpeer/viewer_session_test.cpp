// A viewer's session with the peer as the viewer runs it: sign in, take the
// hop name "pemtor:<login>", subscribe, and hear about rights, profile
// changes and faults from then on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control_input.h"
#include "esl/esl_exception.h"
#include "gate_client.h"
#include "ipc/login_types.h"
#include "ipc/pemtor.h"
#include "net/ip_addr.h"
#include "peer_over_tunnel.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/rpc/xrpc_lftp_qjn_server.h"
#include "received_notifications.h"
#include "viewer_notifier.h"
#include "xrpc/xrpc_backtrace_throttle.h"

namespace {

using Lines = std::vector<std::string>;

const char* const demo_assignments =
    "UI_PMTM_OP_ASSIGN TCOAT_Initial 1/101@1/201 supervisor craViewAll; 1/101@1/202 craViewAll";
const char* const demo_user_info = "UI_PMTM_USER_INFO ext 201 profile 1/301";
const char* const supervisors_profile = "UI_PMTM_CALLRECPROFILE_CHANGED 1/301 Supervisors 11100111";
const char* const agents_user_info = "UI_PMTM_USER_INFO ext 201 profile 1/302";
const char* const agents_profile = "UI_PMTM_CALLRECPROFILE_CHANGED 1/302 Agents 01000000";

// Holds the first send that reaches it until released, as a network that
// takes nothing would hold it; bounded, so that a failing test ends.
class Held_Send
{
public:
    void hold()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (used_)
            return;
        used_ = held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(120), [this] { return released_; });
        held_ = false;
    }

    bool wait_until_held()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }

    bool held()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool used_ = false;
    bool held_ = false;
    bool released_ = false;
};

class Viewer_Session_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer_rpc_ = std::make_unique<XRPC_LFTP_QJN_Server>(2, 16, std::vector{&IPC_Pemtor_Notify_module});
        // The network layer tells of the tunnel's end from a thread of its
        // own, also of the end in TearDown, which it may tell after the
        // fixture is gone: the callback keeps the promise alive itself.
        tunnel_ =
            std::make_unique<Peer_Over_Tunnel>(nullptr, viewer_rpc_.get(), [disconnected = disconnected_](int handle) {
                disconnected->set_value(handle);
            });
        ASSERT_TRUE(tunnel_->connected());
        open_gate();
        control_ = std::make_unique<Control_Input>(tunnel_->peer());
    }

    void TearDown() override
    {
        gate_.reset();
        if (tunnel_)
            tunnel_->viewer().detach_rpc_server();
        viewer_rpc_.reset();
        tunnel_.reset();
    }

    void open_gate() { gate_ = std::make_unique<Gate_Client>(tunnel_->viewer()); }

    // Signs in as the viewer does: login, then the new hop name on the server
    // and the tunnel, then the subscription.
    bool sign_in(const char* login) { return sign_in(login, tunnel_->tunnel_handle()); }

    bool sign_in(const char* login, int tunnel)
    {
        const t_login_result result = gate_->login(login, login);
        if (result.LoginResult != Login_Ok)
            return false;
        const std::string hop = std::string("pemtor:") + login;
        tunnel_->viewer().set_my_hop(hop.c_str());
        tunnel_->viewer().set_tunnel_name(tunnel, hop.c_str());
        client_id_ = result.ClientId;
        return gate_->stub().subscribe_to_user_notification();
    }

    bool subscribe(DB_ID profile, bool on = true)
    {
        CallRecProfileSubscribeRequest request{profile, on};
        return gate_->stub().subscribe_to_call_rec_profile_notification(&request);
    }

    Control_Input::Outcome command(const std::string& line) { return control_->execute(line); }

    // Drops the signed-in viewer's tunnel from the peer's side; our side's
    // handle id of the tunnel as its disconnect callback names it, or -1 when
    // the callback did not come.
    int drop_tunnel(const std::string& viewer)
    {
        std::future<int> disconnected = disconnected_->get_future();
        if (command("fault drop-tunnel " + viewer) != Control_Input::Outcome::done ||
            disconnected.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return -1;
        return disconnected.get();
    }

    // The viewer connects again after its tunnel went: a new tunnel and a new
    // client gate channel on it. The tunnel's handle id, negative when it did
    // not come up.
    int connect_again()
    {
        const IP_Addr address = IP_Addr::v4(0x7F000001, static_cast<ESL_UINT16>(tunnel_->peer().tunnel_port()));
        const int tunnel =
            tunnel_->viewer().new_QJN_tunnel_safe("qj:0", address, Peer_Over_Tunnel::tunnel_timeout_ms, {});
        if (tunnel >= 0)
            open_gate();
        return tunnel;
    }

    Received_Notifications received_;
    std::shared_ptr<std::promise<int>> disconnected_ = std::make_shared<std::promise<int>>();
    std::unique_ptr<XRPC_LFTP_QJN_Server> viewer_rpc_;
    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<Gate_Client> gate_;
    std::unique_ptr<Control_Input> control_;
    TID client_id_{};
};

TEST_F(Viewer_Session_Test, SignInBringsAssignmentsAndUserInfoThenTheSubscribedProfile)
{
    EXPECT_FALSE(gate_->stub().subscribe_to_user_notification()) << "nobody signed in on this channel yet";
    ASSERT_TRUE(sign_in("demo"));
    EXPECT_EQ(received_.wait_for(2), (Lines{demo_assignments, demo_user_info}));
    EXPECT_FALSE(subscribe(DB_ID{1, 399})) << "no such profile";
    ASSERT_TRUE(subscribe(DB_ID{1, 301}));
    EXPECT_EQ(received_.wait_for(3), (Lines{demo_assignments, demo_user_info, supervisors_profile}));
}

TEST_F(Viewer_Session_Test, UserWithoutProfileOrAssignmentsGetsEmptyNews)
{
    ASSERT_TRUE(sign_in("nils"));
    EXPECT_EQ(received_.wait_for(2),
              (Lines{"UI_PMTM_OP_ASSIGN TCOAT_Initial", "UI_PMTM_USER_INFO ext 203 profile 0/-1"}));
}

TEST_F(Viewer_Session_Test, ControlCommandsChangeTheRightsAndTellTheViewer)
{
    ASSERT_TRUE(sign_in("demo"));
    ASSERT_TRUE(subscribe(DB_ID{1, 301}));
    received_.wait_for(3);
    received_.clear();
    for (const char* line : {"assignment-add pemtor:demo Billing craViewOwn", "assignment-update pemtor:demo 201 7",
                             "assignment-delete pemtor:demo Support", "profile-change Supervisors Play_Group=0",
                             "profile-delete 301", "user-info pemtor:demo Agents"})
        EXPECT_EQ(command(line), Control_Input::Outcome::done) << line;
    EXPECT_EQ(received_.wait_for(6), (Lines{"UI_PMTM_OP_ASSIGN TCOAT_AddNew 1/101@1/203 craViewOwn",
                                            "UI_PMTM_OP_ASSIGN TCOAT_Update 1/101@1/201 <Unknown:TCallRecordingAccess>",
                                            "UI_PMTM_OP_ASSIGN TCOAT_Delete 1/101@1/202",
                                            "UI_PMTM_CALLRECPROFILE_CHANGED 1/301 Supervisors 11100101",
                                            "UI_PMTM_CALLRECPROFILE_DELETED 1/301", agents_user_info}));

    // Signing in again starts from the changed state.
    gate_->stub().logout(&client_id_);
    received_.clear();
    ASSERT_TRUE(sign_in("demo"));
    EXPECT_EQ(received_.wait_for(2),
              (Lines{"UI_PMTM_OP_ASSIGN TCOAT_Initial 1/101@1/201 <Unknown:TCallRecordingAccess>; "
                     "1/101@1/203 craViewOwn",
                     agents_user_info}));
    EXPECT_FALSE(subscribe(DB_ID{1, 301})) << "deleted";
}

TEST_F(Viewer_Session_Test, RefusesCommandsNamingUnknownThings)
{
    testing::internal::CaptureStderr();
    for (const char* line :
         {"assignment-add pemtor:demo Nowhere craViewAll", "assignment-add demo Sales craViewAll",
          "assignment-add pemtor:nobody Sales craViewAll", "assignment-update pemtor:demo Sales craViewAll boss",
          "assignment-delete pemtor:demo", "user-info pemtor:demo Nothing", "profile-change Supervisors Play_Group=2",
          "profile-change Supervisors Colour=1", "profile-change 399 Play_Group=1", "profile-delete Nothing",
          "fault stall -1", "fault stall soon", "fault drop-tunnel pemtor:demo", "fault melt"})
        EXPECT_EQ(command(line), Control_Input::Outcome::failed) << line;
    testing::internal::GetCapturedStderr();
}

TEST_F(Viewer_Session_Test, ChangesForAViewerNotSignedInAreKeptForItsSignIn)
{
    EXPECT_EQ(command("assignment-delete pemtor:demo Sales"), Control_Input::Outcome::done);
    EXPECT_EQ(command("user-info pemtor:demo none"), Control_Input::Outcome::done);
    ASSERT_TRUE(sign_in("demo"));
    EXPECT_EQ(received_.wait_for(2), (Lines{"UI_PMTM_OP_ASSIGN TCOAT_Initial 1/101@1/202 craViewAll",
                                            "UI_PMTM_USER_INFO ext 201 profile 0/-1"}));
}

TEST_F(Viewer_Session_Test, DroppedTunnelCallsTheViewersDisconnectCallbackAndANewOneServes)
{
    ASSERT_TRUE(sign_in("demo"));
    ASSERT_EQ(received_.wait_for(2).size(), 2u);
    ASSERT_EQ(drop_tunnel("pemtor:demo"), tunnel_->tunnel_handle());

    // The viewer connects again under the same name: the peer's channel to
    // the old tunnel is gone and a new one carries the notifications.
    const int tunnel = connect_again();
    ASSERT_GE(tunnel, 0);
    received_.clear();
    ASSERT_TRUE(sign_in("demo", tunnel));
    EXPECT_EQ(received_.wait_for(2), (Lines{demo_assignments, demo_user_info}));
    EXPECT_EQ(command("ini-update pemtor:demo"), Control_Input::Outcome::done);
    EXPECT_EQ(received_.wait_for(3).back(), "ini_file_update");
}

// The first session's notifications are still waiting when its tunnel drops
// (the tunnel never took the viewer's name); the next session of the viewer,
// told something else, gets only its own. The profile it subscribes to comes
// through the same queue after them, so nothing older can come later.
TEST_F(Viewer_Session_Test, NotificationsOfADroppedSessionNeverReachTheNextOne)
{
    ASSERT_EQ(gate_->login("demo", "demo").LoginResult, Login_Ok);
    ASSERT_TRUE(gate_->stub().subscribe_to_user_notification());
    ASSERT_EQ(drop_tunnel("pemtor:demo"), tunnel_->tunnel_handle());
    ASSERT_EQ(command("user-info pemtor:demo Agents"), Control_Input::Outcome::done);

    const int tunnel = connect_again();
    ASSERT_GE(tunnel, 0);
    ASSERT_TRUE(sign_in("demo", tunnel));
    ASSERT_TRUE(subscribe(DB_ID{1, 302}));
    EXPECT_EQ(received_.wait_for(3), (Lines{demo_assignments, agents_user_info, agents_profile}));
}

// A notification held on its way out keeps neither the logout's answer nor
// the next login's waiting; once let go it finds its session over, and the
// next session, whose own come through the same queue after it, gets only
// its own.
TEST_F(Viewer_Session_Test, ANotificationHeldOnItsWayKeepsNoLogoutOrLoginWaiting)
{
    ASSERT_TRUE(sign_in("demo"));
    ASSERT_EQ(received_.wait_for(2).size(), 2u);
    const auto held = std::make_shared<Held_Send>();
    struct Let_Go
    {
        std::shared_ptr<Held_Send> send;
        ~Let_Go() { send->release(); }
    } let_go{held};
    tunnel_->peer().notifier().set_send_hook([held] { held->hold(); });
    ASSERT_TRUE(subscribe(DB_ID{1, 301}));
    ASSERT_TRUE(held->wait_until_held());

    std::future<std::string> answers = std::async(std::launch::async, [this]() -> std::string {
        try
        {
            gate_->stub().logout(&client_id_);
            return NAME_Login_Result(gate_->login("demo", "demo").LoginResult);
        }
        catch (const ESL_Exception& error)
        {
            return error.message();
        }
    });
    EXPECT_EQ(answers.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(held->held()) << "the answers came only once the send was let go";
    held->release();
    ASSERT_EQ(answers.get(), "Login_Ok");

    received_.clear();
    ASSERT_TRUE(gate_->stub().subscribe_to_user_notification());
    ASSERT_TRUE(subscribe(DB_ID{1, 301}));
    EXPECT_EQ(received_.wait_for(3), (Lines{demo_assignments, demo_user_info, supervisors_profile}));
}

// As pemtor does: sign in, sign out and close the tunnel, then again on a new
// tunnel. The peer's channel to the first tunnel went with it; nothing here
// is a fault that earns a back-trace, on either side.
TEST_F(Viewer_Session_Test, SigningOutAndInAgainLeavesNoBackTrace)
{
    XRPC_Backtrace_Throttle::set_clock(nullptr);
    testing::internal::CaptureStderr();
    [this] {
        ASSERT_TRUE(sign_in("demo"));
        ASSERT_EQ(received_.wait_for(2).size(), 2u);
        gate_->stub().logout(&client_id_);
        tunnel_->viewer().close_handle(tunnel_->tunnel_handle());
        const int tunnel = connect_again();
        ASSERT_GE(tunnel, 0);
        received_.clear();
        ASSERT_TRUE(sign_in("demo", tunnel));
        EXPECT_EQ(received_.wait_for(2), (Lines{demo_assignments, demo_user_info}));
        gate_->stub().logout(&client_id_);
    }();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("XRPC back-trace"), std::string::npos) << errors;
}

TEST_F(Viewer_Session_Test, StalledRepliesComeWhenTheStallEnds)
{
    ASSERT_EQ(gate_->login("demo", "demo").LoginResult, Login_Ok);
    ASSERT_EQ(command("fault stall 600000"), Control_Input::Outcome::done);
    std::future<std::string> answer = std::async(std::launch::async, [this] {
        IPC_Pemtor::CLNT_UI_MySQL_Login account{};
        gate_->stub().get_mysql_login(&account);
        return std::string(account.Login);
    });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_EQ(command("fault clear"), Control_Input::Outcome::done);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answer.get(), "pemtor_viewer");
}

} // namespace
