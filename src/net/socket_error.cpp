/*
 * Builds the exception for a failed socket call: the caller's formatted message, then the error's
 * number and text. Both constructors store the code first and share the step that makes the
 * message from it.
 */
#include "net/socket_error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Ends the argument list however the constructor leaves.
struct Va_List_End
{
    va_list& args;
    ~Va_List_End() { va_end(args); }
};

} // namespace

// errno is read here, before the formatting in the body can change it.
Socket_Error::Socket_Error(const char* format, ...) : code_(code_of(errno))
{
    va_list args;
    va_start(args, format);
    const Va_List_End end{args};
    set_message(format, args);
}

Socket_Error::Socket_Error(int code, const char* format, ...) : code_(code)
{
    va_list args;
    va_start(args, format);
    const Va_List_End end{args};
    set_message(format, args);
}

int Socket_Error::code_of(int error)
{
    return error == EINTR ? -EINTR : error;
}

void Socket_Error::set_message(const char* format, va_list args)
{
    // The code may be negated: -EINTR still prints as its positive number.
    const int number = std::abs(code_);
    char reason[128];
    ESL_String text = ESL_String::vformatted(format, args);
    // The GNU strerror_r() returns its text, which need not be in the buffer, so the result is
    // printed.
    const ESL_String suffix =
        ESL_String::formatted(", error %d (%s)", number, strerror_r(number, reason, sizeof reason));
    text.append(suffix.c_str(), suffix.length());
    // Replaces the base part, leaving code_ as it is.
    static_cast<ESL_Exception&>(*this) = ESL_Exception(text);
}
