// What decides whether a debug group's message is written and how its line
// begins; one copy moves all of it between a group and the configuration.
#pragma once

#include "esl/esl_types.h"

// Print flags: the parts of the line prefix, by their configuration keys.
enum ESL_Debug_Print_Flag : unsigned long
{
    ESL_PRINT_TID = 1,
    ESL_PRINT_MS_TIME = 2,
    ESL_PRINT_LEVEL = 8,
    ESL_PRINT_TNAME = 16,
    ESL_PRINT_GNAME = 32,
    ESL_PRINT_TIME = 64,
};

struct ESL_Debug_Group_Settings
{
    bool enabled = true;
    ESL_INT32 max_level = 1;
    unsigned long flags = ESL_PRINT_TID | ESL_PRINT_MS_TIME | ESL_PRINT_GNAME;
};
