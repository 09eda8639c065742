/*
 * Pins the exact bytes the frame builder writes, the names given to wire values, and how the
 * cutter turns a block of channel data into frames. The builder writes into the caller's buffer
 * and returns the frame's length, which the tests compare with sizes and bytes worked out by hand.
 * The cutter gets a recording sink in place of a tunnel, so its return value can be checked
 * against the frames it queued.
 */
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "esl/esl_exception.h"
#include "qjnet/wire/qjn_data_frame_cutter.h"
#include "qjnet/wire/qjn_frame_bodies.h"
#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/wire/qjn_frame_types.h"

namespace {

// Unsigned, so that a byte such as 0x80 compares equal to the literal in the expected list even
// where char is signed.
std::vector<unsigned char> bytes_of(const char* frame, size_t length)
{
    return std::vector<unsigned char>(frame, frame + length);
}

TEST(QJN_Frame_Builder, GoldenFrames)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];

    size_t length = QJN_frame_builder::hello(frame, "abc");
    // Total length 16 and message type 0 in two bytes each, high byte first; then request type 0,
    // text length 3 and the text with one zero to fill its unit of four.
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x10, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c', 0}),
              bytes_of(frame, length));

    length = QJN_frame_builder::heartbeat(frame);
    // The same message type as the hello; only the request type 1 tells them apart, and no text
    // follows.
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x08, 0x00, 0x00, 0, 0, 0, 1}), bytes_of(frame, length));

    // sender 1, window 32768, max packet 4128 in a full unit, "app:AT_VRM" padded to 12.
    length = QJN_frame_builder::channel_open(frame, 1, TL_INITIAL_WINDOW_SIZE, "app:AT_VRM");
    // 20 bytes of fixed fields and 12 of text make 0x20. The length word keeps the unpadded 10, so
    // a reader can tell text from padding.
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x20, 0x00, 0x03, 0,    0,   0,   1,   0,  0,   0x80,
                                          0,    0,    0,    0x10, 0x20, 0,   0,   0,   10, 'a', 'p',
                                          'p',  ':',  'A',  'T',  '_',  'V', 'R', 'M', 0,  0}),
              bytes_of(frame, length));

    length = QJN_frame_builder::channel_open_failure(frame, 7, TL_RC_OPEN_CONNECT_FAILED, "");
    // An empty text still has its length word, but no padding.
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x10, 0x00, 0x05, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 0}),
              bytes_of(frame, length));
}

TEST(QJN_Frame_Builder, FrameSizes)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    EXPECT_EQ(8u, QJN_frame_builder::channel_close(frame, 3));
    EXPECT_EQ(TL_MSG_CHANNEL_CLOSE, QJN_frame_builder::get_u16(frame + 2));
    EXPECT_EQ(12u, QJN_frame_builder::window_adjust(frame, 3, 100));
    EXPECT_EQ(20u, QJN_frame_builder::channel_open_confirm(frame, 3, 4, TL_INITIAL_WINDOW_SIZE));
    EXPECT_EQ(20u, QJN_frame_builder::channel_open(frame, 1, TL_INITIAL_WINDOW_SIZE, ""));
    // The 19 characters are padded to 20, on top of the 20 bytes an open with an empty text takes.
    EXPECT_EQ(40u, QJN_frame_builder::channel_open(frame, 1, TL_INITIAL_WINDOW_SIZE, "app:AT_FILE_MANAGER"));
}

TEST(QJN_Frame_Builder, BodyLongerThanAFrameIsRefusedNotCut)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    // The body is the request type, the length word and the padded text.
    const std::string fits(TL_MAX_BODY_SIZE - 8, 'h');
    EXPECT_EQ(MAX_TUNNEL_PACKET_SIZE, QJN_frame_builder::hello(frame, fits.c_str()));
    // One character more than the longest text that fits. It has to throw, since a shortened frame
    // would look valid to the peer.
    const std::string too_long(TL_MAX_BODY_SIZE - 7, 'h');
    EXPECT_THROW(QJN_frame_builder::hello(frame, too_long.c_str()), ESL_Exception);
}

