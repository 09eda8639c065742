/*
 * Turns the text entries of one configuration section into typed settings, gathering the print
 * flags into one bit mask through a table of keys.
 */
#include "esl/esl_debug_config_values.h"

#include <climits>
#include <cstdlib>

namespace {

struct Flag_Key
{
    const char* key;
    unsigned long flag;
};

const Flag_Key flag_keys[] = {
    {"print_tid", ESL_PRINT_TID},         {"print_tname", ESL_PRINT_TNAME}, {"print_gname", ESL_PRINT_GNAME},
    {"print_ms_time", ESL_PRINT_MS_TIME}, {"print_time", ESL_PRINT_TIME},   {"print_level", ESL_PRINT_LEVEL},
};

// Read as atoi reads it, but a number beyond 32 bits is held at the nearest
// limit instead of wrapping.
ESL_INT32 level_value(const char* text)
{
    // strtol gives 0 when the text holds no number. A long has 64 bits on 64-bit Linux, so
    // 3000000000 arrives here whole and is then held at 2147483647.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return ESL_INT32(value);
}

} // namespace

bool ESL_Debug_Config_Values::is_true(const ESL_String_List& entries, const char* key)
{
    ESL_String value = entries.get_value(key);
    value.trim();
    return value.compare("1") == 0;
}

ESL_Debug_Group_Settings ESL_Debug_Config_Values::group_settings(const ESL_String_List& entries)
{
    ESL_Debug_Group_Settings settings;
    settings.enabled = is_true(entries, "enabled");
    settings.max_level = level_value(entries.get_value("max_level").c_str());
    // Starts from zero and not from the structure's default, so a section with only print_tid = 1
    // gives flags 1.
    settings.flags = 0;
    for (const Flag_Key& flag_key : flag_keys)
        if (is_true(entries, flag_key.key))
            settings.flags |= flag_key.flag;
    return settings;
}
