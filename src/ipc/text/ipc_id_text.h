// The invalid values of the protocol's id records, their validity rules and
// their text forms for log lines, SQL conditions and maps, and the reading
// of a DB_ID back from its decimal or hexadecimal text.
#pragma once

#include "esl/esl_string.h"
#include "esl/esl_types.h"
#include "ipc/common_types.h"

// Shared read-only constants: TID {0xFFFF, 0}, DB_ID {0, -1},
// TStamp {0xFFFFFFFF, 0xFFFF}.
const TID& TID_invalid();
const DB_ID& DB_ID_invalid();
const TStamp& TStamp_invalid();

// A TID is valid when idx is not 0xFFFF and hash is not 0; a DB_ID and a
// TStamp when they differ from their invalid value in either field.
bool TID_is_valid(const TID& id);
bool DB_ID_is_valid(const DB_ID& id);
bool TStamp_is_valid(const TStamp& stamp);

// "idx.hash", or "<Invalid TID>".
ESL_String TID_to_string(const TID& id);

// The 64-bit form: boxID in the high 32 bits, dbID taken unsigned in the low
// ones. The invalid DB_ID is 4294967295.
ESL_INT64 DB_ID_to_hyper(const DB_ID& id);
// The 64-bit form in signed decimal.
ESL_String DB_ID_to_string(const DB_ID& id);
// "%08X.%08X" of boxID and dbID, or "<Invalid DB_ID>".
ESL_String DB_ID_to_hex_string(const DB_ID& id);
// Reads either text form back; anything else gives the invalid DB_ID.
DB_ID DB_ID_from_string(const char* text);
DB_ID DB_ID_from_string(const ESL_String& text);

// Signed decimal.
ESL_String hyper_to_string(ESL_INT64 value);

// "{%08X%08X%08X%08X}" of the 16 bytes read as four little-endian words.
ESL_String QJUID_to_string(const QJUID& id);
