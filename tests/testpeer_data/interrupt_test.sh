#!/usr/bin/env bash
# A signal to a database script's process group (a terminal's Ctrl-C is
# SIGINT to it) ends the script by that signal, also when the program it runs
# in the foreground at that moment catches the signal and exits normally, as
# mariadb and mariadb-admin do: bash would then go on as if no signal had
# come. The server the script was starting is stopped, and nothing is left
# but a finished cache (or none).
#
# Each case aims at one call: a stand-in for mariadb or mariadb-admin, first
# on PATH, does the real program's work (a ping stands for one that finds no
# server answering yet), tells the test, and then waits until the signal
# comes, catches it and exits with the real program's status. Every other
# call goes straight to the real program. A folder that has its data
# already keeps it: only a start that made it removes it, so the check that
# the server was stopped does not rest on its data being gone.
#
# A stop that the signal reaches must finish the stop it began, acting only
# on answers its children gave: aimed at the moment its search for the
# folder's servers runs and the moment its ping starts (where either, at
# the signal's default action, would die), it shuts the server down cleanly
# or leaves it running with its pid file, and says only what is true. The
# starts and stops of one folder take turns: a second start interrupted
# while the first one's server is starting leaves that server alone. A start
# finds the folder's server without its pid file, and never launches a
# second one beside it.
#
#   interrupt_test.sh [KIND...]   the cases of those kinds, all unless given:
#   making, waits and loads (a start cut short while it makes the cache,
#   waits for its server, loads the accounts), stops, checks
#   (check_database.sh) and turns
set -euo pipefail
kinds=${*:-making waits loads stops checks turns}

root=$(cd "$(dirname "$0")/../.." && pwd)
start="$root/scripts/start-mariadb"
. "$root/scripts/lib/exit_guard.bash"

