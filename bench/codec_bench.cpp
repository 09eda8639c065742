// Times one hour of G.729 decoding through the codec bank against bare
// bcg729 on the same frames, and one hour of G.711 decoding with loss
// concealment against real time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <vector>

#include "media/codec_bank.h"
#include "media/g711.h"
#include "media/packet_loss_concealer.h"
#include "median.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {

constexpr int kSampleRate = 8000;
constexpr int kSecondsPerHour = 3600;
constexpr int kFrame = kG729FrameSamples;
constexpr int kFramesPerHour = kSecondsPerHour * kSampleRate / kFrame; // 360000 frames of 10 ms
constexpr int kPayloadBytes = 2 * kG729SpeechBytes;                    // 20 ms per RTP packet
constexpr int kRepetitions = 5;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// On a shared machine the time this thread ran compares better than wall
// time, which counts whatever else the machine does.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A voiced sound whose pitch and loudness drift, so every frame differs.
std::vector<int16_t> syntheticSpeech(int samples)
{
    std::vector<int16_t> signal(samples);
    double phase = 0;
    for (int i = 0; i < samples; ++i)
    {
        const double t = static_cast<double>(i) / kSampleRate;
        const double pitch = 120 + 40 * std::sin(2 * std::numbers::pi * 0.3 * t);
        phase += 2 * std::numbers::pi * pitch / kSampleRate;
        const double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.7 * t);
        signal[i] = static_cast<int16_t>(
            envelope * (5000 * std::sin(phase) + 2500 * std::sin(3 * phase) + 1200 * std::sin(7 * phase)));
    }
    return signal;
}

// Speech frames only (silence compression off), 10 bytes each.
std::vector<uint8_t> encodeFrames(const std::vector<int16_t>& signal)
{
    auto* encoder = initBcg729EncoderChannel(0);
    std::vector<uint8_t> frames(signal.size() / kFrame * kG729SpeechBytes);
    for (size_t f = 0; f < signal.size() / kFrame; ++f)
    {
        uint8_t length = 0;
        bcg729Encoder(encoder, signal.data() + f * kFrame, frames.data() + f * kG729SpeechBytes, &length);
    }
    closeBcg729EncoderChannel(encoder);
    return frames;
}

// Both decoders add up all their samples, so equal sums show they did the
// same work.
int64_t sum(const int16_t* samples, int n)
{
    int64_t total = 0;
    for (int i = 0; i < n; ++i)
        total += samples[i];
    return total;
}

struct Timing
{
    double seconds;
    double cpuSeconds;
    int64_t checksum;
};

Timing decodeBare(const std::vector<uint8_t>& frames)
{
    auto* decoder = initBcg729DecoderChannel();
    int16_t samples[kFrame];
    int64_t checksum = 0;
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();
    for (size_t offset = 0; offset < frames.size(); offset += kG729SpeechBytes)
    {
        bcg729Decoder(decoder, frames.data() + offset, kG729SpeechBytes, 0, 0, 0, samples);
        checksum += sum(samples, kFrame);
    }
    const Timing timing{secondsSince(start), threadCpuSeconds() - cpuStart, checksum};
    closeBcg729DecoderChannel(decoder);
    return timing;
}

Timing decodeThroughBank(const std::vector<uint8_t>& frames)
{
    CodecBank bank;
    const int slot = bank.AllocDecoder();
    int16_t samples[2 * kFrame];
    int64_t checksum = 0;
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();
    for (size_t offset = 0; offset < frames.size(); offset += kPayloadBytes)
    {
        bank.DecodeG729Payload(frames.data() + offset, samples, kPayloadBytes, slot);
        checksum += sum(samples, 2 * kFrame);
    }
    return {secondsSince(start), threadCpuSeconds() - cpuStart, checksum};
}

// The two run in turns, each going first every other time, so that a load
// that comes and goes falls on both alike.
void benchG729()
{
    std::printf("encoding %d G.729 frames (one hour)...\n", kFramesPerHour);
    const auto frames = encodeFrames(syntheticSpeech(kFramesPerHour * kFrame));

    std::vector<double> bare;
    std::vector<double> bank;
    std::vector<double> ratios;
    std::vector<double> wallRatios;
    for (int r = 0; r < kRepetitions; ++r)
    {
        Timing b{};
        Timing l{};
        if (r % 2 == 0)
        {
            b = decodeBare(frames);
            l = decodeThroughBank(frames);
        }
        else
        {
            l = decodeThroughBank(frames);
            b = decodeBare(frames);
        }
        if (b.checksum != l.checksum)
            std::printf("WARNING: outputs differ (%lld vs %lld)\n", static_cast<long long>(b.checksum),
                        static_cast<long long>(l.checksum));
        bare.push_back(b.cpuSeconds);
        bank.push_back(l.cpuSeconds);
        ratios.push_back(l.cpuSeconds / b.cpuSeconds);
        wallRatios.push_back(l.seconds / b.seconds);
    }
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "G.729 decode, one hour, median of %d in CPU time: codec bank %.3f s (%.0f x real time) vs bare bcg729 %.3f s: "
        "bank / bare = %.3f (runs %.3f..%.3f; wall time %.3f; target <= 1.1)\n",
        kRepetitions, bench::median(bank), kSecondsPerHour / bench::median(bank), bench::median(bare),
        bench::median(ratios), *lowest, *highest, bench::median(wallRatios));
}

// One hour of mu-law in 20 ms packets, losing one packet in 25 and a burst
// of eight every minute, decoded and concealed as the packet decoder does.
void benchG711()
{
    constexpr int kPacket = 160;
    constexpr int kPackets = kSecondsPerHour * kSampleRate / kPacket;
    const auto speech = syntheticSpeech(kSampleRate * 10);
    std::vector<uint8_t> mulaw(speech.size());
    linearBlockToG711(speech.data(), mulaw.data(), static_cast<int>(speech.size()), G711Tables::kMuLaw);

    double best = 1e30;
    int64_t checksum = 0;
    for (int r = 0; r < kRepetitions; ++r)
    {
        PacketLossConcealer concealer;
        int16_t linear[kPacket];
        int16_t output[kPacket];
        checksum = 0;
        const auto start = Clock::now();
        for (int p = 0; p < kPackets; ++p)
        {
            const bool lost = p % 25 == 24 || p % 3000 < 8;
            const size_t offset = static_cast<size_t>(p) * kPacket % mulaw.size();
            if (!lost)
                g711ToLinear(mulaw.data() + offset, linear, kPacket, G711Tables::kMuLaw);
            concealer.process(lost ? nullptr : linear, output, kPacket);
            checksum += output[p % kPacket];
        }
        best = std::min(best, secondsSince(start));
    }
    std::printf("G.711 decode with concealment, one hour, best of %d: %.3f s, %.0f x real time (checksum %lld)\n",
                kRepetitions, best, kSecondsPerHour / best, static_cast<long long>(checksum));
}

} // namespace

int main()
{
    benchG729();
    benchG711();
    return 0;
}
