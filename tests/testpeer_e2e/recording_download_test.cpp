// A recording fetched by id through the peer's file service, in many small
// blocks, and fed to the viewer's decoder block by block as the file manager
// announces them: the WAV file must hold the call's audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture_builder.h"
#include "decoder_harness.h"
#include "ipc/common_types.h"
#include "ipc/file_rw.h"
#include "ipc/file_transfer.h"
#include "peer_over_tunnel.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_srv.h"
#include "xrpc/xdr_stream_free.h"

using namespace IPC_File_Transfer_io;

namespace {

// The test builds 100 times this many codes, 16000 in all.
constexpr size_t kFrame = 160;
// Set as the peer's block size, and the most bytes the test accepts from one BlockRecv.
constexpr int kBlockSize = 1000;
// This is 2 * 2^32 + 1, so an id cut to 32 bits on the way would become 1 and miss the recording's
// file.
constexpr ESL_INT64 kCrid = 8589934593ll;

class RecordingDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tunnel_ =
            std::make_unique<Peer_Over_Tunnel>([](Testpeer_Options& options) { options.block_size = kBlockSize; });
        ASSERT_TRUE(tunnel_->connected());
        // Login comes before the connection to the file manager is made. The stub uses that
        // connection, which uses the tunnel's viewer, so TearDown releases them in the opposite
        // order.
        ASSERT_TRUE(tunnel_->log_in());
        std::filesystem::create_directories(tunnel_->folder() + "/recordings");
        service_ =
            std::make_unique<QJN_Client_Connection>("qj:0;app:AT_FILE_MANAGER", tunnel_->viewer(), QJN_OBR_NO_BUFFER);
        stub_ = std::make_unique<IFileRW_client_stub>(service_->connection());
    }

    void TearDown() override
    {
        stub_.reset();
        service_.reset();
        tunnel_.reset();
    }

    // One BlockRecv; false at the end of the file or on a failed read.
    bool receiveBlock(t_file file, std::vector<uint8_t>* bytes)
    {
        // The reply starts zeroed and the stub fills it in. The bytes are copied out before
        // XDR_Free releases the reply's buffer, and the result is worked out before that too. When
        // the answer is false, the caller's vector keeps its former content.
        t_recv_block block{};
        stub_->BlockRecv(&block, &file);
        const bool more = block.ok && block.data.length > 0;
        if (more)
            bytes->assign(block.data.data, block.data.data + block.data.length);
        XDR_Free(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
        return more;
    }

    std::unique_ptr<Peer_Over_Tunnel> tunnel_;
    std::unique_ptr<QJN_Client_Connection> service_;
    std::unique_ptr<IFileRW_client_stub> stub_;
};

TEST_F(RecordingDownloadTest, DownloadedInBlocksAndDecodedToTheCallsAudio)
{
    const std::vector<uint8_t> codes = sweepCodes(100 * kFrame);
    const CaptureBuilder capture = CaptureBuilder::stream(codes);
    // The file is named after the id and must be in place before OpenByID asks for it.
    capture.save(tunnel_->folder() + "/recordings/" + std::to_string(kCrid) + ".rrtp");

    t_file_id_descr id{AT_VRM, kCrid};
    t_open_result opened{};
    stub_->OpenByID(&opened, &id);
    ASSERT_TRUE(opened.ok);
    t_length length{};
    stub_->GetLength(&length, &opened.file);
    ASSERT_TRUE(length.ok);
    EXPECT_EQ(length.length, static_cast<ESL_INT32>(capture.size()));

    DecoderHarness run;
    // The decoder is started before the download is announced, so it is already running when the
    // first block is delivered.
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.startDownload(length.length);
    std::vector<uint8_t> downloaded;
    std::vector<uint8_t> block;
    size_t blocks = 0;
    // The loop ends the same way at the end of the file and on a failed read. The comparisons with
    // the capture after it tell the two apart.
    while (receiveBlock(opened.file, &block))
    {
        EXPECT_LE(block.size(), static_cast<size_t>(kBlockSize));
        downloaded.insert(downloaded.end(), block.begin(), block.end());
        run.deliver(block);
        ++blocks;
    }
    EXPECT_TRUE(stub_->Close(&opened.file));
    // The decoder is told of success only if the byte count matches, so a short download is
    // reported to it as failed.
    run.finishDownload(downloaded.size() == capture.size());

    EXPECT_TRUE(downloaded == capture.bytes()) << "the downloaded bytes are the file's";
    // Division rounded up: 2500 bytes need (2500 + 999) / 1000 = 3 blocks, and 2000 bytes need 2.
    // A peer sending needlessly short blocks would exceed this.
    EXPECT_EQ(blocks, (capture.size() + kBlockSize - 1) / kBlockSize);
    // The decoder must report its stop exactly once, and as a success.
    ASSERT_EQ(run.stopped, std::vector<bool>{true});
    EXPECT_TRUE(run.messages.isEmpty());
    EXPECT_FALSE(run.frames.empty()) << "decoding followed the download";

    const std::vector<uint8_t> wav = run.wavSamples();
    const std::vector<uint8_t> expected = asReencoded(codes);
    // The call may begin some way into the WAV samples, so its position is searched for first.
    const size_t start = findStart(wav, expected);
    ASSERT_NE(start, std::string::npos) << "the call's audio is in the WAV file";
    // All of the call but the concealer's short look-ahead reaches the file.
    const size_t compared = std::min(wav.size() - start, expected.size());
    // At most 40 bytes may be missing at the end: of 16000 expected, at least 15960 must be there.
    // Taking the smaller size above also keeps std::equal inside both vectors.
    EXPECT_GE(compared, expected.size() - 40);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + compared, wav.begin() + start));
}

} // namespace
