// The certificates seen on the first TLS connection to each address, kept as
// SHA-256 fingerprints in a private file of the settings folder.
#pragma once

#include "esl/esl_string.h"

class TLS_Pin_Store
{
public:
    static constexpr const char* file_name = "tls_pins";

    explicit TLS_Pin_Store(const ESL_String& folder);

    // The fingerprint pinned for the address; false when there is none or the
    // folder is not private (ESL_Private_Folder).
    bool lookup(const char* address, ESL_String& fingerprint) const;
    // Pins the fingerprint for the address unless the address has a pin
    // already, which stays: the first certificate seen is the one trusted,
    // also when another process pinned one since this one looked. pinned
    // gets the pin that stands. Keeps every other pin, also those another
    // process stores at the same time. Creates the folder (mode 0700) and
    // writes the file (mode 0600) through a temporary file under a lock file
    // beside it; false with the reason in error when a step fails, the pins
    // cannot be read, or the folder is not private.
    bool store(const char* address, const char* fingerprint, ESL_String& pinned, ESL_String& error) const;

    ESL_String path() const;

private:
    ESL_String folder_;
};
