// The failure of a socket operation: the message with the system's error
// number and text appended, and the code itself for callers that branch on it.
#pragma once

#include "esl/esl_exception.h"

class Socket_Error : public ESL_Exception
{
public:
    // The code is errno, negated when the call was interrupted by a signal.
    explicit Socket_Error(const char* format, ...);
    // The code is given (a positive errno value, or a negated one for EINTR).
    Socket_Error(int code, const char* format, ...);

    int code() const { return code_; }

    // errno as the sockets report it: negated for EINTR, as is otherwise.
    static int code_of(int error);

private:
    void set_message(const char* format, va_list args);

    int code_;
};
