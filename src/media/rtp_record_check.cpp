/*
 * Judges a record in two stages: Check compares lengths without touching the bytes, then CheckRtp
 * reads the header fields. That order is required, because RtpCaptureRecord reads at fixed offsets
 * and needs at least kHeaderBytes. Every refusal goes through Refuse, which leaves its reason in
 * text_.
 */
#include "media/rtp_record_check.h"

#include <cstdarg>
#include <cstdio>

#include "media/rtp_capture_record.h"
#include "media/rtp_payload.h"

namespace {

bool HasAcceptedLength(int payloadType, int64_t payloadLength)
{
    if (RtpPayload::IsG711(payloadType))
        return payloadLength % RtpPayload::kG711BlockBytes == 0;
    // G.729 may end in one silence description: 22 bytes leave a rest of 2 and pass, 25 leave 5
    // and fail.
    const int64_t rest = payloadLength % kG729SpeechBytes;
    return rest == 0 || rest == kG729SidBytes;
}

} // namespace

RtpRecordCheck::Result RtpRecordCheck::Check(const uint8_t* record, uint32_t capturedLength, uint32_t originalLength)
{
    text_[0] = '\0';
    if (capturedLength < originalLength)
        return Refuse("truncated packet %u of %u", capturedLength, originalLength);
    if (capturedLength > RtpCaptureRecord::kMaxBytes)
        return Refuse("very long packet %u", capturedLength);
    if (capturedLength < RtpCaptureRecord::kHeaderBytes)
        return Refuse("very short packet %u", capturedLength);
    return CheckRtp(record, capturedLength);
}

RtpRecordCheck::Result RtpRecordCheck::CheckRtp(const uint8_t* bytes, uint32_t length)
{
    const RtpCaptureRecord record(bytes, length);
    // The CSRC list counts against the payload: 48 bytes with two CSRC entries give 48 - 40 - 8 =
    // 0, which is refused.
    if (record.payloadLength() <= 0)
        return Refuse("very short packet %u", length);
    // The whole byte is compared, since IP options would shift UDP and RTP away from their fixed
    // offsets.
    if (record.ipVersionAndHeaderLength() != RtpCaptureRecord::kIpv4WithPlainHeader)
    {
        return Refuse("ip version %d", record.ipVersion());
    }
    if (record.protocol() != RtpCaptureRecord::kUdpProtocol)
        return Refuse("ip protocoln %d", record.protocol());
    if (record.rtpVersion() != RtpCaptureRecord::kRtpVersion)
        return Refuse("rtp version %d", record.rtpVersion());

    const int type = record.payloadType();
    if (type == RtpPayload::kComfortNoise)
        return kComfortNoise;
    if (!RtpPayload::IsG711(type) && type != RtpPayload::kG729)
        return Refuse("rtp payload %d", type);
    if (!HasAcceptedLength(type, record.payloadLength()))
    {
        return Refuse("rtp payload %d, lth %d", type, static_cast<int>(record.payloadLength()));
    }
    return kAccepted;
}

RtpRecordCheck::Result RtpRecordCheck::Refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Longer texts are cut to fit text_, terminator included.
    std::vsnprintf(text_, sizeof text_, format, args);
    va_end(args);
    return kRefused;
}
