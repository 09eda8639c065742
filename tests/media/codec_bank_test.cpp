/*
 * Checks the G.729 codec bank against the bare bcg729 coder: the same signal goes through both,
 * and frames, payloads and decoded samples must be equal bit for bit. Expected values come from
 * bareEncode and bareDecode, with payloadsOf and framesOf converting between single frames and RTP
 * payloads; an empty frame means nothing sent when encoding and an erasure when decoding. Coder
 * state carries over from frame to frame, so both sides must start fresh and get the same frames
 * in the same order. The remaining tests cover slot allocation, word order and refused input.
 */
#include "media/codec_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "media/g711.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {

constexpr int kFrame = kG729FrameSamples;

// Speech-like test signal: two tones and noise, with a silent stretch in
// the middle so that silence compression produces SID and empty frames.
std::vector<int16_t> testSignal(int frames)
{
    std::vector<int16_t> samples(frames * kFrame);
    uint32_t seed = 12345;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // A fixed seed and unsigned arithmetic, which wraps without undefined behaviour, give the
        // same signal on each run.
        seed = seed * 1103515245 + 12345;
        // Takes eight bits from the middle of the seed, 0 to 255, and shifts them to -128 to 127.
        const int noise = static_cast<int>((seed >> 16) & 0xFF) - 128;
        // Frames 60 to 99 of each hundred are silent. A signal of 60 frames or fewer therefore has
        // no silence at all, which the tests with 1, 2 and 10 frames make use of.
        const bool silent = (i / kFrame) % 100 >= 60;
        const double voice = 6000 * std::sin(2 * std::numbers::pi * 220 * i / 8000.0) +
                             3000 * std::sin(2 * std::numbers::pi * 710 * i / 8000.0);
        // The peak is at most 6000 + 3000 + 127 = 9127, well inside 16 bits. Silence keeps a faint
        // noise of -8 to 7 instead of pure zeros.
        samples[i] = static_cast<int16_t>(silent ? noise / 16 : voice + noise);
    }
    return samples;
}

struct BareFrame
{
    std::vector<uint8_t> bytes; // empty: nothing sent
};

std::vector<BareFrame> bareEncode(const std::vector<int16_t>& signal)
{
    // The argument 1 turns on silence compression; without it each frame would come out as 10
    // bytes of speech.
    auto* encoder = initBcg729EncoderChannel(1);
    std::vector<BareFrame> frames;
    // Steps by whole frames, so the signal's length must be a multiple of kFrame; the encoder
    // would otherwise read past the end.
    for (size_t i = 0; i < signal.size(); i += kFrame)
    {
        uint8_t bytes[10];
        uint8_t length = 0;
        // The length comes back as 10 for speech, 2 for SID or 0 when nothing is to be sent, and
        // the vector keeps just that many bytes.
        bcg729Encoder(encoder, signal.data() + i, bytes, &length);
        frames.push_back({std::vector<uint8_t>(bytes, bytes + length)});
    }
    closeBcg729EncoderChannel(encoder);
    return frames;
}

// Decodes with a bare decoder; an empty entry is an erased frame.
std::vector<int16_t> bareDecode(const std::vector<std::vector<uint8_t>>& frames)
{
    // One decoder serves the whole sequence, because each frame is decoded from the history left
    // by those before it.
    auto* decoder = initBcg729DecoderChannel();
    std::vector<int16_t> out(frames.size() * kFrame);
    for (size_t f = 0; f < frames.size(); ++f)
    {
        const auto& bytes = frames[f];
        int16_t* samples = out.data() + f * kFrame;
        // An erased frame sets the erasure flag and passes no data, so the decoder conceals it
        // from its history. For other frames a size of 2 sets the SID flag.
        if (bytes.empty())
            bcg729Decoder(decoder, nullptr, 0, 1, 0, 0, samples);
        else
            bcg729Decoder(decoder, bytes.data(), static_cast<uint8_t>(bytes.size()), 0, bytes.size() == 2, 0, samples);
    }
    closeBcg729DecoderChannel(decoder);
    return out;
}

