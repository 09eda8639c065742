/*
 * Stores reference-counted strings directly in the slots of a pointer vector and reads them as
 * lines, multi-string items or key=value pairs. The vector sees bare pointers, so the code here
 * constructs each string in its slot and destroys it before the slot is given up. Loaders and pair
 * builders all end in push(). Key lookups scan from the front, so the first match wins even in a
 * sorted list.
 */
#include "esl/esl_string_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

static_assert(sizeof(ESL_String) == sizeof(void*), "a string list slot holds one string");

namespace {

// Length of the key: the text before the first "=", or all of it.
size_t key_length(const ESL_String& entry)
{
    const char* eq = std::strchr(entry.c_str(), '=');
    return eq ? static_cast<size_t>(eq - entry.c_str()) : entry.length();
}

bool key_less(const ESL_String& a, const ESL_String& b)
{
    // Only the common length is compared, bytewise and minding letter case. "ab" and "abc=1" agree
    // over 2 bytes, so the shorter key sorts first.
    size_t la = key_length(a);
    size_t lb = key_length(b);
    int c = std::memcmp(a.c_str(), b.c_str(), std::min(la, lb));
    return c ? c < 0 : la < lb;
}

// Whether the entry is key=... with the key matched ignoring letter case.
bool key_matches(const ESL_String& entry, const char* key, size_t length)
{
    // The length test comes first so that the byte at that index belongs to the text. Requiring
    // "=" there keeps key "ab" from matching "abc=1".
    return entry.length() > length && entry.c_str()[length] == '=' && !::strncasecmp(entry.c_str(), key, length);
}

} // namespace

const ESL_String& ESL_String_List::at(size_t index) const
{
    check_index(index);
    return strings()[index];
}

void ESL_String_List::push(const char* text)
{
    push(ESL_String(text));
}

void ESL_String_List::push(const ESL_String& text)
{
    // The new slot holds a null, not a string, so the copy is constructed in place; an assignment
    // would need a live string there.
    size_t index = push_back(nullptr);
    new (&strings()[index]) ESL_String(text);
}

void ESL_String_List::push_bytes(const char* bytes, size_t length)
{
    // The two-argument constructor would take length as a capacity and copy up to a zero byte;
    // this one copies exactly length bytes.
    push(ESL_String(bytes, length, length));
}

void ESL_String_List::push_pair(const char* key, const char* value)
{
    size_t key_len = std::strlen(key);
    size_t value_len = std::strlen(value);
    ESL_String pair(key, key_len, key_len + 1 + value_len);
    pair.append("=", 1);
    pair.append(value, value_len);
    push(pair);
}

void ESL_String_List::clear()
{
    for (size_t i = 0; i < size(); ++i)
        strings()[i].~ESL_String();
    reset();
}

void ESL_String_List::from_multi_string(const char* buffer, size_t size)
{
    clear();
    const char* end = buffer + size;
    // A last text without its terminator is bounded by size, never read past it.
    for (const char* p = buffer; p < end;)
    {
        // The bytes "ab", 0, "cd" with size 5 give "ab" and "cd", the second bounded by size. Two
        // zeros in a row end the list early.
        size_t length = ::strnlen(p, static_cast<size_t>(end - p));
        if (!length)
            break;
        push_bytes(p, length);
        p += length + 1;
    }
}

size_t ESL_String_List::to_multi_string(char* destination, size_t size) const
{
    if (!size)
        return 0;
    // One byte is held back for the closing zero. With size 5, "ab" and "cd" become "ab", 0, "c",
    // 0, because the second entry needs 3 bytes and 1 is left.
    size_t room = size - 1;
    char* out = destination;
    for (size_t i = 0; i < this->size(); ++i)
    {
        const ESL_String& entry = strings()[i];
        size_t need = entry.length() + 1;
        if (need > room)
        {
            std::memcpy(out, entry.c_str(), room);
            out += room;
            break;
        }
        std::memcpy(out, entry.c_str(), need);
        out += need;
        room -= need;
    }
    *out++ = '\0';
    return static_cast<size_t>(out - destination);
}

