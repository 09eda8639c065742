/*
 * Builds printf-style texts as ESL_String values and reduces a call id record to its short text.
 */
#include "ipc/text/cc_message_text_support.h"

#include <cstdarg>

#include "ipc/text/ipc_gcid_text.h"

ESL_String cc_formatted_in(size_t room, const char* format, ...)
{
    ESL_String text(room);
    va_list args;
    va_start(args, format);
    text.vformat(format, args);
    va_end(args);
    return text;
}

void cc_append_formatted(ESL_String& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The new part is finished before text changes, so an argument may point into text itself.
    const ESL_String part = ESL_String::vformatted(format, args);
    va_end(args);
    text.append(part.c_str(), part.length());
}

ESL_String cc_gcid_text(const TGCallID& id)
{
    return GCID_short_string(static_cast<ESL_UINT64>(id.id));
}