TEST(CodecBank, SlotsAreTakenLowestFirst)
{
    CodecBank bank;
    // Slots are numbered from 1 to 16, which leaves 0 free to mean that none is available.
    for (int expected = 1; expected <= 16; ++expected)
        EXPECT_EQ(bank.AllocDecoder(), expected);
    EXPECT_EQ(bank.AllocDecoder(), 0);
    // Only 5 is a real slot. That the next calls return 5 and then 0 shows that freeing 0 and 17
    // was ignored and gave no extra slot.
    bank.FreeDecoder(5);
    bank.FreeDecoder(0);
    bank.FreeDecoder(17);
    EXPECT_EQ(bank.AllocDecoder(), 5);
    EXPECT_EQ(bank.AllocDecoder(), 0);
    // Encoders are a separate set.
    EXPECT_EQ(bank.AllocEncoder(), 1);
    EXPECT_EQ(bank.AllocEncoder(), 2);
    bank.FreeEncoder(1);
    EXPECT_EQ(bank.AllocEncoder(), 1);
}

TEST(CodecBank, EncodeFrameMatchesBareCoderInPayloadByteOrder)
{
    // 200 frames take in two silent stretches, enough for the counts at the end to find each kind.
    const auto signal = testSignal(200);
    const auto bare = bareEncode(signal);
    CodecBank bank;
    const int slot = bank.AllocEncoder();
    // Indexed by the kind that EncodeG729Frame returns, so the kinds must stay within 0 to 2.
    int kinds[3] = {};
    for (size_t f = 0; f < bare.size(); ++f)
    {
        uint16_t frame[kG729FrameWords];
        const int kind = bank.EncodeG729Frame(signal.data() + f * kFrame, frame, slot);
        ++kinds[kind];
        // The kind is also stored in the first word of the frame, ahead of the data words.
        ASSERT_EQ(frame[0], kind);
        const int expectedKind = bare[f].bytes.size() == 10 ? kG729Speech
                                 : bare[f].bytes.empty()    ? kG729NoFrame
                                                            : kG729Sid;
        ASSERT_EQ(kind, expectedKind) << f;
        if (kind == kG729NoFrame)
            continue;
        uint8_t bytes[10];
        // Unpacking turns the words back into bytes in payload order. Just the bytes that belong
        // to the kind are compared, 2 for SID, since the rest of the frame carries nothing.
        unpackG729Frame(frame, bytes);
        ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + g729FrameBytes(kind)), bare[f].bytes) << f;
    }
    // The signal exercised every kind.
    EXPECT_GT(kinds[kG729Speech], 0);
    EXPECT_GT(kinds[kG729Sid], 0);
    EXPECT_GT(kinds[kG729NoFrame], 0);
}

// Builds RTP payloads from pairs of frames as TranscodeToG729 does.
std::vector<std::vector<uint8_t>> payloadsOf(const std::vector<BareFrame>& frames)
{
    std::vector<std::vector<uint8_t>> payloads;
    // Works on whole pairs; with an odd number of frames the last one is left out.
    for (size_t f = 0; f + 1 < frames.size(); f += 2)
    {
        const auto& a = frames[f].bytes;
        const auto& b = frames[f + 1].bytes;
        std::vector<uint8_t> payload;
        // Speech first: the second frame follows whatever it is, which gives 20 bytes with speech,
        // 12 with SID and 10 with nothing.
        if (a.size() == 10)
        {
            payload = a;
            payload.insert(payload.end(), b.begin(), b.end());
        }
        else if (b.size() == 10)
        {
            // Speech second: the first frame is dropped even if it is a SID, so the payload is 10
            // bytes and never a SID followed by speech.
            payload = b;
        }
        else
        {
            // No speech: one SID at most is sent, the first if both are SID. If neither is, the
            // payload is empty and nothing goes out.
            payload = a.size() == 2 ? a : b;
        }
        payloads.push_back(payload);
    }
    return payloads;
}

