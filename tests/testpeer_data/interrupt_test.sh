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
set -euo pipefail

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
status=
aimed_at "$@" || exec "$real" "$@"
# As the real programs do: a signal ends the wait, and the program exits
# normally.
if [ -z "$status" ]; then
  status=0
  "$real" "$@" || status=$?
fi
trap 'exit $status' INT TERM HUP
echo "$$ ${0##*/} $*" >"$dir/reached"
exec {never}<>"$dir/never"
# Bounded only against a hang; then it ends as if it had been signalled.
for ((i = 0; i < 3000; i++)); do read -r -t 0.1 -u "$never" || true; done
exit "$status"
EOF
chmod +x "$work/bin/mariadb"
ln -s mariadb "$work/bin/mariadb-admin"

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

# A case: "name|signal|script|program word pattern [status]|data", the
# stand-in's aim as above, data "goes" (the start makes the server's data
# folder, and a start cut short removes it), "stays" (the folder has its
# data already: a start and a stop made it before the case) or "running" (as
# "stays", with its server left running for the case). In the script and the
# aim, @S@ is the server's folder, @C@ the cache's and @W@ the test's.
run_case() {
  local name signal script aim data n server cache outcome left
  IFS='|' read -r name signal script aim data <<<"$1"
  n=$2
  server="$work/s$n"
  cache="$work/cache$n"
  if [ "$data" = stays ] || [ "$data" = running ]; then
    "$start" --dir "$server" {EXIT_GUARD_FD}>&- >/dev/null || { fail "$name: no server could be started"; return; }
  fi
  if [ "$data" = stays ]; then
    "$start" --stop --dir "$server" {EXIT_GUARD_FD}>&- >/dev/null || { fail "$name: its server did not stop"; return; }
  fi
  script=${script//@S@/$server}
  script=${script//@C@/$cache}
  aim=${aim//@S@/$server}
  aim=${aim//@W@/$work}
  rm -f "$work/reached" "$work/armed".*
  echo "$aim" >"$work/armed"
  local command
  read -ra command <<<"$script"
  command[0]=$root/${command[0]}
  # TMPDIR: check_database.sh makes its folder there.
  outcome=$(PATH="$work/bin:$PATH" TMPDIR="$work" python3 "$work/run.py" "$work/reached" "$signal" \
    "$work/output$n" "${command[@]}" {EXIT_GUARD_FD}>&-)
  local problems=()
  [ "$outcome" = "signal $signal" ] || problems+=("it ended with $outcome, not by SIG$signal")
  left=$(servers_in "$work")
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
    echo "ok: $name"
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
  "the first making of a cache, while mariadb-admin stops its server|INT|scripts/start-mariadb --dir @S@ --cache @C@|mariadb-admin shutdown --socket=@S@/c.??????/mysqld.sock|goes"
  "an ordinary start, while mariadb-admin waits for its server|INT|scripts/start-mariadb --dir @S@|mariadb-admin ping --socket=@S@/mysqld.sock 1|goes"
  "an ordinary start of a folder with its data, while mariadb-admin waits for its server|INT|scripts/start-mariadb --dir @S@|mariadb-admin ping --socket=@S@/mysqld.sock 1|stays"
  "an ordinary start, while mariadb loads the accounts|INT|scripts/start-mariadb --dir @S@|mariadb - --socket=@S@/mysqld.sock|goes"
  "an ordinary start of a folder with its data, SIGTERM while mariadb loads the accounts|TERM|scripts/start-mariadb --dir @S@|mariadb - --socket=@S@/mysqld.sock|stays"
  "an ordinary start, SIGHUP while mariadb loads the accounts|HUP|scripts/start-mariadb --dir @S@|mariadb - --socket=@S@/mysqld.sock|goes"
  "a stop, its shutdown request cut short by the signal|INT|scripts/start-mariadb --stop --dir @S@|mariadb-admin shutdown --socket=@S@/mysqld.sock 0|running"
  "check_database.sh, while mariadb queries its server|INT|tests/testpeer_data/check_database.sh|mariadb - --protocol=TCP|-"
  "check_database.sh, while its last stop waits for mariadb-admin|INT|tests/testpeer_data/check_database.sh|mariadb-admin shutdown --socket=@W@/pemtor-db.??????/mysqld.sock|-"
)
for i in "${!cases[@]}"; do
  run_case "${cases[$i]}" "$i"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all interrupt checks passed"
