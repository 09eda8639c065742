/*
 * Tests that a reader cuts a byte stream into tunnel frames and passes them to a handler, which
 * records what it gets as text. Helpers build the frames, through the frame builder or, where a
 * frame must be malformed, field by field. The fixture's feed() appends bytes to one receive
 * buffer and runs the reader, which lowers held_ to the bytes it has not used up. What one feed()
 * leaves over is therefore the start of the next, and tests that go on after an error first set
 * held_ back to 0.
 */
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fakes/recording_frame_handler.h"
#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/wire/qjn_frame_reader.h"

namespace {

using Strings = std::vector<std::string>;

// The builder returns the number of bytes written, which sizes the string; frames contain zero
// bytes, so no terminator could mark the end.
std::string hello(const char* hop)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return std::string(frame, QJN_frame_builder::hello(frame, hop));
}

std::string heartbeat()
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return std::string(frame, QJN_frame_builder::heartbeat(frame));
}

std::string channel_open(ESL_UINT32 sender, const char* addressee)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return std::string(frame, QJN_frame_builder::channel_open(frame, sender, 32768, addressee));
}

// A frame with any length field, type and body.
std::string raw_frame(unsigned length_field, unsigned type, const std::string& body)
{
    // The header is 4 bytes, length then type. The length is written as given, whether or not it
    // matches the body.
    std::string frame(4, '\0');
    QJN_frame_builder::put_u16(frame.data(), ESL_UINT16(length_field));
    QJN_frame_builder::put_u16(frame.data() + 2, ESL_UINT16(type));
    return frame + body;
}

std::string data_frame(ESL_UINT32 recipient, const std::string& payload)
{
    std::string prefix(4, '\0');
    QJN_frame_builder::put_u32(prefix.data(), recipient);
    // The length counts the header too: 4 bytes of header, 4 of recipient and the payload, so
    // "xyz" gives 11.
    return raw_frame(unsigned(8 + payload.size()), TL_MSG_CHANNEL_DATA, prefix + payload);
}

class QJN_Frame_Reader_Test : public ::testing::Test
{
protected:
    // Appends bytes to the receive buffer and reads what is whole.
    int feed(const std::string& bytes)
    {
        EXPECT_LE(held_ + bytes.size(), sizeof buffer_);
        std::memcpy(buffer_ + held_, bytes.data(), bytes.size());
        held_ += bytes.size();
        // The reader moves an unfinished frame to the front of buffer_ and sets held_ to its size,
        // so the next feed() continues it.
        return reader_.process_incoming(buffer_, held_, handler_);
    }

    QJN_frame_reader reader_{7};
    Recording_Frame_Handler handler_;
    char buffer_[MAX_TUNNEL_PACKET_SIZE];
    size_t held_ = 0;
};

TEST_F(QJN_Frame_Reader_Test, WaitsForAWholeHeaderAndFrame)
{
    const std::string frame = hello("abc");
    // Three bytes are less than a header. The next five complete it but not the frame, so all 8
    // stay held.
    EXPECT_EQ(0, feed(frame.substr(0, 3)));
    EXPECT_TRUE(handler_.messages.empty());
    EXPECT_EQ(0, feed(frame.substr(3, 5)));
    EXPECT_TRUE(handler_.messages.empty());
    EXPECT_EQ(8u, held_);
    EXPECT_EQ(0, feed(frame.substr(8)));
    EXPECT_EQ(Strings{"hello abc"}, handler_.messages);
    EXPECT_EQ(0u, held_);
}

TEST_F(QJN_Frame_Reader_Test, HandlesWholeFramesInOrderAndKeepsTheRest)
{
    const std::string third = channel_open(9, "app:AT_QUIB");
    EXPECT_EQ(0, feed(heartbeat() + data_frame(3, "xyz") + third.substr(0, 10)));
    EXPECT_EQ((Strings{"hb", "data 3 xyz"}), handler_.messages);
    ASSERT_EQ(10u, held_);
    EXPECT_EQ(third.substr(0, 10), std::string(buffer_, held_));
    EXPECT_EQ(0, feed(third.substr(10)));
    EXPECT_EQ("open 9 32768 4128 app:AT_QUIB", handler_.messages.back());
}

