// Removing a recording through "app:AT_VRM" against a private MariaDB server
// seeded with the sample calls (started once for these tests, then stopped).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ipc/vrm.h"
#include "peer_over_tunnel.h"
#include "common/private_mariadb.h"
#include "qjnet/qjn_client_connection.h"
#include "qjnet/qjn_srv.h"

namespace {

// A seeded call and its capture's file name.
constexpr ESL_INT64 seeded_call = 4294977297ll;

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
        manager_ = std::make_unique<QJN_Client_Connection>("qj:0;app:AT_VRM", tunnel_->viewer(), QJN_OBR_NO_BUFFER);
        stub_ = std::make_unique<IPC_VRManager::IVRManager_client_stub>(manager_->connection());
    }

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
    const std::string file = recordings_ + "/" + std::to_string(seeded_call) + ".rrtp";
    std::ofstream(file) << "capture";
    EXPECT_TRUE(stub_->removeRecording(seeded_call));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(stub_->removeRecording(seeded_call));
    EXPECT_FALSE(stub_->removeRecording(12345));
}

} // namespace
