#include "common/exit_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "common/proc_file.h"

namespace {

// What this program tells the guard, as NUL-ended records: "f" and a folder
// about to be made (a later "f" replaces it), "k" once it is made (it joins
// the command's last arguments), "g" and a process group the guard kills
// when this program goes before the group has ended, "e" and such a group
// that has ended. A record cut short by this program's death counts for
// nothing; a folder told and not yet kept counts, as it may be made.
// The watch ends at the channel's end, or once this program has ended (a
// look a second; o and t, set before it, are its process id and its start
// time, so a later process of that number is not taken for it): a fork of
// this program that runs on holds the channel open, and must not hold the
// guard with it. EXIT_GUARD_CHANNEL then names this program's end of the
// channel (c, as /proc names it), which that fork holds: the command finds
// it by that.
const char* const watch = "f=; fs=(); g=(); q=; "
                          "while :; do IFS= read -r -d '' -t 1 -u 3 r && s=0 || s=$?; "
                          "if [ $s -gt 128 ]; then q+=$r; "
                          "{ read -r l < \"/proc/$o/stat\"; } 2>/dev/null && read -r -a a <<< \"${l##*) }\" && "
                          "[ \"${a[0]}\" != Z ] && { [ -z \"$t\" ] || [ \"${a[19]}\" = \"$t\" ]; } && continue; "
                          "EXIT_GUARD_CHANNEL=$c; break; fi; "
                          "[ $s -eq 0 ] || break; r=$q$r; q=; "
                          "case $r in "
                          "f*) f=${r#f} ;; "
                          "k*) fs+=(\"$f\"); f= ;; "
                          "g*) g+=(\"${r#g}\") ;; "
                          "e*) for i in \"${!g[@]}\"; do [ \"${g[$i]}\" != \"${r#e}\" ] || unset \"g[$i]\"; done ;; "
                          "esac; done; "
                          "for p in \"${g[@]}\"; do kill -KILL -- \"-$p\" 2>/dev/null; done; "
                          "[ -z \"$f\" ] || fs+=(\"$f\"); set -- \"$@\" \"${fs[@]}\"; ";

// This process's start time, in clock ticks since boot: with its process
// id, it names this process and no later one.
std::string own_start_time()
{
    const std::string fields = proc_stat_fields(::getpid());
    std::istringstream stream(fields);
    std::string field;
    for (int index = 0; index <= 19 && stream >> field; ++index)
    {
        if (index == 19)
            return field;
    }
    return {};
}

constexpr int folder_tries = 100;

// As mkdtemp fills its six X: letters and digits.
std::string random_suffix(size_t length = 6)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes(length, '\0');
    if (::getrandom(bytes.data(), length, 0) != ssize_t(length))
        return {};
    std::string suffix;
    for (const char byte : bytes)
        suffix += letters[static_cast<unsigned char>(byte) % (sizeof letters - 1)];
    return suffix;
}

// Appends what the pipe holds now, no more: a writer that goes on cannot
// keep it reading.
void drain(int fd, std::string& to)
{
    int held = 0;
    if (::ioctl(fd, FIONREAD, &held) != 0)
        return;
    while (held > 0)
    {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, size_t(held)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        to.append(buffer, size_t(got));
        held -= int(got);
    }
}

} // namespace

std::string Exit_Guard::new_mark()
{
    const std::string suffix = random_suffix(16);
    return suffix.empty() ? std::string() : "PEMTOR_GUARD_" + suffix;
}

void Exit_Guard::start(const std::string& command, const std::vector<std::string>& arguments)
{
    owner_ = ::getpid();
    // A socket, not a pipe: a guard gone early costs a write an error, not
    // this program a SIGPIPE; and its end closing tells that it is done.
    int ends[2];
    const bool connected = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0;
    struct stat own_end
    {};
    if (connected)
        ::fstat(ends[1], &own_end);
    const std::string owner = "o=" + std::to_string(owner_) + "; t=" + own_start_time() + "; c='socket:[" +
                              std::to_string(own_end.st_ino) + "]'; ";
    argv_ = {"/bin/bash", "-c", owner + watch + command, "exit-guard"};
    argv_.insert(argv_.end(), arguments.begin(), arguments.end());
    if (!connected)
        return;
    const bool started = spawn(ends[0]);
    ::close(ends[0]);
    if (started)
        write_end_ = ends[1];
    else
        ::close(ends[1]);
}

