/*
 * Alters one direction's RTP packets as the impairment options demand. changeSsrc() rewrites the
 * sender's list in place, foreignPackets() derives extra packets from the voice list, and
 * transmit() passes a list through loss, reordering, duplication and jitter. The methods keep no
 * state between calls: each active impairment starts its own generator, so turning one on does not
 * shift the choices of another.
 */
#include "mkrrtp/impairment_model.h"

#include <cmath>
#include <utility>

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kForeignEventPayload = 0x010A00A0; // event 1, volume 10, duration 160

} // namespace

ImpairmentModel::ImpairmentModel(const ImpairmentOptions& options, uint64_t seed, int direction)
    : _options(options), _seed(seed), _direction(direction)
{}

SeededRandom ImpairmentModel::random(Stream stream) const
{
    // The direction sits above the low 8 bits and the stream number within them, so the pairs stay
    // distinct: direction 1 with kLoss (3) gives 259, direction 0 gives 3.
    return SeededRandom(_seed, static_cast<uint64_t>(_direction) << 8 | stream);
}

void ImpairmentModel::changeSsrc(std::vector<RtpPacket>& packets, int64_t streamStartNs) const
{
    if (!_options.ssrcChangeAtSeconds)
        return;
    const int64_t changeNs = streamStartNs + std::llround(*_options.ssrcChangeAtSeconds * kNsPerSecond);
    size_t first = 0;
    // The search stops at the first packet not before the change, so the list must be in time
    // order.
    while (first < packets.size() && packets[first].timeNs < changeNs)
        ++first;
    if (first == packets.size())
        return;

    SeededRandom rng = random(kSsrcChange);
    uint32_t ssrc = static_cast<uint32_t>(rng.next());
    // A draw equal to the old SSRC would hide the change, so it is moved on by one.
    if (ssrc == packets[first].ssrc)
        ++ssrc;
    const uint16_t sequence = static_cast<uint16_t>(rng.next());
    const uint32_t timestamp = static_cast<uint32_t>(rng.next());
    // Copied beforehand because the loop's first pass overwrites this packet.
    const uint16_t oldSequence = packets[first].sequence;
    const uint32_t oldTimestamp = packets[first].timestamp;
    for (size_t i = first; i < packets.size(); ++i)
    {
        packets[i].ssrc = ssrc;
        // Keeps the distance from the first changed packet, even across a wrap: old numbers 65535
        // and 0 differ by 1 in 16 bits, so the second gets sequence + 1.
        packets[i].sequence = static_cast<uint16_t>(sequence + (packets[i].sequence - oldSequence));
        packets[i].timestamp = timestamp + (packets[i].timestamp - oldTimestamp);
    }
    packets[first].marker = true;
}

std::vector<RtpPacket> ImpairmentModel::foreignPackets(const std::vector<RtpPacket>& voice, int ptimeMs) const
{
    std::vector<RtpPacket> foreign;
    // Ruling out values below 1 also keeps the loop's start index from wrapping and its step from
    // being zero.
    if (!_options.foreignPayloadType || _options.foreignEvery < 1)
        return foreign;
    SeededRandom rng = random(kForeign);
    const uint32_t ssrc = static_cast<uint32_t>(rng.next());
    const uint16_t firstSequence = static_cast<uint16_t>(rng.next());
    // With foreignEvery 10 this picks indexes 9, 19, 29 and so on.
    for (size_t i = static_cast<size_t>(_options.foreignEvery) - 1; i < voice.size(); i += _options.foreignEvery)
    {
        RtpPacket packet = voice[i];
        packet.timeNs += ptimeMs * kNsPerMs / 2;
        packet.payloadType = *_options.foreignPayloadType;
        packet.marker = false;
        // Compared for each packet, since the voice SSRC may change partway through the list.
        packet.ssrc = voice[i].ssrc == ssrc ? ssrc + 1 : ssrc;
        packet.sequence = static_cast<uint16_t>(firstSequence + foreign.size());
        packet.payload = {static_cast<uint8_t>(kForeignEventPayload >> 24),
                          static_cast<uint8_t>(kForeignEventPayload >> 16),
                          static_cast<uint8_t>(kForeignEventPayload >> 8), static_cast<uint8_t>(kForeignEventPayload)};
        foreign.push_back(std::move(packet));
    }
    return foreign;
}

std::vector<RtpPacket> ImpairmentModel::transmit(std::vector<RtpPacket> packets) const
{
    // Loss comes first so that a lost packet is never duplicated. Jitter comes last so that an
    // original and its copy draw separate delays.
    packets = lose(std::move(packets));
    reorder(packets);
    packets = duplicate(std::move(packets));
    jitter(packets);
    return packets;
}

std::vector<RtpPacket> ImpairmentModel::lose(std::vector<RtpPacket> packets) const
{
    if (_options.lossPercent <= 0)
        return packets;
    SeededRandom rng = random(kLoss);
    std::vector<RtpPacket> kept;
    for (RtpPacket& packet : packets)
    {
        if (!rng.chance(_options.lossPercent))
            kept.push_back(std::move(packet));
    }
    return kept;
}

void ImpairmentModel::reorder(std::vector<RtpPacket>& packets) const
{
    if (_options.reorderPercent <= 0)
        return;
    SeededRandom rng = random(kReorder);
    // Exchanging capture times keeps the capture's times rising while the
    // later-sent packet is recorded first.
    for (size_t i = 0; i + 1 < packets.size(); ++i)
    {
        if (!rng.chance(_options.reorderPercent))
            continue;
        // For A at 0 ms and B at 20 ms the result is B at 0 and A at 20. The extra increment then
        // steps past A, so it is not delayed again.
        std::swap(packets[i], packets[i + 1]);
        std::swap(packets[i].timeNs, packets[i + 1].timeNs);
        ++i;
    }
}

std::vector<RtpPacket> ImpairmentModel::duplicate(std::vector<RtpPacket> packets) const
{
    if (_options.duplicatePercent <= 0)
        return packets;
    SeededRandom rng = random(kDuplicate);
    std::vector<RtpPacket> out;
    out.reserve(packets.size());
    for (RtpPacket& packet : packets)
    {
        const bool twice = rng.chance(_options.duplicatePercent);
        out.push_back(std::move(packet));
        if (!twice)
            continue;
        // Copied from the output list because the input packet has already been moved from.
        RtpPacket copy = out.back();
        copy.timeNs += kDuplicateDelayNs;
        out.push_back(std::move(copy));
    }
    return out;
}

void ImpairmentModel::jitter(std::vector<RtpPacket>& packets) const
{
    const int64_t maxDelayNs = std::llround(_options.jitterMs * kNsPerMs);
    if (maxDelayNs <= 0)
        return;
    SeededRandom rng = random(kJitter);
    // Delays can exceed the packet spacing and the list is not sorted again, so its order may
    // differ from its capture times.
    for (RtpPacket& packet : packets)
        packet.timeNs += static_cast<int64_t>(rng.below(static_cast<uint64_t>(maxDelayNs) + 1));
}
