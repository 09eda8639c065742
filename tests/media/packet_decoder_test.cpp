/*
 * Feeds captured RTP records to the packet decoder and compares the mu-law audio it returns with
 * audio worked out here. Records carry capture times that drive the decoder's clock; after each
 * one, frames are pulled until none is left, and a drain plays out what is still buffered.
 * Expected samples come from G.711 formulas written out below or from a separate bcg729 decoder.
 * Further tests cover pairing and mixing of two directions, lost packets, refused records and the
 * clock.
 */
#include "media/packet_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "rtp_record_builder.h"

namespace {

constexpr int kFrame = 160;
// Decodes to 0: inverted it is 0, which leaves the bias 0x84 less itself.
constexpr uint8_t kSilence = 0xFF;
// Frames before a stream's first packet plays: the frame built at the first
// record's time and the jitter buffer's start delay of 320 samples.
constexpr int kLeadInFrames = 3;
// Samples by which the loss concealer holds G.711 audio back. The G.729 tests compare without this
// offset.
constexpr int kConcealerDelay = 30;
constexpr uint32_t kStartMs = 1000000;

// G.711 mu-law by its formulas (bias 0x84), independent of the tables.
int MuLawToLinear(uint8_t code)
{
    // Codes are stored inverted. 0x80 becomes 0x7F: mantissa 15 gives 120 + 132 = 252, shifted by
    // segment 7 to 32256, and less the bias 32124, the largest value.
    const int u = static_cast<uint8_t>(~code);
    const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? 0x84 - t : t - 0x84;
}

uint8_t LinearToMuLaw(int sample)
{
    const int sign = sample < 0 ? 0x80 : 0;
    // Clipping at 32635 keeps the sum with the bias within 32767, so the search can start at bit
    // 0x4000. For 1000 the sum is 1132, its highest bit 0x400 gives exponent 3, the mantissa is 1
    // and the code is 0xCE, which decodes to 988.
    int magnitude = std::min(std::abs(sample), 32635) + 0x84;
    int exponent = 7;
    for (int mask = 0x4000; (magnitude & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}

int ALawToLinear(uint8_t code)
{
    // Alternate bits are stored inverted, and a set sign bit means positive. 0xD5 becomes 0x80 and
    // decodes to 8, 0x55 becomes 0 and decodes to -8; no code stands for 0.
    const int a = code ^ 0x55;
    const int segment = (a & 0x70) >> 4;
    int t = (a & 0x0F) << 4;
    if (segment == 0)
    {
        t += 8;
    }
    else
    {
        // From segment 1 up, 0x100 is the leading bit that the code leaves out and 8 is the middle
        // of the step.
        t = (t + 0x108) << (segment - 1);
    }
    return (a & 0x80) ? t : -t;
}

// The amplitude must stay within 32767, since the cast to 16 bits does not clip.
std::vector<int16_t> Sine(size_t count, double hz, double amplitude)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 8000));
    return samples;
}

std::vector<uint8_t> MuLawOf(const std::vector<int16_t>& samples, size_t from, size_t count)
{
    std::vector<uint8_t> codes(count);
    for (size_t i = 0; i < count; ++i)
        codes[i] = LinearToMuLaw(samples[from + i]);
    return codes;
}

// Mean square of the decoded samples; a sine of amplitude 10000 gives about 5e7. The count must
// not be 0 and the range must lie inside the audio.
double Energy(const std::vector<uint8_t>& audio, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += std::pow(MuLawToLinear(audio[i]), 2);
    return sum / count;
}