# Killed at any moment, the test leaves no server and no folder: its guard
# stops every server whose configuration lies in the folder (the making's
# too, which lies in s/), and waits for (or kills) whatever else carries its
# mark: the scripts under test, the stand-ins.
exit_guard_start "for d in \"\$1\"/s* \"\$1\"/pemtor-db.*; do $(printf %q "$start") --stop --dir \"\$d\" >/dev/null 2>&1; done"
# Short, so that every socket below fits start-mariadb's 100 bytes: the
# making's in s/c.XXXXXX/, check_database.sh's in pemtor-db.XXXXXX/.
temporary=$(realpath -m -- "${TMPDIR:-/tmp}")
[ -d "$temporary" ] && [ ${#temporary} -le 50 ] || temporary=/tmp
guarded_folder work "$temporary" pemtor-sig. || { echo "interrupt_test.sh: no folder" >&2; exit 1; }
cleanup() {
  local d
  for d in "$work"/s* "$work"/pemtor-db.*; do
    [ ! -e "$d" ] || "$start" --stop --dir "$d" {EXIT_GUARD_FD}>&- >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/never"
exec {never}<>"$work/never"
pause() { read -r -t "$1" -u "$never" || true; }

# The stand-ins, under the real programs' names.
mkdir "$work/bin"
export INTERRUPT_TEST_DIR=$work
export REAL_MARIADB REAL_MARIADB_ADMIN
REAL_MARIADB=$(command -v mariadb)
REAL_MARIADB_ADMIN=$(command -v mariadb-admin)
cat >"$work/bin/mariadb" <<'EOF'
#!/usr/bin/env bash
# Stands in for mariadb or mariadb-admin. "armed" names the call to stop at:
# the program's name, an argument it must have ("-" for any), a pattern (as
# in [[ == ]]) that another must match and, if given, the status to exit
# with instead of running the real program (a ping of a server that does not
# answer yet). The first such call takes the file away, so that it is the
# only one.
dir=$INTERRUPT_TEST_DIR
case ${0##*/} in
  mariadb) real=$REAL_MARIADB ;;
  *) real=$REAL_MARIADB_ADMIN ;;
esac
aimed_at() {
  local name word pattern argument has_word=0 has_match=0
  { read -r name word pattern status <"$dir/armed"; } 2>/dev/null || return 1
  [ "$name" = "${0##*/}" ] || return 1
  [ "$word" != - ] || has_word=1
  for argument in "$@"; do
    [ "$argument" != "$word" ] || has_word=1
    # shellcheck disable=SC2053 # a pattern
    [[ "$argument" != $pattern ]] || has_match=1
  done
  [ "$has_word" = 1 ] && [ "$has_match" = 1 ] && mv "$dir/armed" "$dir/armed.$$" 2>/dev/null
}
# Says it was reached, then waits until the signal comes or, bounded only
# against a hang, the test says "released": it does so once it has sent the
# signal, which a call in a session of its own never gets.
wait_for_signal() {
  echo "$$ ${0##*/} $*" >"$dir/reached"
  exec {never}<>"$dir/never"
  for ((i = 0; i < 3000; i++)); do
    [ ! -e "$dir/released" ] || break
    read -r -t 0.1 -u "$never" || true
  done
}
status=
aimed_at "$@" || exec "$real" "$@"
# "start": the moment the program starts, before it catches the signal: the
# signal ends it at its default action, and once released it does its work.
if [ "$status" = start ]; then
  wait_for_signal "$@"
  exec "$real" "$@"
fi
# As the real programs do: a signal ends the wait, and the program exits
# normally.
if [ -z "$status" ]; then
  status=0
  "$real" "$@" || status=$?
fi
trap 'exit $status' INT TERM HUP
wait_for_signal "$@"
exit "$status"
EOF
chmod +x "$work/bin/mariadb"
ln -s mariadb "$work/bin/mariadb-admin"

# Aims at a shell function of the scripts themselves, read by every bash the
# case starts (BASH_ENV): "armed" as "call NAME" stops the first call of the
# function NAME, in whatever subshell it runs, the same way.
cat >"$work/hook.bash" <<'EOF'
set -T
interrupt_test_hook() {
  local name aimed dir=$INTERRUPT_TEST_DIR i
  { read -r name aimed <"$dir/armed"; } 2>/dev/null || return 0
  [ "$name" = call ] && [[ "$BASH_COMMAND" == "$aimed"* ]] || return 0
  mv "$dir/armed" "$dir/armed.$BASHPID" 2>/dev/null || return 0
  echo "$BASHPID $BASH_COMMAND" >"$dir/reached"
  for ((i = 0; i < 3000; i++)); do
    [ ! -e "$dir/released" ] || break
    read -r -t 0.1 <>"$dir/never" || true
  done
}
trap interrupt_test_hook DEBUG
EOF

# Runs a command in a session of its own (as a terminal's foreground job
# has its own process group) with SIGINT, SIGTERM and SIGHUP at their
# default action; once the stand-in has been reached, sends the signal to
# its process group. Prints how the command ended, as its parent sees it:
# "signal NAME", "exit N", or "not reached: ..." when it ended before.
cat >"$work/run.py" <<'EOF'
import os, signal, subprocess, sys, time
reached, name, output = sys.argv[1:4]
command = sys.argv[4:]
def defaults():
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(s, signal.SIG_DFL)
with open(output, "wb") as out:
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True, preexec_fn=defaults)
try:
    # Generous bounds, against a hang only: a loaded machine starts servers slowly.
    deadline = time.monotonic() + 600
    while not os.path.exists(reached) and child.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    if child.poll() is not None or not os.path.exists(reached):
        how = "exit %d" % child.returncode if child.poll() is not None and child.returncode >= 0 else "hung"
        print("not reached: " + how)
        sys.exit(0)
    os.killpg(child.pid, getattr(signal, "SIG" + name))
    open(os.path.join(os.path.dirname(reached), "released"), "w").close()
    try:
        status = child.wait(timeout=300)
        print("signal " + signal.Signals(-status).name[3:] if status < 0 else "exit %d" % status)
    except subprocess.TimeoutExpired:
        print("hung")
finally:
    if child.poll() is None:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
EOF

. "$root/scripts/lib/processes.bash"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The processes of the servers in the folder (zombies left out).
servers_in() {
  local pid found=()
  while read -r pid; do
    ! alive "$pid" || found+=("$pid")
  done < <(processes_with_argument "--defaults-file=$1/")
  echo "${found[*]}"
}

# What is left that a making's end leaves none of: work folders in the
# server's folder, staging folders and unfinished copies in the cache.
unfinished() {
  local server=$1 cache=$2 entry found=()
  for entry in "$server"/c.*; do [ ! -e "$entry" ] || found+=("$entry"); done
  if [ -n "$cache" ] && [ -d "$cache" ]; then
    for entry in "$cache"/*; do
      [ -e "$entry" ] || continue
      [ "${entry##*/}" = lock ] || [ -d "$entry/data/mysql" ] || found+=("$entry")
    done
  fi
  echo "${found[*]}"
}

