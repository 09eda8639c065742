// The longest chat transcript file the viewer downloads and shows, in bytes:
// key MaxTranscriptBytes of section [Pemtor] in "config.ini". A longer file
// would freeze the window while it is read and shown; real chats stay far
// below the default.
#pragma once

#include <cstdint>

class ESL_INI_File;

namespace Pemtor {

constexpr int64_t kDefaultMaxTranscriptBytes = int64_t{16} << 20;

// The limit loaded last; the default until one is loaded.
int64_t maxTranscriptBytes();
// Takes the limit from "config.ini" as the program read it at its start: a
// positive decimal number. A missing section or key gives the default, and
// so does a value that is no such number (logged).
void loadMaxTranscriptBytes(const ESL_INI_File& config);

} // namespace Pemtor
