#include "esl/esl_ini_parser.h"

#include "esl/esl_assert.h"

int FILE_stream::get_char()
{
    return std::getc(file_);
}

void FILE_stream::unget_char(int ch)
{
    std::ungetc(ch, file_);
}

buffer_stream::buffer_stream(ini_memory_range* buf) : buf_(buf)
{
    ESL_ASSERT(buf_);
    ESL_ASSERT(buf_->cur_ <= buf_->end_);
}

int buffer_stream::get_char()
{
    if (buf_->cur_ >= buf_->end_)
        return -1;
    return static_cast<unsigned char>(*buf_->cur_++);
}

void buffer_stream::unget_char(int ch)
{
    --buf_->cur_;
    ESL_ASSERT(*buf_->cur_ == (char)ch);
}

namespace {

bool is_line_end(int c)
{
    return c == '\n' || c == '\r';
}

bool is_blank(int c)
{
    return c == ' ' || c == '\t';
}

int ascii_lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The first byte of the next line: runs of line ends count as one separator,
// so empty lines never show.
int next_line_start(ini_parser_stream& stream)
{
    int c;
    do
        c = stream.get_char();
    while (is_line_end(c));
    return c;
}

void skip_rest_of_line(ini_parser_stream& stream)
{
    int c;
    do
        c = stream.get_char();
    while (c != -1 && !is_line_end(c));
}

// Appends zero-terminated texts to the caller's buffer, keeping its last byte
// for the zero that closes the list.
class Multi_String_Writer
{
public:
    Multi_String_Writer(char* destination, size_t size)
        : start_(destination), out_(destination), entry_(destination), limit_(destination + size - 1)
    {}

    void begin_entry() { entry_ = out_; }
    bool entry_empty() const { return out_ == entry_; }

    bool put(int c)
    {
        if (out_ >= limit_)
            return false;
        *out_++ = char(c);
        return true;
    }

    void trim_trailing_blanks()
    {
        while (out_ > entry_ && is_blank(out_[-1]))
            --out_;
    }

    // Terminates the entry, or drops it when its zero no longer fits.
    void finish_entry()
    {
        if (!put('\0'))
            drop_entry();
    }

    void drop_entry() { out_ = entry_; }

    size_t close()
    {
        *out_ = '\0';
        return size_t(out_ - start_);
    }

private:
    char* start_;
    char* out_;
    char* entry_;
    char* limit_;
};

// One body line beginning with c: "key = value" becomes "key=value"; a line
// without "=" or with an empty key leaves nothing, and so does one that
// does not fit.
void read_entry_line(ini_parser_stream& stream, int c, Multi_String_Writer& out)
{
    while (is_blank(c))
        c = stream.get_char();
    out.begin_entry();
    bool has_equals = false;
    while (c != -1 && !is_line_end(c))
    {
        if (c == '=' && !has_equals)
        {
            if (out.entry_empty())
            {
                skip_rest_of_line(stream);
                return;
            }
            out.trim_trailing_blanks();
            has_equals = true;
            if (!out.put('='))
                break;
            do
                c = stream.get_char();
            while (is_blank(c));
            continue;
        }
        // A zero byte would split the entry in two in the multi-string.
        if (c != '\0' && !out.put(c))
            break;
        c = stream.get_char();
    }
    if (c != -1 && !is_line_end(c))
    {
        // The buffer ran full inside the line.
        out.drop_entry();
        skip_rest_of_line(stream);
        return;
    }
    if (has_equals)
        out.finish_entry();
    else
        out.drop_entry();
}

// Entries up to the next header line or the end of the input.
void read_body(ini_parser_stream& stream, Multi_String_Writer& out)
{
    for (;;)
    {
        const int c = next_line_start(stream);
        if (c == -1 || c == '[')
            return;
        read_entry_line(stream, c, out);
    }
}

// After the "[" of a header: whether its name up to "]" is wanted, letter
// case aside. Consumes the line.
bool header_matches(ini_parser_stream& stream, const char* wanted)
{
    const char* p = wanted;
    bool same = true;
    int c;
    while ((c = stream.get_char()) != -1 && !is_line_end(c))
    {
        if (c == ']')
        {
            skip_rest_of_line(stream);
            return same && *p == '\0';
        }
        if (c == '\0')
            continue;
        if (same && *p != '\0' && ascii_lower(c) == ascii_lower(static_cast<unsigned char>(*p)))
            ++p;
        else
            same = false;
    }
    return false;
}

// After the "[" of a header: copies the name up to "]"; a name that is
// empty, unclosed or too long is dropped. Consumes the line.
void read_header_name(ini_parser_stream& stream, Multi_String_Writer& out)
{
    out.begin_entry();
    bool closed = false;
    bool fits = true;
    int c;
    while ((c = stream.get_char()) != -1 && !is_line_end(c))
    {
        if (c == ']')
        {
            closed = true;
            break;
        }
        if (c != '\0' && !out.put(c))
            fits = false;
    }
    if (closed)
        skip_rest_of_line(stream);
    if (closed && fits && !out.entry_empty())
        out.finish_entry();
    else
        out.drop_entry();
}

} // namespace

size_t esl_ini_read_section_names(ini_parser_stream& stream, char* destination, size_t size)
{
    if (size == 0)
        return 0;
    Multi_String_Writer out(destination, size);
    int c;
    while ((c = next_line_start(stream)) != -1)
    {
        if (c == '[')
            read_header_name(stream, out);
        else
            skip_rest_of_line(stream);
    }
    return out.close();
}

size_t esl_ini_read_section(ini_parser_stream& stream, const char* name, char* destination, size_t size)
{
    if (size == 0)
        return 0;
    Multi_String_Writer out(destination, size);
    for (;;)
    {
        const int c = next_line_start(stream);
        if (c == -1)
            return out.close();
        if (c != '[')
            skip_rest_of_line(stream);
        else if (header_matches(stream, name ? name : ""))
            break;
    }
    read_body(stream, out);
    return out.close();
}

size_t esl_ini_read_leading_keys(ini_parser_stream& stream, char* destination, size_t size)
{
    if (size == 0)
        return 0;
    Multi_String_Writer out(destination, size);
    read_body(stream, out);
    return out.close();
}

size_t esl_ini_read_section_names(FILE* file, char* destination, size_t size)
{
    FILE_stream stream(file);
    return esl_ini_read_section_names(stream, destination, size);
}

size_t esl_ini_read_section(FILE* file, const char* name, char* destination, size_t size)
{
    FILE_stream stream(file);
    return esl_ini_read_section(stream, name, destination, size);
}

size_t esl_ini_read_leading_keys(FILE* file, char* destination, size_t size)
{
    FILE_stream stream(file);
    return esl_ini_read_leading_keys(stream, destination, size);
}

size_t esl_ini_read_section_names(const char* data, size_t length, char* destination, size_t size)
{
    ini_memory_range range{data, data + length};
    buffer_stream stream(&range);
    return esl_ini_read_section_names(stream, destination, size);
}

size_t esl_ini_read_section(const char* data, size_t length, const char* name, char* destination, size_t size)
{
    ini_memory_range range{data, data + length};
    buffer_stream stream(&range);
    return esl_ini_read_section(stream, name, destination, size);
}

size_t esl_ini_read_leading_keys(const char* data, size_t length, char* destination, size_t size)
{
    ini_memory_range range{data, data + length};
    buffer_stream stream(&range);
    return esl_ini_read_leading_keys(stream, destination, size);
}
