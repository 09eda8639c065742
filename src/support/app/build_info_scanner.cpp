/*
 * Searches a file or a memory block for the marker that opens this program's own stamp and copies
 * the stamp found into a new BuildInfo. A file is read in overlapping blocks through one buffer,
 * and a stamp that runs past the end of a block is fetched again by its file offset. Because
 * newBuildInfo copies what it needs, the buffer and the file can be released as soon as the scan
 * returns.
 */
#include "support/app/build_info_scanner.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <sys/types.h>

#include "support/app/build_stamp_layout.h"

namespace layout = build_stamp_layout;

namespace {

constexpr size_t kReadBlockSize = 16384;

const char* ownMarker()
{
    return reinterpret_cast<const char*>(ownBuildStamp());
}

struct File_Closer
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

// The whole stamp at `offset`, read again on its own; null when it cannot
// be read in full or no longer begins with the marker.
BuildInfo* readStampAt(std::FILE* file, off_t offset, const char* path)
{
    char stamp[layout::kBlockSize];
    if (::fseeko(file, offset, SEEK_SET) != 0 || std::fread(stamp, 1, sizeof stamp, file) != sizeof stamp)
        return nullptr;
    // The file may have changed since the first read, so the marker must again stand at offset 0,
    // not merely somewhere in the block.
    if (findBuildMarker(stamp, sizeof stamp, ownMarker(), layout::kMarkerLength) != 0)
        return nullptr;
    return newBuildInfo(stamp, path);
}

BuildInfo* scanFile(std::FILE* file, char* buffer, const char* path)
{
    for (;;)
    {
        const off_t blockStart = ::ftello(file);
        const size_t got = std::fread(buffer, 1, kReadBlockSize, file);
        // Fewer than 256 bytes cannot hold a stamp. This also ends the loop: at the end of the
        // file, the step back leaves just 36 bytes to read.
        if (blockStart < 0 || std::ferror(file) || got < layout::kBlockSize)
            return nullptr;
        const std::ptrdiff_t found = findBuildMarker(buffer, got, ownMarker(), layout::kMarkerLength);
        if (found >= 0)
        {
            // With 16384 bytes read and the marker at 16200, only 184 bytes of the stamp are in
            // the buffer, so it is read again from blockStart + 16200.
            if (got - static_cast<size_t>(found) >= layout::kBlockSize)
                return newBuildInfo(buffer + found, path);
            return readStampAt(file, blockStart + found, path);
        }
        // A marker cut by the end of this block is read whole with the next.
        if (::fseeko(file, -static_cast<off_t>(layout::kMarkerLength), SEEK_CUR) != 0)
            return nullptr;
    }
}

} // namespace

std::ptrdiff_t findBuildMarker(const void* bytes, size_t count, const char* marker, size_t markerLength)
{
    if (bytes == nullptr || marker == nullptr || markerLength == 0 || markerLength > count)
        return -1;
    const char* begin = static_cast<const char*>(bytes);
    const char* end = begin + count;
    const char* found = std::search(begin, end, marker, marker + markerLength);
    return found == end ? -1 : found - begin;
}

BuildInfo* readBuildInfoFromFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    File file(std::fopen(path, "rb"));
    if (!file)
        return nullptr;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadBlockSize]);
    if (!buffer)
        return nullptr;
    return scanFile(file.get(), buffer.get(), path);
}

BuildInfo* readBuildInfoFromMemory(const void* data, size_t count)
{
    if (data == nullptr)
        return nullptr;
    const std::ptrdiff_t found = findBuildMarker(data, count, ownMarker(), layout::kMarkerLength);
    // If fewer than 256 bytes remain from the first marker on, a later one has fewer still, so the
    // search need not continue.
    if (found < 0 || count - static_cast<size_t>(found) < layout::kBlockSize)
        return nullptr;
    return newBuildInfo(static_cast<const char*>(data) + found, "memory");
}
