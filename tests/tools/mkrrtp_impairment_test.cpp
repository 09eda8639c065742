// Each impairment does what it says and nothing else, from the seed alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "capture_test_support.h"
#include "mkrrtp/capture_composer.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// 500 packets of 20 ms in direction A.
CaptureOptions tenSeconds()
{
    return toneCapture(10);
}

// Writes and reads the capture and keeps the packets from endpoint A to B in file order; RTCP and
// direction B use other ports or addresses and drop out.
std::vector<UdpRtpView> packetsOf(const CaptureOptions& options)
{
    return recordsOf(writeAndRead(options), flowA(options));
}

// Capture times keyed by sequence number.
std::map<uint16_t, int64_t> timesBySequence(const CaptureContents& contents)
{
    // Needs every record to parse, as the result is used unchecked. A repeated sequence number
    // would keep its first time, so this suits streams without duplicates and shorter than 65,536
    // packets.
    std::map<uint16_t, int64_t> times;
    for (const CaptureRecord& record : contents.records)
        times.emplace(parseRecord(record)->sequence, record.timeNs);
    return times;
}

// Gives the complete file content, so that comparing two results covers record headers and times
// as well as packets. The options are copied because only the output path changes.
std::vector<uint8_t> fileBytes(const CaptureOptions& options, const std::string& name)
{
    TempFile file(name);
    CaptureOptions copy = options;
    copy.outputPath = file.path();
    CaptureComposer(copy).write();
    std::ifstream in(file.path(), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Combines the impairments and lets both directions send, each with its own codec, so that the
// seed test covers their random choices together.
CaptureOptions everyImpairment()
{
    CaptureOptions options = tenSeconds();
    options.b.audio = {AudioInput::Kind::kTone, {}, 300};
    options.b.codec = Codec::kG729AnnexB;
    options.impairments = {.jitterMs = 5,
                           .lossPercent = 5,
                           .reorderPercent = 5,
                           .duplicatePercent = 5,
                           .ssrcChangeAtSeconds = 3,
                           .foreignPayloadType = 101,
                           .foreignEvery = 7,
                           .rtcpIntervalSeconds = 1,
                           .wrapAtSeconds = 2};
    return options;
}

TEST(MkrrtpImpairment, SameSeedGivesTheSameFileAndAnotherSeedAnother)
{
    CaptureOptions options = everyImpairment();
    const std::vector<uint8_t> first = fileBytes(options, "first.rrtp");
    EXPECT_EQ(fileBytes(options, "second.rrtp"), first);
    // The first two files use the default seed, so this check depends on that default not being 2.
    options.seed = 2;
    EXPECT_NE(fileBytes(options, "third.rrtp"), first);
}

TEST(MkrrtpImpairment, LossDropsPacketsAndKeepsTheRest)
{
    const std::vector<UdpRtpView> clean = packetsOf(tenSeconds());
    CaptureOptions options = tenSeconds();
    options.impairments.lossPercent = 10;
    const std::vector<UdpRtpView> lossy = packetsOf(options);
    // At 10 percent about 50 of the 500 packets should go. The bounds accept 11 to 99 losses, wide
    // enough for chance but not for a rate that is far off.
    EXPECT_GT(lossy.size(), 400u);
    EXPECT_LT(lossy.size(), 490u);
    // What is left is the clean stream in order, untouched.
    auto next = clean.begin();
    for (const UdpRtpView& packet : lossy)
    {
        // The search resumes at the last match, so a packet that came too early in the clean
        // stream is not found again and the iterator ends up at the end.
        next = std::find_if(next, clean.end(), [&](const UdpRtpView& c) { return c.sequence == packet.sequence; });
        ASSERT_NE(next, clean.end()) << "sequence " << packet.sequence << " out of order or invented";
        EXPECT_EQ(next->udpPayload, packet.udpPayload);
    }
}

TEST(MkrrtpImpairment, DuplicateRecordsACopyOneMicrosecondLater)
{
    CaptureOptions options = tenSeconds();
    options.impairments.duplicatePercent = 10;
    const CaptureContents contents = writeAndRead(options);
    const std::vector<UdpRtpView> packets = allRecords(contents);
    // About 50 copies are expected on top of the 500 packets; 11 to 89 are accepted.
    EXPECT_GT(packets.size(), 510u);
    EXPECT_LT(packets.size(), 590u);
    // Starts at 1 for the first packet, which the loop does not visit; after that each change of
    // sequence number counts one more.
    size_t distinct = 1;
    for (size_t i = 1; i < packets.size(); ++i)
    {
        if (packets[i].sequence != packets[i - 1].sequence)
        {
            // The difference is cut to 16 bits so that the step from 65535 to 0 also counts as 1.
            EXPECT_EQ(static_cast<uint16_t>(packets[i].sequence - packets[i - 1].sequence), 1);
            ++distinct;
            continue;
        }
        EXPECT_EQ(packets[i].udpPayload, packets[i - 1].udpPayload);
        // A copy directly follows its original, with the same bytes and a capture time 1000 ns
        // later.
        EXPECT_EQ(contents.records[i].timeNs - contents.records[i - 1].timeNs, 1000);
    }
    EXPECT_EQ(distinct, 500u);
}

// Compares slot by slot with the clean capture. The times stay with their slots and only the
// packets move: sequence numbers 10, 11, 12 may become 11, 10, 12 at the same three times.
TEST(MkrrtpImpairment, ReorderSwapsNeighboursAndKeepsCaptureTimesRising)
{
    const CaptureContents clean = writeAndRead(tenSeconds());
    CaptureOptions options = tenSeconds();
    options.impairments.reorderPercent = 10;
    const CaptureContents reordered = writeAndRead(options);
    const std::vector<UdpRtpView> before = allRecords(clean);
    const std::vector<UdpRtpView> after = allRecords(reordered);
    ASSERT_EQ(after.size(), before.size());
    size_t swaps = 0;
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(reordered.records[i].timeNs, clean.records[i].timeNs);
        if (after[i].sequence == before[i].sequence)
            continue;
        // A swapped pair: this packet and the next trade places.
        ASSERT_LT(i + 1, after.size());
        EXPECT_EQ(after[i].udpPayload, before[i + 1].udpPayload);
        EXPECT_EQ(after[i + 1].udpPayload, before[i].udpPayload);
        ++swaps;
        // Steps over the partner, which has just been checked; with the loop's own increment the
        // next slot is the one after the pair.
        ++i;
    }
    // At 10 percent some tens of swaps are expected among 500 packets; 11 to 59 are accepted.
    EXPECT_GT(swaps, 10u);
    EXPECT_LT(swaps, 60u);
}

TEST(MkrrtpImpairment, JitterDelaysEachPacketWithinTheBound)
{
    // The undelayed times, looked up by sequence number because jitter changes the file order.
    // Both captures use the same seed, so the numbers match; at() throws if one does not.
    const std::map<uint16_t, int64_t> nominal = timesBySequence(writeAndRead(tenSeconds()));
    CaptureOptions options = tenSeconds();
    options.impairments.jitterMs = 30;
    const CaptureContents jittered = writeAndRead(options);
    ASSERT_EQ(jittered.records.size(), nominal.size());
    int64_t largest = 0;
    bool outOfOrder = false;
    for (size_t i = 0; i < jittered.records.size(); ++i)
    {
        const UdpRtpView packet = *parseRecord(jittered.records[i]);
        const int64_t delay = jittered.records[i].timeNs - nominal.at(packet.sequence);
        EXPECT_GE(delay, 0);
        EXPECT_LE(delay, 30 * kNsPerMs);
        largest = std::max(largest, delay);
        if (i > 0)
        {
            EXPECT_LE(jittered.records[i - 1].timeNs, jittered.records[i].timeNs);
            // Counts as out of order when the record before is not the direct predecessor. A
            // packet due at 0 ms and delayed by 29 lands behind one due at 20 ms and delayed by 2,
            // as 29 is later than 22.
            outOfOrder |= parseRecord(jittered.records[i - 1])->sequence != static_cast<uint16_t>(packet.sequence - 1);
        }
    }
    // With 500 delays, at least one should come near the 30 ms bound; this catches a jitter that
    // is much weaker than asked for.
    EXPECT_GT(largest, 25 * kNsPerMs);
    EXPECT_TRUE(outOfOrder) << "30 ms of jitter on 20 ms packets should reorder some";
}

TEST(MkrrtpImpairment, SsrcChangeStartsANewStreamAtTheChosenTime)
{
    CaptureOptions options = tenSeconds();
    options.impairments.ssrcChangeAtSeconds = 4;
    const std::vector<UdpRtpView> packets = packetsOf(options);
    const std::vector<UdpRtpView> clean = packetsOf(tenSeconds());
    ASSERT_EQ(packets.size(), 500u);
    // Four seconds hold 200 packets of 20 ms, so packets 0 to 199 must equal the clean ones,
    // headers included.
    for (size_t i = 0; i < 200; ++i)
        EXPECT_EQ(packets[i].udpPayload, clean[i].udpPayload);
    EXPECT_NE(packets[200].ssrc, packets[199].ssrc);
    EXPECT_TRUE(packets[200].marker);
    // Starts at 201 because the new stream may choose its own first sequence number and timestamp
    // at packet 200; from there on the steps must be regular again.
    for (size_t i = 201; i < packets.size(); ++i)
    {
        EXPECT_EQ(packets[i].ssrc, packets[200].ssrc);
        EXPECT_EQ(static_cast<uint16_t>(packets[i].sequence - packets[i - 1].sequence), 1);
        EXPECT_EQ(packets[i].timestamp - packets[i - 1].timestamp, 160u);
        // Only the audio is compared, since the RTP headers now belong to another stream.
        EXPECT_EQ(packets[i].rtpPayload, clean[i].rtpPayload);
    }
}

TEST(MkrrtpImpairment, ForeignPacketsTravelBesideAnUnchangedVoiceStream)
{
    CaptureOptions options = tenSeconds();
    options.impairments.foreignPayloadType = 101;
    options.impairments.foreignEvery = 10;
    const CaptureContents contents = writeAndRead(options);
    const std::vector<UdpRtpView> clean = packetsOf(tenSeconds());
    std::vector<UdpRtpView> voice;
    std::vector<UdpRtpView> foreign;
    for (UdpRtpView& packet : allRecords(contents))
        (packet.payloadType == 101 ? foreign : voice).push_back(packet);
    ASSERT_EQ(voice.size(), clean.size());
    // Comparing whole RTP packets shows that the added ones take no sequence numbers from the
    // voice stream.
    for (size_t i = 0; i < voice.size(); ++i)
        EXPECT_EQ(voice[i].udpPayload, clean[i].udpPayload);
    ASSERT_EQ(foreign.size(), 50u);
    for (size_t i = 0; i < foreign.size(); ++i)
    {
        EXPECT_NE(foreign[i].ssrc, voice[0].ssrc);
        EXPECT_EQ(static_cast<uint16_t>(foreign[i].sequence - foreign[0].sequence), i);
        // Every tenth voice packet is followed by a foreign one with its timestamp: the first goes
        // with voice packet 9, the second with 19, and the fiftieth with 499.
        EXPECT_EQ(foreign[i].timestamp, voice[10 * i + 9].timestamp);
    }
    // Each foreign packet lies half a packet time after its voice packet.
    for (size_t i = 0; i + 1 < contents.records.size(); ++i)
    {
        if (parseRecord(contents.records[i + 1])->payloadType != 101)
            continue;
        EXPECT_EQ(contents.records[i + 1].timeNs - contents.records[i].timeNs, 10 * kNsPerMs);
    }
}

TEST(MkrrtpImpairment, RtcpSenderReportsGoToTheNextPortsAtTheInterval)
{
    CaptureOptions options = tenSeconds();
    options.impairments.rtcpIntervalSeconds = 2;
    const CaptureContents contents = writeAndRead(options);
    const Flow rtcpFlow = flowA(options).rtcp();
    const std::vector<UdpRtpView> reports = recordsOf(contents, rtcpFlow);
    const std::vector<UdpRtpView> voice = recordsOf(contents, flowA(options));
    ASSERT_EQ(reports.size(), 4u); // at 2, 4, 6 and 8 s; the last packet goes at 9.98 s
    ASSERT_EQ(voice.size(), 500u);
    for (size_t i = 0; i < reports.size(); ++i)
    {
        const std::vector<uint8_t>& rtcp = reports[i].udpPayload;
        // A sender report without report blocks takes 28 bytes, and the source description behind
        // it at least 8 more.
        ASSERT_GE(rtcp.size(), 28u + 8u);
        // In RTCP, 0x80 is version 2 with no report blocks and type 200 a sender report; 0x81 and
        // 202 below are a source description with one chunk.
        EXPECT_EQ(rtcp[0], 0x80);
        EXPECT_EQ(rtcp[1], 200);
        EXPECT_EQ(be32(&rtcp[4]), voice[0].ssrc);
        // By 2 s the packets from 0 to 1.98 s have gone out, which makes 100; the one due at
        // exactly 2 s is not counted yet.
        EXPECT_EQ(be32(&rtcp[20]), 100 * (i + 1)); // packets sent
        EXPECT_EQ(rtcp[28], 0x81);
        EXPECT_EQ(rtcp[29], 202);
        EXPECT_EQ(rtcp.size() % 4, 0u);
    }
}

TEST(MkrrtpImpairment, WrapTakesSequenceAndTimestampThroughZeroAtTheChosenTime)
{
    for (int ptimeMs : {10, 20, 30})
    {
        CaptureOptions options = tenSeconds();
        options.a.ptimeMs = ptimeMs;
        options.impairments.wrapAtSeconds = 3;
        const std::vector<UdpRtpView> packets = packetsOf(options);
        // The packet sent at 3 s: index 300, 150 or 100 for packet times of 10, 20 and 30 ms.
        const size_t atWrap = 3000 / ptimeMs;
        EXPECT_EQ(packets[atWrap].sequence, 0) << ptimeMs;
        EXPECT_EQ(packets[atWrap].timestamp, 0u) << ptimeMs;
        EXPECT_EQ(packets[atWrap - 1].sequence, 65535) << ptimeMs;
        // One packet before zero, at 8 samples per millisecond: for 20 ms that is -160, which as
        // an unsigned 32-bit value is 4294967136.
        EXPECT_EQ(packets[atWrap - 1].timestamp, static_cast<uint32_t>(-8 * ptimeMs)) << ptimeMs;
    }
}

TEST(MkrrtpImpairment, EachImpairmentDrawsFromItsOwnStream)
{
    // Switching jitter on must not change which packets are lost.
    CaptureOptions lossOnly = tenSeconds();
    lossOnly.impairments.lossPercent = 10;
    CaptureOptions lossAndJitter = lossOnly;
    lossAndJitter.impairments.jitterMs = 5;
    std::vector<uint16_t> first;
    std::vector<uint16_t> second;
    for (const UdpRtpView& p : packetsOf(lossOnly))
        first.push_back(p.sequence);
    for (const UdpRtpView& p : packetsOf(lossAndJitter))
        second.push_back(p.sequence);
    // Only the set of surviving packets matters here, so sorting takes their order in the file out
    // of the comparison.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
}

} // namespace
