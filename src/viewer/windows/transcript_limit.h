// The longest chat transcript file the viewer downloads and shows, in bytes:
// key MaxTranscriptBytes of section [Pemtor] in "config.ini". A longer file
// would freeze the window while it is read and shown; real chats stay far
// below the default.
#pragma once

#include <cstdint>

namespace Pemtor {

constexpr int64_t kDefaultMaxTranscriptBytes = int64_t{16} << 20;

// The limit loaded last; the first use loads "config.ini" from the working
// folder, where the viewer reads its other settings.
int64_t maxTranscriptBytes();
// Takes the limit from the ini file at path: a positive decimal number. A
// missing file, section or key gives the default, and so does a value that
// is no such number (logged).
void loadMaxTranscriptBytes(const char* path);

} // namespace Pemtor