std::vector<std::vector<uint8_t>> framesOf(const std::vector<uint8_t>& payload)
{
    std::vector<std::vector<uint8_t>> frames;
    for (size_t offset = 0; offset < payload.size();)
    {
        // Speech comes first and a SID can only be the tail, so 10 or more bytes left mean a
        // speech frame: 12 splits into 10 and 2, 20 into 10 and 10. The lengths must be those
        // payloadsOf builds; another remainder would read beyond the payload.
        const size_t length = payload.size() - offset >= 10 ? 10 : 2;
        frames.emplace_back(payload.begin() + offset, payload.begin() + offset + length);
        offset += length;
    }
    return frames;
}

TEST(CodecBank, EncodeDecodeThroughTheLayerEqualsBareCoder)
{
    const auto signal = testSignal(400);
    std::vector<uint8_t> mulaw(signal.size());
    // The layer takes G.711 input, and that coding loses precision. The bare encoder is therefore
    // given the signal after the same trip to G.711 and back, or the two would not encode the same
    // samples.
    linearBlockToG711(signal.data(), mulaw.data(), static_cast<int>(signal.size()), 0);
    std::vector<int16_t> linear(signal.size());
    g711ToLinear(mulaw.data(), linear.data(), static_cast<int>(mulaw.size()), 0);
    const auto expectedPayloads = payloadsOf(bareEncode(linear));

    CodecBank bank;
    const int encoder = bank.AllocEncoder();
    const int decoder = bank.AllocDecoder();
    std::vector<std::vector<uint8_t>> bareFrames;
    std::vector<int16_t> layerOut;
    int lengthsSeen[21] = {};
    for (size_t p = 0; p < expectedPayloads.size(); ++p)
    {
        uint8_t payload[CodecBank::kMaxPayloadBytes];
        int length = -1;
        // One payload covers 160 G.711 bytes, two frames of 80 samples, so payload p starts at
        // byte p * 160.
        const int sent = bank.TranscodeToG729(mulaw.data() + p * 160, payload, &length, encoder);
        const auto& expected = expectedPayloads[p];
        ASSERT_EQ(sent, expected.empty() ? 0 : 1) << p;
        if (!sent)
        {
            // When nothing is sent the length is not written, so it must still hold the -1 set
            // above.
            EXPECT_EQ(length, -1);
            continue;
        }
        ASSERT_EQ(std::vector<uint8_t>(payload, payload + length), expected) << p;
        ++lengthsSeen[length];

        int16_t samples[160];
        ASSERT_EQ(bank.DecodeG729Payload(payload, samples, length, decoder), 1);
        // A payload of 12 or 20 bytes holds two frames, one of 2 or 10 bytes a single frame, so
        // only the samples really decoded are collected.
        const int decoded = length > 10 ? 160 : 80;
        layerOut.insert(layerOut.end(), samples, samples + decoded);
        // The bare decoder gets just the frames that were sent. Those left out of a payload are
        // not replaced by erasures on either side, which keeps the two histories equal.
        for (auto& frame : framesOf(expected))
            bareFrames.push_back(frame);
    }
    // Compared once over the whole run, so a decoder state that drifts apart at some payload shows
    // in the samples after it.
    EXPECT_EQ(layerOut, bareDecode(bareFrames));
    EXPECT_GT(lengthsSeen[20], 0);
    EXPECT_GT(lengthsSeen[2], 0);
}

TEST(CodecBank, EmptyPayloadAndErasureDecodeConcealFromHistory)
{
    const auto frames = bareEncode(testSignal(10));
    // The three empty entries are filled by two different calls below: the first by an empty
    // payload, the other two by one erasure call for two frames.
    std::vector<std::vector<uint8_t>> sequence = {frames[0].bytes, frames[1].bytes, {}, {}, {}, frames[2].bytes};
    const auto expected = bareDecode(sequence);

    CodecBank bank;
    const int slot = bank.AllocDecoder();
    std::vector<int16_t> out(sequence.size() * kFrame);
    ASSERT_EQ(bank.DecodeG729Payload(frames[0].bytes.data(), out.data(), 10, slot), 1);
    ASSERT_EQ(bank.DecodeG729Payload(frames[1].bytes.data(), out.data() + kFrame, 10, slot), 1);
    // A null payload of length 0 counts as one erased frame: it returns 1 and writes 80 samples.
    ASSERT_EQ(bank.DecodeG729Payload(nullptr, out.data() + 2 * kFrame, 0, slot), 1);
    ASSERT_EQ(bank.DecodeG729Erasure(out.data() + 3 * kFrame, 2, slot), 1);
    // Speech after the gap must match too, which shows that concealment left the decoder in the
    // same state as the bare one.
    ASSERT_EQ(bank.DecodeG729Payload(frames[2].bytes.data(), out.data() + 5 * kFrame, 10, slot), 1);
    EXPECT_EQ(out, expected);
}

