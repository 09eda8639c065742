/*
 * Builds one dump line in place: offset, hexadecimal area and characters. The hexadecimal area has
 * a fixed width, so the characters line up even on a short last line.
 */
#include "esl/esl_debug_hex_dump.h"

#include <cctype>
#include <cstring>

#include "esl/esl_formatter.h"

namespace {

const size_t hex_area_width = 50;

} // namespace

void ESL_Debug_Hex_Dump::format_line(char* line, size_t offset, const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    if (count > BYTES_PER_LINE)
        count = BYTES_PER_LINE;

    size_t used = esl_snprintf(line, LINE_SIZE, "   %04lX: ", static_cast<unsigned long>(offset));
    char* hex = line + used;
    std::memset(hex, ' ', hex_area_width);
    for (size_t i = 0; i < count; ++i)
    {
        hex[3 * i] = digits[bytes[i] >> 4];
        hex[3 * i + 1] = digits[bytes[i] & 0x0F];
        // The dash follows the eighth byte; sixteen bytes use 48 columns, leaving two blanks.
        hex[3 * i + 2] = i == 7 ? '-' : ' ';
    }
    char* text = hex + hex_area_width;
    for (size_t i = 0; i < count; ++i)
        text[i] = std::isprint(bytes[i]) ? char(bytes[i]) : '.';
    text[count] = '\n';
    text[count + 1] = '\0';
}
