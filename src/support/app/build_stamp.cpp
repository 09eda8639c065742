#include "support/app/build_stamp.h"

#include <array>
#include <cstring>

#include "support/app/build_stamp_layout.h"

namespace layout = build_stamp_layout;

namespace {

using Block = std::array<char, layout::kBlockSize>;

constexpr void place(Block& block, size_t offset, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        block[offset + i] = text[i];
}

// Marker, layout and a "*" in every value field; the rest zero.
constexpr Block makeUnfilledStamp()
{
    Block block{};
    place(block, 0, "42953E3E-6FC6-49b5-9964-F6F2B49774D5", layout::kMarkerLength);
    place(block, layout::kLayoutOffset, layout::kLayoutText, layout::kLayoutLength);
    for (const layout::Field& field : layout::kFields)
        block[field.offset] = layout::kUnfilledMark;
    return block;
}

} // namespace

// External and writable, so that it lives in initialised data and the
// compiler cannot fold the placeholders that the build later overwrites.
constinit Block pemtor_build_stamp = makeUnfilledStamp();

const unsigned char* ownBuildStamp()
{
    const char* block = pemtor_build_stamp.data();
    // The bytes change in the file after linking: always read them.
    asm volatile("" : "+r"(block));
    return reinterpret_cast<const unsigned char*>(block);
}

namespace {

const char* ownField(size_t index)
{
    const char* text = reinterpret_cast<const char*>(ownBuildStamp()) + layout::kFields[index].offset;
    return text[0] == layout::kUnfilledMark ? layout::kUnknownText : text;
}

} // namespace

const char* buildAppName()
{
    return ownField(0);
}
const char* buildVersion()
{
    return ownField(1);
}
const char* buildNumber()
{
    return ownField(2);
}
const char* buildDate()
{
    return ownField(3);
}
const char* buildHost()
{
    return ownField(4);
}
const char* buildServerVersion()
{
    return ownField(5);
}