// Feeds records as the recording decoder does and collects every frame.
class PacketDecoderTest : public ::testing::Test
{
protected:
    void Feed(const std::vector<uint8_t>& record, uint32_t timeMs)
    {
        FeedBytes(record.data(), static_cast<uint32_t>(record.size()), static_cast<uint32_t>(record.size()), timeMs);
    }
    void FeedBytes(const uint8_t* record, uint32_t captured, uint32_t original, uint32_t timeMs)
    {
        // One record can yield several frames or none: the first call takes the record, and calls
        // without one collect the rest until nullptr. Frames are copied before the next call, so
        // nothing here depends on how long the returned memory stays valid.
        for (const uint8_t* frame = decoder.ProcessPacket(record, captured, original, timeMs); frame != nullptr;
             frame = decoder.ProcessPacket(nullptr, 0, 0, 0))
        {
            audio.insert(audio.end(), frame, frame + kFrame);
        }
    }
    void Drain()
    {
        while (const uint8_t* frame = decoder.Drain())
            audio.insert(audio.end(), frame, frame + kFrame);
    }
    // Packets of `samples` (160 per packet), one record per 20 ms; packets
    // listed in `lost` are never captured.
    void FeedMuLawStream(const RtpTestStream& stream, const std::vector<int16_t>& samples, std::vector<int> lost = {})
    {
        // A lost packet still uses up its sequence number, timestamp and 20 ms, so the decoder
        // meets a hole. The sample count must be a multiple of 160, as MuLawOf does not check its
        // range.
        for (size_t packet = 0; packet * kFrame < samples.size(); ++packet)
        {
            if (std::find(lost.begin(), lost.end(), static_cast<int>(packet)) != lost.end())
                continue;
            const auto payload = MuLawOf(samples, packet * kFrame, kFrame);
            Feed(MakeRtpRecord(stream, static_cast<uint16_t>(packet), static_cast<uint32_t>(packet * kFrame), payload),
                 kStartMs + static_cast<uint32_t>(20 * packet));
        }
    }

    PacketDecoder decoder;
    // Frames are appended from the first one on, so an index is a position in time at 8 samples
    // per millisecond.
    std::vector<uint8_t> audio;
};

// Packets of 10, 20, 30 and 50 ms: the jitter buffer hands them out whole,
// in halves, or cut at frame boundaries, and the audio comes out unchanged.
class MuLawPacketSizeTest : public PacketDecoderTest, public ::testing::WithParamInterface<int>
{};

TEST_P(MuLawPacketSizeTest, PlaysThePayloadAfterTheLeadInAndDrainsToTheEnd)
{
    const int packetBytes = GetParam();
    // 2400 samples divide evenly into packets of 80, 160, 240 and 400 bytes, so the last packet is
    // full for all four sizes.
    const auto samples = Sine(2400, 440, 12000);
    const RtpTestStream stream;
    for (int packet = 0; packet * packetBytes < static_cast<int>(samples.size()); ++packet)
    {
        const auto payload = MuLawOf(samples, packet * packetBytes, packetBytes);
        Feed(MakeRtpRecord(stream, packet, packet * packetBytes, payload), kStartMs + packet * packetBytes / 8);
    }
    Drain();

    // The concealer's delay line still holds the call's last 30 samples.
    const size_t start = kLeadInFrames * kFrame + kConcealerDelay;
    const size_t played = samples.size() - kConcealerDelay;
    // That is 480 + 30 samples of lead-in and 2370 played, 2880 in all or 18 whole frames.
    ASSERT_EQ(audio.size(), start + played);
    for (size_t i = 0; i < start; ++i)
        ASSERT_EQ(audio[i], kSilence) << "lead-in sample " << i;
    for (size_t i = 0; i < played; ++i)
    {
        const uint8_t sent = LinearToMuLaw(samples[i]);
        // Decoded and coded again because two codes decode to 0: a sample of -1 is sent as 0x7F
        // but comes out as 0xFF.
        ASSERT_EQ(audio[start + i], LinearToMuLaw(MuLawToLinear(sent))) << "sample " << i;
    }
    EXPECT_EQ(decoder.StreamCount(), 1u);
    EXPECT_EQ(decoder.StoredPackets(), 0) << "every packet handed out is freed";
}