TEST(CodecBank, TwelveBytePayloadDecodesSpeechThenSid)
{
    const auto frames = bareEncode(testSignal(1));
    const std::vector<uint8_t> sid = {0x5A, 0xC0};
    std::vector<uint8_t> payload = frames[0].bytes;
    payload.insert(payload.end(), sid.begin(), sid.end());
    // Makes sure that the first frame was speech: 10 bytes and the 2 of the SID.
    ASSERT_EQ(payload.size(), 12u);

    CodecBank bank;
    // One sample more than two frames, filled with 7, so that a write past sample 160 is noticed.
    std::vector<int16_t> out(161, 7);
    ASSERT_EQ(bank.DecodeG729Payload(payload.data(), out.data(), 12, bank.AllocDecoder()), 1);
    const auto expected = bareDecode({frames[0].bytes, sid});
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 160), expected);
    EXPECT_EQ(out[160], 7);
}

TEST(CodecBank, TranscodeToG711FollowsTheHalfTable)
{
    const auto frames = bareEncode(testSignal(2));
    const std::vector<uint8_t> sid = {0x5A, 0xC0};
    std::vector<uint8_t> pair = frames[0].bytes;
    pair.insert(pair.end(), frames[1].bytes.begin(), frames[1].bytes.end());
    std::vector<uint8_t> withSid = frames[0].bytes;
    withSid.insert(withSid.end(), sid.begin(), sid.end());

    struct Case
    {
        std::vector<uint8_t> payload;
        // Names the frame that must fill each 80-sample half of the output.
        std::vector<std::vector<uint8_t>> halves; // empty half: erased frame
    };
    // The output is two halves whatever the payload holds. A lone SID fills the first half and a
    // lone speech frame the second, with the other half erased; an empty payload erases both. The
    // speech case mirrors payloadsOf, where 10 bytes may mean that the first frame was dropped.
    const Case cases[] = {
        {{}, {{}, {}}},
        {sid, {sid, {}}},
        {frames[0].bytes, {{}, frames[0].bytes}},
        {withSid, {frames[0].bytes, sid}},
        {pair, {frames[0].bytes, frames[1].bytes}},
    };
    for (const Case& c : cases)
    {
        // A new bank for each case, because bareDecode also starts with a fresh decoder; history
        // from the case before would change the samples.
        CodecBank bank;
        uint8_t mulaw[160];
        ASSERT_EQ(
            bank.TranscodeToG711(c.payload.data(), mulaw, static_cast<int>(c.payload.size()), bank.AllocDecoder()), 1);
        const auto linear = bareDecode(c.halves);
        uint8_t expected[160];
        linearBlockToG711(linear.data(), expected, 160, 0);
        EXPECT_EQ(0, std::memcmp(mulaw, expected, 160)) << "payload of " << c.payload.size();
    }
}

TEST(CodecBank, DecodeFrameSwapsTheWordsInPlace)
{
    CodecBank bank;
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint16_t frame[kG729FrameWords];
    // Packs the bytes in payload order, the form that the decoder takes.
    packG729Frame(frame, kG729Speech, bytes);
    int16_t samples[kFrame];
    ASSERT_EQ(bank.DecodeG729Frame(frame, samples, bank.AllocDecoder(), 0), 1);
    EXPECT_EQ(frame[0], kG729Speech);
    // After decoding, the data words hold the first byte of each pair in the high half: bytes 1
    // and 2 read as 0x0102, 9 and 10 as 0x090A. The caller's frame has been changed, so it can't
    // be decoded again as it stands; the kind in word 0 stays.
    EXPECT_EQ(frame[1], 0x0102);
    EXPECT_EQ(frame[5], 0x090A);
}

