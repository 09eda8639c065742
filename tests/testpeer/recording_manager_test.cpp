// Removing a recording through "app:AT_VRM" against a private MariaDB server
// seeded with the sample calls (started once for these tests, then stopped);
// only a tunnel that has logged in may.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "esl/esl_exception.h"
#include "gate_client.h"
#include "ipc/login_types.h"
#include "ipc/vrm.h"
#include "peer_over_tunnel.h"
#include "common/private_mariadb.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_srv.h"

namespace {

// Seeded calls, one for each test.
constexpr ESL_INT64 seeded_call = 4294977297ll;
constexpr ESL_INT64 other_seeded_call = 4294977298ll;

class Recording_Manager_Test : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { database_ = new Private_MariaDB; }

    static void TearDownTestSuite()
    {
        delete database_;
        database_ = nullptr;
    }

    void SetUp() override
    {
        if (database_->port() == 0)
            FAIL() << "scripts/start-mariadb could not start a server (scripts/install-deps installs mariadb-server)\n"
                   << database_->output();
        const std::string socket = database_->socket();
        tunnel_ = std::make_unique<Peer_Over_Tunnel>([&](Testpeer_Options& options) { options.mysql_socket = socket; });
        ASSERT_TRUE(tunnel_->connected());
        recordings_ = tunnel_->folder() + "/recordings";
        std::filesystem::create_directories(recordings_);
    }

    // A new channel to the manager, as the viewer opens one per removal.
    void open_manager()
    {
        stub_.reset();
        manager_ = std::make_unique<QJN_Client_Connection>("qj:0;app:AT_VRM", tunnel_->viewer(), QJN_OBR_NO_BUFFER);
        stub_ = std::make_unique<IPC_VRManager::IVRManager_client_stub>(manager_->connection());
    }

    std::string file_of(ESL_INT64 call) const { return recordings_ + "/" + std::to_string(call) + ".rrtp"; }

    void TearDown() override
    {
        stub_.reset();
        manager_.reset();
        tunnel_.reset();
    }

    static Private_MariaDB* database_;
    std::string recordings_;
    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<QJN_Client_Connection> manager_;
    std::unique_ptr<IPC_VRManager::IVRManager_client_stub> stub_;
};

Private_MariaDB* Recording_Manager_Test::database_ = nullptr;

TEST_F(Recording_Manager_Test, RemovesTheRowAndTheFileOnce)
{
    ASSERT_TRUE(tunnel_->log_in());
    open_manager();
    const std::string file = file_of(seeded_call);
    std::ofstream(file) << "capture";
    EXPECT_TRUE(stub_->removeRecording(seeded_call));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(stub_->removeRecording(seeded_call));
    EXPECT_FALSE(stub_->removeRecording(12345));
}

// Before the tunnel's login the channel is refused, and its logout closes
// it: the row and the file stay, as the removal after the next login shows.
TEST_F(Recording_Manager_Test, RemovesNothingBeforeLoginOrAfterLogout)
{
    const std::string file = file_of(other_seeded_call);
    std::ofstream(file) << "capture";
    open_manager();
    EXPECT_THROW(stub_->removeRecording(other_seeded_call), XRPC_Communication_Error);

    Gate_Client gate(tunnel_->viewer());
    t_login_result session = gate.login("demo", "demo");
    ASSERT_EQ(session.LoginResult, Login_Ok);
    open_manager();
    // Answered once the channel is open: the logout comes after its open.
    EXPECT_EQ(stub_->getActiveSessions(), 0);
    gate.stub().logout(&session.ClientId);
    EXPECT_THROW(stub_->removeRecording(other_seeded_call), XRPC_Communication_Error);
    EXPECT_TRUE(std::filesystem::exists(file));

    ASSERT_EQ(gate.login("demo", "demo").LoginResult, Login_Ok);
    open_manager();
    EXPECT_TRUE(stub_->removeRecording(other_seeded_call));
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
