/*
 * Sends each frame to the G.711 tables or to a bcg729 channel, depending on the codec given at
 * construction. The channel exists only for the G.729 codecs and keeps state from frame to frame,
 * so one encoder should serve one stream, with its frames in order. The object owns the channel
 * and closes it on destruction.
 */
#include "mkrrtp/voice_encoder.h"

// bcg729's header has no C++ linkage block of its own.
extern "C" {
#include <bcg729/encoder.h>
}

#include <stdexcept>

#include "media/g711.h"

namespace {

constexpr int kG729SpeechBytes = 10;
constexpr int kG729SidBytes = 2;

} // namespace

VoiceEncoder::VoiceEncoder(Codec codec) : _codec(codec)
{
    if (!isG729(codec))
        return;
    // The argument turns on voice activity detection, which Annex B needs to send less during
    // silence.
    _g729 = initBcg729EncoderChannel(codec == Codec::kG729AnnexB ? 1 : 0);
    if (!_g729)
        throw std::runtime_error("cannot create a G.729 encoder");
}

VoiceEncoder::~VoiceEncoder()
{
    if (_g729)
        closeBcg729EncoderChannel(_g729);
}

EncodedFrame VoiceEncoder::encode(const int16_t samples[kFrameSamples])
{
    return isG729(_codec) ? encodeG729(samples) : encodeG711(samples);
}

EncodedFrame VoiceEncoder::encodeG711(const int16_t samples[kFrameSamples]) const
{
    EncodedFrame frame{EncodedFrame::Kind::kSpeech, std::vector<uint8_t>(kFrameSamples)};
    const int law = _codec == Codec::kPcma ? G711Tables::kALaw : G711Tables::kMuLaw;
    linearBlockToG711(samples, frame.bytes.data(), kFrameSamples, law);
    return frame;
}

EncodedFrame VoiceEncoder::encodeG729(const int16_t samples[kFrameSamples])
{
    uint8_t bits[kG729SpeechBytes] = {};
    uint8_t length = 0;
    bcg729Encoder(_g729, samples, bits, &length);
    EncodedFrame frame;
    // The encoded length alone tells the kind: 10 bytes are speech, 2 a silence description.
    if (length == kG729SpeechBytes)
    {
        frame.kind = EncodedFrame::Kind::kSpeech;
    }
    else if (length == kG729SidBytes)
    {
        frame.kind = EncodedFrame::Kind::kSilenceDescription;
    }
    else
    {
        // Still has the default kind kNone and no bytes, which callers take as a gap.
        return frame;
    }
    frame.bytes.assign(bits, bits + length);
    return frame;
}
