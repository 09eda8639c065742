/*
 * Writes the fixed header fields in wire order and then the payload, keeping the packet's flow and
 * time for the datagram.
 */
#include "mkrrtp/rtp_packet.h"

#include "mkrrtp/byte_writer.h"

namespace {

constexpr uint8_t kVersion2 = 0x80;

} // namespace

Datagram RtpPacket::toDatagram() const
{
    Datagram datagram{flow, timeNs, {}};
    ByteWriter out(datagram.payload);
    out.u8(kVersion2);
    out.u8(static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F)));
    out.u16(sequence);
    out.u32(timestamp);
    out.u32(ssrc);
    out.bytes(payload);
    return datagram;
}
