/*
 * Keeps a copy of a build stamp's value fields with the name of the place it was read from, and
 * hands the fields out as texts. newBuildInfo copies the value run out of the caller's buffer and
 * ends each field, so the record outlives that buffer and the getters can return pointers into the
 * copy. Those pointers hold until freeBuildInfo releases the record.
 */
#include "support/app/build_info.h"

#include <cstring>
#include <new>

#include "support/app/build_stamp_layout.h"

namespace layout = build_stamp_layout;

namespace {

// The layout counts offsets from the start of the block, but the copy begins at the first value:
// version, at 100 in the block, is at 100 - 48 = 52 here.
size_t valueOffset(size_t field)
{
    return layout::kFields[field].offset - layout::kValuesOffset;
}

// A stamp from another file may be damaged: end every field inside its
// width so that no read of a field runs past it.
void terminateFields(char* values)
{
    for (size_t field = 0; field < layout::kFieldCount; ++field)
        values[valueOffset(field) + layout::kFields[field].width - 1] = '\0';
}

} // namespace

BuildInfo* newBuildInfo(const char* marker, const char* source)
{
    if (marker == nullptr || source == nullptr)
        return nullptr;
    BuildInfo* info = new (std::nothrow) BuildInfo;
    if (info == nullptr)
        return nullptr;
    // strncpy adds no zero when the source has 255 or more characters, hence the explicit one
    // after it.
    std::strncpy(info->source, source, sizeof info->source - 1);
    info->source[sizeof info->source - 1] = '\0';
    info->values = new (std::nothrow) char[layout::kValuesLength];
    if (info->values == nullptr)
    {
        delete info;
        return nullptr;
    }
    std::memcpy(info->values, marker + layout::kValuesOffset, layout::kValuesLength);
    terminateFields(info->values);
    return info;
}

void freeBuildInfo(BuildInfo* info)
{
    if (info == nullptr)
        return;
    delete[] info->values;
    delete info;
}

const char* buildInfoField(const BuildInfo* info, int index)
{
    if (info == nullptr || index < 0 || static_cast<size_t>(index) >= layout::kFieldCount)
        return layout::kUnknownText;
    const char* text = info->values + valueOffset(static_cast<size_t>(index));
    return text[0] == layout::kUnfilledMark ? layout::kUnknownText : text;
}

const char* buildInfoAppName(const BuildInfo* info)
{
    return buildInfoField(info, 0);
}
const char* buildInfoVersion(const BuildInfo* info)
{
    return buildInfoField(info, 1);
}
const char* buildInfoNumber(const BuildInfo* info)
{
    return buildInfoField(info, 2);
}
const char* buildInfoDate(const BuildInfo* info)
{
    return buildInfoField(info, 3);
}
const char* buildInfoHost(const BuildInfo* info)
{
    return buildInfoField(info, 4);
}
const char* buildInfoServerVersion(const BuildInfo* info)
{
    return buildInfoField(info, 5);
}