TEST_F(QJN_Frame_Reader_Test, EveryHandledTypeReachesItsHandler)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    std::string all;
    all += std::string(frame, QJN_frame_builder::channel_open_confirm(frame, 1, 2, 3));
    all += std::string(frame, QJN_frame_builder::channel_open_failure(frame, 4, TL_RC_OPEN_CONNECT_FAILED, "no"));
    all += std::string(frame, QJN_frame_builder::window_adjust(frame, 5, 6));
    all += std::string(frame, QJN_frame_builder::channel_close(frame, 8));
    all += data_frame(9, "");
    EXPECT_EQ(0, feed(all));
    // "data 9 " ends in a space because the payload is empty: a data frame of just 8 bytes is
    // valid.
    EXPECT_EQ((Strings{"confirm 1 2 3 4128", "failure 4 2 no", "adjust 5 6", "close 8", "data 9 "}), handler_.messages);
}

TEST_F(QJN_Frame_Reader_Test, LengthLimits)
{
    const std::string largest = data_frame(1, std::string(MAX_TUNNEL_PACKET_SIZE - 8, 'p'));
    ASSERT_EQ(MAX_TUNNEL_PACKET_SIZE, largest.size());
    EXPECT_EQ(0, feed(largest));
    EXPECT_EQ(1u, handler_.messages.size());

    for (unsigned bad_length : {4129u, 0xFFFFu, 3u, 0u})
    {
        held_ = 0;
        // Only the 4 header bytes are sent, so the reader must refuse on the length field alone
        // instead of waiting for a body. Lengths 3 and 0 are smaller than the header itself.
        EXPECT_EQ(-ENOTCONN, feed(raw_frame(bad_length, TL_MSG_CHANNEL_CLOSE, "")));
    }
}

TEST_F(QJN_Frame_Reader_Test, FramingErrors)
{
    // Each length field matches the bytes sent, so the reader sees a whole frame and has no reason
    // to wait. Bodies with zero bytes need an explicit size, or the string would stop at the first
    // one. In the last case 0xfffffff0 plus the frame's 16 bytes wraps to 0 in 32 bits, so a
    // bounds check that adds in 32 bits would miss it.
    const std::string cases[] = {
        raw_frame(8, 14, std::string(4, '\0')),                          // unknown type
        raw_frame(8, 0xFFFF, std::string(4, '\0')),                      // unknown type
        raw_frame(8, TL_MSG_GLOBAL_REQUEST, std::string("\0\0\0\2", 4)), // invalid union
        raw_frame(4, TL_MSG_CHANNEL_CLOSE, ""),                          // body too short
        raw_frame(6, TL_MSG_CHANNEL_DATA, "ab"),                         // data without recipient
        // A string longer than the frame: refused before anything is allocated.
        raw_frame(12, TL_MSG_GLOBAL_REQUEST, std::string("\0\0\0\0\x7f\xff\xff\xff", 8)),
        raw_frame(16, TL_MSG_CHANNEL_OPEN_FAILURE, std::string("\0\0\0\1\0\0\0\2\xff\xff\xff\xf0", 12)),
    };
    for (const std::string& frame : cases)
    {
        held_ = 0;
        EXPECT_EQ(-ENOTCONN, feed(frame));
    }
    EXPECT_TRUE(handler_.messages.empty());
}

TEST_F(QJN_Frame_Reader_Test, UnsupportedTypesEndTheTunnel)
{
    for (unsigned type : {1u, 2u, 8u, 9u, 11u, 12u, 13u})
    {
        held_ = 0;
        EXPECT_EQ(-ENOTCONN, feed(raw_frame(8, type, std::string(4, '\0')))) << type;
    }
    EXPECT_TRUE(handler_.messages.empty());
}

TEST_F(QJN_Frame_Reader_Test, OnlyGlobalRequestsBeforeHello)
{
    handler_.hello = false;
    EXPECT_EQ(0, feed(heartbeat()));
    EXPECT_EQ(-ENOTCONN, feed(channel_open(1, "app:AT_QUIB")));
    EXPECT_EQ(Strings{"hb"}, handler_.messages);

    // Frames behind a HELLO in the same read are accepted.
    held_ = 0;
    // The hello state changes in the middle of this read, so it has to be checked for each frame,
    // not once per call.
    EXPECT_EQ(0, feed(hello("peer") + channel_open(1, "app:AT_QUIB")));
    EXPECT_EQ((Strings{"hb", "hello peer", "open 1 32768 4128 app:AT_QUIB"}), handler_.messages);
}

TEST_F(QJN_Frame_Reader_Test, HandlerFailureEndsTheReading)
{
    handler_.result = -EPIPE;
    EXPECT_EQ(-EPIPE, feed(heartbeat() + heartbeat()));
    // The second heartbeat was whole and already buffered, yet it is not handled after the first
    // one's error.
    EXPECT_EQ(Strings{"hb"}, handler_.messages);
}

} // namespace
