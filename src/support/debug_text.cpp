/*
 * Returns string literals, so the result stays valid for the whole run and callers must not free
 * it.
 */
#include "support/debug_text.h"

const char* toDebugText(bool value)
{
    return value ? "true" : "false";
}