std::string Exit_Guard::make_folder(const std::string& root, const std::string& prefix, mode_t mode)
{
    if (argv_.empty())
        return {};
    for (int attempt = 0; attempt < folder_tries; ++attempt)
    {
        const std::string suffix = random_suffix();
        if (suffix.empty())
            break;
        const std::string candidate = root + "/" + prefix + suffix;
        // Told first: killed right after the folder is made, this program
        // leaves nothing the guard does not know.
        tell('f', candidate);
        if (::mkdir(candidate.c_str(), 0700) == 0)
        {
            // Widened only once made, whatever the umask.
            if (mode != 0700)
                ::chmod(candidate.c_str(), mode);
            tell('k', "");
            folders_.push_back(candidate);
            return candidate;
        }
        if (errno != EEXIST)
            break;
    }
    tell('f', "");
    return {};
}

void Exit_Guard::tell(char kind, const std::string& text)
{
    if (write_end_ < 0)
        return;
    const std::string record = kind + text + '\0';
    for (size_t done = 0; done < record.size();)
    {
        const ssize_t sent = ::send(write_end_, record.data() + done, record.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        done += size_t(sent);
    }
}

Exit_Guard::Outcome Exit_Guard::run(const std::vector<std::string>& argv)
{
    Outcome outcome;
    int gate[2];
    int output[2];
    if (::pipe2(gate, O_CLOEXEC) != 0)
        return outcome;
    if (::pipe2(output, O_CLOEXEC) != 0)
    {
        ::close(gate[0]);
        ::close(gate[1]);
        return outcome;
    }
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only calls that are safe between fork and exec. The program waits
        // at the gate until the guard knows its group; a gate that closes
        // unopened (this program died) ends it before it has begun.
        ::setpgid(0, 0);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        if (write_end_ >= 0)
            ::close(write_end_);
        ::close(gate[1]);
        char open = 0;
        ssize_t got;
        while ((got = ::read(gate[0], &open, 1)) < 0 && errno == EINTR)
        {}
        if (got == 1)
            ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(nothing);
    ::close(gate[0]);
    ::close(output[1]);
    if (pid < 0)
    {
        ::close(gate[1]);
        ::close(output[0]);
        return outcome;
    }
    // Here too, so the group exists before the guard may kill it.
    ::setpgid(pid, pid);
    tell('g', std::to_string(pid));
    const char open = 1;
    (void)!::write(gate[1], &open, 1);
    ::close(gate[1]);

    // Until the output ends, or the program has ended: a daemon it started
    // may keep the output open, and write to it for ever.
    for (;;)
    {
        pollfd entry{output[0], POLLIN, 0};
        const int ready = ::poll(&entry, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready > 0)
        {
            char buffer[4096];
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got > 0)
                outcome.output.append(buffer, size_t(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        // Ended: what it wrote before its end is all in the pipe by now
        // (it could not have ended while a write of its waited), though a
        // poll may have found nothing just before the writes.
        siginfo_t info{};
        if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
        {
            drain(output[0], outcome.output);
            break;
        }
    }
    ::close(output[0]);
    // The guard forgets the group while its leader is not yet reaped: its
    // number cannot name another group by then.
    siginfo_t info{};
    while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
    {}
    tell('e', std::to_string(pid));
    while (::waitpid(pid, &outcome.status, 0) < 0 && errno == EINTR)
    {}
    return outcome;
}

void Exit_Guard::let_go()
{
    if (write_end_ >= 0)
    {
        ::close(write_end_);
        write_end_ = -1;
        argv_.clear();
    }
}

Exit_Guard::~Exit_Guard()
{
    if (argv_.empty())
        return;
    // A fork of the program (a death test's child) ending: the guard is the
    // program's, and a shutdown here would end its watch for the program.
    if (owner_ != ::getpid())
    {
        if (write_end_ >= 0)
            ::close(write_end_);
        return;
    }
    if (write_end_ < 0)
    {
        // No guard: the command runs now, through one whose watch ends at once.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        spawn(ends[0]);
        ::close(ends[0]);
        write_end_ = ends[1];
    }
    // The watch ends; the guard's end closes once its command has run.
    ::shutdown(write_end_, SHUT_WR);
    for (;;)
    {
        char ignored[64];
        const ssize_t got = ::recv(write_end_, ignored, sizeof ignored, 0);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    ::close(write_end_);
}

// The guard keeps only the watched descriptor, as its 3, and lives in a
// session of its own, a child of init's rather than this program's: a signal
// to this program's process group, as a terminal sends it, and a kill of its
// process tree, as CTest's timeout does, leave it to do its work.
bool Exit_Guard::spawn(int watched) const
{
    std::vector<char*> argv;
    for (const std::string& argument : argv_)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // Set only once the guard runs, or when none could start: then its
    // watch hears nothing, and the folders come from here.
    for (const std::string& folder : folders_)
        argv.push_back(const_cast<char*>(folder.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only calls that are safe between fork and exec. The first child
        // ends once it has forked the guard, which init then adopts.
        ::setsid();
        const pid_t guard = ::fork();
        if (guard != 0)
            ::_exit(guard > 0 ? 0 : 1);
        if (watched == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(watched, 3);
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::close_range(4, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
