// A list of shared strings, often of the form key=value: the ini files' store,
// and the converter to and from zero-separated multi-string buffers.
#pragma once

#include <cstddef>

#include "esl/esl_pointer_vector.h"
#include "esl/esl_string.h"

// Each slot of the vector holds one ESL_String, which is a single descriptor
// pointer, so a list costs one pointer per entry.
class ESL_String_List : private ESL_Void_Pointer_Vector
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    ESL_String_List() : ESL_Void_Pointer_Vector(16) {}
    ~ESL_String_List() { clear(); }
    ESL_String_List(const ESL_String_List&) = delete;
    ESL_String_List& operator=(const ESL_String_List&) = delete;

    using ESL_Void_Pointer_Vector::empty;
    using ESL_Void_Pointer_Vector::size;

    const ESL_String& at(size_t index) const;
    const ESL_String& operator[](size_t index) const { return at(index); }

    void push(const char* text);
    void push(const ESL_String& text);
    // Appends key=value built in one string of exactly the needed capacity.
    void push_pair(const char* key, const char* value);
    void clear();

    // Takes the zero-terminated texts of the buffer up to an empty text or
    // the end of size bytes, replacing the list.
    void from_multi_string(const char* buffer, size_t size);
    // Writes the entries with their terminators and a closing zero, cutting
    // the entry that does not fit; returns the bytes written.
    size_t to_multi_string(char* destination, size_t size) const;
    size_t multi_string_size() const;

    // Replaces the list by the file's lines (CR LF, LF or CR); false, with
    // the list unchanged, when the file cannot be read.
    bool load_lines(const char* path);
    // Every entry followed by CR LF.
    ESL_String join_lines() const;
    void append(const ESL_String_List& other);

    // Index of the first entry equal to text, or npos.
    size_t find(const char* text) const;
    void remove_at(size_t index);
    // Orders by the text before the first "=", bytewise, shorter key first at a tie.
    void sort_by_key();

    // The value of the first entry whose key matches ignoring letter case;
    // empty when there is none.
    ESL_String get_value(const char* key) const;
    // Rewrites the first matching entry as key=value, or appends it.
    void set_value(const char* key, const char* value);
    ESL_String key_at(size_t index) const;
    ESL_String value_at(size_t index) const;

    bool equals(const ESL_String_List& other) const;

private:
    ESL_String* strings() const { return reinterpret_cast<ESL_String*>(items()); }
    void push_bytes(const char* bytes, size_t length);
    size_t find_key(const char* key) const;
};
