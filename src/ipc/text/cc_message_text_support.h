// What the call-control message text forms share among their files: a
// formatted text with room reserved up front, formatted appends and the
// short text of a global call id.
#pragma once

#include <cstddef>

#include "esl/esl_string.h"
#include "ipc/common_types.h"

// The formatter's text in a string that reserves room bytes before it writes.
ESL_String cc_formatted_in(size_t room, const char* format, ...);
void cc_append_formatted(ESL_String& text, const char* format, ...);
// GCID_short_string of the id the record carries.
ESL_String cc_gcid_text(const TGCallID& id);
