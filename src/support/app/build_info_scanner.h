// Finds a build stamp, by the marker of the program's own stamp, in a file
// or a memory block. Every failure is a null result; nothing is logged.
#pragma once

#include <cstddef>

#include "support/app/build_info.h"

// The offset of the first occurrence of the marker in the bytes, or -1.
std::ptrdiff_t findBuildMarker(const void* bytes, size_t count, const char* marker, size_t markerLength);

// A new record (release with freeBuildInfo) for the first marker in the
// file that has a whole stamp behind it; null when there is none.
BuildInfo* readBuildInfoFromFile(const char* path);
// The same for a memory block; the record's source is "memory".
BuildInfo* readBuildInfoFromMemory(const void* data, size_t count);
