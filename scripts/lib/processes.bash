# Sourced by scripts/start-mariadb and the tests' sound server stop; runs
# nothing by itself.
#
# processes_with_argument PREFIX
# Prints the process ids, one a line, of the processes (this shell left out)
# with an argument that starts with PREFIX, compared as text: a path in it may
# hold any character. A process that ends while the list is made fails its
# read, which must end neither the list nor, under "set -e", the caller.
#
# processes_naming TEXT
# Prints the process ids, one a line, of the processes with an argument that
# holds TEXT, those of this shell's session left out (a guard's own forks
# name its folder too).
#
# alive PID
# Whether the process runs; a zombie has ended (nobody may reap it here).
#
# all_end_within TENTHS SIGNAL PID...
# Whether the processes all end within the tenths of a second, each sent the
# signal at once and again every second.

processes_with_argument() {
  local entry argument
  for entry in /proc/[0-9]*; do
    [ "${entry#/proc/}" != "$$" ] && [ "${entry#/proc/}" != "$BASHPID" ] || continue
    {
      while IFS= read -r -d '' argument; do
        if [[ "$argument" == "$1"* ]]; then
          echo "${entry#/proc/}"
          break
        fi
      done <"$entry/cmdline"
    } 2>/dev/null || true
  done
}

processes_naming() {
  local file pid stat session own
  read -r stat <"/proc/$BASHPID/stat"
  stat=${stat##*) }
  read -r _ _ _ own _ <<<"$stat"
  # One grep reads every command line; the text reaches it through a file,
  # not its own command line, and the arguments are its NUL-ended lines.
  while IFS= read -r file; do
    pid=${file#/proc/}
    pid=${pid%/cmdline}
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || continue
    stat=${stat##*) }
    read -r _ _ _ session _ <<<"$stat"
    [ "$session" = "$own" ] || echo "$pid"
  done < <(grep -slzaF -f <(printf '%s\0' "$1") /proc/[0-9]*/cmdline)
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
