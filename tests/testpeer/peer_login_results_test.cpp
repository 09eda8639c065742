// Login results forced per user with the control command "login-result": the
// client gate answers them in place of users.json until "default".
#include <gtest/gtest.h>

#include <memory>

#include "control_input.h"
#include "gate_client.h"
#include "ipc/login_types.h"
#include "peer_over_tunnel.h"
#include "qjnet/server/qjn_srv.h"

namespace {

// Each test gets a fresh peer, tunnel and client gate, and the commands go straight to that peer
// object in the same process.
class Peer_Login_Results_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tunnel_ = std::make_unique<Peer_Over_Tunnel>();
        // A fatal failure here ends the set-up and skips the test body; TearDown still runs, and
        // resetting the pointers that are still empty does nothing.
        ASSERT_TRUE(tunnel_->connected());
        gate_ = std::make_unique<Gate_Client>(tunnel_->viewer());
        control_ = std::make_unique<Control_Input>(tunnel_->peer());
    }

    void TearDown() override
    {
        // The control input refers to the peer and the gate to the viewer, both owned by tunnel_,
        // so tunnel_ goes last.
        control_.reset();
        gate_.reset();
        tunnel_.reset();
    }

    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<Gate_Client> gate_;
    std::unique_ptr<Control_Input> control_;
};

TEST_F(Peer_Login_Results_Test, ForcedResultHoldsForThatUserUntilDefault)
{
    struct Case
    {
        const char* command;
        ESL_INT32 expected;
    };
    // A result may be given by name or as a number, negative or without a name too: "-2" must
    // arrive as Login_ForceChangePassword, 99 as plain 99.
    const Case cases[] = {
        {"login-result demo Login_TryAgain", Login_TryAgain},
        {"login-result demo 11", 11},
        {"login-result demo 99", 99},
        {"login-result demo -2", Login_ForceChangePassword},
        {"login-result demo Login_Ok", Login_Ok},
    };
    // No "default" comes between the cases, so each command also has to replace the result forced
    // before it.
    for (const Case& c : cases)
    {
        ASSERT_EQ(control_->execute(c.command), Control_Input::Outcome::done) << c.command;
        EXPECT_EQ(gate_->login("demo", "demo").LoginResult, c.expected) << c.command;
        // Again: the result holds for the next logins, whatever the password.
        EXPECT_EQ(gate_->login("demo", "wrong").LoginResult, c.expected) << c.command;
        // Other users keep their own answer.
        EXPECT_EQ(gate_->login("olga", "olga").LoginResult, Login_Ok) << c.command;
    }
    ASSERT_EQ(control_->execute("login-result demo default"), Control_Input::Outcome::done);
    EXPECT_EQ(gate_->login("demo", "demo").LoginResult, Login_Ok);
    // The last case forced Login_Ok, so only this wrong password shows that the forced result is
    // gone.
    EXPECT_EQ(gate_->login("demo", "wrong").LoginResult, Login_InvalidPassword);
}

TEST_F(Peer_Login_Results_Test, RefusesMalformedCommands)
{
    testing::internal::CaptureStderr();
    // In turn: no user, no result, an unknown name, a number with a tail, one beyond 32 bits (the
    // largest is 2147483647), and a word too many.
    for (const char* line : {"login-result", "login-result demo", "login-result demo Login_Nothing",
                             "login-result demo 12x", "login-result demo 99999999999", "login-result demo 1 2"})
        EXPECT_EQ(control_->execute(line), Control_Input::Outcome::failed) << line;
    testing::internal::GetCapturedStderr();
    // No refused line may leave a part of itself behind, such as 12 from "12x".
    EXPECT_EQ(gate_->login("demo", "demo").LoginResult, Login_Ok);
}

} // namespace
