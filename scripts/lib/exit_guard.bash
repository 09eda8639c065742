# Sourced by the test scripts, and by the test programs' guard of their own
# folders; runs nothing by itself.
#
# exit_guard_start COMMAND
# Starts this shell's guard: once the shell has ended, however it ended
# (killed too), the bash COMMAND runs once for each folder that
# guarded_folder made, the folder as its $1, and the folders then go
# (remove_when_free). The guard reads a pipe, whose write end this shell
# holds as EXIT_GUARD_FD, until its end or until this shell has ended (a
# look a second): a program it started that inherited the write end and
# runs on does not hold it up. The guard stands outside this shell's process
# tree and session: a kill of the tree (CTest's timeout does that) or a
# signal to the group leaves it to its work.
#
# guarded_folder VARIABLE ROOT PREFIX
# Makes a fresh folder of this user's, ROOT/PREFIX and six random characters,
# and sets VARIABLE to it. The guard knows the name before the folder is
# made: the shell killed at any moment leaves none the guard does not know.
#
# remove_when_free FOLDER...
# Removes each folder once no process outside this shell's session names it
# in its command line: the guard of a server in it stops the server first.
# A process that still names it after 30 s is killed.

exit_guard_library=${BASH_SOURCE[0]}
. "${exit_guard_library%/*}/processes.bash"

# $1 this library, $2 the command, $3 the shell's process id. Records are
# NUL-ended: "+" and a folder about to be made, "-" and one that could not
# be (another's by that name). A record cut short by the shell's death counts
# for nothing.
exit_guard_watch='. "$1"
folders=()
while :; do
  IFS= read -r -d "" -t 1 record && status=0 || status=$?
  if [ "$status" -gt 128 ]; then
    alive "$3" || break
    continue
  fi
  [ "$status" -eq 0 ] || break
  case $record in
    +*) folders+=("${record#+}") ;;
    -*) for i in "${!folders[@]}"; do [ "${folders[$i]}" != "${record#-}" ] || unset "folders[$i]"; done ;;
  esac
done
for folder in "${folders[@]}"; do bash -c "$2" exit-guard "$folder"; done
remove_when_free "${folders[@]}"'

exit_guard_start() {
  # The substitution's process hands the read end to the guard and ends:
  # init adopts the guard.
  exec {EXIT_GUARD_FD}> >(
    exec 4<&0 </dev/null >/dev/null 2>&1
    (setsid bash -c "$exit_guard_watch" exit-guard "$exit_guard_library" "$1" "$$" <&4 4<&- &)
  )
}

guarded_folder() {
  local name try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    name=$(mktemp -u "$2/$3XXXXXX") || return 1
    printf '+%s\0' "$name" >&"$EXIT_GUARD_FD"
    if mkdir -m 700 -- "$name" 2>/dev/null; then
      printf -v "$1" '%s' "$name"
      return 0
    fi
    printf -- '-%s\0' "$name" >&"$EXIT_GUARD_FD"
  done
  return 1
}

remove_when_free() {
  local folder tenth named
  for folder in "$@"; do
    [ -n "$folder" ] && [ -e "$folder" ] || continue
    for ((tenth = 0; tenth <= 300; tenth++)); do
      mapfile -t named < <(processes_naming "$folder")
      [ ${#named[@]} -gt 0 ] || break
      [ "$tenth" -lt 300 ] || kill -KILL "${named[@]}" 2>/dev/null || true
      sleep 0.1
    done
    # Once more if a process wrote into it while it went.
    for tenth in 1 2 3 4 5; do
      rm -rf -- "$folder" 2>/dev/null && break
      sleep 0.1
    done
  done
}
