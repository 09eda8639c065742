// The records' fixed-size text fields: read as sent (even without a
// terminator) and filled cut to fit, always terminated.
#pragma once

#include <cstring>
#include <string>

template <size_t N>
std::string text_of(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

template <size_t N>
void copy_text(char (&field)[N], const std::string& text)
{
    std::strncpy(field, text.c_str(), N - 1);
    field[N - 1] = '\0';
}
