/*
 * Lends G.729 coders by slot number and converts between G.729 payloads, linear samples and mu-law
 * bytes. A caller takes a slot, passes its number with each call and gives it back; taking and
 * freeing change just the flags, while the coder objects appear on first use and stay. The
 * conversions test the range of a slot number, not whether it was taken, so the caller must hold
 * the slot. Payload decoding runs through decodeBytes, which also produces the concealed frames.
 */
#include "media/codec_bank.h"

#include <cstring>

#include "media/g711.h"

CodecBank::CodecBank()
{
    // The bool arrays have no defined content until they are filled.
    _encoderFree.fill(true);
    _decoderFree.fill(true);
}

int CodecBank::takeLowestFree(std::array<bool, kSlotCount>& freeFlags)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (freeFlags[i])
        {
            freeFlags[i] = false;
            // Slot numbers are the index plus 1, which leaves 0 to report that none is free.
            return i + 1;
        }
    }
    return 0;
}

G729Encoder& CodecBank::encoder(int slot)
{
    // A reference, so that the new coder is stored in the bank. The index is not checked here;
    // callers test the slot first.
    std::unique_ptr<G729Encoder>& coder = _encoders[slot - 1];
    if (!coder)
        coder = std::make_unique<G729Encoder>();
    return *coder;
}

G729Decoder& CodecBank::decoder(int slot)
{
    std::unique_ptr<G729Decoder>& coder = _decoders[slot - 1];
    if (!coder)
        coder = std::make_unique<G729Decoder>();
    return *coder;
}

int CodecBank::AllocEncoder()
{
    return takeLowestFree(_encoderFree);
}

int CodecBank::AllocDecoder()
{
    return takeLowestFree(_decoderFree);
}

void CodecBank::FreeEncoder(int slot)
{
    // Freeing a slot that is already free changes nothing, and slot 0 from a failed allocation is
    // ignored.
    if (isValidSlot(slot))
        _encoderFree[slot - 1] = true;
}

void CodecBank::FreeDecoder(int slot)
{
    if (isValidSlot(slot))
        _decoderFree[slot - 1] = true;
}

int CodecBank::DecodeG729Frame(uint16_t frame[kG729FrameWords], int16_t samples[kG729FrameSamples], int slot,
                               int badFrame)
{
    // The kind in frame[0] is tested before the swap, so a refused frame stays as the caller
    // passed it.
    if (!isValidSlot(slot) || !isValidG729FrameKind(frame[0]))
        return 0;
    swapG729FrameWords(frame);
    decoder(slot).decode(frame, samples, badFrame != 0);
    return 1;
}

int CodecBank::EncodeG729Frame(const int16_t samples[kG729FrameSamples], uint16_t frame[kG729FrameWords], int slot)
{
    if (!isValidSlot(slot))
        return 0;
    const int kind = encoder(slot).encode(samples, frame);
    // Brings the frame into payload byte order, the order DecodeG729Frame expects.
    swapG729FrameWords(frame);
    return kind;
}

bool CodecBank::isValidPayloadLength(int length)
{
    // The length alone fixes the layout, because speech goes first and at most one silence
    // description follows: 12 bytes are one speech frame of 10 and a description of 2.
    return length == 0 || length == kG729SidBytes || length == kG729SpeechBytes ||
           length == kG729SpeechBytes + kG729SidBytes || length == 2 * kG729SpeechBytes;
}

// Payload bytes go to the decoder as they lie: packed into a frame they
// would be swapped and unpacked again into the same bytes.
void CodecBank::decodeBytes(int slot, const uint8_t* bytes, int kind, int16_t samples[kG729FrameSamples])
{
    if (bytes)
    {
        decoder(slot).decodePayload(bytes, kind, samples);
        return;
    }
    // Without bytes there is still a frame to hand over: it is marked as speech to pass the kind
    // test, and the final 1 flags it as bad, which asks the decoder for concealment.
    uint16_t frame[kG729FrameWords] = {kG729Speech};
    DecodeG729Frame(frame, samples, slot, 1);
}

