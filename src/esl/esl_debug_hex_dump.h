// The lines of a hexadecimal dump in the debug log: offset, up to 16 bytes in
// hexadecimal, then the same bytes as characters.
#pragma once

#include <cstddef>

class ESL_Debug_Hex_Dump
{
public:
    enum
    {
        BYTES_PER_LINE = 16,
        // Offset (up to 16 digits), hexadecimal area, characters, line feed, zero.
        LINE_SIZE = 3 + 16 + 2 + 50 + BYTES_PER_LINE + 2,
    };

    // Writes the line for up to BYTES_PER_LINE bytes found at offset into
    // line (LINE_SIZE bytes). Offsets from 0x10000 on simply take more digits.
    static void format_line(char* line, size_t offset, const unsigned char* bytes, size_t count);
};
