// A program run by a test: its standard input and output through pipes, its
// environment and working folder chosen, its exit awaited.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

class Child_Process
{
public:
    struct Options
    {
        std::vector<std::string> arguments;             // after the program's path
        std::map<std::string, std::string> environment; // added to or replacing the test's own
        std::vector<std::string> unset_environment;     // names left out of the test's own
        std::string working_folder;                     // empty: the test's own
        std::vector<int> ignored_signals;               // ignored from the start, as nohup does; others default
    };

    Child_Process(const std::string& program, const Options& options);
    // Ends a child still running with SIGTERM, then SIGKILL.
    ~Child_Process();
    Child_Process(const Child_Process&) = delete;
    Child_Process& operator=(const Child_Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void write_line(const std::string& line);
    // The first output line, from here on, that contains the text; empty when
    // the output ends or the safety limit passes first.
    std::string wait_for_line(const std::string& text);
    // Reads what the child has written by now, without waiting for more.
    void read_available();
    // Reads what the child has written by now and passes over it: the next
    // wait_for_line looks only at what comes later.
    void skip_available();
    // Every output line read so far.
    const std::vector<std::string>& lines() const { return lines_; }

    // The exit code, or -1 after a signal or when the safety limit (or the
    // shorter limit given) passes.
    int wait_for_exit();
    int wait_for_exit(std::chrono::milliseconds limit);
    bool running();
    // The signal that ended the child, 0 when it exited or still runs.
    int ending_signal() const { return ending_signal_; }

private:
    bool read_more();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    size_t next_line_ = 0;
    bool exited_ = false;
    int exit_code_ = -1;
    int ending_signal_ = 0;
};
