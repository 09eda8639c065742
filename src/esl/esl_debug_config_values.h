// Reading the values of one section of the debug configuration: its
// booleans and the settings of a debug group.
#pragma once

#include "esl/esl_debug_group_settings.h"
#include "esl/esl_string_list.h"

class ESL_Debug_Config_Values
{
public:
    // True only when the value, trimmed of leading and trailing blanks, is
    // exactly "1": "true", "yes" and "2" are false, and so is a missing key.
    static bool is_true(const ESL_String_List& entries, const char* key);
    // The settings a group section gives: a missing max_level is 0 and every
    // print flag not set to "1" is clear.
    static ESL_Debug_Group_Settings group_settings(const ESL_String_List& entries);
};