TEST(QJN_Frame_Types, ValueNames)
{
    EXPECT_STREQ("TL_MSG_CHANNEL_WINDOW_ADJUST", NAME_eTL_MSG(6));
    EXPECT_STREQ("TL_MSG_CHANNEL_FAILURE", NAME_eTL_MSG(13));
    // 14 follows directly on a known value and -1 lies below the range; both must give the
    // fallback text and not read outside a table.
    EXPECT_STREQ("<Unknown:eTL_MSG>", NAME_eTL_MSG(14));
    EXPECT_STREQ("<Unknown:eTL_MSG>", NAME_eTL_MSG(-1));
    EXPECT_STREQ("TL_GREQUEST_HB", NAME_eTL_Global_Request_Type(1));
    EXPECT_STREQ("<Unknown:eTL_Global_Request_Type>", NAME_eTL_Global_Request_Type(2));
    EXPECT_STREQ("TL_RC_OPEN_ADMINISTRATIVELY_PROHIBITIED", NAME_eTL_Reason_Code(1));
    EXPECT_STREQ("<Unknown:eTL_Reason_Code>", NAME_eTL_Reason_Code(5));
}

// Keeps every queued frame; refuses from a chosen frame on.
class Recording_Sink : public QJN_frame_sink
{
public:
    int send_frame(const char* frame, size_t length) override
    {
        // The number of frames kept so far is the index of the next one: with refuse_from 1 the
        // first is kept and the second refused. The default SIZE_MAX is never reached.
        if (frames.size() == refuse_from)
            return -ENOMEM;
        frames.emplace_back(frame, length);
        return int(length);
    }

    std::vector<std::string> frames;
    size_t refuse_from = SIZE_MAX;
};

std::string payload_of(const std::string& frame)
{
    // Drops the size, type and channel number in front of the data.
    return frame.substr(TL_DATA_FRAME_PREFIX_SIZE);
}

TEST(QJN_Data_Frame_Cutter, CutsIntoPiecesOfThePeersMaximum)
{
    std::string data(10000, '\0');
    // The pattern repeats every 256 bytes while a piece holds 4120, which is no multiple of that,
    // so swapped or shifted pieces would not compare equal.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    Recording_Sink sink;
    // The result counts data only, not the 8 bytes in front of each piece: 10000 = 4120 + 4120 +
    // 1760, and the last frame is 1768 bytes, 0x06e8.
    EXPECT_EQ(10000, QJN_data_frame_cutter::send(sink, 0x01020304, data.data(), data.size(), 4128));
    ASSERT_EQ(3u, sink.frames.size());
    EXPECT_EQ(4128u, sink.frames[0].size());
    EXPECT_EQ(4128u, sink.frames[1].size());
    EXPECT_EQ(1768u, sink.frames[2].size());
    // The length is given because the prefix contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(std::string("\x10\x20\x00\x07\x01\x02\x03\x04", 8), sink.frames[0].substr(0, 8));
    EXPECT_EQ(std::string("\x06\xe8\x00\x07\x01\x02\x03\x04", 8), sink.frames[2].substr(0, 8));
    EXPECT_EQ(data, payload_of(sink.frames[0]) + payload_of(sink.frames[1]) + payload_of(sink.frames[2]));
}

TEST(QJN_Data_Frame_Cutter, PeerMaximumIsCappedAndSmallOnesAreRefused)
{
    const std::string data(100, 'x');
    struct Case
    {
        ESL_UINT32 peer_max;
        int result;
        size_t frames;
    } cases[] = {{60000, 100, 1}, {9, 100, 100}, {50, 100, 3}, {8, -EMSGSIZE, 0}, {0, -EMSGSIZE, 0}};
    // A maximum of 60000 is capped, so one frame does; 9 leaves one byte of data per frame; 50
    // leaves 42, giving 42 + 42 + 16; 8 and 0 leave no room for data, so nothing is queued.
    for (const Case& c : cases)
    {
        Recording_Sink sink;
        EXPECT_EQ(c.result, QJN_data_frame_cutter::send(sink, 1, data.data(), data.size(), c.peer_max)) << c.peer_max;
        EXPECT_EQ(c.frames, sink.frames.size()) << c.peer_max;
    }
    EXPECT_EQ(4120u, QJN_data_frame_cutter::piece_size(65535));
    EXPECT_FALSE(QJN_data_frame_cutter::usable_max_packet_size(8));
}

TEST(QJN_Data_Frame_Cutter, QueueFailureStopsTheCutting)
{
    const std::string data(10000, 'x');
    Recording_Sink sink;
    sink.refuse_from = 1;
    // The caller gets the sink's error and not the 4120 bytes already queued, although the first
    // frame stays with the sink.
    EXPECT_EQ(-ENOMEM, QJN_data_frame_cutter::send(sink, 1, data.data(), data.size(), 4128));
    EXPECT_EQ(1u, sink.frames.size());
}

} // namespace
