// The small parser under the ini readers: byte sources, and raw readers that
// fill a caller's buffer with zero-terminated texts closed by one more zero.
// The grammar has no comments, quoting, escapes or continuation lines.
#pragma once

#include <cstddef>
#include <cstdio>

// A byte source for the parser.
class ini_parser_stream
{
public:
    // The next byte (0 to 255), or -1 at the end.
    virtual int get_char() = 0;
    // Pushes back the byte that get_char just returned.
    virtual void unget_char(int ch) = 0;
    virtual ~ini_parser_stream() = default;
};

// Reads an open stdio stream from its current position.
class FILE_stream : public ini_parser_stream
{
public:
    explicit FILE_stream(FILE* file) : file_(file) {}
    int get_char() override;
    void unget_char(int ch) override;

private:
    FILE* file_;
};

// A memory range that a buffer_stream consumes; cur_ advances as it reads.
struct ini_memory_range
{
    const char* cur_;
    const char* end_;
};

class buffer_stream : public ini_parser_stream
{
public:
    explicit buffer_stream(ini_memory_range* buf);
    int get_char() override;
    void unget_char(int ch) override;

private:
    ini_memory_range* buf_;
};

// Each reader returns the bytes written before the closing zero; a size of 0
// writes nothing. The last byte of the buffer is kept for the closing zero.

// The names of all section headers in file order, duplicates included.
size_t esl_ini_read_section_names(ini_parser_stream& stream, char* destination, size_t size);
// The key=value entries of the first section whose name equals name, ASCII
// letters compared without regard to case; 0 when missing or empty.
size_t esl_ini_read_section(ini_parser_stream& stream, const char* name, char* destination, size_t size);
// The entries that stand before the first header line.
size_t esl_ini_read_leading_keys(ini_parser_stream& stream, char* destination, size_t size);

size_t esl_ini_read_section_names(FILE* file, char* destination, size_t size);
size_t esl_ini_read_section(FILE* file, const char* name, char* destination, size_t size);
size_t esl_ini_read_leading_keys(FILE* file, char* destination, size_t size);

// The same over length bytes of memory.
size_t esl_ini_read_section_names(const char* data, size_t length, char* destination, size_t size);
size_t esl_ini_read_section(const char* data, size_t length, const char* name, char* destination, size_t size);
size_t esl_ini_read_leading_keys(const char* data, size_t length, char* destination, size_t size);
