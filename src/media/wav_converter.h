// Converts a complete WAV file between 16-bit linear and mu-law, block by
// block, reporting progress; the destination is always left a valid WAV
// file of what was converted.
#pragma once

#include "media/progress_callback.h"

// Both return the callback's last answer (true without a callback); false
// means the user stopped the copy. File failures are thrown as ESL_Exception.
bool convertPcmWavToUlaw(const char* sourcePath, const char* destinationPath, Quib::IProgressCallback* progress);
bool convertUlawWavToPcm(const char* sourcePath, const char* destinationPath, Quib::IProgressCallback* progress);
