// Times the recording decoder on a capture fed as the file manager feeds a
// download (blocks appended to the local file, then the download signals),
// writing the WAV file as the viewer does, against a bare libpcap read loop
// over the same capture; for G.711 captures against a bare decode-and-mix
// of the same payloads, for G.729 captures against bcg729 alone decoding the
// same frames.
//   decode_bench CAPTURE OUT.wav [--block BYTES]
extern "C" {
#include <bcg729/decoder.h>
}
#include <pcap/pcap.h>
#include <sys/resource.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>
#include <vector>

#include "esl/esl_object_manager.h"
#include "fed_download.h"
#include "media/frame_mixer.h"
#include "media/g711.h"
#include "median.h"
#include "viewer/playback/decoder.h"
#include "viewer/windows/message_boxes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options
{
    const char* capture = nullptr;
    const char* wav = nullptr;
    long block = 16384;
};

bool parse(int argc, char** argv, Options& options)
{
    if (argc != 3 && argc != 5)
        return false;
    options.capture = argv[1];
    options.wav = argv[2];
    if (argc == 5)
    {
        if (strcmp(argv[3], "--block") != 0)
            return false;
        options.block = strtol(argv[4], nullptr, 10);
    }
    return options.block > 0;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// On a shared machine the time the process itself ran compares better than
// wall time, which counts whatever else the machine does.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct DecodeResult
{
    double seconds = 0;
    double cpuSeconds = 0;
    long wavBytes = 0;
    bool success = false;
};

// What the file manager does for one download: each block is written to the
// local file and flushed before blockDownloaded announces it.
DecodeResult decode(const Options& options, const QString& localCapture)
{
    QFile source(QString::fromLocal8Bit(options.capture));
    QFile local(localCapture);
    if (!source.open(QIODevice::ReadOnly) || !local.open(QIODevice::WriteOnly))
    {
        fprintf(stderr, "decode_bench: cannot open %s or %s\n", options.capture, qPrintable(localCapture));
        exit(1);
    }
    DecodeResult result;
    Pemtor::Decoder decoder;
    QObject::connect(&decoder, &Pemtor::Decoder::blockDecoded,
                     [&](long, long wavDecoded) { result.wavBytes = wavDecoded; });
    QObject::connect(&decoder, &Pemtor::Decoder::stoppedDecoding, [&](bool success) { result.success = success; });
    std::vector<char> block(static_cast<size_t>(options.block));

    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    if (!decoder.startDecoding(QString::fromLocal8Bit(options.wav)))
        exit(1);
    feedAsDownload(source, local, localCapture, block);
    result.seconds = secondsSince(start);
    result.cpuSeconds = cpuSeconds() - cpuStart;
    return result;
}

// The capture through libpcap with the stdio buffer the recording decoder
// gives it, so the baselines read the file the way the decoder does.
pcap_t* openCapture(const char* capture)
{
    constexpr size_t kReadBufferBytes = 256 * 1024;
    char error[PCAP_ERRBUF_SIZE] = {};
    FILE* file = fopen(capture, "rb");
    if (file)
        setvbuf(file, nullptr, _IOFBF, kReadBufferBytes);
    pcap_t* pcap = file ? pcap_fopen_offline(file, error) : nullptr;
    if (!pcap)
    {
        fprintf(stderr, "decode_bench: cannot read %s: %s\n", capture, error);
        exit(1);
    }
    return pcap;
}

// The baseline: libpcap alone reading every record of the capture.
double bareLibpcapSeconds(const char* capture, long& records)
{
    const auto start = Clock::now();
    pcap_t* pcap = openCapture(capture);
    pcap_pkthdr* header;
    const u_char* data;
    unsigned checksum = 0;
    records = 0;
    while (pcap_next_ex(pcap, &header, &data) == 1)
    {
        checksum += data[header->caplen / 2];
        ++records;
    }
    pcap_close(pcap);
    const double seconds = secondsSince(start);
    if (checksum == 1)
        fprintf(stderr, " "); // keeps the loop's reads
    return seconds;
}

// An RTP stream as the decoder tells them apart: addresses, ports and SSRC.
struct StreamKey
{
    uint32_t source = 0;
    uint32_t destination = 0;
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint32_t ssrc = 0;

    bool operator==(const StreamKey& other) const
    {
        return std::tie(source, destination, sourcePort, destinationPort, ssrc) ==
               std::tie(other.source, other.destination, other.sourcePort, other.destinationPort, other.ssrc);
    }
};

uint16_t read16(const u_char* at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
uint32_t read32(const u_char* at)
{
    return uint32_t{read16(at)} << 16 | read16(at + 2);
}

constexpr int kMuLawPayloadType = 0;
constexpr int kALawPayloadType = 8;
constexpr int kG729PayloadType = 18;
constexpr size_t kG729SpeechBytes = 10;
constexpr size_t kG729SidBytes = 2;
constexpr int kG729FrameSamples = 80;

// The payload of an RTP record (IPv4 from its first byte, as in the
// recordings) with its payload type, or null for any other record.
const u_char* rtpPayload(const u_char* data, size_t length, StreamKey& key, size_t& payloadBytes, int& payloadType)
{
    constexpr size_t kUdpBytes = 8;
    constexpr size_t kRtpFixedBytes = 12;
    if (length < 20 || data[0] >> 4 != 4 || data[9] != 17)
        return nullptr;
    const size_t ipBytes = (data[0] & 0x0F) * 4u;
    if (ipBytes < 20 || length < ipBytes + kUdpBytes + kRtpFixedBytes)
        return nullptr;
    const u_char* udp = data + ipBytes;
    const u_char* rtp = udp + kUdpBytes;
    const size_t rtpBytes = length - ipBytes - kUdpBytes;
    if (rtp[0] >> 6 != 2)
        return nullptr;
    payloadType = rtp[1] & 0x7F;
    size_t header = kRtpFixedBytes + 4u * (rtp[0] & 0x0F);
    if ((rtp[0] & 0x10) != 0)
    {
        if (rtpBytes < header + 4)
            return nullptr;
        header += 4 + 4u * read16(rtp + header + 2);
    }
    if (rtpBytes < header)
        return nullptr;
    payloadBytes = rtpBytes - header;
    if ((rtp[0] & 0x20) != 0 && payloadBytes > 0)
    {
        const size_t padding = rtp[rtpBytes - 1];
        if (padding > payloadBytes)
            return nullptr;
        payloadBytes -= padding;
    }
    key = {read32(data + 12), read32(data + 16), read16(udp), read16(udp + 2), read32(rtp + 8)};
    return rtp + header;
}

struct Bcg729Stream
{
    StreamKey key;
    bcg729DecoderChannelContextStruct* decoder;
};

bcg729DecoderChannelContextStruct* decoderFor(std::vector<Bcg729Stream>& streams, const StreamKey& key)
{
    for (const Bcg729Stream& stream : streams)
        if (stream.key == key)
            return stream.decoder;
    bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
    if (!decoder)
    {
        fprintf(stderr, "decode_bench: no memory for a bcg729 decoder\n");
        exit(1);
    }
    streams.push_back({key, decoder});
    return decoder;
}

struct Bcg729Result
{
    double seconds = 0;
    double cpuSeconds = 0;
    long frames = 0;
};

// The G.729 baseline: libpcap reading the capture and bcg729 alone decoding
// its G.729 frames (10-byte speech frames, a trailing 2-byte silence
// description) with one decoder per stream, in capture order.
Bcg729Result bareBcg729(const char* capture)
{
    Bcg729Result result;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    pcap_t* pcap = openCapture(capture);
    std::vector<Bcg729Stream> streams;
    pcap_pkthdr* header;
    const u_char* data;
    int16_t samples[kG729FrameSamples];
    unsigned checksum = 0;
    while (pcap_next_ex(pcap, &header, &data) == 1)
    {
        StreamKey key;
        size_t bytes = 0;
        int payloadType = -1;
        const u_char* payload = rtpPayload(data, header->caplen, key, bytes, payloadType);
        // Other lengths are refused by the decoder too.
        if (!payload || payloadType != kG729PayloadType || bytes == 0 ||
            (bytes % kG729SpeechBytes != 0 && bytes % kG729SpeechBytes != kG729SidBytes))
            continue;
        bcg729DecoderChannelContextStruct* decoder = decoderFor(streams, key);
        for (size_t offset = 0; offset < bytes;)
        {
            const bool sid = bytes - offset == kG729SidBytes;
            const size_t frameBytes = sid ? kG729SidBytes : kG729SpeechBytes;
            bcg729Decoder(decoder, payload + offset, static_cast<uint8_t>(frameBytes), 0, sid ? 1 : 0, 0, samples);
            checksum += static_cast<uint16_t>(samples[kG729FrameSamples / 2]);
            offset += frameBytes;
            ++result.frames;
        }
    }
    pcap_close(pcap);
    for (const Bcg729Stream& stream : streams)
        closeBcg729DecoderChannel(stream.decoder);
    result.seconds = secondsSince(start);
    result.cpuSeconds = cpuSeconds() - cpuStart;
    if (checksum == 1)
        fprintf(stderr, " "); // keeps the decoded samples
    return result;
}

// A stream's payloads not mixed yet, as mu-law.
struct G711Stream
{
    StreamKey key;
    std::vector<uint8_t> pending;
    size_t mixed = 0;

    size_t waiting() const { return pending.size() - mixed; }
};

G711Stream& streamOf(std::vector<G711Stream>& streams, const StreamKey& key)
{
    for (G711Stream& stream : streams)
        if (stream.key == key)
            return stream;
    streams.push_back({key, {}, 0});
    return streams.back();
}

// The bare pipeline's WAV file: a 44-byte mu-law header, the samples in
// large writes, the sizes at the end.
class BareWav
{
public:
    static constexpr size_t kChunkBytes = 65536;

    explicit BareWav(const char* path) : _path(path), _file(fopen(path, "wb"))
    {
        _buffer.reserve(kChunkBytes);
        writeHeader(0);
    }
    void append(const uint8_t* samples, size_t n)
    {
        _buffer.insert(_buffer.end(), samples, samples + n);
        if (_buffer.size() >= kChunkBytes)
            flushBuffer();
    }
    void finish()
    {
        flushBuffer();
        if (!_file || fseek(_file, 0, SEEK_SET) != 0)
            fail();
        writeHeader(static_cast<uint32_t>(_bytes));
        if (fclose(_file) != 0)
            fail();
    }

private:
    void writeHeader(uint32_t size)
    {
        constexpr uint32_t kRate = 8000;
        uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm',
                              't', ' ', 16,  0,   0, 0, 7, 0, 1,   0,   0,   0,   0,   0,
                              0,   0,   0,   0,   1, 0, 8, 0, 'd', 'a', 't', 'a'};
        const auto putLe32 = [&header](int at, uint32_t value) {
            for (int i = 0; i < 4; ++i)
                header[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        putLe32(4, size + 36);
        putLe32(24, kRate);
        putLe32(28, kRate);
        putLe32(40, size);
        if (!_file || fwrite(header, 1, sizeof header, _file) != sizeof header)
            fail();
    }
    void flushBuffer()
    {
        if (!_file || fwrite(_buffer.data(), 1, _buffer.size(), _file) != _buffer.size())
            fail();
        _bytes += _buffer.size();
        _buffer.clear();
    }
    [[noreturn]] void fail() const
    {
        fprintf(stderr, "decode_bench: cannot write %s\n", _path);
        exit(1);
    }

    const char* _path;
    FILE* _file;
    std::vector<uint8_t> _buffer;
    size_t _bytes = 0;
};

// One 20 ms frame of every stream that has samples waiting (all of them
// while the capture runs), decoded with the G.711 tables and summed as the
// mixer sums them.
void mixFrame(std::vector<G711Stream>& streams, FrameMixer& mixer, BareWav& wav)
{
    int16_t linear[FrameMixer::kSamples];
    uint8_t frame[FrameMixer::kSamples];
    mixer.Clear();
    for (G711Stream& stream : streams)
    {
        const int n = static_cast<int>(std::min<size_t>(FrameMixer::kSamples, stream.waiting()));
        if (n == 0)
            continue;
        g711ToLinear(stream.pending.data() + stream.mixed, linear, n, G711Tables::kMuLaw);
        mixer.Add(0, linear, n);
        stream.mixed += static_cast<size_t>(n);
        if (stream.mixed >= BareWav::kChunkBytes)
        {
            stream.pending.erase(stream.pending.begin(), stream.pending.begin() + static_cast<long>(stream.mixed));
            stream.mixed = 0;
        }
    }
    mixer.ToMuLaw(frame);
    wav.append(frame, sizeof frame);
}

bool everyStreamHasAFrame(const std::vector<G711Stream>& streams)
{
    return std::all_of(streams.begin(), streams.end(),
                       [](const G711Stream& stream) { return stream.waiting() >= FrameMixer::kSamples; });
}

bool anyStreamWaits(const std::vector<G711Stream>& streams)
{
    return std::any_of(streams.begin(), streams.end(), [](const G711Stream& stream) { return stream.waiting() > 0; });
}

struct BareMixResult
{
    double seconds = 0;
    double cpuSeconds = 0;
    long frames = 0;
};

// The G.711 baseline, the decoder's work without its machinery, streaming
// as the decoder does: libpcap reads the capture, each stream's payloads
// wait in capture order (as mu-law) until every stream has 20 ms, which are
// then decoded with the G.711 tables, summed as the mixer sums them, encoded
// back to mu-law and written to a WAV file in 64 KiB writes. No jitter
// buffer, no concealment, no file I/O per frame.
BareMixResult bareG711DecodeAndMix(const char* capture, const char* wavPath)
{
    BareMixResult result;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    pcap_t* pcap = openCapture(capture);
    BareWav wav(wavPath);
    FrameMixer mixer;
    std::vector<G711Stream> streams;
    pcap_pkthdr* header;
    const u_char* data;
    while (pcap_next_ex(pcap, &header, &data) == 1)
    {
        StreamKey key;
        size_t bytes = 0;
        int payloadType = -1;
        const u_char* payload = rtpPayload(data, header->caplen, key, bytes, payloadType);
        if (!payload || (payloadType != kMuLawPayloadType && payloadType != kALawPayloadType))
            continue;
        std::vector<uint8_t>& pending = streamOf(streams, key).pending;
        const size_t at = pending.size();
        pending.insert(pending.end(), payload, payload + bytes);
        if (payloadType == kALawPayloadType)
            alawToUlaw(pending.data() + at, pending.data() + at, static_cast<int>(bytes));
        for (; everyStreamHasAFrame(streams); ++result.frames)
            mixFrame(streams, mixer, wav);
    }
    pcap_close(pcap);
    for (; anyStreamWaits(streams); ++result.frames)
        mixFrame(streams, mixer, wav);
    wav.finish();
    result.seconds = secondsSince(start);
    result.cpuSeconds = cpuSeconds() - cpuStart;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        fprintf(stderr, "usage: decode_bench CAPTURE OUT.wav [--block BYTES]\n");
        return 2;
    }
    ESL_Object_Manager::init();
    Pemtor::setMessageBoxPresenter([](const Pemtor::MessageBoxRequest& request) {
        fprintf(stderr, "decode_bench: message box: %s\n", qPrintable(request.text));
        return 1;
    });
    // Decoder and bare decode-and-mix take turns, five runs each: the medians
    // and the spread of the per-run ratios hold up on a shared machine.
    constexpr int kRuns = 5;
    const QString localCapture = QString::fromLocal8Bit(options.wav) + ".download.rrtp";
    const QString bareWav = QString::fromLocal8Bit(options.wav) + ".bare.wav";
    DecodeResult result;
    BareMixResult mix;
    std::vector<double> decoderWall, decoderCpu, mixWall, mixCpu, wallRatios;
    for (int run = 0; run < kRuns; ++run)
    {
        result = decode(options, localCapture);
        QFile::remove(localCapture);
        if (!result.success)
            break;
        decoderWall.push_back(result.seconds);
        decoderCpu.push_back(result.cpuSeconds);
        mix = bareG711DecodeAndMix(options.capture, QFile::encodeName(bareWav).constData());
        QFile::remove(bareWav);
        if (mix.frames == 0 || mix.seconds <= 0)
            continue;
        mixWall.push_back(mix.seconds);
        mixCpu.push_back(mix.cpuSeconds);
        wallRatios.push_back(result.seconds / mix.seconds);
    }
    if (!decoderWall.empty())
    {
        result.seconds = bench::median(decoderWall);
        result.cpuSeconds = bench::median(decoderCpu);
    }
    const double rss = peakRssMiB();
    long records = 0;
    const double bare = bareLibpcapSeconds(options.capture, records);
    const Bcg729Result g729 = bareBcg729(options.capture);

    const double audioSeconds = result.wavBytes / 8000.0;
    printf("capture: %s, %ld records, block %ld bytes\n", options.capture, records, options.block);
    printf("decoded: %.1f s of audio, %s\n", audioSeconds, result.success ? "success" : "FAILED");
    printf("decoder (median of %zu): %.3f s, %.0f x real time, peak RSS %.1f MiB\n", decoderWall.size(), result.seconds,
           result.seconds > 0 ? audioSeconds / result.seconds : 0.0, rss);
    printf("bare libpcap read loop: %.3f s (decoder / libpcap = %.1f)\n", bare, bare > 0 ? result.seconds / bare : 0.0);
    if (!mixWall.empty())
    {
        const double mixSeconds = bench::median(mixWall);
        const double mixCpuSeconds = bench::median(mixCpu);
        printf("decoder %.3f s (%.0f x real time, CPU %.3f s) vs bare G.711 decode-and-mix %.3f s (CPU %.3f s): "
               "decoder / bare = %.2f (CPU %.2f; runs %.2f-%.2f)\n",
               result.seconds, result.seconds > 0 ? audioSeconds / result.seconds : 0.0, result.cpuSeconds, mixSeconds,
               mixCpuSeconds, mixSeconds > 0 ? result.seconds / mixSeconds : 0.0,
               mixCpuSeconds > 0 ? result.cpuSeconds / mixCpuSeconds : 0.0,
               *std::min_element(wallRatios.begin(), wallRatios.end()),
               *std::max_element(wallRatios.begin(), wallRatios.end()));
    }
    if (g729.frames > 0)
    {
        const double wallRatio = g729.seconds > 0 ? result.seconds / g729.seconds : 0.0;
        const double cpuRatio = g729.cpuSeconds > 0 ? result.cpuSeconds / g729.cpuSeconds : 0.0;
        printf("bare bcg729 on the %ld G.729 frames: %.3f s (decoder / bare bcg729 = %.2f; "
               "in CPU time %.3f s / %.3f s = %.2f)\n",
               g729.frames, g729.seconds, wallRatio, result.cpuSeconds, g729.cpuSeconds, cpuRatio);
    }
    ESL_Object_Manager::term();
    return result.success ? 0 : 1;
}
