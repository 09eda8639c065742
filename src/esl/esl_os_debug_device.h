// The log device of the name "os_debug": the system's debug output, which on
// this platform is standard error.
#pragma once

#include "esl/esl_file_debug_device.h"

class ESL_OS_Debug_Device : public ESL_File_Debug_Device
{
public:
    ESL_OS_Debug_Device();
};