int CodecBank::DecodeG729Payload(const uint8_t* payload, int16_t* samples, int length, int slot)
{
    if (!isValidSlot(slot) || !isValidPayloadLength(length))
        return 0;
    // The loop below would not run for length 0 and would leave samples unwritten.
    if (length == 0)
    {
        decodeBytes(slot, nullptr, kG729Speech, samples);
        return 1;
    }
    // Speech frames come first; a trailing 2-byte rest is a silence description.
    for (int offset = 0; offset < length; samples += kG729FrameSamples)
    {
        // With 12 bytes the first round has 12 left and takes 10 as speech; the second has 2 left
        // and takes them as silence description.
        const int kind = length - offset >= kG729SpeechBytes ? kG729Speech : kG729Sid;
        decodeBytes(slot, payload + offset, kind, samples);
        offset += g729FrameBytes(kind);
    }
    return 1;
}

int CodecBank::DecodeG729Erasure(int16_t* samples, int frames, int slot)
{
    if (!isValidSlot(slot) || frames < 1 || frames > 2)
        return 0;
    for (int i = 0; i < frames; ++i)
        decodeBytes(slot, nullptr, kG729Speech, samples + i * kG729FrameSamples);
    return 1;
}

int CodecBank::TranscodeToG729(const uint8_t mulaw[kTranscodeSamples], uint8_t payload[kMaxPayloadBytes], int* length,
                               int slot)
{
    if (!isValidSlot(slot))
        return 0;
    int16_t linear[kTranscodeSamples];
    g711ToLinear(mulaw, linear, kTranscodeSamples, G711Tables::kMuLaw);
    uint16_t first[kG729FrameWords];
    uint16_t second[kG729FrameWords];
    // Both halves go through the same encoder in time order, before it is decided what the payload
    // carries, so its state covers the dropped frames too.
    const int k1 = EncodeG729Frame(linear, first, slot);
    const int k2 = EncodeG729Frame(linear + kG729FrameSamples, second, slot);

    // Speech frames go first and a payload carries at most one silence
    // description, so a SID before speech is dropped.
    int used = 0;
    // Speech first gives 20 bytes with more speech, 12 with a silence description and 10 with no
    // second frame.
    if (k1 == kG729Speech)
    {
        unpackG729Frame(first, payload);
        used = kG729SpeechBytes;
        if (k2 != kG729NoFrame)
        {
            unpackG729Frame(second, payload + used);
            used += g729FrameBytes(k2);
        }
    }
    else if (k2 == kG729Speech)
    {
        unpackG729Frame(second, payload);
        used = kG729SpeechBytes;
    }
    else if (k1 == kG729Sid || k2 == kG729Sid)
    {
        // When both halves are silence descriptions, the first is sent and the second dropped.
        unpackG729Frame(k1 == kG729Sid ? first : second, payload);
        used = kG729SidBytes;
    }
    // Neither half produced a frame; *length stays untouched, so the caller must look at the
    // result first.
    if (used == 0)
        return 0;
    *length = used;
    return 1;
}

int CodecBank::TranscodeToG711(const uint8_t* payload, uint8_t mulaw[kTranscodeSamples], int length, int slot)
{
    if (!isValidSlot(slot) || !isValidPayloadLength(length))
        return 0;
    int16_t linear[kTranscodeSamples];
    int16_t* second = linear + kG729FrameSamples;
    // Each case fills both halves of linear, the first before the second, since the decoder's
    // state runs on from one to the other. A half without payload is concealed.
    switch (length)
    {
    case 0:
        decodeBytes(slot, nullptr, kG729Speech, linear);
        decodeBytes(slot, nullptr, kG729Speech, second);
        break;
    case kG729SidBytes:
        decodeBytes(slot, payload, kG729Sid, linear);
        decodeBytes(slot, nullptr, kG729Speech, second);
        break;
    // Ten bytes do not tell which half they came from; they are played in the second, after a
    // concealed first.
    case kG729SpeechBytes:
        decodeBytes(slot, nullptr, kG729Speech, linear);
        decodeBytes(slot, payload, kG729Speech, second);
        break;
    case kG729SpeechBytes + kG729SidBytes:
        decodeBytes(slot, payload, kG729Speech, linear);
        decodeBytes(slot, payload + kG729SpeechBytes, kG729Sid, second);
        break;
    // Only 20 bytes are left here, as isValidPayloadLength has turned away the lengths without a
    // case.
    default:
        decodeBytes(slot, payload, kG729Speech, linear);
        decodeBytes(slot, payload + kG729SpeechBytes, kG729Speech, second);
        break;
    }
    linearBlockToG711(linear, mulaw, kTranscodeSamples, G711Tables::kMuLaw);
    return 1;
}