INSTANTIATE_TEST_SUITE_P(PacketSizes, MuLawPacketSizeTest, ::testing::Values(80, 160, 240, 400),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

TEST_F(PacketDecoderTest, ALawPayloadIsConvertedToMuLaw)
{
    RtpTestStream stream;
    stream.payloadType = 8;
    // 480 steps of 7, taken modulo 256, pass through all 256 codes, since 7 and 256 share no
    // factor.
    std::vector<uint8_t> codes(3 * kFrame);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<uint8_t>(i * 7);
    for (int packet = 0; packet < 3; ++packet)
    {
        const std::vector<uint8_t> payload(codes.begin() + packet * kFrame, codes.begin() + (packet + 1) * kFrame);
        Feed(MakeRtpRecord(stream, static_cast<uint16_t>(packet), packet * kFrame, payload), kStartMs + 20 * packet);
    }
    Drain();
    const size_t start = kLeadInFrames * kFrame + kConcealerDelay;
    ASSERT_EQ(audio.size(), start + codes.size() - kConcealerDelay);
    for (size_t i = 0; i + start < audio.size(); ++i)
    {
        const int want = ALawToLinear(codes[i]);
        // A-law levels do not fall on mu-law levels, so coding again shifts a value by part of a
        // step, and steps grow with the level.
        ASSERT_NEAR(MuLawToLinear(audio[start + i]), want, std::abs(want) / 8 + 16) << "sample " << i;
    }
}

TEST_F(PacketDecoderTest, TwoDirectionsArePairedAndMixedWithSaturation)
{
    const RtpTestStream forward;
    const RtpTestStream backward = forward.Mirrored(0x55667788);
    struct Case
    {
        int forwardLevel;
        int backwardLevel;
    };
    // The first sum, about 3000, fits. The other two, near 44000 either way, must clamp to full
    // scale instead of wrapping to the opposite sign.
    for (const Case level : {Case{1000, 2000}, Case{24000, 20000}, Case{-24000, -20000}})
    {
        SCOPED_TRACE(level.forwardLevel);
        // A fresh decoder per case, since streams and clock would otherwise carry over from the
        // case before.
        PacketDecoder local;
        std::vector<uint8_t> mixed;
        const uint8_t forwardCode = LinearToMuLaw(level.forwardLevel);
        const uint8_t backwardCode = LinearToMuLaw(level.backwardLevel);
        for (int packet = 0; packet < 6; ++packet)
        {
            const uint32_t at = kStartMs + 20 * packet;
            // Both directions share the capture time but have unrelated sequence numbers and
            // timestamps, so mixing cannot rely on those agreeing.
            for (const auto& record :
                 {MakeRtpRecord(forward, packet, packet * kFrame, std::vector<uint8_t>(kFrame, forwardCode)),
                  MakeRtpRecord(backward, packet + 900, packet * kFrame + 7777,
                                std::vector<uint8_t>(kFrame, backwardCode))})
            {
                for (const uint8_t* frame = local.ProcessPacket(record.data(), record.size(), record.size(), at); frame;
                     frame = local.ProcessPacket(nullptr, 0, 0, 0))
                {
                    mixed.insert(mixed.end(), frame, frame + kFrame);
                }
            }
        }
        ASSERT_EQ(local.StreamCount(), 2u);
        EXPECT_TRUE(local.Stream(0).paired());
        EXPECT_TRUE(local.Stream(1).paired());
        EXPECT_EQ(local.Stream(0).pair(), local.Stream(1).pair());

        const int sum = MuLawToLinear(forwardCode) + MuLawToLinear(backwardCode);
        const uint8_t expected = LinearToMuLaw(std::clamp(sum, -32767, 32767));
        const size_t start = kLeadInFrames * kFrame + kConcealerDelay;
        ASSERT_GE(mixed.size(), start + kFrame);
        for (size_t i = start; i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i], expected) << "sample " << i;
    }
}

TEST_F(PacketDecoderTest, SameAddressesWithAnotherSsrcIsANewUnpairedStream)
{
    const RtpTestStream forward;
    RtpTestStream second = forward;
    // By address this stream would match the mirrored one too, but that one already has a partner,
    // so this one must stay alone.
    second.ssrc = 0x0BADF00D;
    const std::vector<uint8_t> payload(kFrame, kSilence);
    Feed(MakeRtpRecord(forward, 1, 0, payload), kStartMs);
    Feed(MakeRtpRecord(forward.Mirrored(0x99), 1, 0, payload), kStartMs);
    Feed(MakeRtpRecord(second, 1, 0, payload), kStartMs);
    ASSERT_EQ(decoder.StreamCount(), 3u);
    EXPECT_TRUE(decoder.Stream(0).paired());
    EXPECT_TRUE(decoder.Stream(1).paired());
    EXPECT_FALSE(decoder.Stream(2).paired());
}

TEST_F(PacketDecoderTest, RemovingAPairOwnerLeavesThePartnerItsOwnCopy)
{
    const RtpTestStream forward;
    const std::vector<uint8_t> payload(kFrame, kSilence);
    Feed(MakeRtpRecord(forward, 1, 0, payload), kStartMs);
    Feed(MakeRtpRecord(forward.Mirrored(0x99), 1, 0, payload), kStartMs);
    // Copied by value, since the pair object may go away with the stream removed below.
    const RtpStreamPair shared = *decoder.Stream(1).pair();
    EXPECT_EQ(shared.firstSsrc, forward.ssrc);
    EXPECT_EQ(shared.secondSsrc, 0x99u);

    decoder.RemoveChannel(&decoder.Stream(0));
    ASSERT_EQ(decoder.StreamCount(), 1u);
    // Index 0 now names the former stream 1. It no longer counts as paired but keeps the pair's
    // data in a copy of its own.
    const PacketDecoderChannel& partner = decoder.Stream(0);
    EXPECT_FALSE(partner.paired());
    EXPECT_TRUE(partner.ownsPair());
    EXPECT_EQ(partner.pair()->firstSsrc, shared.firstSsrc);
    EXPECT_EQ(partner.pair()->secondSsrc, shared.secondSsrc);
}

