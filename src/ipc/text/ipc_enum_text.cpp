/*
 * Finds the number behind a text by scanning a caller's table from the front, so the earlier of
 * two equal texts wins.
 */
#include "ipc/text/ipc_enum_text.h"

#include <cstring>

bool IPC_find_enum_text(const IPC_Enum_Text* table, size_t count, const char* text, ESL_INT32* value)
{
    if (!text)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(table[i].text, text) == 0)
        {
            *value = table[i].value;
            return true;
        }
    }
    return false;
}
