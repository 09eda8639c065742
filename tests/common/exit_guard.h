// Something a test starts outside itself (a database server, a sound server)
// that must go with it: a process of its own runs a shell command once the
// object ends, or once the test program ends however it ends, killed too.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class Exit_Guard
{
public:
    Exit_Guard() = default;
    // Runs the command, through the guard when it started, else here.
    ~Exit_Guard();
    Exit_Guard(const Exit_Guard&) = delete;
    Exit_Guard& operator=(const Exit_Guard&) = delete;

    // Starts the guard for a bash command, with the arguments as $0, $1, ...
    // Once only.
    void start(const std::string& command, const std::vector<std::string>& arguments);

private:
    pid_t spawn(int watched) const;

    std::vector<std::string> argv_;
    pid_t guard_ = -1;
    int write_end_ = -1;
};
