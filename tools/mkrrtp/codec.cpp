/*
 * Translates codecs to payload types and, through one shared table, to and from their names.
 */
#include "mkrrtp/codec.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, Codec>, 4> kNames = {{
    {"pcmu", Codec::kPcmu},
    {"pcma", Codec::kPcma},
    {"g729", Codec::kG729},
    {"g729b", Codec::kG729AnnexB},
}};

} // namespace

int codecPayloadType(Codec codec)
{
    switch (codec)
    {
    case Codec::kPcmu: return kPayloadTypePcmu;
    case Codec::kPcma: return kPayloadTypePcma;
    // Both G.729 variants share one payload type, so the type alone cannot tell them apart.
    case Codec::kG729:
    case Codec::kG729AnnexB: return kPayloadTypeG729;
    }
    return kPayloadTypePcmu;
}

bool isG729(Codec codec)
{
    return codec == Codec::kG729 || codec == Codec::kG729AnnexB;
}

std::optional<Codec> codecFromName(const std::string& name)
{
    // The match is exact and case-sensitive: "PCMU" finds nothing.
    for (const auto& [text, codec] : kNames)
    {
        if (name == text)
            return codec;
    }
    return std::nullopt;
}

const char* codecName(Codec codec)
{
    for (const auto& [text, value] : kNames)
    {
        if (value == codec)
            return text;
    }
    return "?";
}

bool isVoicePayloadType(int payloadType)
{
    // Comfort noise (13) is left out, which lets the command line accept it as a foreign type.
    return payloadType == kPayloadTypePcmu || payloadType == kPayloadTypePcma || payloadType == kPayloadTypeG729;
}
