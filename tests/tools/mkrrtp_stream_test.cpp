// The RTP streams mkrrtp writes: well-formed headers, packet counts, sizes
// and timing per codec and packet time, start offsets and WAV input.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <fstream>
#include <set>

#include "capture_test_support.h"
#include "media/g711.h"
#include "mkrrtp/audio_source.h"
#include "mkrrtp/byte_writer.h"
#include "mkrrtp/rtp_packetiser.h"
#include "mkrrtp/wav_reader.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// One sample at 8000 Hz lasts 125 microseconds.
constexpr int64_t kNsPerSample = 125'000;

// Sequence numbers one apart, timestamps in step with capture times, one SSRC.
void expectConsistentTiming(const std::vector<UdpRtpView>& packets, const std::vector<int64_t>& times)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on; here it also keeps the
    // loop from reading past the shorter list.
    ASSERT_EQ(packets.size(), times.size());
    for (size_t i = 1; i < packets.size(); ++i)
    {
        EXPECT_EQ(static_cast<uint16_t>(packets[i].sequence - packets[i - 1].sequence), 1) << "packet " << i;
        // Unsigned subtraction gives the right distance even when the timestamp wraps between the
        // two packets.
        const uint32_t samples = packets[i].timestamp - packets[0].timestamp;
        // A 20 ms packet advances the timestamp by 160, and 160 times 125,000 ns is 20 ms.
        EXPECT_EQ(times[i] - times[0], samples * kNsPerSample) << "packet " << i;
        EXPECT_EQ(packets[i].ssrc, packets[0].ssrc);
    }
}

// Lists the capture times of one flow in file order, so that index i belongs to packet i of
// recordsOf for the same flow. The destination address is not compared, so flows differing only in
// that would be mixed.
std::vector<int64_t> timesOf(const CaptureContents& contents, const Flow& flow)
{
    std::vector<int64_t> times;
    for (const CaptureRecord& record : contents.records)
    {
        const auto view = parseRecord(record);
        if (view && view->flow.srcAddr == flow.srcAddr && view->flow.srcPort == flow.srcPort &&
            view->flow.dstPort == flow.dstPort)
        {
            times.push_back(record.timeNs);
        }
    }
    return times;
}

TEST(MkrrtpStream, TwoDirectionsHaveWellFormedMirroredStreams)
{
    CaptureOptions options = toneCapture(1.2);
    options.b.audio = {AudioInput::Kind::kTone, {}, 440};
    options.b.codec = Codec::kPcma;
    options.a.startOffsetMs = 3;
    options.b.startOffsetMs = 250;
    const CaptureContents contents = writeAndRead(options);
    ASSERT_EQ(contents.openError, "");
    EXPECT_EQ(contents.linkType, DLT_RAW);
    // Reading stopped at a clean end of file and not inside a damaged record.
    EXPECT_EQ(contents.endResult, PCAP_ERROR_BREAK);

    for (const UdpRtpView& view : allRecords(contents))
    {
        EXPECT_TRUE(view.ipChecksumOk);
        EXPECT_TRUE(view.udpChecksumOk);
        EXPECT_TRUE(view.lengthsOk);
        EXPECT_EQ(view.rtpVersion, 2);
    }
    // Direction B joins at 250 ms while A is still sending, so this checks that both streams are
    // merged by time.
    for (size_t i = 1; i < contents.records.size(); ++i)
        EXPECT_LE(contents.records[i - 1].timeNs, contents.records[i].timeNs);

    const Flow a = flowA(options);
    const std::vector<UdpRtpView> sentA = recordsOf(contents, a);
    const std::vector<UdpRtpView> sentB = recordsOf(contents, a.reversed());
    ASSERT_EQ(sentA.size(), 60u);
    ASSERT_EQ(sentB.size(), 60u);
    // 1.2 s make 60 packets of 20 ms per direction; a total of 120 shows that the file holds
    // nothing besides the two streams.
    EXPECT_EQ(contents.records.size(), 120u);
    EXPECT_EQ(sentA[0].payloadType, kPayloadTypePcmu);
    EXPECT_EQ(sentB[0].payloadType, kPayloadTypePcma);
    EXPECT_NE(sentA[0].ssrc, sentB[0].ssrc);
    EXPECT_TRUE(sentA[0].marker);
    EXPECT_FALSE(sentA[1].marker);

    // The start offsets are whole milliseconds, so the expected times are exact in a microsecond
    // file as well as in a nanosecond one.
    const int64_t start = options.startTimeSeconds * 1'000'000'000;
    const std::vector<int64_t> timesA = timesOf(contents, a);
    const std::vector<int64_t> timesB = timesOf(contents, a.reversed());
    EXPECT_EQ(timesA.front(), start + 3 * kNsPerMs);
    EXPECT_EQ(timesB.front(), start + 250 * kNsPerMs);
    expectConsistentTiming(sentA, timesA);
    expectConsistentTiming(sentB, timesB);
}

