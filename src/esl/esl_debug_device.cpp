/*
 * Supplies the defaults of a log device: it counts as valid, closes successfully, and printf
 * forwards to vprintf.
 */
#include "esl/esl_debug_device.h"

ESL_Debug_Device::~ESL_Debug_Device() = default;

bool ESL_Debug_Device::valid() const
{
    return true;
}

bool ESL_Debug_Device::close()
{
    return true;
}

void ESL_Debug_Device::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}
