#include "esl/esl_exception.h"

#include <cstdarg>

ESL_Exception::ESL_Exception(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try
    {
        message_.vformat(format, args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
}

// The word is the message itself, never a format.
XRPC_Error::XRPC_Error(const char* word, const char* where) : ESL_Exception(ESL_String(word)), where_(where) {}
