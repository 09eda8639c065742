/*
 * Writes the build's values into the stamp of a program image, either in memory or in a file on
 * disk. patch does the work for both: it checks that the values fit, finds the stamp by marker and
 * layout text, and overwrites the fields in place, so the image keeps its size. patchFile loads
 * the whole file, patches that copy and writes the stamp's block back at the offset patch
 * returned. On failure a reason is left in *error, which must not be null.
 */
#include "support/app/build_stamp_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/app/build_info_scanner.h"
#include "support/app/build_stamp_layout.h"

namespace layout = build_stamp_layout;

namespace {

// The order must follow layout::kFields, since one index picks both the value and its place;
// swapped entries would compile and store values in the wrong fields.
constexpr std::string BuildStampValues::*kFieldMembers[layout::kFieldCount] = {
    &BuildStampValues::appName,   &BuildStampValues::version, &BuildStampValues::buildNumber,
    &BuildStampValues::buildDate, &BuildStampValues::builder, &BuildStampValues::serverVersion};

} // namespace

BuildStampWriter::BuildStampWriter(const BuildStampValues& values) : values_(values) {}

std::ptrdiff_t BuildStampWriter::findStamp(const char* bytes, size_t count)
{
    const char* marker = reinterpret_cast<const char*>(ownBuildStamp());
    size_t from = 0;
    for (;;)
    {
        const std::ptrdiff_t found = findBuildMarker(bytes + from, count - from, marker, layout::kMarkerLength);
        if (found < 0)
            return -1;
        const size_t at = from + static_cast<size_t>(found);
        // The marker alone might be a stray copy; a stamp carries its layout.
        if (count - at >= layout::kBlockSize &&
            std::memcmp(bytes + at + layout::kLayoutOffset, layout::kLayoutText, layout::kLayoutLength) == 0)
            return static_cast<std::ptrdiff_t>(at);
        from = at + 1;
    }
}

const std::string& BuildStampWriter::value(size_t field) const
{
    return values_.*kFieldMembers[field];
}

bool BuildStampWriter::valuesFit(std::string* error) const
{
    for (size_t field = 0; field < layout::kFieldCount; ++field)
    {
        // One byte of the width is kept for the terminating zero: version has width 12, so 11
        // characters fit and 12 are refused.
        if (value(field).size() >= layout::kFields[field].width)
        {
            *error = "value \"" + value(field) + "\" is longer than its field (" +
                     std::to_string(layout::kFields[field].width - 1) + " characters)";
            return false;
        }
    }
    return true;
}

void BuildStampWriter::writeFields(char* block) const
{
    for (size_t field = 0; field < layout::kFieldCount; ++field)
    {
        char* target = block + layout::kFields[field].offset;
        // Clearing the full width removes the unfilled mark and the tail of a longer earlier
        // value, and supplies the zero after the new text.
        std::memset(target, 0, layout::kFields[field].width);
        std::memcpy(target, value(field).data(), value(field).size());
    }
}

std::ptrdiff_t BuildStampWriter::patch(char* bytes, size_t count, std::string* error) const
{
    // Both checks come before the first write, so a failed call leaves the bytes as they were.
    if (!valuesFit(error))
        return -1;
    const std::ptrdiff_t at = findStamp(bytes, count);
    if (at < 0)
    {
        *error = "no build stamp found";
        return -1;
    }
    writeFields(bytes + at);
    return at;
}

bool BuildStampWriter::patchBytes(char* bytes, size_t count, std::string* error) const
{
    return patch(bytes, count, error) >= 0;
}

bool BuildStampWriter::patchFile(const std::string& path, std::string* error) const
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
    {
        *error = "cannot open " + path + " for reading and writing";
        return false;
    }
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure; without the clamp to 0 the cast would ask for a huge vector.
    std::vector<char> bytes(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0, std::ios::beg);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    {
        *error = "cannot read " + path;
        return false;
    }
    const std::ptrdiff_t at = patch(bytes.data(), bytes.size(), error);
    if (at < 0)
    {
        *error += " in " + path;
        return false;
    }
    // Only the stamp changes; the rest of the program file is left as linked.
    file.clear();
    file.seekp(at);
    file.write(bytes.data() + at, static_cast<std::streamsize>(layout::kBlockSize));
    // Flushing here makes a failed write show in the stream state before it is tested; left to the
    // destructor, it would go unreported.
    file.flush();
    if (!file)
    {
        *error = "cannot write the build stamp into " + path;
        return false;
    }
    return true;
}