size_t ESL_String_List::multi_string_size() const
{
    size_t total = 1;
    for (size_t i = 0; i < size(); ++i)
        if (!strings()[i].empty())
            total += strings()[i].length() + 1;
    return total;
}

bool ESL_String_List::load_lines(const char* path)
{
    ESL_String text;
    if (!text.load_file(path))
        return false;
    clear();
    const char* p = text.c_str();
    const char* end = p + text.length();
    while (p < end)
    {
        const char* line_end = p;
        while (line_end < end && *line_end != '\r' && *line_end != '\n')
            ++line_end;
        push_bytes(p, static_cast<size_t>(line_end - p));
        p = line_end;
        // Steps over one line ending, taking CR LF as a single one. "a", CR LF, CR LF, "b" gives
        // "a", an empty entry and "b"; an ending at the very end adds no entry.
        if (p < end && *p++ == '\r' && p < end && *p == '\n')
            ++p;
    }
    return true;
}

ESL_String ESL_String_List::join_lines() const
{
    size_t total = 0;
    for (size_t i = 0; i < size(); ++i)
        total += strings()[i].length() + 2;
    ESL_String text(total);
    for (size_t i = 0; i < size(); ++i)
    {
        text.append(strings()[i].c_str(), strings()[i].length());
        text.append("\r\n", 2);
    }
    return text;
}

void ESL_String_List::append(const ESL_String_List& other)
{
    for (size_t i = 0; i < other.size(); ++i)
        push(other.strings()[i]);
}

size_t ESL_String_List::find(const char* text) const
{
    size_t length = std::strlen(text);
    for (size_t i = 0; i < size(); ++i)
    {
        const ESL_String& entry = strings()[i];
        if (entry.length() == length && !std::memcmp(entry.c_str(), text, length))
            return i;
    }
    return npos;
}

void ESL_String_List::remove_at(size_t index)
{
    check_index(index);
    strings()[index].~ESL_String();
    erase_at(index);
}

void ESL_String_List::sort_by_key()
{
    // std::sort is not stable, so entries with equal keys may swap places, and with them the one
    // find_key() meets first.
    std::sort(strings(), strings() + size(), key_less);
}

size_t ESL_String_List::find_key(const char* key) const
{
    size_t length = std::strlen(key);
    for (size_t i = 0; i < size(); ++i)
        if (key_matches(strings()[i], key, length))
            return i;
    return npos;
}

ESL_String ESL_String_List::get_value(const char* key) const
{
    size_t index = find_key(key);
    if (index == npos)
        return ESL_String();
    return ESL_String(strings()[index].c_str() + std::strlen(key) + 1);
}

void ESL_String_List::set_value(const char* key, const char* value)
{
    size_t index = find_key(key);
    if (index == npos)
    {
        push_pair(key, value);
        return;
    }
    // The new text is complete before the old entry lets go of its descriptor, so value may point
    // into the entry being replaced.
    ESL_String pair(key);
    pair.append("=", 1);
    pair.append(value);
    strings()[index] = pair;
}

ESL_String ESL_String_List::key_at(size_t index) const
{
    const ESL_String& entry = at(index);
    return ESL_String(entry.c_str(), key_length(entry), 0);
}

ESL_String ESL_String_List::value_at(size_t index) const
{
    const ESL_String& entry = at(index);
    size_t key_len = key_length(entry);
    // Without this test an entry lacking "=" would make the length below wrap around. "a=" passes
    // on and yields a value of length 0.
    if (key_len == entry.length())
        return ESL_String();
    return ESL_String(entry.c_str() + key_len + 1, entry.length() - key_len - 1, 0);
}

bool ESL_String_List::equals(const ESL_String_List& other) const
{
    if (size() != other.size())
        return false;
    for (size_t i = 0; i < size(); ++i)
    {
        const ESL_String& a = strings()[i];
        const ESL_String& b = other.strings()[i];
        if (a.length() != b.length() || std::memcmp(a.c_str(), b.c_str(), a.length()))
            return false;
    }
    return true;
}
