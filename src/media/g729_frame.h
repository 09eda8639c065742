// The frame that passes between the codec bank and the G.729 coder: a kind
// word, then the frame's payload bytes two to a word.
#pragma once

#include <cstdint>

constexpr int kG729FrameWords = 6;
constexpr int kG729FrameSamples = 80;
constexpr int kG729SpeechBytes = 10;
constexpr int kG729SidBytes = 2;

enum G729FrameKind : uint16_t
{
    kG729NoFrame = 0, // the encoder has nothing to send (silence compression)
    kG729Speech = 1,
    kG729Sid = 2, // silence description
};

inline bool isValidG729FrameKind(int kind)
{
    return kind >= kG729NoFrame && kind <= kG729Sid;
}

// Payload bytes a frame of this kind carries: 10 for speech, else 2.
inline int g729FrameBytes(int kind)
{
    return kind == kG729Speech ? kG729SpeechBytes : kG729SidBytes;
}

// Copies a frame's payload bytes into words 1.. as they lie and sets word 0
// to the kind; the words stay in payload byte order until swapped.
void packG729Frame(uint16_t frame[kG729FrameWords], int kind, const uint8_t* bytes);

// Copies the payload bytes of a frame in payload byte order out of words 1..
void unpackG729Frame(const uint16_t frame[kG729FrameWords], uint8_t* bytes);

// Byte-swaps the words in use (5 for speech, else 1) between payload byte
// order and the coder's order, where each word's earlier byte is the high one.
void swapG729FrameWords(uint16_t frame[kG729FrameWords]);
