// Sends some debug groups to a log file of their own while alive, so a test
// can read what they wrote; afterwards logging is off and the groups are back
// at their defaults.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_folder.h"

class Captured_Log
{
public:
    // Each group with the highest level it writes.
    explicit Captured_Log(std::initializer_list<std::pair<const char*, int>> groups);
    ~Captured_Log();
    Captured_Log(const Captured_Log&) = delete;
    Captured_Log& operator=(const Captured_Log&) = delete;

    // Everything written so far.
    std::string text() const;

private:
    void reload(const std::string& configuration) const;

    Temp_Folder folder_{"pemtor-log-"};
    std::string ini_path_;
    std::string log_path_;
    std::vector<std::string> groups_;
};

// How often part occurs in text, without overlaps: how many times a line was
// logged.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
