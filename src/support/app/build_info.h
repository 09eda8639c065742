// A build stamp found in some file or memory block: where it came from and a
// copy of its value fields, read back field by field.
#pragma once

#include <cstddef>

struct BuildInfo
{
    // The file path, or "memory"; longer paths are cut to 255 characters.
    char source[256];
    // The 140 value bytes of the stamp, application name through second
    // version, each field zero-terminated inside its width.
    char* values;
};

// A new record from a stamp that begins at `marker` (all 256 bytes must be
// readable there); null when either argument is null or memory runs out.
BuildInfo* newBuildInfo(const char* marker, const char* source);
// Releases the record and its copy; null is accepted.
void freeBuildInfo(BuildInfo* info);

// Field 0 application name, 1 version, 2 build number, 3 build date,
// 4 builder, 5 second version; "Unknown" for an unfilled field, a null
// record and any other index.
const char* buildInfoField(const BuildInfo* info, int index);
const char* buildInfoAppName(const BuildInfo* info);
const char* buildInfoVersion(const BuildInfo* info);
const char* buildInfoNumber(const BuildInfo* info);
const char* buildInfoDate(const BuildInfo* info);
const char* buildInfoHost(const BuildInfo* info);
const char* buildInfoServerVersion(const BuildInfo* info);
