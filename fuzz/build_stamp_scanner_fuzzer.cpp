// Scans arbitrary bytes for a build stamp, as the program reads the stamp of
// another file: the scanner must stay inside the bytes, and every field of a
// stamp it finds must be a terminated text within its width. The input is
// read twice: as it is, and behind the program's own marker.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/app/build_info.h"
#include "support/app/build_info_scanner.h"
#include "support/app/build_stamp_layout.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void scan(const uint8_t* data, size_t size)
{
    BuildInfo* info = readBuildInfoFromMemory(data, size);
    for (int index = -1; index <= static_cast<int>(build_stamp_layout::kFieldCount); ++index)
    {
        const char* field = buildInfoField(info, index);
        check(field != nullptr);
        if (index >= 0 && index < static_cast<int>(build_stamp_layout::kFieldCount))
            check(std::strlen(field) < build_stamp_layout::kFields[index].width ||
                  std::strcmp(field, build_stamp_layout::kUnknownText) == 0);
    }
    freeBuildInfo(info);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scan(data, size);
    std::vector<uint8_t> marked(ownBuildStamp(), ownBuildStamp() + build_stamp_layout::kMarkerLength);
    marked.insert(marked.end(), data, data + size);
    scan(marked.data(), marked.size());
    return 0;
}