// One codec and packet time, with the number of packets and the payload size they must give for a
// tone of the stated length.
struct PacketCase
{
    const char* name;
    Codec codec;
    int ptimeMs;
    double seconds;
    size_t packets;
    size_t payloadBytes;
};

class MkrrtpPacketSize : public ::testing::TestWithParam<PacketCase>
{};

TEST_P(MkrrtpPacketSize, CountSizeAndTimestampStepFollowCodecAndPacketTime)
{
    const PacketCase& c = GetParam();
    CaptureOptions options = toneCapture(c.seconds);
    options.a.codec = c.codec;
    options.a.ptimeMs = c.ptimeMs;
    const CaptureContents contents = writeAndRead(options);
    // Takes the records of every flow, so a packet outside direction A would upset the count.
    const std::vector<UdpRtpView> packets = allRecords(contents);
    ASSERT_EQ(packets.size(), c.packets);
    for (const UdpRtpView& packet : packets)
    {
        EXPECT_EQ(packet.rtpPayload.size(), c.payloadBytes);
        EXPECT_EQ(packet.payloadType, codecPayloadType(c.codec));
    }
    EXPECT_EQ(packets[1].timestamp - packets[0].timestamp, static_cast<uint32_t>(c.ptimeMs * 8));
    expectConsistentTiming(packets, timesOf(contents, flowA(options)));
}

