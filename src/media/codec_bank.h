// A bank of 16 G.729 encoders and 16 G.729 decoders that the streams of one
// decoding borrow by slot number, with the RTP G.729 payload mapping and the
// G.711 <-> G.729 transcoders. A coder is set up when its slot is first
// used: most recordings need one or two. Used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "media/g729_decoder.h"
#include "media/g729_encoder.h"
#include "media/g729_frame.h"

class CodecBank
{
public:
    static constexpr int kSlotCount = 16;
    // Samples in a 20 ms transcoding unit: two coder frames.
    static constexpr int kTranscodeSamples = 2 * kG729FrameSamples;
    // The longest G.729 payload: two speech frames.
    static constexpr int kMaxPayloadBytes = 2 * kG729SpeechBytes;

    CodecBank();
    CodecBank(const CodecBank&) = delete;
    CodecBank& operator=(const CodecBank&) = delete;

    // Lowest free slot (1..16), now taken; 0 when all are taken.
    int AllocEncoder();
    int AllocDecoder();
    // Numbers outside 1..16 are ignored.
    void FreeEncoder(int slot);
    void FreeDecoder(int slot);

    // Frames are in payload byte order (as packG729Frame leaves them); decoding
    // swaps the words in place first. Both return 0 and do nothing for a slot
    // outside 1..16 or a frame kind other than 0..2; decoding returns 1 when
    // it wrote 80 samples, encoding returns the frame kind.
    int DecodeG729Frame(uint16_t frame[kG729FrameWords], int16_t samples[kG729FrameSamples], int slot, int badFrame);
    int EncodeG729Frame(const int16_t samples[kG729FrameSamples], uint16_t frame[kG729FrameWords], int slot);

    // Decodes an RTP G.729 payload of 0 (one concealed frame), 2, 10, 12 or 20
    // bytes into 80 or 160 samples; returns 1. Any other length or a bad slot
    // returns 0 and writes nothing.
    int DecodeG729Payload(const uint8_t* payload, int16_t* samples, int length, int slot);

    // Conceals 1 or 2 lost frames (80 samples each) from the decoder's history;
    // returns 1, or 0 with nothing written for a bad slot or frame count.
    int DecodeG729Erasure(int16_t* samples, int frames, int slot);

    // Encodes 160 mu-law bytes into a payload of up to 20 bytes; returns 1, or
    // 0 when there is nothing to send (length then not set) or the slot is bad.
    int TranscodeToG729(const uint8_t mulaw[kTranscodeSamples], uint8_t payload[kMaxPayloadBytes], int* length,
                        int slot);

    // Decodes a payload of 0, 2, 10, 12 or 20 bytes into 160 mu-law bytes;
    // returns 1, or 0 with nothing written for another length or a bad slot.
    int TranscodeToG711(const uint8_t* payload, uint8_t mulaw[kTranscodeSamples], int length, int slot);

private:
    static bool isValidSlot(int slot) { return slot >= 1 && slot <= kSlotCount; }
    static bool isValidPayloadLength(int length);
    static int takeLowestFree(std::array<bool, kSlotCount>& freeFlags);

    // Decodes one frame taken from payload bytes, or a concealed frame when
    // bytes is null.
    void decodeBytes(int slot, const uint8_t* bytes, int kind, int16_t samples[kG729FrameSamples]);
    // The coder of a valid slot, set up on first use; it keeps its state
    // while the slot is freed and taken again.
    G729Encoder& encoder(int slot);
    G729Decoder& decoder(int slot);

    std::array<std::unique_ptr<G729Encoder>, kSlotCount> _encoders;
    std::array<std::unique_ptr<G729Decoder>, kSlotCount> _decoders;
    std::array<bool, kSlotCount> _encoderFree;
    std::array<bool, kSlotCount> _decoderFree;
};