TEST(CodecBank, BadInputReturnsZeroAndWritesNothing)
{
    CodecBank bank;
    const int decoder = bank.AllocDecoder();
    // Longer than the largest length tried, 22, so that a length check that fails to refuse would
    // still read inside the array.
    const uint8_t payload[32] = {};
    const int16_t input[160] = {};

    struct Case
    {
        const char* what;
        // Each call is offered all four outputs and uses what it needs; the loop then checks all
        // of them, used or not.
        std::function<int(int16_t* samples, uint8_t* bytes, uint16_t* frame, int* length)> call;
    };
    // Covers lengths that are no sum of whole frames, a negative length, one beyond two frames,
    // and the slots just outside 1 to 16. Slot 0 matters most, as it is what a failed allocation
    // returns.
    const std::vector<Case> cases = {
        {"payload of 7 bytes",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Payload(payload, s, 7, decoder); }},
        {"payload of 1 byte",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Payload(payload, s, 1, decoder); }},
        {"payload of 22 bytes",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Payload(payload, s, 22, decoder); }},
        {"negative payload length",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Payload(payload, s, -10, decoder); }},
        {"payload to slot 0",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Payload(payload, s, 10, 0); }},
        {"payload to slot 17",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Payload(payload, s, 10, 17); }},
        {"frame to slot 0", [&](int16_t* s, uint8_t*, uint16_t* f, int*) { return bank.DecodeG729Frame(f, s, 0, 0); }},
        {"frame to slot 17",
         [&](int16_t* s, uint8_t*, uint16_t* f, int*) { return bank.DecodeG729Frame(f, s, 17, 0); }},
        {"frame of kind 3",
         [&](int16_t* s, uint8_t*, uint16_t* f, int*) {
             // The kind is changed only around the call and then put back, because the loop
             // compares the whole frame with its first contents.
             f[0] = 3;
             const int r = bank.DecodeG729Frame(f, s, decoder, 0);
             f[0] = 1;
             return r;
         }},
        {"encode to slot 17",
         [&](int16_t*, uint8_t*, uint16_t* f, int*) { return bank.EncodeG729Frame(input, f, 17); }},
        {"erasure of 0 frames",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Erasure(s, 0, decoder); }},
        {"erasure of 3 frames",
         [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Erasure(s, 3, decoder); }},
        {"erasure to slot 0", [&](int16_t* s, uint8_t*, uint16_t*, int*) { return bank.DecodeG729Erasure(s, 1, 0); }},
        {"transcode to G.711 of 11 bytes",
         [&](int16_t*, uint8_t* b, uint16_t*, int*) { return bank.TranscodeToG711(payload, b, 11, decoder); }},
        {"transcode to G.711 at slot 0",
         [&](int16_t*, uint8_t* b, uint16_t*, int*) { return bank.TranscodeToG711(payload, b, 10, 0); }},
        {"transcode to G.729 at slot 17",
         [&](int16_t*, uint8_t* b, uint16_t*, int* l) { return bank.TranscodeToG729(payload, b, l, 17); }},
    };
    for (const Case& c : cases)
    {
        // Fresh buffers for each case, larger than the 160 samples or bytes of a full output, so
        // that a stray write lands inside them and is seen as a changed 7.
        std::vector<int16_t> samples(170, 7);
        std::vector<uint8_t> bytes(170, 7);
        uint16_t frame[kG729FrameWords] = {1, 0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
        int length = -1;
        EXPECT_EQ(c.call(samples.data(), bytes.data(), frame, &length), 0) << c.what;
        EXPECT_EQ(samples, std::vector<int16_t>(170, 7)) << c.what;
        EXPECT_EQ(bytes, std::vector<uint8_t>(170, 7)) << c.what;
        const uint16_t untouched[kG729FrameWords] = {1, 0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
        // DecodeG729Frame swaps words in place, so this also shows that a refusal comes before the
        // swap.
        EXPECT_EQ(0, std::memcmp(frame, untouched, sizeof frame)) << c.what;
        EXPECT_EQ(length, -1) << c.what;
    }
}

} // namespace
