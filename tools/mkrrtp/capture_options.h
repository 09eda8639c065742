// Everything that decides what a written capture holds: the audio and codec
// of each direction, the endpoints, the impairments and the file format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mkrrtp/capture_writer.h"
#include "mkrrtp/codec.h"

struct AudioInput
{
    enum class Kind
    {
        kNone,
        kWavFile,
        kTone,
        kSilence
    };
    Kind kind = Kind::kNone;
    std::string wavPath;
    double toneHz = 0;
};

struct DirectionOptions
{
    AudioInput audio;
    Codec codec = Codec::kPcmu;
    int ptimeMs = 20;
    int64_t startOffsetMs = 0;    // first packet's time after the capture start
    std::optional<uint32_t> ssrc; // drawn from the seed when not given
};

struct Endpoint
{
    uint32_t addr = 0; // host order
    uint16_t port = 0; // the RTP port; RTCP uses the next one
};

struct ImpairmentOptions
{
    double jitterMs = 0; // each packet is captured up to this much late
    double lossPercent = 0;
    double reorderPercent = 0; // a packet swaps places with the next one
    double duplicatePercent = 0;
    std::optional<double> ssrcChangeAtSeconds; // new SSRC, sequence and timestamp from then on
    std::optional<int> foreignPayloadType;
    int foreignEvery = 10;               // one foreign packet after every this many voice packets
    double rtcpIntervalSeconds = 0;      // 0: no RTCP
    std::optional<double> wrapAtSeconds; // sequence and timestamp wrap to 0 at this media time
};

struct CaptureOptions
{
    static constexpr double kDefaultGeneratedSeconds = 5;

    DirectionOptions a;
    DirectionOptions b; // absent when its audio kind is kNone
    Endpoint endpointA{0x0A000001, 40000};
    Endpoint endpointB{0x0A000002, 50000};
    std::optional<double> durationSeconds;
    int amplitude = 8000;
    int64_t startTimeSeconds = 1700000000;
    uint64_t seed = 1;
    ImpairmentOptions impairments;
    CaptureFormat format;
    uint32_t truncateLastBytes = 0;
    std::string outputPath;

    bool hasB() const { return b.audio.kind != AudioInput::Kind::kNone; }
};