TEST_F(PacketDecoderTest, LostMuLawPacketIsConcealed)
{
    const auto samples = Sine(12 * kFrame, 300, 10000);
    constexpr int kLost = 6;
    FeedMuLawStream(RtpTestStream{}, samples, {kLost});
    Drain();

    // 480 + 30 + 6 x 160 = 1470, the place where the missing packet would have played.
    const size_t lostAt = kLeadInFrames * kFrame + kConcealerDelay + kLost * kFrame;
    ASSERT_GE(audio.size(), lostAt + 2 * kFrame);
    const double original = Energy(MuLawOf(samples, kLost * kFrame, kFrame), 0, kFrame);
    // The first 10 ms of a loss repeat the last pitch period at full level.
    EXPECT_GT(Energy(audio, lostAt, 80), original / 2);
    // The bound is lower over the whole 20 ms, which leaves room for the repeated period to fade.
    EXPECT_GT(Energy(audio, lostAt, kFrame), original / 4);
    // The next packet plays again as sent (after the concealer's fade-in).
    const size_t next = lostAt + kFrame + 80;
    for (size_t i = 0; i < 80; ++i)
    {
        // Starts 80 samples into the packet after the loss, at sample 7 x 160 + 80 = 1200 of the
        // sine.
        const uint8_t sent = LinearToMuLaw(samples[(kLost + 1) * kFrame + 80 + i]);
        ASSERT_EQ(audio[next + i], LinearToMuLaw(MuLawToLinear(sent))) << i;
    }
    EXPECT_EQ(decoder.StoredPackets(), 0);
}

// G.729 payloads made with bcg729 here, and decoded again by a second,
// independent bcg729 decoder for the expected audio.
class G729StreamTest : public PacketDecoderTest
{
protected:
    // The 0 turns voice activity detection off, so a frame of 80 samples gives 10 bytes and not a
    // shorter silence frame. Encode checks that length.
    G729StreamTest() : encoder(initBcg729EncoderChannel(0)), reference(initBcg729DecoderChannel()) {}
    ~G729StreamTest() override
    {
        closeBcg729EncoderChannel(encoder);
        closeBcg729DecoderChannel(reference);
    }

    std::vector<uint8_t> Encode(const int16_t* samples)
    {
        std::vector<uint8_t> payload(20);
        uint8_t length = 0;
        // The encoder carries state from frame to frame, so packets must be encoded in the order
        // they are sent, two 10 ms frames at a time.
        bcg729Encoder(encoder, samples, payload.data(), &length);
        EXPECT_EQ(length, 10);
        bcg729Encoder(encoder, samples + 80, payload.data() + 10, &length);
        EXPECT_EQ(length, 10);
        return payload;
    }

    // The reference decode of one 20 ms packet, or of its loss.
    void Expect(const std::vector<uint8_t>* payload)
    {
        for (int half = 0; half < 2; ++half)
        {
            int16_t out[80];
            if (payload)
            {
                bcg729Decoder(reference, payload->data() + 10 * half, 10, 0, 0, 0, out);
            }
            else
            {
                // An erasure also moves the reference decoder's state on, so the packets after a
                // loss are expected as a decoder that was told of the loss plays them.
                bcg729Decoder(reference, nullptr, 0, 1, 0, 0, out);
            }
            expected.insert(expected.end(), out, out + 80);
        }
    }

    // Output within mu-law's quantisation of the expected audio.
    void CheckAgainstExpected()
    {
        // No concealer delay is added here, unlike in the G.711 tests.
        const size_t start = kLeadInFrames * kFrame;
        ASSERT_GE(audio.size(), start + expected.size());
        for (size_t i = 0; i < start; ++i)
            ASSERT_EQ(audio[i], kSilence) << i;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const int want = expected[i];
            ASSERT_NEAR(MuLawToLinear(audio[start + i]), want, std::abs(want) / 16 + 16) << "sample " << i;
        }
    }

    void FeedG729(int packets, int lost)
    {
        RtpTestStream stream;
        stream.payloadType = 18;
        const auto samples = Sine(static_cast<size_t>(packets) * kFrame, 330, 8000);
        for (int packet = 0; packet < packets; ++packet)
        {
            // Encoded even when it is then lost, because the sender's encoder has still processed
            // this audio and later packets build on that state. A lost index of -1 matches no
            // packet.
            const auto payload = Encode(samples.data() + packet * kFrame);
            Expect(packet == lost ? nullptr : &payload);
            if (packet == lost)
                continue;
            Feed(MakeRtpRecord(stream, packet, packet * kFrame, payload), kStartMs + 20 * packet);
        }
        Drain();
    }

    bcg729EncoderChannelContextStruct* encoder;
    bcg729DecoderChannelContextStruct* reference;
    std::vector<int16_t> expected;
};

