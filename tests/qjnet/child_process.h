// A child program (the openssl tool) with its input and output on pipes, for
// tests that talk to a standard TLS peer on loopback.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Waits for the child to end: its exit status, or -1 when it ended otherwise
// or had to be killed after timeout_ms.
int wait_for_exit(pid_t pid, int timeout_ms);

class Child_Process
{
public:
    // Starts the program; standard error goes to the same pipe as output.
    explicit Child_Process(const std::vector<std::string>& argv);
    // Ends the child if it still runs and reaps it.
    ~Child_Process();
    Child_Process(const Child_Process&) = delete;
    Child_Process& operator=(const Child_Process&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads output until it contains text at or after position from, or
    // timeout_ms passes.
    bool read_until(const std::string& text, int timeout_ms, size_t from = 0);
    const std::string& output() const { return output_; }
    void write_input(const std::string& text);
    void close_input();
    // The exit status, or -1 when the child had to be killed after timeout_ms.
    int wait(int timeout_ms);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    std::string output_;
};
