#include "common/private_pulseaudio.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "common/owned_child.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"

extern char** environ;

namespace {

// Whether the server answers "pactl info" (its output dropped). pactl is
// this process's child, started without std::system, which ignores SIGINT
// in the caller while the command runs: a Ctrl-C to the test's process
// group then ended pactl alone, and the test went on to pass. A pactl that
// has not ended within the bound is killed (and reaped) here.
bool answers_pactl_info(std::chrono::steady_clock::duration bound)
{
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // No signal blocked in pactl, whichever this thread blocks.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
    {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char program[] = "pactl";
    char command[] = "info";
    char* const argv[] = {program, command, nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    Owned_Child pactl(pid);
    int status = 0;
    return waitUntil([&] { return pactl.wait(status, WNOHANG); }, bound, std::chrono::milliseconds(2)) &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Names the folder in the server's command line, where the guard finds it
// (as the stop below spells it).
std::string socket_argument(const std::string& folder)
{
    return "--load=module-native-protocol-unix socket=" + folder + "/pulse/native";
}

// $1 the process library, $2 the folder once it is made. The server ends
// (started or half started: it is found by its command line) and the folder
// goes; a folder with nothing started is removed all the same.
const char* const stop = R"sh(
[ -n "${2-}" ] || exit 0
. "$1"
mapfile -t pids < <(processes_with_argument "--load=module-native-protocol-unix socket=$2/pulse/native")
all_end_within 100 TERM "${pids[@]}" || all_end_within 100 KILL "${pids[@]}"
rm -rf -- "$2"
)sh";

} // namespace

Private_PulseAudio::Private_PulseAudio()
{
    guard_.start(stop, {std::string(PEMTOR_SOURCE_DIR) + "/scripts/lib/processes.bash"});
    // In TMPDIR unless the socket's path would be too long there, or hold a
    // blank or a quote: PULSE_SERVER and the module arguments are lists
    // that such a path would split.
    const char* const prefix = "pemtor_pulse_";
    std::string why_not;
    std::string root = short_temp_root(prefix, std::strlen("pulse/native"), why_not);
    if (root.find_first_of(" \t\n'\"\\") != std::string::npos)
        root = short_temporary_root();
    folder_ = root.empty() ? std::string() : guard_.make_folder(root, prefix);
    if (folder_.empty())
        return;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    ::setenv("HOME", folder_.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + folder_ + "/pulse/native").c_str(), 1);
    const Exit_Guard::Outcome started =
        guard_.run({"/usr/bin/env", "pulseaudio", "-D", "-n", "--exit-idle-time=-1",
                    "--load=module-null-sink sink_name=testsink", socket_argument(folder_)});
    running_ = started.status == 0 &&
               waitUntil([] { return answers_pactl_info(std::chrono::seconds(10)); }, std::chrono::seconds(30));
}
