// Reads of /proc files, another process's among them, for tests. A process
// may end at any moment, between the open and a read too (the read then
// fails with ESRCH): that is no error here, the process is gone, and no
// read throws.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

// The whole file, or nothing when it cannot be opened or a read fails (the
// process has ended, or the file is not this user's to read).
inline std::optional<std::string> read_proc_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
        {
            text.append(buffer, size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (got < 0)
            return std::nullopt;
        return text;
    }
}

// As read_proc_file, empty when there is nothing to read.
inline std::string proc_file_text(const std::string& path)
{
    return read_proc_file(path).value_or(std::string());
}

// The fields of /proc/PID/stat after the command name (which is in
// parentheses and may hold anything): state, parent, process group,
// session, ...; empty when the process is gone.
inline std::string proc_stat_fields(pid_t pid)
{
    const std::string stat = proc_file_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t after_name = stat.rfind(") ");
    return after_name == std::string::npos ? std::string() : stat.substr(after_name + 2);
}

// Whether the process runs: there, and not a zombie (ended, not yet reaped).
inline bool process_runs(pid_t pid)
{
    const std::string fields = proc_stat_fields(pid);
    return !fields.empty() && fields[0] != 'Z';
}
