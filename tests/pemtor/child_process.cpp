/*
 * Starts a program with its standard input and output on pipes, lets a test exchange lines with it
 * and collects how it ended. The constructor forks, and the child sets up its streams, folder and
 * signals before exec. Output passes through read_more into pending_ and, once a line is whole,
 * into lines_, where next_line_ marks how far the test has looked. The end of the child is
 * recorded by running(), on which wait_for_exit and the destructor rely. No lock guards this
 * state, so calls on one object belong in one thread.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "common/proc_file.h"

extern char** environ;

namespace {

// Only against a child that hangs: no test waits this long when it passes.
constexpr std::chrono::seconds safety_limit(60);
constexpr int poll_step_ms = 50;
// Shared by each step that can fail between fork and a successful exec. started() is already true
// by then, so a wrong program path shows up as exit code 127.
constexpr int child_failure_code = 127;

// Copies the test's environment except for changed or unset names, then appends the changes. As
// these come last and unfiltered, a name in both lists ends up set. For "PATH=/bin" the name
// compared is "PATH"; an entry without '=' is compared whole.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& changes,
                                            const std::vector<std::string>& unset)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (changes.count(name) == 0 && std::find(unset.begin(), unset.end(), name) == unset.end())
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the given strings, so the vector must outlive them and stay unchanged.
// The closing null is how execve finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

Child_Process::Child_Process(const std::string& program, const Options& options)
{
    int to_child[2];
    int from_child[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies made by dup2
    // lack the flag and survive. Otherwise the child would hold the write end of its own input and
    // could not see it end.
    if (::pipe2(to_child, O_CLOEXEC) != 0)
        return;
    if (::pipe2(from_child, O_CLOEXEC) != 0)
    {
        ::close(to_child[0]);
        ::close(to_child[1]);
        return;
    }
    // All strings and pointer lists are built before the fork, because allocating memory in the
    // child of a threaded program can deadlock.
    std::vector<std::string> argument_texts{program};
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment_texts = merged_environment(options.environment, options.unset_environment);
    std::vector<char*> argv = pointers(argument_texts);
    std::vector<char*> envp = pointers(environment_texts);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0)
    {
        // A test program that dies takes its children with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no death signal would come.
        // A changed parent id reveals that.
        if (::getppid() != parent)
            ::_exit(child_failure_code);
        ::dup2(to_child[0], STDIN_FILENO);
        ::dup2(from_child[1], STDOUT_FILENO);
        // The folder changes before exec, so a relative program path is looked up from the new
        // folder.
        if (!options.working_folder.empty() && ::chdir(options.working_folder.c_str()) != 0)
            ::_exit(child_failure_code);
        // An ignored signal and the signal mask stay across exec: the child
        // starts with the actions the test asks for, whatever this program
        // was started with (under nohup, SIGHUP is ignored).
        for (int number = 1; number < NSIG; ++number)
        {
            if (number != SIGKILL && number != SIGSTOP)
                ::signal(number, SIG_DFL);
        }
        // This has to follow the loop above, which would set these signals back to default.
        for (const int ignored : options.ignored_signals)
            ::signal(ignored, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(child_failure_code);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // With the child's ends closed here, reading output_ reports the end once the last holder of
    // the write end closes it.
    input_ = to_child[1];
    output_ = from_child[0];
}

Child_Process::~Child_Process()
{
    if (started() && running())
    {
        ::kill(pid_, SIGTERM);
        // A stopped child takes the SIGTERM only once it goes on. Only a
        // stopped one gets SIGCONT: pemtor's threads take it as a wake-up.
        if (proc_stat_fields(pid_).rfind("T ", 0) == 0)
            ::kill(pid_, SIGCONT);
        // A child ended by SIGTERM also gives -1, so running() is asked again to tell that from a
        // timeout before SIGKILL is sent.
        if (wait_for_exit() == -1 && running())
        {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
            {}
        }
    }
    if (input_ >= 0)
        ::close(input_);
    if (output_ >= 0)
        ::close(output_);
}

void Child_Process::write_line(const std::string& line)
{
    const std::string text = line + "\n";
    size_t written = 0;
    // A pipe may take only part of the text, so writing goes on from the first byte not yet taken.
    while (input_ >= 0 && written < text.size())
    {
        const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            written += static_cast<size_t>(n);
    }
}

// Waits at most poll_step_ms and does at most one read. True means bytes arrived; false means
// nothing came in time or the output ended, and only the latter sets output_ to -1.
bool Child_Process::read_more()
{
    pollfd descriptor{output_, POLLIN, 0};
    if (output_ < 0 || ::poll(&descriptor, 1, poll_step_ms) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0)
    {
        ::close(output_);
        output_ = -1;
        return false;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    // Cuts off each finished line: "ab\ncd" adds "ab" to lines_ and leaves "cd" pending until its
    // newline comes. A last line without a newline stays out of lines_.
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n'))
    {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

void Child_Process::read_available()
{
    while (read_more())
    {}
}

void Child_Process::skip_available()
{
    read_available();
    next_line_ = lines_.size();
}

std::string Child_Process::wait_for_line(const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + safety_limit;
    for (;;)
    {
        // Lines already read are searched before the end of output is considered, so a child's
        // last words are still found. Each line is looked at once: after "b" is found in "a", "b",
        // "c", a wait for "a" no longer sees the first line.
        while (next_line_ < lines_.size())
        {
            const std::string& line = lines_[next_line_++];
            if (line.find(text) != std::string::npos)
                return line;
        }
        if (output_ < 0 || std::chrono::steady_clock::now() > deadline)
            return {};
        read_more();
    }
}

// Reaps the child when it has ended. exited_ then blocks a second waitpid, since the id may by now
// belong to another process. Exit with 3 gives code 3 and signal 0; death by SIGTERM gives code -1
// and signal 15.
bool Child_Process::running()
{
    if (exited_ || !started())
        return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_)
        return true;
    exited_ = true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ending_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return false;
}

int Child_Process::wait_for_exit()
{
    return wait_for_exit(safety_limit);
}

int Child_Process::wait_for_exit(std::chrono::milliseconds limit)
{
    // A longer limit is cut down to safety_limit.
    const auto deadline = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(limit, safety_limit);
    while (running())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        // Keep the pipe drained so the child never blocks on its output.
        if (!read_more())
            std::this_thread::sleep_for(std::chrono::milliseconds(poll_step_ms));
    }
    return exit_code_;
}
