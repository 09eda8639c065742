#include "common/private_pulseaudio.h"

#include <cstdlib>
#include <cstring>

#include "common/temp_folder.h"
#include "common/wait_until.h"

namespace {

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
               waitUntil([] { return std::system("pactl info >/dev/null 2>&1") == 0; }, std::chrono::seconds(30));
}
