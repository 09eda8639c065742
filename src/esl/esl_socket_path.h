// The one length check for the paths of the program's Unix sockets: the
// address holds the path in sun_path, and a path cut to fit would name
// another file.
#pragma once

#include <cstddef>
#include <string>

class ESL_Socket_Path
{
public:
    // sun_path holds 108 bytes with its terminating zero.
    static constexpr size_t max_length = 107;

    // Empty when the path fits a Unix socket address (a path of at most max
    // bytes, for a library that keeps less room than the kernel); otherwise
    // why not, naming the path and its length.
    static std::string length_problem(const char* path, size_t max = max_length);
};
