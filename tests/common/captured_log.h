// Sends some debug groups to a log file of their own while alive, so a test
// can read what they wrote; afterwards logging is off and the groups are back
// at their defaults.
#pragma once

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
