// The file service through the tunnel: recordings and transcripts by id,
// "PEMTOR.ini" by path, log uploads, in blocks of the chosen size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "control_input.h"
#include "esl/esl_exception.h"
#include "ipc/file_rw.h"
#include "ipc/file_transfer.h"
#include "file_service_servant.h"
#include "peer_over_tunnel.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_srv.h"
#include "xrpc/xdr_stream_free.h"

using namespace IPC_File_Transfer_io;

namespace {

void write_file(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement, so the text is in
    // the file before the next call to the peer.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path)
{
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, just as an empty file does, so a test
    // should expect some text here.
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// Holds three layers, each using the one before: the logged-in tunnel, the file service's channel
// on it, and the stub that calls over that channel. Tests put files into the peer's folder
// directly and read them back through the stub.
class File_Service_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Blocks of 7 bytes make even short test texts span several reads.
        tunnel_ = std::make_unique<Peer_Over_Tunnel>([](Testpeer_Options& options) { options.block_size = 7; });
        ASSERT_TRUE(tunnel_->connected());
        ASSERT_TRUE(tunnel_->log_in());
        recordings_ = tunnel_->folder() + "/recordings";
        std::filesystem::create_directories(recordings_);
        service_ =
            std::make_unique<QJN_Client_Connection>("qj:0;app:AT_FILE_MANAGER", tunnel_->viewer(), QJN_OBR_NO_BUFFER);
        stub_ = std::make_unique<IFileRW_client_stub>(service_->connection());
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the stub uses the channel's connection, and the channel uses the
        // tunnel's viewer server.
        stub_.reset();
        service_.reset();
        tunnel_.reset();
    }

    // Reads the whole file in the service's blocks.
    std::string download(t_file file, int* blocks)
    {
        std::string text;
        *blocks = 0;
        // Each BlockRecv continues where the last one stopped. A block that is not ok and an empty
        // one both end the loop, so a failed read shows only as missing text. The ending block is
        // not counted, and it is freed like the others; "more" is worked out first because the
        // block's data must not be read after XDR_Free.
        for (;;)
        {
            t_recv_block block{};
            stub_->BlockRecv(&block, &file);
            const bool more = block.ok && block.data.length > 0;
            if (more)
            {
                text.append(block.data.data, block.data.length);
                ++*blocks;
            }
            XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
            if (!more)
                return text;
        }
    }

    std::string recordings_;
    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<QJN_Client_Connection> service_;
    std::unique_ptr<IFileRW_client_stub> stub_;
};

TEST_F(File_Service_Test, ReadsRecordingsAndTranscriptsByIdInBlocks)
{
    write_file(recordings_ + "/8589934593.rrtp", "capture bytes of a call");
    write_file(recordings_ + "/8589934600.chat", "<chat/>");
    struct Case
    {
        ESL_INT64 id;
        std::string text;
        int blocks;
    };
    // The first text has 23 bytes, read as 7 + 7 + 7 + 2, so 4 blocks. The second has exactly 7,
    // so 1 block, with the end seen only on the next read. Both ids are above 4294967296 and would
    // be damaged if cut to 32 bits on the way.
    for (const Case& c : {Case{8589934593ll, "capture bytes of a call", 4}, Case{8589934600ll, "<chat/>", 1}})
    {
        t_file_id_descr id{File_Service_Servant::recording_type, c.id};
        t_open_result opened{};
        stub_->OpenByID(&opened, &id);
        ASSERT_TRUE(opened.ok) << c.id;
        t_length length{};
        stub_->GetLength(&length, &opened.file);
        EXPECT_TRUE(length.ok);
        EXPECT_EQ(length.length, ESL_INT32(c.text.size()));
        int blocks = 0;
        EXPECT_EQ(download(opened.file, &blocks), c.text);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_TRUE(stub_->Close(&opened.file));
        // The first Close used up the handle, so closing it again is refused.
        EXPECT_FALSE(stub_->Close(&opened.file));
    }
}

// Each fault hits the next call only.
TEST_F(File_Service_Test, RefusedOpenAndZeroLengthBlockAreFaultsOfOneCall)
{
    write_file(recordings_ + "/8589934593.rrtp", "0123456789");
    Control_Input control(tunnel_->peer());
    t_file_id_descr id{File_Service_Servant::recording_type, 8589934593ll};
    t_open_result opened{};
    ASSERT_EQ(control.execute("fault refuse-open"), Control_Input::Outcome::done);
    stub_->OpenByID(&opened, &id);
    EXPECT_FALSE(opened.ok);
    stub_->OpenByID(&opened, &id);
    ASSERT_TRUE(opened.ok);

    ASSERT_EQ(control.execute("fault zero-block"), Control_Input::Outcome::done);
    int blocks = 0;
    // The empty block looks like the end of the file, so the first download stops at once with no
    // text. The second gets all ten bytes, which shows that the fault did not move the read
    // position.
    EXPECT_EQ(download(opened.file, &blocks), "");
    EXPECT_EQ(download(opened.file, &blocks), "0123456789");
    EXPECT_TRUE(stub_->Close(&opened.file));
}

// The reader's tunnel goes after the blocks asked for: the next read gets no
// answer. A refused send hits the next block only.
TEST_F(File_Service_Test, DropsTheReadersTunnelAfterBlocksAndRefusesOneSend)
{
    Control_Input control(tunnel_->peer());
    // A missing, negative or non-numeric count fails, and so does an extra word after a fault that
    // takes none.
    for (const char* bad : {"fault drop-after-blocks", "fault drop-after-blocks -1", "fault drop-after-blocks x",
                            "fault refuse-send now"})
        EXPECT_EQ(control.execute(bad), Control_Input::Outcome::failed) << bad;

    char name[] = "viewer.log";
    t_open upload{false, false, {IO_LOG, name, 0}};
    t_open_result opened{};
    stub_->Open(&opened, &upload);
    ASSERT_TRUE(opened.ok);
    ASSERT_EQ(control.execute("fault refuse-send"), Control_Input::Outcome::done);
    std::string first = "refused\n", second = "stored\n";
    // The blocks point into the two strings instead of owning the bytes, so the strings must
    // outlive the calls.
    t_send_block refused{opened.file, {ESL_UINT32(first.size()), first.data()}};
    t_send_block stored{opened.file, {ESL_UINT32(second.size()), second.data()}};
    EXPECT_FALSE(stub_->BlockSend(&refused));
    EXPECT_TRUE(stub_->BlockSend(&stored));
    EXPECT_TRUE(stub_->Close(&opened.file));
    EXPECT_EQ(read_file(tunnel_->folder() + "/uploads/viewer.log"), second);

    write_file(recordings_ + "/8589934593.rrtp", "0123456789abcdefghij");
    t_file_id_descr id{File_Service_Servant::recording_type, 8589934593ll};
    stub_->OpenByID(&opened, &id);
    ASSERT_TRUE(opened.ok);
    ASSERT_EQ(control.execute("fault drop-after-blocks 2"), Control_Input::Outcome::done);
    // The file has 20 bytes: two blocks deliver 14, and the third read, which would still have 6
    // to fetch, meets the dropped tunnel.
    for (const char* expected : {"0123456", "789abcd"})
    {
        t_recv_block block{};
        stub_->BlockRecv(&block, &opened.file);
        EXPECT_TRUE(block.ok);
        EXPECT_EQ(std::string(block.data.data, block.data.length), expected);
        XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
    }
    t_recv_block block{};
    EXPECT_THROW(stub_->BlockRecv(&block, &opened.file), ESL_Exception);
    // The block started out zeroed, so it can be freed although the call threw.
    XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
}

TEST_F(File_Service_Test, RefusesUnknownIdsTypesAndPaths)
{
    write_file(recordings_ + "/5.rrtp", "x");
    t_open_result opened{};
    t_file_id_descr unknown{File_Service_Servant::recording_type, 6};
    stub_->OpenByID(&opened, &unknown);
    EXPECT_FALSE(opened.ok);
    // Id 5 has a file, so the refusal here comes from the type, not from the id.
    t_file_id_descr other_type{17, 5};
    stub_->OpenByID(&opened, &other_type);
    EXPECT_FALSE(opened.ok);

    char users[] = "users.json";
    t_open by_path{true, false, {IO_INI, users, 0}};
    stub_->Open(&opened, &by_path);
    EXPECT_FALSE(opened.ok);

    t_recv_block block{};
    // No open returned this handle. The service must answer with a block that is not ok, since an
    // exception would fail the test.
    t_file never_opened{99, 99};
    stub_->BlockRecv(&block, &never_opened);
    EXPECT_FALSE(block.ok);
    XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
}

TEST_F(File_Service_Test, ServesPemtorIniByPath)
{
    write_file(tunnel_->folder() + "/PEMTOR.ini", "[Debug_Manager]\n");
    char name[] = "PEMTOR.ini";
    t_open by_path{true, false, {IO_INI, name, 0}};
    t_open_result opened{};
    stub_->Open(&opened, &by_path);
    ASSERT_TRUE(opened.ok);
    t_recv_block block{};
    // Asks for up to 1000 bytes in one call. The 16 bytes of the file arrive in a single block
    // although the service's own block size is 7, so the size asked for overrides it.
    t_file_size asked{opened.file, 1000};
    stub_->BlockRecvEx(&block, &asked);
    EXPECT_TRUE(block.ok);
    EXPECT_EQ(std::string(block.data.data, block.data.length), "[Debug_Manager]\n");
    XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
    EXPECT_TRUE(stub_->Close(&opened.file));
}

TEST_F(File_Service_Test, StoresUploadsInsideTheUploadsFolder)
{
    // The name tries to climb out of the folder. Only its last part is kept, so the text must turn
    // up as uploads/pemtor.log.
    char name[] = "../../logs/pemtor.log";
    t_open upload{false, false, {IO_LOG, name, 0}};
    t_open_result opened{};
    stub_->Open(&opened, &upload);
    ASSERT_TRUE(opened.ok);
    std::string text = "log line 1\nlog line 2\n";
    t_send_block block{opened.file, {ESL_UINT32(text.size()), text.data()}};
    EXPECT_TRUE(stub_->BlockSend(&block));
    EXPECT_TRUE(stub_->Close(&opened.file));
    EXPECT_EQ(read_file(tunnel_->folder() + "/uploads/pemtor.log"), text);
}

} // namespace
