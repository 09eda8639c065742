/*
 * Reports a failed condition with its place and a backtrace on standard error, then ends the
 * process; a file lock around the output keeps processes that take the same lock from mixing their
 * reports.
 */
#include "esl/esl_assert.h"

#include <cstdio>
#include <cstdlib>
#include <sys/file.h>
#include <unistd.h>

#include "esl/esl_os.h"

void ESL_assert_failed(const char* file, int line, const char* condition)
{
    const bool tty = ::isatty(STDERR_FILENO) == 1;
    const char* red = tty ? "\033[01;31m" : "";
    const char* yellow = tty ? "\033[01;33m" : "";
    const char* reset = tty ? "\033[0m" : "";

    // The system's stdio, not our formatter: the formatter itself may be what failed.
    ::flock(STDERR_FILENO, LOCK_EX);
    std::fprintf(stderr, "%sAssertion failed:\nline %s%d%s, file %s'%s'%s\nCondition: %s'%s'%s\n", red, yellow, line,
                 red, yellow, file, red, yellow, condition, reset);
    std::fputs(reset, stderr);
    std::fflush(stderr);
    ESL_OS::write_backtrace();
    ::flock(STDERR_FILENO, LOCK_UN);
    // abort does not return, which the noreturn declaration depends on.
    std::abort();
}
