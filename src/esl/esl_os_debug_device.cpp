/*
 * Hands standard error to the base file device as its stream.
 */
#include "esl/esl_os_debug_device.h"

ESL_OS_Debug_Device::ESL_OS_Debug_Device() : ESL_File_Debug_Device(stderr) {}
