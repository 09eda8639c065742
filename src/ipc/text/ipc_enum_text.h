// The table behind the generated PARSE_ functions: enumerator and alias
// texts in declaration order, matched exactly and with letter case.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"

struct IPC_Enum_Text
{
    const char* text;
    ESL_INT32 value;
};

// Stores the value of the first entry whose text equals text and returns
// true; returns false and leaves *value alone when none does (or text is null).
bool IPC_find_enum_text(const IPC_Enum_Text* table, size_t count, const char* text, ESL_INT32* value);