// G.711 uses one byte per sample, so 20 ms take 160 bytes; G.729 uses 10 bytes per 10 ms, so 30 ms
// take 30. The padded case has 0.21 s or 1680 samples: ten full packets and a half one, hence 11.
// Under Annex B a steady tone counts as speech throughout and gives the same figures as plain
// G.729.
INSTANTIATE_TEST_SUITE_P(Codecs, MkrrtpPacketSize,
                         ::testing::Values(PacketCase{"Pcmu10", Codec::kPcmu, 10, 1.2, 120, 80},
                                           PacketCase{"Pcmu20", Codec::kPcmu, 20, 1.2, 60, 160},
                                           PacketCase{"Pcmu30", Codec::kPcmu, 30, 1.2, 40, 240},
                                           PacketCase{"Pcma20", Codec::kPcma, 20, 1.2, 60, 160},
                                           PacketCase{"G729_10", Codec::kG729, 10, 1.2, 120, 10},
                                           PacketCase{"G729_20", Codec::kG729, 20, 1.2, 60, 20},
                                           PacketCase{"G729_30", Codec::kG729, 30, 1.2, 40, 30},
                                           // A short last packet is filled with silence.
                                           PacketCase{"PaddedLastPacket", Codec::kPcmu, 20, 0.21, 11, 160},
                                           PacketCase{"G729AnnexBTone", Codec::kG729AnnexB, 20, 1.2, 60, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MkrrtpStream, G729AnnexBSendsSilenceDescriptionsAndGapsInSilence)
{
    // Speech, a second of silence, speech again.
    std::vector<int16_t> audio = AudioSource::tone(500, 8000, 4000);
    // The samples added by resize are zero, which makes the silent stretch.
    audio.resize(12000);
    const std::vector<int16_t> more = AudioSource::tone(700, 8000, 4000);
    audio.insert(audio.end(), more.begin(), more.end());
    RtpStreamConfig config;
    config.codec = Codec::kG729AnnexB;
    // Calls the packetiser directly, without a capture file, so the times and timestamps are those
    // it assigns itself.
    const std::vector<RtpPacket> packets = RtpPacketiser(config).packetise(audio);

    // The 16,000 samples would fill 100 packets of 160 if all were sent, so fewer packets mean
    // that some of the silence was skipped.
    ASSERT_LT(packets.size(), 100u);
    std::set<size_t> sizes;
    size_t gaps = 0;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        sizes.insert(packets[i].payload.size());
        EXPECT_EQ(packets[i].payloadType, kPayloadTypeG729);
        // Holds without any offset because with the default configuration both the time and the
        // timestamp count from zero.
        EXPECT_EQ(packets[i].timeNs, static_cast<int64_t>(packets[i].timestamp) * kNsPerSample);
        if (i == 0)
            continue;
        // Sequence numbers count sent packets and so rise by one even across a gap, while the
        // timestamp counts elapsed samples and jumps.
        EXPECT_EQ(static_cast<uint16_t>(packets[i].sequence - packets[i - 1].sequence), 1);
        // A packet covers 160 samples, so a larger step means that at least one packet time passed
        // with nothing sent.
        const bool afterGap = packets[i].timestamp - packets[i - 1].timestamp > 160;
        // The first packet after nothing was sent starts a talk spurt.
        EXPECT_EQ(packets[i].marker, afterGap) << i;
        gaps += afterGap;
    }
    EXPECT_GT(gaps, 0u);
    EXPECT_TRUE(sizes.count(20));
    EXPECT_TRUE(sizes.count(2) || sizes.count(12)) << "no silence description";
    // A speech frame has 10 bytes and a silence description 2. A packet of two frames can thus
    // hold a description alone (2), one speech frame (10), speech and then a description (12), or
    // two speech frames (20).
    for (size_t size : sizes)
        EXPECT_TRUE(size == 2 || size == 10 || size == 12 || size == 20) << size;
}

TEST(MkrrtpStream, G729AnnexBOnSilenceSendsOneDescriptionOnly)
{
    CaptureOptions options = toneCapture(2);
    options.a.audio = {AudioInput::Kind::kSilence, {}, 0};
    options.a.codec = Codec::kG729AnnexB;
    const std::vector<UdpRtpView> packets = allRecords(writeAndRead(options));
    // Two seconds would be 100 packets of 20 ms. As the silence does not change, one description
    // at the start is enough and nothing follows it.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].rtpPayload.size(), 2u);
}

// Builds a WAV file in memory with a 44-byte header. The samples are written as 16-bit values
// whatever the other arguments say; these change header fields only, which is enough for files
// that must be refused.
std::vector<uint8_t> wavBytes(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 8000,
                              uint16_t bits = 16, uint16_t format = 1)
{
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes, false);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.text("RIFF");
    // The RIFF size leaves out the first 8 bytes: 4 for the WAVE tag, 24 for the format chunk and
    // 8 for the data chunk's header make 36.
    out.u32(36 + dataBytes);
    out.text("WAVEfmt ");
    out.u32(16);
    out.u16(format);
    out.u16(channels);
    out.u32(rate);
    // Bytes per second: 8000 samples of one 16-bit channel give 16,000.
    out.u32(rate * channels * bits / 8);
    out.u16(static_cast<uint16_t>(channels * bits / 8));
    out.u16(bits);
    out.text("data");
    out.u32(dataBytes);
    for (int16_t s : samples)
        out.u16(static_cast<uint16_t>(s));
    return bytes;
}