TEST_F(G729StreamTest, DecodesSpeech)
{
    FeedG729(8, -1);
    CheckAgainstExpected();
    // Two silent outputs would also agree with each other; a mean square above 1e6 rules that out.
    EXPECT_GT(Energy(audio, kLeadInFrames * kFrame, 8 * kFrame), 1e6);
}

TEST_F(G729StreamTest, LostPacketIsDecodedAsAnErasure)
{
    constexpr int kLost = 4;
    FeedG729(8, kLost);
    CheckAgainstExpected();
    // Not the previous packet's audio over again.
    const size_t lost = (kLeadInFrames + kLost) * kFrame;
    EXPECT_FALSE(std::equal(audio.begin() + lost, audio.begin() + lost + kFrame, audio.begin() + lost - kFrame));
}

TEST_F(PacketDecoderTest, G729PayloadWithSilenceDescriptionIsAccepted)
{
    RtpTestStream stream;
    stream.payloadType = 18;
    // A 10-byte speech frame followed by a 2-byte silence descriptor. Each packet must still fill
    // one 20 ms frame, so two of them after the lead-in give five frames.
    const std::vector<uint8_t> payload(12, 0x5A);
    Feed(MakeRtpRecord(stream, 1, 0, payload), kStartMs);
    Feed(MakeRtpRecord(stream, 2, 160, payload), kStartMs + 20);
    Drain();
    EXPECT_EQ(decoder.StreamCount(), 1u);
    EXPECT_EQ(audio.size(), (kLeadInFrames + 2) * static_cast<size_t>(kFrame));
    EXPECT_EQ(decoder.StoredPackets(), 0);
}

TEST_F(PacketDecoderTest, BadRecordsAreSkippedWithoutMovingTheClock)
{
    const RtpTestStream good;
    const std::vector<uint8_t> payload(kFrame, 0x80);
    Feed(MakeRtpRecord(good, 1, 0, payload), kStartMs);
    ASSERT_EQ(audio.size(), size_t{kFrame});
    ASSERT_EQ(decoder.StreamCount(), 1u);

    // The record is 20 bytes of IPv4 header, 8 of UDP, 12 of RTP and 160 of payload. So byte 0
    // holds the IP version, byte 9 the protocol, and bytes 28 and 29 the start of the RTP header
    // with the payload type.
    auto record = MakeRtpRecord(good, 2, 160, payload);
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(std::vector<uint8_t>(record.begin(), record.begin() + 39)); // shorter than its headers
    auto withCsrc = record;
    withCsrc[28] = 0x8F; // CSRC list longer than the record
    bad.push_back(withCsrc);
    auto tcp = record;
    tcp[9] = 6;
    bad.push_back(tcp);
    auto ipv6 = record;
    ipv6[0] = 0x60;
    bad.push_back(ipv6);
    auto rtcp = record;
    rtcp[28] = 0x80;
    rtcp[29] = 200; // sender report: payload type 72 once masked
    bad.push_back(rtcp);
    auto foreign = record;
    foreign[29] = 4; // G.723
    bad.push_back(foreign);
    auto wrongLength = MakeRtpRecord(good, 2, 160, std::vector<uint8_t>(100, 0x80));
    bad.push_back(wrongLength);
    auto comfortNoise = MakeRtpRecord(good, 2, 160, std::vector<uint8_t>(1, 0x40));
    comfortNoise[29] = 13;
    bad.push_back(comfortNoise);
    // Stamped ten frames ahead, so a record that moved the clock would show up as extra audio.
    for (const auto& record : bad)
        Feed(record, kStartMs + 200);
    // Cut short by the capture: only 60 of the 200 bytes were captured.
    FeedBytes(record.data(), 60, static_cast<uint32_t>(record.size()), kStartMs + 200);
    // Far in the future: more than an hour ahead.
    Feed(record, kStartMs + 3600001);

    EXPECT_EQ(audio.size(), size_t{kFrame}) << "no bad record advanced the clock";
    EXPECT_EQ(decoder.StreamCount(), 1u);
    EXPECT_EQ(decoder.StoredPackets(), 1);
    // The same record that was refused when cut short or dated too far ahead is now taken whole,
    // and gives exactly one more frame.
    Feed(record, kStartMs + 20);
    EXPECT_EQ(audio.size(), 2u * kFrame);
    EXPECT_EQ(decoder.StreamCount(), 1u);
}