# check_database.sh's folders.
database_folders() {
  local entry found=()
  for entry in "$work"/pemtor-db.*; do [ ! -e "$entry" ] || found+=("$entry"); done
  echo "${found[*]}"
}

# Seconds a ping here may take: each must be answered, and a loaded machine
# runs the server slowly, so the bound is only against a hang.
ping_bound=30

# Whether the server of the folder answers on its socket.
answers() {
  mariadb-admin --no-defaults --socket="$1/mysqld.sock" --user="$(id -un)" --connect-timeout="$ping_bound" ping >/dev/null 2>&1
}

# Waits, bounded, until a command prints nothing; sets left to what it
# printed last.
wait_until_empty() {
  local tries
  for ((tries = 0; tries < 1200; tries++)); do
    left=$("$@")
    [ -n "$left" ] || return 0
    pause 0.1
  done
  return 1
}

# A case: "kind|name|signal|script|program word pattern [status]|data", the
# stand-in's aim as above (or "call FUNCTION", the hook's), data "stop" (a
# stop of a running server, checked as above), "goes" (the start makes the server's data
# folder, and a start cut short removes it), "stays" (the folder has its
# data already: a start and a stop made it before the case) or "running" (as
# "stays", with its server left running for the case). In the script and the
# aim, @S@ is the server's folder, @C@ the cache's and @W@ the test's.
run_case() {
  local kind name signal script aim data n server cache outcome left began=$SECONDS
  IFS='|' read -r kind name signal script aim data <<<"$1"
  n=$2
  server="$work/s$n"
  cache="$work/cache$n"
  if [ "$data" = stays ] || [ "$data" = running ] || [ "$data" = stop ]; then
    "$start" --dir "$server" {EXIT_GUARD_FD}>&- >/dev/null || { fail "$name: no server could be started"; return; }
  fi
  if [ "$data" = stays ]; then
    "$start" --stop --dir "$server" {EXIT_GUARD_FD}>&- >/dev/null || { fail "$name: its server did not stop"; return; }
  fi
  script=${script//@S@/$server}
  script=${script//@C@/$cache}
  aim=${aim//@S@/$server}
  aim=${aim//@W@/$work}
  rm -f "$work/reached" "$work/released" "$work/armed".*
  echo "$aim" >"$work/armed"
  local command hook=
  read -ra command <<<"$script"
  command[0]=$root/${command[0]}
  [[ "$aim" != call* ]] || hook=$work/hook.bash
  # TMPDIR: check_database.sh makes its folder there.
  outcome=$(PATH="$work/bin:$PATH" TMPDIR="$work" BASH_ENV=$hook python3 "$work/run.py" "$work/reached" "$signal" \
    "$work/output$n" "${command[@]}" {EXIT_GUARD_FD}>&-)
  local problems=()
  [ "$outcome" = "signal $signal" ] || problems+=("it ended with $outcome, not by SIG$signal")
  left=$(servers_in "$work")
  if [ "$data" = stop ]; then
    # Finished, or not begun: never a server killed while it answered, nor
    # one left without its pid file, nor a word that is not true.
    if [ -n "$left" ]; then
      answers "$server" || problems+=("its server $left runs and does not answer")
      [ -s "$server/mysqld.pid" ] || problems+=("its server $left runs without its pid file")
      ! grep -qE "stopped|not running" "$work/output$n" || problems+=("it said the server stopped or was not running")
      left=
    else
      grep -q "Shutdown complete" "$server/mysqld.err" || problems+=("its server did not shut down cleanly (killed)")
      grep -q "MariaDB in $server stopped" "$work/output$n" || problems+=("it did not say it stopped the server")
    fi
  fi
  [ -z "$left" ] || problems+=("a server still runs (process $left)")
  if ! wait_until_empty unfinished "$server" "$cache"; then
    problems+=("left: $left")
  fi
  if [ "$data" = goes ]; then
    # The start made it, and had not loaded its data yet.
    [ ! -e "$server/data" ] || problems+=("its half-made data folder $server/data stays")
  elif [ "$data" != - ] && [ ! -d "$server/data/mysql" ]; then
    problems+=("the data folder it found is gone")
  fi
  if ! wait_until_empty database_folders; then
    problems+=("check_database.sh's folder stays: $left")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $name ($((SECONDS - began)) s)"
  else
    local problem
    for problem in "${problems[@]}"; do fail "$name: $problem"; done
    echo "--- what it said:" >&2
    tail -n 20 "$work/output$n" >&2 || true
    echo "--- the stand-in was reached by: $(cat "$work/reached" 2>/dev/null || echo nothing)" >&2
  fi
  # The next case starts clean, whatever this one left.
  "$start" --stop --dir "$server" {EXIT_GUARD_FD}>&- >/dev/null 2>&1 || true
}

# The first making (a private, empty cache), cut while mariadb-admin stops
# the making's own server; then the ordinary start (the shared cache), while
# mariadb-admin waits for its server to answer and while mariadb loads its
# accounts; a stop whose shutdown request the signal cut short; then
# check_database.sh, while it queries its server (in a command
# substitution) and while its last step, start-mariadb --stop, waits for
# mariadb-admin to stop the server.
cases=(
  "making|the first making of a cache, while mariadb-admin stops its server|INT|scripts/start-mariadb --dir @S@ --cache @C@|mariadb-admin shutdown --socket=@S@/c.??????/mysqld.sock|goes"
  "waits|an ordinary start, while mariadb-admin waits for its server|INT|scripts/start-mariadb --dir @S@|mariadb-admin ping --socket=@S@/mysqld.sock 1|goes"
  "waits|an ordinary start of a folder with its data, while mariadb-admin waits for its server|INT|scripts/start-mariadb --dir @S@|mariadb-admin ping --socket=@S@/mysqld.sock 1|stays"
  "loads|an ordinary start, while mariadb loads the accounts|INT|scripts/start-mariadb --dir @S@|mariadb - --socket=@S@/mysqld.sock|goes"
  "loads|an ordinary start of a folder with its data, SIGTERM while mariadb loads the accounts|TERM|scripts/start-mariadb --dir @S@|mariadb - --socket=@S@/mysqld.sock|stays"
  "loads|an ordinary start, SIGHUP while mariadb loads the accounts|HUP|scripts/start-mariadb --dir @S@|mariadb - --socket=@S@/mysqld.sock|goes"
  "stops|a stop, while mariadb-admin asks the server to shut down|INT|scripts/start-mariadb --stop --dir @S@|mariadb-admin shutdown --socket=@S@/mysqld.sock 0|running"
  "stops|a stop, the moment its search for the folder's servers runs|INT|scripts/start-mariadb --stop --dir @S@|call processes_with_argument|stop"
  "stops|a stop, the moment its ping starts|INT|scripts/start-mariadb --stop --dir @S@|mariadb-admin ping --socket=@S@/mysqld.sock start|stop"
  "stops|a stop, SIGTERM the moment its search for the folder's servers runs|TERM|scripts/start-mariadb --stop --dir @S@|call processes_with_argument|stop"
  "checks|check_database.sh, while mariadb queries its server|INT|tests/testpeer_data/check_database.sh|mariadb - --protocol=TCP|-"
  "checks|check_database.sh, while its last stop waits for mariadb-admin|INT|tests/testpeer_data/check_database.sh|mariadb-admin shutdown --socket=@W@/pemtor-db.??????/mysqld.sock|-"
)
# Says "ok" or each of the caller's problems, with what was said.
report() {
  local name=$1 outcome=$2 file problem
  shift 2
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $name"
    return
  fi
  for problem in "${problems[@]}"; do fail "$name: $problem"; done
  [ -z "$outcome" ] || echo "--- the driver: $outcome" >&2
  for file; do
    echo "--- $file:" >&2
    tail -n 20 "$file" >&2 || true
  done
}

# Two starts of one new folder: the first waits for its server to answer
# (a stand-in ping says it does not, and the server is stopped meanwhile,
# as one still starting answers no ping), the second starts then and is
# interrupted. The first must end with 0, its server answering at the port
# it printed; the second must have launched nothing.
two_starts() {
  local server="$work/t" outcome problems=() port pid first second
  rm -f "$work/reached" "$work/released" "$work/armed".*
  echo "mariadb-admin ping --socket=$server/mysqld.sock 1" >"$work/armed"
  outcome=$(PATH="$work/bin:$PATH" python3 "$work/two.py" "$start" "$server" "$work" {EXIT_GUARD_FD}>&-)
  first=$(sed -n 's/^first: //p' <<<"$outcome")
  second=$(sed -n 's/^second: //p' <<<"$outcome")
  [ "$first" = "exit 0" ] || problems+=("the first start ended with $first")
  [ "$second" = "signal INT" ] || problems+=("the second start ended with $second, not by SIGINT")
  port=$(sed -n 's/^port=//p' "$work/first")
  pid=$(sed -n 's/^MariaDB started in .* (pid \([0-9]*\))$/\1/p' "$work/first")
  if [ -z "$port" ] || ! mariadb-admin --no-defaults --protocol=TCP --host=127.0.0.1 --port="$port" \
    --connect-timeout="$ping_bound" ping >/dev/null 2>&1; then
    problems+=("no server answers at the first start's port '$port'")
  fi
  [ "$(servers_in "$server")" = "$pid" ] || problems+=("the folder's servers are '$(servers_in "$server")', not the first start's '$pid'")
  report "two starts of one folder, the second interrupted" "$outcome" "$work/first" "$work/second"
  "$start" --stop --dir "$server" {EXIT_GUARD_FD}>&- >/dev/null 2>&1 || true
}

# A start that finds the folder's server running without its pid file (or
# not answering) launches no second one, and says what is true.
server_found() {
  local server="$work/f" problems=() said pid status port
  "$start" --dir "$server" {EXIT_GUARD_FD}>&- >"$work/found" || { fail "no server could be started"; return; }
  pid=$(cat "$server/mysqld.pid")
  port=$(sed -n 's/^port=//p' "$work/found")
  rm "$server/mysqld.pid"
  status=0
  "$start" --dir "$server" {EXIT_GUARD_FD}>&- >"$work/found" 2>&1 || status=$?
  said=$(cat "$work/found")
  [ "$status" -eq 0 ] || problems+=("without its pid file: the start ended with $status")
  [[ "$said" == *"already running (pid $pid)"* ]] || problems+=("without its pid file: it did not name the running server $pid")
  [[ "$said" == *"port=$port"* ]] || problems+=("without its pid file: it did not print the server's port $port")
  [ "$(servers_in "$server")" = "$pid" ] || problems+=("without its pid file: the folder's servers are '$(servers_in "$server")', not '$pid'")
  [ "$(cat "$server/mysqld.pid" 2>/dev/null)" = "$pid" ] || problems+=("without its pid file: the file was not written again")
  # Stopped, it answers no more, as one that hangs.
  kill -STOP "$pid"
  status=0
  "$start" --dir "$server" {EXIT_GUARD_FD}>&- >"$work/found" 2>&1 || status=$?
  kill -CONT "$pid"
  [ "$status" -eq 1 ] || problems+=("a server that does not answer: the start ended with $status, not 1")
  grep -q "in $server runs" "$work/found" || problems+=("a server that does not answer: the message does not name the folder")
  [ "$(servers_in "$server")" = "$pid" ] || problems+=("a server that does not answer: the folder's servers are '$(servers_in "$server")', not '$pid'")
  answers "$server" || problems+=("the server answers no more")
  report "a start that finds the server running" "" "$work/found"
  "$start" --stop --dir "$server" {EXIT_GUARD_FD}>&- >/dev/null 2>&1 || true
}

# Starts the first, then (once it waits for its server, which is stopped
# then) the second; interrupts the second once it waits for its turn or has
# launched a server of its own; then lets the first go on.
cat >"$work/two.py" <<'EOF'
import glob, os, signal, subprocess, sys, time
start, server, work = sys.argv[1:4]
reached = os.path.join(work, "reached")
def defaults():
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(s, signal.SIG_DFL)
def launch(name):
    with open(os.path.join(work, name), "wb") as out:
        return subprocess.Popen([start, "--dir", server], stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=defaults)
def servers():
    found = []
    for path in glob.glob("/proc/[0-9]*/cmdline"):
        try:
            arguments = open(path, "rb").read().split(b"\0")
        except OSError:
            continue
        if ("--defaults-file=%s/my.cnf" % server).encode() in arguments:
            found.append(int(path.split("/")[2]))
    return found
def flock_runs(parent):
    # A flock the process started, executed: a signal to the group then ends
    # it. Until its exec, the start's own fork would take the signal for the
    # start's trap, lose it there, and leave flock waiting for the lock.
    for path in glob.glob("/proc/[0-9]*/stat"):
        try:
            stat = open(path).read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if stat[stat.index("(") + 1:stat.rindex(")")] == "flock" and int(fields[1]) == parent:
            return True
    return False
def until(condition, bound=600):
    deadline = time.monotonic() + bound
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)
    return condition()
def how(child):
    status = child.returncode
    return "hung" if status is None else "signal " + signal.Signals(-status).name[3:] if status < 0 else "exit %d" % status
first = second = None
stopped = []
try:
    first = launch("first")
    if until(lambda: os.path.exists(reached) or first.poll() is not None) and first.poll() is None:
        stopped = servers()
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        second = launch("second")
        # Once it has said so, its flock is the one that waits for the turn.
        said = lambda: "waiting for another" in open(os.path.join(work, "second")).read()
        until(lambda: (said() and flock_runs(second.pid)) or len(servers()) > len(stopped) or second.poll() is not None)
        if second.poll() is None:
            os.killpg(second.pid, signal.SIGINT)
        try:
            second.wait(timeout=300)
        except subprocess.TimeoutExpired:
            pass
    for pid in stopped:
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass
    open(os.path.join(work, "released"), "w").close()
    try:
        first.wait(timeout=600)
    except subprocess.TimeoutExpired:
        pass
    print("first: " + how(first))
    print("second: " + (how(second) if second else "not started: the first was not reached"))
finally:
    for child in (first, second):
        if child is not None and child.poll() is None:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
EOF

for i in "${!cases[@]}"; do
  [[ " $kinds " != *" ${cases[$i]%%|*} "* ]] || run_case "${cases[$i]}" "$i"
done
if [[ " $kinds " == *" turns "* ]]; then
  two_starts
  server_found
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all interrupt checks passed"
