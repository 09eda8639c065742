// Text forms of the global call id (the 64-bit id a TGCallID carries) and of
// its parts: the node prefix in base 36 and the base-64 digits.
//
// From the most significant end a global call id holds a 26-bit node prefix,
// an 8-bit second part, an 18-bit third part and a 12-bit fourth part.
#pragma once

#include "esl/esl_string.h"
#include "esl/esl_types.h"

// "%05X-%03X" of the third and fourth parts.
ESL_String GCID_short_string(ESL_UINT64 gcid);
// "PPPPP-SS-TTTTT-FFF": the node prefix text and the other parts in
// hexadecimal, 18 characters.
ESL_String GCID_to_string(ESL_UINT64 gcid);
// Reads the 18-character form back; 0 for any other text.
ESL_UINT64 GCID_from_string(const char* text);

// Five characters of base 36 ("0" to "9", "A" to "Z"), the last position the
// least significant; positions the value does not reach are "X".
ESL_String node_prefix_to_string(ESL_UINT32 prefix);
// Reads up to five characters as base-36 digits; characters that are no
// digit count as 0. "X" reads as 33, so an "X" filler does not read back.
ESL_UINT32 node_prefix_from_string(const char* text);

// The digit alphabet "0-9A-Za-z_-", values 0 to 63. Reads the leading digits
// of text, storing the value after each one; leaves *value alone when text
// starts with no digit.
void base64_digits_to_value(const char* text, ESL_UINT64* value);
// Most significant digit first, no leading zero digits; 0 gives "".
ESL_String value_to_base64_digits(ESL_UINT64 value);
