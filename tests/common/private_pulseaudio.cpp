#include "common/private_pulseaudio.h"

#include <cstdlib>
#include <cstring>

#include "common/temp_folder.h"
#include "common/wait_until.h"

namespace {

// Names the folder in the server's command line, where the guard finds it.
std::string socket_argument(const std::string& folder)
{
    return "--load=module-native-protocol-unix socket=" + folder + "/pulse/native";
}

// $1 the folder once it is made. The server ends (by the pid file or
// half started) and the folder goes; a folder with nothing started is
// removed all the same.
const char* const stop = R"sh(
[ -n "${1-}" ] || exit 0
want="--load=module-native-protocol-unix socket=$1/pulse/native"
ours() {
  local entry argument
  for entry in /proc/[0-9]*; do
    while IFS= read -r -d '' argument; do
      if [ "$argument" = "$want" ]; then echo "${entry#/proc/}"; break; fi
    done 2>/dev/null <"$entry/cmdline"
  done
}
end() {
  local pids
  pids=$(ours)
  [ -n "$pids" ] || return 0
  kill -"$1" $pids 2>/dev/null
  for _ in $(seq 1 100); do
    [ -n "$(ours)" ] || return 0
    sleep 0.1
  done
  return 1
}
end TERM || end KILL
rm -rf -- "$1"
)sh";

} // namespace

Private_PulseAudio::Private_PulseAudio()
{
    guard_.start(stop);
    // In TMPDIR unless the socket's path would be too long there, or hold a
    // blank or a quote: PULSE_SERVER and the module arguments are lists
    // that such a path would split.
    const char* const prefix = "pemtor_pulse_";
    std::string why_not;
    std::string root = short_temp_root(prefix, std::strlen("pulse/native"), why_not);
    if (root.find_first_of(" \t\n'\"\\") != std::string::npos)
        root = "/tmp";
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
