// What happens to one direction's packets between the phone and the capture:
// an SSRC change at the sender, foreign payload packets beside the voice,
// and on the way losses, reordering, duplicates and capture-time jitter.
// Every choice comes from the seed, each impairment from its own stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mkrrtp/capture_options.h"
#include "mkrrtp/rtp_packet.h"
#include "mkrrtp/seeded_random.h"

class ImpairmentModel
{
public:
    // Bytes of a foreign packet's payload (an RFC 4733 event's size).
    static constexpr size_t kForeignPayloadBytes = 4;
    // A duplicate reaches the capture this long after its original.
    static constexpr int64_t kDuplicateDelayNs = 1000;

    ImpairmentModel(const ImpairmentOptions& options, uint64_t seed, int direction);

    // From streamStartNs + the change time on, the sender uses a new SSRC and
    // new random sequence and timestamp origins; the first packet is marked.
    void changeSsrc(std::vector<RtpPacket>& packets, int64_t streamStartNs) const;

    // Packets of a foreign payload type sent between the voice packets, half a
    // packet time after every foreignEvery-th one, under their own SSRC and
    // sequence so the voice stream stays as it was.
    std::vector<RtpPacket> foreignPackets(const std::vector<RtpPacket>& voice, int ptimeMs) const;

    // The packets that reach the capture, with their capture times; their
    // order in the capture follows from those times.
    std::vector<RtpPacket> transmit(std::vector<RtpPacket> packets) const;

private:
    enum Stream : uint64_t
    {
        kSsrcChange = 1,
        kForeign,
        kLoss,
        kReorder,
        kDuplicate,
        kJitter
    };

    SeededRandom random(Stream stream) const;
    std::vector<RtpPacket> lose(std::vector<RtpPacket> packets) const;
    void reorder(std::vector<RtpPacket>& packets) const;
    std::vector<RtpPacket> duplicate(std::vector<RtpPacket> packets) const;
    void jitter(std::vector<RtpPacket>& packets) const;

    ImpairmentOptions _options;
    uint64_t _seed;
    int _direction;
};
