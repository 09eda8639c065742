// The processes a process started, and theirs, as CTest's timeout finds them
// when it kills a test's process tree.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<pid_t> descendants(pid_t parent)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file("/proc/" + name + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t after_name = stat.rfind(')');
        if (after_name == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(after_name + 1));
        std::string state;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent)
        {
            const pid_t child = pid_t(std::stol(name));
            found.push_back(child);
            for (const pid_t grandchild : descendants(child))
                found.push_back(grandchild);
        }
    }
    return found;
}
