// Reads arbitrary bytes as an ini file, as "PEMTOR.ini" and "config.ini" are
// read: the raw section readers must end inside their buffer with the closing
// zeros, and ESL_INI_File::load must give sections that find_section finds.
// The first byte picks the load mode and the readers' buffer size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "esl/esl_ini_file.h"
#include "esl/esl_ini_parser.h"
#include "esl/esl_string_list.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A reader wrote count bytes and closed them with two zeros (one when nothing).
void check_multi_string(const std::vector<char>& buffer, size_t count)
{
    if (buffer.empty())
        return check(count == 0);
    check(count < buffer.size());
    check(buffer[count] == '\0');
}

void read_raw(const char* text, size_t length, size_t buffer_size)
{
    std::vector<char> names(buffer_size);
    const size_t count = esl_ini_read_section_names(text, length, names.data(), names.size());
    check_multi_string(names, count);
    std::vector<char> body(buffer_size);
    check_multi_string(body, esl_ini_read_leading_keys(text, length, body.data(), body.size()));
    // Every name the reader gave, and one it cannot have given.
    for (size_t at = 0; at < count && names[at] != '\0'; at += std::strlen(names.data() + at) + 1)
        check_multi_string(body, esl_ini_read_section(text, length, names.data() + at, body.data(), body.size()));
    check_multi_string(body, esl_ini_read_section(text, length, "", body.data(), body.size()));
}

void load_whole(const char* text, size_t length, int mode)
{
    ESL_INI_File file;
    file.load(text, length, mode);
    for (size_t i = 0; i < file.section_count(); ++i)
    {
        const ESL_INI_File_Section* section = file.section_at(i);
        check(section != nullptr);
        check(file.find_section(section->name().c_str()) != nullptr);
        ESL_String_List entries;
        check(file.get_entries(section->name().c_str(), entries));
        for (size_t e = 0; e < entries.size(); ++e)
            entries.get_value(entries[e].c_str());
    }
    check(file.section_at(file.section_count()) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] & 3;
    static const size_t buffer_sizes[] = {0, 1, 2, 7, 64, 4096};
    const size_t buffer_size = buffer_sizes[(data[0] >> 2) % (sizeof(buffer_sizes) / sizeof(buffer_sizes[0]))];
    const char* text = reinterpret_cast<const char*>(data + 1);
    read_raw(text, size - 1, buffer_size);
    load_whole(text, size - 1, mode);
    return 0;
}
