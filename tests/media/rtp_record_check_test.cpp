/*
 * Runs the record check over packets made by MakeRtpRecord and compares both the verdict and the
 * reason text. One test walks a table in which single header bytes are overwritten to break an
 * otherwise valid packet. The other varies the captured and original lengths to cover cut, short
 * and oversized records.
 */
#include "media/rtp_record_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtp_record_builder.h"

namespace {

// One row: the packet to build, an optional one-byte change, and the verdict and text expected for
// it.
struct CheckCase
{
    const char* name;
    int payloadType;
    size_t payloadBytes;
    size_t offset; // byte to overwrite, 0 for none
    uint8_t value;
    RtpRecordCheck::Result result;
    const char* text;
};

TEST(RtpRecordCheck, RefusesWhatCannotBePlayedWithItsReason)
{
    // Offsets count from the IP header: 0 is version and header length, 9 the protocol, 28 the
    // first RTP byte, 29 marker and payload type. An RTCP type of 200 in byte 29 reads as payload
    // type 200 & 0x7F = 72. The value 0x8F announces 15 CSRCs, so the headers would need 28 + 12 +
    // 60 = 100 bytes of an 80-byte record.
    const CheckCase cases[] = {
        {"mu-law", 0, 160, 0, 0, RtpRecordCheck::kAccepted, ""},
        {"A-law", 8, 240, 0, 0, RtpRecordCheck::kAccepted, ""},
        {"G.729 with SID", 18, 12, 0, 0, RtpRecordCheck::kAccepted, ""},
        {"G.729 SID only", 18, 2, 0, 0, RtpRecordCheck::kAccepted, ""},
        {"comfort noise", 13, 1, 0, 0, RtpRecordCheck::kComfortNoise, ""},
        {"mu-law 100 bytes", 0, 100, 0, 0, RtpRecordCheck::kRefused, "rtp payload 0, lth 100"},
        {"G.729 15 bytes", 18, 15, 0, 0, RtpRecordCheck::kRefused, "rtp payload 18, lth 15"},
        {"G.723", 4, 24, 0, 0, RtpRecordCheck::kRefused, "rtp payload 4"},
        {"RTCP sender report", 0, 160, 29, 200, RtpRecordCheck::kRefused, "rtp payload 72"},
        {"IPv6", 0, 160, 0, 0x60, RtpRecordCheck::kRefused, "ip version 6"},
        {"IP options", 0, 160, 0, 0x46, RtpRecordCheck::kRefused, "ip version 4"},
        {"TCP", 0, 160, 9, 6, RtpRecordCheck::kRefused, "ip protocoln 6"},
        {"RTP version 1", 0, 160, 28, 0x40, RtpRecordCheck::kRefused, "rtp version 1"},
        {"CSRC list past the end", 0, 40, 28, 0x8F, RtpRecordCheck::kRefused, "very short packet 80"},
        {"no payload", 0, 0, 0, 0, RtpRecordCheck::kRefused, "very short packet 40"},
    };
    for (const CheckCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RtpTestStream stream;
        stream.payloadType = c.payloadType;
        auto record = MakeRtpRecord(stream, 1, 2, std::vector<uint8_t>(c.payloadBytes, 0x55));
        // The IPv6 and IP options rows change byte 0, so offset 0 means no change only when the
        // value is 0 too.
        if (c.offset != 0 || c.value != 0)
            record[c.offset] = c.value;
        RtpRecordCheck check;
        const auto length = static_cast<uint32_t>(record.size());
        EXPECT_EQ(check.Check(record.data(), length, length), c.result);
        EXPECT_STREQ(check.text(), c.text);
    }
}

TEST(RtpRecordCheck, ReadsOnlyTheCapturedBytes)
{
    RtpRecordCheck check;
    const auto record = MakeRtpRecord(RtpTestStream{}, 1, 2, std::vector<uint8_t>(160, 0x55));
    // One byte less than the 40 that the IP, UDP and RTP headers need.
    const std::vector<uint8_t> headersOnly(record.begin(), record.begin() + 39);
    EXPECT_EQ(check.Check(headersOnly.data(), 39, 39), RtpRecordCheck::kRefused);
    EXPECT_STREQ(check.text(), "very short packet 39");
    EXPECT_EQ(check.Check(record.data(), 60, 200), RtpRecordCheck::kRefused);
    EXPECT_STREQ(check.text(), "truncated packet 60 of 200");
    // The zero bytes would also fail as IP version 0, so the expected text shows that the length
    // is judged first.
    const std::vector<uint8_t> huge(70000, 0);
    EXPECT_EQ(check.Check(huge.data(), 70000, 70000), RtpRecordCheck::kRefused);
    EXPECT_STREQ(check.text(), "very long packet 70000");
}

} // namespace
