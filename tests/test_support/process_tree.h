// The processes a process started, and theirs, as CTest's timeout finds them
// when it kills a test's process tree.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/proc_file.h"

// A process that ends while the list is made is passed over: its files may
// fail to open, or fail a read (ESRCH) once open.
inline std::vector<pid_t> descendants(pid_t parent)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::stol(name));
        std::istringstream fields(proc_stat_fields(pid));
        std::string state;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent)
        {
            found.push_back(pid);
            for (const pid_t grandchild : descendants(pid))
                found.push_back(grandchild);
        }
    }
    return found;
}
