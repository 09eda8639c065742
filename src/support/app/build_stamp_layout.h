// Where the fields of a build stamp lie: shared by the program's own stamp,
// the scanners that find stamps in other files and the tool that fills them.
#pragma once

#include <cstddef>

namespace build_stamp_layout {

constexpr size_t kBlockSize = 256;
constexpr size_t kMarkerLength = 36;
constexpr size_t kLayoutOffset = 36;
constexpr size_t kLayoutLength = 8;
// The layout text: the block size, three blanks and the first value offset.
constexpr char kLayoutText[] = "256   48";
// The value fields, application name through second version, as one run.
constexpr size_t kValuesOffset = 48;
constexpr size_t kValuesLength = 140;

struct Field
{
    size_t offset; // from the start of the block
    size_t width;  // including the terminating zero byte
};

// Application name, version, build number, build date, builder, second
// version: the order of buildInfoField's indexes.
constexpr size_t kFieldCount = 6;
constexpr Field kFields[kFieldCount] = {{48, 52}, {100, 12}, {112, 8}, {120, 24}, {144, 32}, {176, 12}};

// A field the build has not filled begins with this character.
constexpr char kUnfilledMark = '*';
constexpr char kUnknownText[] = "Unknown";

static_assert(kLayoutOffset == kMarkerLength);
static_assert(kFields[kFieldCount - 1].offset + kFields[kFieldCount - 1].width == kValuesOffset + kValuesLength);

} // namespace build_stamp_layout

// The program's own 256-byte stamp block; its first bytes are the marker.
const unsigned char* ownBuildStamp();
