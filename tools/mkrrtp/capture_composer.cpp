/*
 * Turns the options into a recorded capture. Each direction runs through its own pipeline: stream
 * parameters, audio, packets, impairments, then a sort by time. The directions present are merged
 * into one list, which is encoded and written in that order. Random draws come from the one seed
 * with differing salts, so the stream identities do not depend on how much randomness other steps
 * use.
 */
#include "mkrrtp/capture_composer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "mkrrtp/audio_source.h"
#include "mkrrtp/capture_writer.h"
#include "mkrrtp/impairment_model.h"
#include "mkrrtp/ipv4_udp_encoder.h"
#include "mkrrtp/rtcp_reporter.h"
#include "mkrrtp/seeded_random.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint64_t kIdentitySalt = 0x1D;
constexpr uint64_t kIpIdentSalt = 0x1E;
constexpr int kSamplesPerMs = 8;
constexpr int kSequenceSpan = 65536;

} // namespace

RtpStreamConfig CaptureComposer::streamConfig(int direction) const
{
    const DirectionOptions& side = direction == 0 ? _options.a : _options.b;
    const Flow flowAB{_options.endpointA.addr, _options.endpointB.addr, _options.endpointA.port,
                      _options.endpointB.port};
    SeededRandom rng(_options.seed, kIdentitySalt + (static_cast<uint64_t>(direction) << 8));
    RtpStreamConfig config;
    config.codec = side.codec;
    config.ptimeMs = side.ptimeMs;
    config.flow = direction == 0 ? flowAB : flowAB.reversed();
    // Drawn even when an SSRC is given, so that setting one leaves the sequence and timestamp
    // drawn below unchanged.
    const uint32_t drawnSsrc = static_cast<uint32_t>(rng.next());
    config.ssrc = side.ssrc.value_or(drawnSsrc);
    config.firstSequence = static_cast<uint16_t>(rng.next());
    config.firstTimestamp = static_cast<uint32_t>(rng.next());
    if (_options.impairments.wrapAtSeconds)
    {
        // Chosen so that the packet and the sample at the wrap time carry 0.
        const int64_t wrapMs = std::llround(*_options.impairments.wrapAtSeconds * 1000);
        // A wrap at 5 s with 20 ms packets falls on packet 250, so the first number is 65286. When
        // the index is a multiple of 65536, the cast turns 65536 into 0.
        config.firstSequence = static_cast<uint16_t>(kSequenceSpan - (wrapMs / side.ptimeMs) % kSequenceSpan);
        config.firstTimestamp = static_cast<uint32_t>(-static_cast<int64_t>(wrapMs * kSamplesPerMs));
    }
    config.startNs = _options.startTimeSeconds * kNsPerSecond + side.startOffsetMs * kNsPerMs;
    return config;
}

std::vector<Datagram> CaptureComposer::composeDirection(int direction) const
{
    const DirectionOptions& side = direction == 0 ? _options.a : _options.b;
    const RtpStreamConfig config = streamConfig(direction);
    const std::vector<int16_t> audio = AudioSource::load(side.audio, _options.durationSeconds, _options.amplitude);
    std::vector<RtpPacket> sent = RtpPacketiser(config).packetise(audio);

    const ImpairmentModel model(_options.impairments, _options.seed, direction);
    // The SSRC change comes first, so that the foreign packets and reports are derived from the
    // stream after it. Both must also be made before transmit, which takes sent over by move.
    model.changeSsrc(sent, config.startNs);
    std::vector<RtpPacket> foreign = model.foreignPackets(sent, side.ptimeMs);
    std::vector<Datagram> out =
        RtcpReporter(_options.impairments.rtcpIntervalSeconds, direction == 0 ? "mkrrtp-a" : "mkrrtp-b").reports(sent);
    for (const RtpPacket& packet : model.transmit(std::move(sent)))
        out.push_back(packet.toDatagram());
    for (const RtpPacket& packet : foreign)
        out.push_back(packet.toDatagram());
    // Stability settles equal times by insertion order: reports, then voice, then foreign packets.
    std::stable_sort(out.begin(), out.end(), [](const Datagram& x, const Datagram& y) { return x.timeNs < y.timeNs; });
    return out;
}

std::vector<Datagram> CaptureComposer::compose() const
{
    std::vector<Datagram> all = composeDirection(0);
    if (_options.hasB())
    {
        std::vector<Datagram> b = composeDirection(1);
        std::vector<Datagram> merged;
        merged.reserve(all.size() + b.size());
        // The merge needs both inputs sorted by time, which composeDirection ensures, and on equal
        // times it takes from the first range, direction A.
        std::merge(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()),
                   std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()), std::back_inserter(merged),
                   [](const Datagram& x, const Datagram& y) { return x.timeNs < y.timeNs; });
        all = std::move(merged);
    }
    return all;
}

void CaptureComposer::write() const
{
    const std::vector<Datagram> datagrams = compose();
    // Checked before the writer is created, so an empty capture fails without the output being
    // opened.
    if (datagrams.empty())
        throw std::runtime_error("the capture would hold no packets");
    Ipv4UdpEncoder encoder(static_cast<uint16_t>(SeededRandom(_options.seed, kIpIdentSalt).next()));
    CaptureWriter writer(_options.outputPath, _options.format);
    for (const Datagram& datagram : datagrams)
        writer.write(datagram.timeNs, encoder.encode(datagram));
    writer.finish(_options.truncateLastBytes);
}
