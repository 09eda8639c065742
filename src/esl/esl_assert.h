// Fatal assertions: a violated internal assumption reports the condition, the
// source file and the line, and ends the process. Active in every build type.
#pragma once

[[noreturn]] void ESL_assert_failed(const char* file, int line, const char* condition);

#define ESL_ASSERT(cond) ((cond) ? (void)0 : ESL_assert_failed(__FILE__, __LINE__, #cond))
