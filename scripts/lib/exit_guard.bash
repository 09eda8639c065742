# Sourced by the test scripts, and by the test programs' guard of their own
# folders; runs nothing by itself.
#
# exit_guard_start COMMAND
# Starts this shell's guard: once the shell has ended, however it ended
# (killed too), the bash COMMAND runs for each folder that guarded_folder
# made, the folder as its $1, and the folders then go (remove_when_free, which
# runs COMMAND again while it waits). The guard reads a pipe, whose write end
# this shell holds as EXIT_GUARD_FD, until its end or until this shell has
# ended (a look a second): a program it started that inherited the write end
# and runs on does not hold it up. The guard stands outside this shell's
# process tree and session: a kill of the tree (CTest's timeout does that) or
# a signal to the group leaves it to its work.
# It marks this shell: the variable EXIT_GUARD_MARK names an environment
# variable, exported with this shell's process id, that every program the
# shell starts from then on inherits, and theirs, however deep. The guard
# waits for, stops and kills only the processes that carry it.
#
# guarded_folder VARIABLE ROOT PREFIX
# Makes a fresh folder of this user's, ROOT/PREFIX and six random characters,
# and sets VARIABLE to it. The guard knows the name before the folder is
# made: the shell killed at any moment leaves none the guard does not know.
# Where none can be made (ROOT cannot be written), it says why and fails.
#
# remove_when_free MARK COMMAND FOLDER...
# Removes the folders once no process carrying the mark MARK runs (this
# user's, outside this shell's session; processes_marked): a guarded program's
# servers, and what it started that runs on. The bash COMMAND, unless empty,
# runs for each folder (its $1) at once and again each second while the wait
# goes on: a server whose start was still under way at the first stop goes
# too; the runs share one limit, 5 s after the bound, however many folders
# there are: one that has not ended by then is killed, and no other starts.
# What still carries the mark after EXIT_GUARD_BOUND seconds of wall time (30
# unless set) is killed. With EXIT_GUARD_CHANNEL set to a pipe or socket
# ("pipe:[N]", processes_holding), the processes that hold it count as the
# program's too (its forks, which carry no mark a search can read), and they
# are waited for and killed even when no folder is left to remove. A
# stranger's process that names a folder or stands in it neither holds up
# the removal nor is killed.

exit_guard_library=${BASH_SOURCE[0]}
. "${exit_guard_library%/*}/processes.bash"

# $1 this library, $2 the command, $3 the shell's process id, $4 its mark.
# Records are NUL-ended: "+" and a folder about to be made, "-" and one that
# could not be (another's by that name). A record cut short by the shell's
# death counts for nothing.
exit_guard_watch='. "$1"
folders=()
part=
while :; do
  IFS= read -r -d "" -t 1 record && status=0 || status=$?
  if [ "$status" -gt 128 ]; then
    # A timed-out read keeps what it read of a record.
    part+=$record
    alive "$3" && continue
    # Ended, the pipe still held: by what it started, or by a fork of its.
    EXIT_GUARD_CHANNEL=$(readlink "/proc/$BASHPID/fd/0")
    break
  fi
  [ "$status" -eq 0 ] || break
  record=$part$record
  part=
  case $record in
    +*) folders+=("${record#+}") ;;
    -*) for i in "${!folders[@]}"; do [ "${folders[$i]}" != "${record#-}" ] || unset "folders[$i]"; done ;;
  esac
done
[ ${#folders[@]} -eq 0 ] && [ -z "${EXIT_GUARD_CHANNEL:-}" ] || remove_when_free "$4" "$2" "${folders[@]}"'

exit_guard_start() {
  local shell=$BASHPID
  EXIT_GUARD_MARK=PEMTOR_GUARD_$(printf '%08x%08x' "$SRANDOM" "$SRANDOM")
  # The substitution's process hands the read end to the guard and ends:
  # init adopts the guard. The guard starts before the mark is set: its own
  # forks do not carry it.
  exec {EXIT_GUARD_FD}> >(
    exec 4<&0 </dev/null >/dev/null 2>&1
    (setsid bash -c "$exit_guard_watch" exit-guard "$exit_guard_library" "$1" "$shell" "$EXIT_GUARD_MARK" <&4 4<&- &)
  )
  export "$EXIT_GUARD_MARK=$shell"
}

guarded_folder() {
  local name try why
  for try in 1 2 3 4 5 6 7 8 9 10; do
    name=$(mktemp -u "$2/$3XXXXXX") || return 1
    printf '+%s\0' "$name" >&"$EXIT_GUARD_FD"
    if why=$(mkdir -m 700 -- "$name" 2>&1); then
      printf -v "$1" '%s' "$name"
      return 0
    fi
    printf -- '-%s\0' "$name" >&"$EXIT_GUARD_FD"
    # Another's by that name: another try. Anything else will not pass.
    if [ ! -e "$name" ] && [ ! -L "$name" ]; then
      echo "no folder could be made in $2: ${why#mkdir: }" >&2
      return 1
    fi
  done
  echo "no folder could be made in $2: every name tried was taken" >&2
  return 1
}

# Microseconds of wall time, whatever the locale's decimal point.
exit_guard_now() {
  echo "${EPOCHREALTIME//[!0-9]/}"
}

remove_when_free() {
  local mark=$1 command=$2 folder bound started now second=-1 own tries left
  shift 2
  local folders=()
  for folder; do
    [ -z "$folder" ] || [ ! -e "$folder" ] || folders+=("$folder")
  done
  [ ${#folders[@]} -gt 0 ] || [ -n "${EXIT_GUARD_CHANNEL:-}" ] || return 0
  bound=$((${EXIT_GUARD_BOUND:-30} * 1000000))
  started=$(exit_guard_now)
  while :; do
    now=$(($(exit_guard_now) - started))
    if [ -n "$command" ] && [ $((now / 1000000)) -ne "$second" ]; then
      second=$((now / 1000000))
      for folder in "${folders[@]}"; do
        # A stop that hangs is cut off where the bound (and a little more)
        # ends, the same moment for every folder's: together they hold the
        # removal no longer. Less than 10 ms left is none (timeout takes 0
        # as no limit at all).
        left=$((bound + 5000000 - ($(exit_guard_now) - started)))
        [ "$left" -ge 10000 ] || break
        timeout -s KILL "$((left / 1000000)).$(printf %06d $((left % 1000000)))" \
          bash -c "$command" exit-guard "$folder" || true
      done
    fi
    mapfile -t own < <(
      processes_marked "$mark"
      [ -z "${EXIT_GUARD_CHANNEL:-}" ] || processes_holding "$EXIT_GUARD_CHANNEL"
    )
    [ ${#own[@]} -gt 0 ] || break
    # Past the bound, each look kills what it finds, forks made meanwhile
    # too; what even that cannot end (a process stuck in the kernel) holds
    # the folders no longer than a few seconds more.
    [ "$now" -lt "$bound" ] || kill -KILL "${own[@]}" 2>/dev/null || true
    [ "$now" -lt $((bound + 5000000)) ] || break
    sleep 0.1
  done
  for folder in "${folders[@]}"; do
    # Once more if a process wrote into it while it went.
    for tries in 1 2 3 4 5; do
      rm -rf -- "$folder" 2>/dev/null && break
      sleep 0.1
    done
  done
}
