// The certificates seen on the first TLS connection to each address, kept as
// SHA-256 fingerprints in a private file of the settings folder.
#pragma once

#include "esl/esl_string.h"

class TLS_Pin_Store
{
public:
    static constexpr const char* file_name = "tls_pins";

    explicit TLS_Pin_Store(const ESL_String& folder);

    enum class Lookup
    {
        found,     // the address's pin is in fingerprint
        none,      // no pin for the address, or no file at all
        unreadable // pins stand that cannot be read or trusted; problem says why
    };

    // The fingerprint pinned for the address. Only a private folder
    // (ESL_Private_Folder) without the file, or no folder at all where the
    // folders above would keep others from moving it away, means no pins: a
    // file that cannot be read whole (ESL_Settings_File), a folder that is
    // not private, with the file or without it, and a missing folder under
    // one that others may write to may hold or have held the address's pin
    // and are unreadable.
    Lookup lookup(const char* address, ESL_String& fingerprint, ESL_String& problem) const;
    // Pins the fingerprint for the address unless the address has a pin
    // already, which stays: the first certificate seen is the one trusted,
    // also when another process pinned one since this one looked. pinned
    // gets the pin that stands. Keeps every other pin, also those another
    // process stores at the same time. Creates the folder (mode 0700) and
    // writes the file (mode 0600) through a temporary file under a lock file
    // beside it; false with the reason in error, and the file as it was, when
    // a step fails, the pins cannot be read, the folder is not private, or the
    // new pin would make the file larger than ESL_Settings_File reads.
    bool store(const char* address, const char* fingerprint, ESL_String& pinned, ESL_String& error) const;

    ESL_String path() const;

private:
    ESL_String folder_;
};