TEST(MkrrtpStream, WavInputIsEncodedSampleForSample)
{
    std::vector<int16_t> samples(800);
    // A ramp from -16000 to 15960 in steps of 40, so both signs and many levels are encoded and a
    // shift by one sample would show.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 40 - 16000);
    TempFile wav("input.wav");
    {
        const std::vector<uint8_t> bytes = wavBytes(samples);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before anything reads it.
        std::ofstream(wav.path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    for (Codec codec : {Codec::kPcmu, Codec::kPcma})
    {
        CaptureOptions options;
        options.a.audio = {AudioInput::Kind::kWavFile, wav.path(), 0};
        options.a.codec = codec;
        options.a.ptimeMs = 10;
        const std::vector<UdpRtpView> packets = allRecords(writeAndRead(options));
        // No duration is set, so the file's 800 samples decide: ten packets of 80.
        ASSERT_EQ(packets.size(), 10u);
        const int law = codec == Codec::kPcma ? G711Tables::kALaw : G711Tables::kMuLaw;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            // Sample 85, for example, is byte 5 of packet 1.
            ASSERT_EQ(packets[i / 80].rtpPayload[i % 80], linearToG711(samples[i], law)) << "sample " << i;
        }
    }
}

TEST(MkrrtpStream, DurationCutsOrPadsWavInput)
{
    TempFile wav("short.wav");
    {
        const std::vector<uint8_t> bytes = wavBytes(std::vector<int16_t>(400, 1000));
        std::ofstream(wav.path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const AudioInput audio{AudioInput::Kind::kWavFile, wav.path(), 0};
    // Without a duration all 400 samples are kept. 0.02 s cuts them to 160, and 0.1 s asks for
    // 800, so zeros follow from index 400 on.
    EXPECT_EQ(AudioSource::load(audio, std::nullopt, 0).size(), 400u);
    EXPECT_EQ(AudioSource::load(audio, 0.02, 0).size(), 160u);
    const std::vector<int16_t> padded = AudioSource::load(audio, 0.1, 0);
    ASSERT_EQ(padded.size(), 800u);
    EXPECT_EQ(padded[399], 1000);
    EXPECT_EQ(padded[400], 0);
}

struct BadWavCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
};

TEST(MkrrtpStream, UnsuitableWavFilesAreRefusedWithTheirReason)
{
    std::vector<uint8_t> truncatedFormat = wavBytes({1, 2});
    // Keeps the 12-byte RIFF header and the 8-byte header of the format chunk, which then promises
    // 16 bytes that are not there.
    truncatedFormat.resize(20);
    std::vector<uint8_t> noData = wavBytes({});
    // Ends the file right behind the complete format chunk, so no data chunk follows.
    noData.resize(36);
    // The text case has 12 bytes, as long as a RIFF header, so its content must be refused and not
    // its length. From stereo to float, each case departs from a valid file in one argument only.
    const std::vector<BadWavCase> cases = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a RIFF WAVE file"},
        {"stereo", wavBytes({1, 2}, 2), "not mono"},
        {"16 kHz", wavBytes({1, 2}, 1, 16000), "not 8000 Hz"},
        {"8-bit", wavBytes({1, 2}, 1, 8000, 8), "not 16-bit"},
        {"float", wavBytes({1, 2}, 1, 8000, 16, 3), "not PCM"},
        {"cut format", truncatedFormat, "runs past the end"},
        {"no data", noData, "no audio data"},
    };
    for (const BadWavCase& c : cases)
    {
        try
        {
            WavReader::parse(c.bytes, c.name);
            ADD_FAILURE() << c.name << " accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.name << ": " << error.what();
        }
    }
    EXPECT_THROW(WavReader::read("/nonexistent/mkrrtp.wav"), std::runtime_error);
}

TEST(MkrrtpStream, WavDataSizeBeyondTheFileUsesWhatIsThere)
{
    std::vector<uint8_t> bytes = wavBytes({5, 6, 7});
    bytes.resize(bytes.size() - 1); // half a sample missing; the header still claims three
    // Five data bytes remain, which hold the two whole samples 5 and 6; the single byte left of
    // the third is dropped.
    EXPECT_EQ(WavReader::parse(bytes, "cut"), (std::vector<int16_t>{5, 6}));
}

} // namespace
