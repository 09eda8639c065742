// Feeds arbitrary capture records to the packet decoder as the recording
// decoder does, then drains it. Input: a series of records, each a 5-byte
// head (record length, 16 bits big-endian; milliseconds since the previous
// record; bytes missing from the capture, 16 bits) and the record's bytes.
#include <cstddef>
#include <cstdint>

#include "media/packet_decoder.h"

namespace {

constexpr size_t kHeadBytes = 5;

void TakeAllFrames(PacketDecoder& decoder, const uint8_t* frame)
{
    while (frame != nullptr)
        frame = decoder.ProcessPacket(nullptr, 0, 0, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PacketDecoder decoder;
    uint32_t timeMs = 0xFFFFF000u; // close to wrapping
    while (size >= kHeadBytes)
    {
        const size_t length = static_cast<size_t>(data[0] << 8 | data[1]);
        timeMs += data[2];
        const uint32_t missing = static_cast<uint32_t>(data[3] << 8 | data[4]);
        data += kHeadBytes;
        size -= kHeadBytes;
        const size_t captured = length < size ? length : size;
        const auto capturedLength = static_cast<uint32_t>(captured);
        TakeAllFrames(decoder, decoder.ProcessPacket(data, capturedLength, capturedLength + missing, timeMs));
        data += captured;
        size -= captured;
    }
    while (decoder.Drain() != nullptr)
    {}
    return 0;
}
