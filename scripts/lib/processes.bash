# Sourced by scripts/start-mariadb, the guards of the tests' folders and the
# tests' sound server stop; runs nothing by itself. Each search looks only at
# this user's processes (its real user id is this shell's effective one):
# another user's process is never stopped or waited for here, whatever it
# names.
#
# processes_with_argument PREFIX
# Prints the process ids, one a line, of the processes (this shell left out)
# with an argument that starts with PREFIX, compared as text: a path in it may
# hold any character. A caller that looks for a folder's contents ends PREFIX
# with "/", so that F2 is not F. A process that ends while the list is made
# fails its read, which must end neither the list nor, under "set -e", the
# caller.
#
# processes_marked NAME
# Prints the process ids, one a line, of the processes whose environment
# holds the variable NAME (set to anything), those of this shell's session
# left out (a guard's own forks). A guard's mark: whatever a guarded program
# started, however deep, inherits it; no stranger carries it.
#
# processes_holding CHANNEL
# Prints the process ids, one a line, of the processes with a descriptor open
# on the pipe or socket CHANNEL, named as /proc/PID/fd names it ("pipe:[N]",
# "socket:[N]"), those of this shell's session left out. A guarded program's
# forks that run no other program hold its end of the guard's channel, and
# carry no mark a search can read: the mark came after their program's start.
#
# alive PID
# Whether the process runs; a zombie has ended (nobody may reap it here).
#
# all_end_within TENTHS SIGNAL PID...
# Whether the processes all end within the tenths of a second, each sent the
# signal at once and again every second.

# Whether the process is this user's: its real user id is this shell's
# effective one. The status is returned by name: a bare return in a function
# that a trap calls gives the status of what the trap interrupted.
own_process() {
  local key real
  {
    while read -r key real _; do
      [ "$key" != Uid: ] || { [ "$real" = "$EUID" ]; return $?; }
    done <"/proc/$1/status"
  } 2>/dev/null
  return 1
}

processes_with_argument() {
  local entry argument
  for entry in /proc/[0-9]*; do
    [ "${entry#/proc/}" != "$$" ] && [ "${entry#/proc/}" != "$BASHPID" ] || continue
    {
      while IFS= read -r -d '' argument; do
        if [[ "$argument" == "$1"* ]]; then
          own_process "${entry#/proc/}" && echo "${entry#/proc/}"
          break
        fi
      done <"$entry/cmdline"
    } 2>/dev/null || true
  done
}

processes_marked() {
  local file pid stat session own
  [[ "$1" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || return 1
  read -r stat <"/proc/$BASHPID/stat"
  stat=${stat##*) }
  read -r _ _ _ own _ <<<"$stat"
  # One grep reads every environment; a record is one NUL-ended entry, so
  # "^NAME=" matches the variable and no value that merely holds the text.
  # Another user's environment cannot be read (unless this is root): the
  # owner is checked all the same.
  while IFS= read -r file; do
    pid=${file#/proc/}
    pid=${pid%/environ}
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || continue
    stat=${stat##*) }
    read -r _ _ _ session _ <<<"$stat"
    [ "$session" != "$own" ] && own_process "$pid" && echo "$pid"
  done < <(grep -lsaz -e "^$1=" /proc/[0-9]*/environ)
  return 0
}

processes_holding() {
  local link pid stat session own last=
  [[ "$1" =~ ^(pipe|socket):\[[0-9]+\]$ ]] || return 1
  read -r stat <"/proc/$BASHPID/stat"
  stat=${stat##*) }
  read -r _ _ _ own _ <<<"$stat"
  # One find reads every descriptor; find's pattern takes the brackets as
  # text once escaped. A process that ends meanwhile is passed over.
  while IFS= read -r link; do
    pid=${link#/proc/}
    pid=${pid%%/*}
    [ "$pid" != "$last" ] || continue
    last=$pid
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || continue
    stat=${stat##*) }
    read -r _ _ _ session _ <<<"$stat"
    [ "$session" != "$own" ] && own_process "$pid" && echo "$pid"
  done < <(find /proc/[0-9]*/fd -mindepth 1 -maxdepth 1 -lname "${1//[/\\[}" 2>/dev/null)
  return 0
}

alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

all_end_within() {
  local tenths=$1 signal=$2 pid tenth running
  shift 2
  for tenth in $(seq 0 "$tenths"); do
    running=()
    for pid in "$@"; do
      if alive "$pid"; then running+=("$pid"); fi
    done
    [ ${#running[@]} -gt 0 ] || return 0
    [ $((tenth % 10)) -ne 0 ] || kill "-$signal" "${running[@]}" 2>/dev/null || true
    sleep 0.1
  done
  return 1
}
