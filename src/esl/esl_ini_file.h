// A whole ini file in memory: its sections in file order, each a name and
// its key=value entries; loaded from a file or memory and saved back.
#pragma once

#include <cstddef>
#include <cstdio>

#include "esl/esl_pointer_vector.h"
#include "esl/esl_string.h"
#include "esl/esl_string_list.h"

// One section: the name as written between the brackets (not trimmed; empty
// for the keys before the first header) and its entries in file order.
class ESL_INI_File_Section
{
public:
    explicit ESL_INI_File_Section(const char* name) : name_(name) {}
    ESL_INI_File_Section(const ESL_INI_File_Section&) = delete;
    ESL_INI_File_Section& operator=(const ESL_INI_File_Section&) = delete;

    const ESL_String& name() const { return name_; }
    ESL_String_List& entries() { return entries_; }
    const ESL_String_List& entries() const { return entries_; }

private:
    ESL_String name_;
    ESL_String_List entries_;
};

class ESL_INI_File
{
public:
    // Load modes (the two low bits) for the entries before the first header.
    enum
    {
        LEADING_KEYS_ALWAYS = 0,         // kept as a last section with the empty name
        LEADING_KEYS_NEVER = 1,          // (3 means the same)
        LEADING_KEYS_WITHOUT_HEADERS = 2 // kept only when the file has no section at all
    };

    ESL_INI_File() = default;
    ~ESL_INI_File();
    ESL_INI_File(const ESL_INI_File&) = delete;
    ESL_INI_File& operator=(const ESL_INI_File&) = delete;

    // Replaces the contents with the file's sections; a file that
    // ESL_Settings_File does not read leaves the list empty, and says nothing
    // (a caller that must tell why reads the file itself). The first section
    // of a name wins.
    void load(const char* path, int mode);
    void load(const char* data, size_t size, int mode);
    // Loads a file that the program's settings come from: false, with the
    // list empty, when nothing stands at the path; throws ESL_Exception,
    // naming the file as what and the reason, when something stands there
    // that ESL_Settings_File does not read.
    bool load_settings(const char* path, const char* what, int mode);

    // The first section whose name equals name ignoring case, or null.
    ESL_INI_File_Section* find_section(const char* name) const;
    // The section at index, or null when the index is out of range.
    ESL_INI_File_Section* section_at(size_t index) const;
    size_t section_count() const { return sections_.size(); }

    // Replaces the section of that name (ignoring case) in place with a copy of
    // the entries, or appends a new one.
    void set_section(const char* name, const ESL_String_List& entries);
    // Replaces the list's contents with copies of the section's entries; false,
    // with the list empty, when there is no such section.
    bool get_entries(const char* section, ESL_String_List& list) const;

    // Writes the file through a temporary file in the same folder that then
    // replaces it; false, with any old file untouched, when a step fails.
    bool save(const char* path) const;

private:
    ESL_Pointer_Vector<ESL_INI_File_Section> sections_;
};