TEST_F(PacketDecoderTest, ClockWrapsAroundWithoutLosingFrames)
{
    const RtpTestStream stream;
    const std::vector<uint8_t> payload(kFrame, 0x80);
    // The third packet's time is start + 40, which wraps around to 9.
    const uint32_t start = 0xFFFFFFFFu - 30;
    for (int packet = 0; packet < 5; ++packet)
    {
        Feed(MakeRtpRecord(stream, packet, packet * kFrame, payload), start + 20u * packet);
    }
    EXPECT_EQ(audio.size(), 5u * kFrame);
}

// Capture times that jump weeks back and forth: the far records are
// refused, so neither weeks of frames are built nor is the call's clock
// moved away from the records that follow.
TEST_F(PacketDecoderTest, RecordsFarFromTheClockAreRefused)
{
    const RtpTestStream stream;
    const std::vector<uint8_t> payload(kFrame, 0x80);
    Feed(MakeRtpRecord(stream, 1, 0, payload), kStartMs);
    // About 12 days back here and 15 days ahead in the next record. Both distances are under half
    // the 32-bit range, so a signed difference can still tell past from future.
    Feed(MakeRtpRecord(stream, 2, kFrame, payload), kStartMs - 0x40000000u);
    Feed(MakeRtpRecord(stream, 3, 2 * kFrame, payload), kStartMs + 0x50000000u);
    EXPECT_EQ(audio.size(), size_t{kFrame});
    EXPECT_EQ(decoder.StoredPackets(), 1);
    Feed(MakeRtpRecord(stream, 4, 3 * kFrame, payload), kStartMs + 20);
    EXPECT_EQ(audio.size(), 2u * kFrame);
    EXPECT_EQ(decoder.StoredPackets(), 2);
}

TEST(PacketDecoderFirstCall, WithoutARecordReturnsNothing)
{
    PacketDecoder decoder;
    // Without a record there is no time to start from, and nullptr ends the caller's loop at once.
    EXPECT_EQ(decoder.ProcessPacket(nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(decoder.Drain(), nullptr);
}

TEST_F(PacketDecoderTest, SkipDecodingCountsFramesWithoutBuildingThem)
{
    const RtpTestStream stream;
    const auto record = MakeRtpRecord(stream, 1, 0, std::vector<uint8_t>(kFrame, 0x80));
    // The last argument turns decoding off. The call still returns a frame, so a caller's loop
    // counts it as usual, but the frame holds silence.
    const uint8_t* frame = decoder.ProcessPacket(record.data(), record.size(), record.size(), kStartMs, true);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + kFrame), std::vector<uint8_t>(kFrame, kSilence));
    EXPECT_EQ(decoder.ProcessPacket(nullptr, 0, 0, 0, true), nullptr);
}

TEST_F(PacketDecoderTest, SeventeenthStreamHasNoG729DecoderAndStaysSilent)
{
    const std::vector<uint8_t> payload(20, 0x5A);
    for (uint32_t ssrc = 1; ssrc <= 17; ++ssrc)
    {
        RtpTestStream stream;
        stream.payloadType = 18;
        stream.ssrc = ssrc;
        // Each stream starts again at kStartMs, 40 ms behind the last record of the one before,
        // and a step back this small is still accepted.
        for (int packet = 0; packet < 3; ++packet)
        {
            Feed(MakeRtpRecord(stream, packet, packet * kFrame, payload), kStartMs + 20 * packet);
        }
    }
    ASSERT_EQ(decoder.StreamCount(), 17u);
    EXPECT_EQ(decoder.Stream(15).decoderSlot(), 16);
    // Slots count from 1 and 0 means none. The first sixteen streams use up the decoders; packets
    // of the seventeenth must still be freed, as the last check shows.
    EXPECT_EQ(decoder.Stream(16).decoderSlot(), 0);
    Drain();
    EXPECT_EQ(decoder.StoredPackets(), 0);
}

} // namespace
