// The voice codecs a capture can carry, with their RTP payload types and the
// names used on the command line.
#pragma once

#include <optional>
#include <string>

enum class Codec
{
    kPcmu,       // G.711 mu-law
    kPcma,       // G.711 A-law
    kG729,       // G.729, every frame sent
    kG729AnnexB, // G.729 with voice activity detection: silence descriptions and gaps
};

// Static RTP payload types of the codecs.
constexpr int kPayloadTypePcmu = 0;
constexpr int kPayloadTypePcma = 8;
constexpr int kPayloadTypeComfortNoise = 13;
constexpr int kPayloadTypeG729 = 18;

int codecPayloadType(Codec codec);
bool isG729(Codec codec);
// "pcmu", "pcma", "g729", "g729b"; none for an unknown name.
std::optional<Codec> codecFromName(const std::string& name);
const char* codecName(Codec codec);
// True for the payload types a recording reader decodes as voice.
bool isVoicePayloadType(int payloadType);
