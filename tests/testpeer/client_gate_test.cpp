// The client gate through a loopback tunnel, as the viewer reaches it: our
// own connecting side opens "qj:0;app:AT_CLIENT_GATE" on the peer's tunnel
// and calls the generated stub.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "esl/esl_exception.h"
#include "ipc/login_types.h"
#include "gate_client.h"
#include "ipc/pemtor.h"
#include "peer_over_tunnel.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_srv.h"
#include "common/temp_folder.h"

namespace {

// Runs each test over both kinds of tunnel: the parameter goes into the peer's anonymous option,
// true for anonymous and false for certificate.
class Client_Gate_Test : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        tunnel_ = std::make_unique<Peer_Over_Tunnel>([](Testpeer_Options& options) { options.anonymous = GetParam(); });
        ASSERT_TRUE(tunnel_->connected());
        gate_ = std::make_unique<Gate_Client>(tunnel_->viewer());
    }

    void TearDown() override
    {
        // The gate's channel runs on the tunnel's viewer server, so the gate must go first.
        // Resetting an empty pointer does nothing, which covers a SetUp that stopped early.
        gate_.reset();
        tunnel_.reset();
    }

    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<Gate_Client> gate_;
};

TEST_P(Client_Gate_Test, LoginAnswersPerUser)
{
    struct Case
    {
        const char* login;
        const char* password;
        Login_Result result;
        bool restricted;
    };
    // A wrong password and an unknown name give different results, and "Demo" against "demo" shows
    // that login names are case-sensitive. Refused logins carry the serial number too, so the loop
    // checks it for each row.
    const Case cases[] = {
        {"demo", "demo", Login_Ok, false},
        {"rita", "rita", Login_Ok, true},
        {"lena", "lena", Login_Disabled, false},
        {"demo", "wrong", Login_InvalidPassword, false},
        {"ghost", "ghost", Login_InvalidLogonID, false},
        {"Demo", "demo", Login_InvalidLogonID, false},
    };
    for (const Case& c : cases)
    {
        const t_login_result result = gate_->login(c.login, c.password);
        EXPECT_EQ(result.LoginResult, c.result) << c.login << "/" << c.password;
        EXPECT_EQ(result.RestrictedMode, c.restricted) << c.login;
        EXPECT_STREQ(result.QJSerialNumber, "QJ7T1");
    }

    const t_login_result dana = gate_->login("demo", "demo");
    EXPECT_EQ(dana.UrmId.boxID, 1u);
    EXPECT_EQ(dana.UrmId.dbID, 101);
    EXPECT_TRUE(dana.LogEnabled);
    // logout takes a pointer to an id it may change, so the id is copied out of the const result.
    TID client = dana.ClientId;
    gate_->stub().logout(&client);
}

TEST_P(Client_Gate_Test, HandsOutTheViewerDatabaseAccount)
{
    ASSERT_EQ(gate_->login("demo", "demo").LoginResult, Login_Ok);
    IPC_Pemtor::CLNT_UI_MySQL_Login account{};
    gate_->stub().get_mysql_login(&account);
    EXPECT_STREQ(account.Login, "pemtor_viewer");
    EXPECT_STREQ(account.Password, "pemtor-view");
}

TEST_P(Client_Gate_Test, RefusesAChannelToAServiceItDoesNotPlay)
{
    // The refusal reaches the caller with its first call.
    QJN_Client_Connection other("qj:0;app:AT_QUIB", tunnel_->viewer(), QJN_OBR_NO_BUFFER);
    IPC_Pemtor::Pemtor_client_stub stub(other.connection());
    EXPECT_THROW(stub.ping(), XRPC_Communication_Error);
    // The gate still answers, so a refused channel ends neither the tunnel nor the channel already
    // open on it.
    gate_->stub().ping();
}

INSTANTIATE_TEST_SUITE_P(Tls, Client_Gate_Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Anonymous" : "Certificate"; });

TEST(Peer_Users, RefusesAMissingOrMalformedFile)
{
    Peer_Users users;
    EXPECT_THROW(users.load("/nonexistent/users.json"), ESL_Exception);
    // mkstemp replaces the X's in place, so pattern holds the real path for load and unlink.
    std::string pattern = temporary_root() + "/testpeer-users-XXXXXX";
    const int fd = mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    // The 11 bytes open an object and an array and close neither: the file exists but is not
    // complete JSON.
    ASSERT_EQ(write(fd, "{\"users\": [", 11), 11);
    close(fd);
    EXPECT_THROW(users.load(pattern), ESL_Exception);
    unlink(pattern.c_str());
}

} // namespace
