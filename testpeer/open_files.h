// The files one file-service channel has open, by the handle and serial the
// viewer sends back in every call; closed with the table.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "esl/esl_types.h"

class Open_Files
{
public:
    Open_Files() = default;
    ~Open_Files();
    Open_Files(const Open_Files&) = delete;
    Open_Files& operator=(const Open_Files&) = delete;

    // Opens path for reading or (created, mode 0600) for writing; false when
    // it cannot be opened. handle and serial identify it afterwards.
    bool open(const std::string& path, bool read, ESL_INT32* handle, ESL_INT32* serial);
    // The open file, or null when the pair names none.
    FILE* find(ESL_INT32 handle, ESL_INT32 serial) const;
    bool close(ESL_INT32 handle, ESL_INT32 serial);

private:
    struct Entry
    {
        FILE* file;
        ESL_INT32 serial;
    };

    std::map<ESL_INT32, Entry> files_;
    ESL_INT32 next_handle_ = 1;
    ESL_INT32 next_serial_ = 1000;
};
