#!/usr/bin/env bash
# How scripts/demo runs its build and pemtor: a signal sent to the demo alone,
# or a terminal's Ctrl-C to the demo's whole process group, ends the program
# the way that signal does, once; the demo then does what follows (stops the
# peer and the database) and returns the program's status, or 128 plus the
# signal's number when the signal came before the program ran. Whatever ends
# the demo, SIGKILL included, nothing it started runs on. The programs here
# stand in for the build (ninja, which stops its jobs on a signal), the peer
# and pemtor, whose first signal starts a clean end (exit 0) while a second
# one would end it at once by the signal's default action.
#
# SIGNAL_FORWARDING_LIBRARY names the library to test in place of the
# demo's own (to see the test fail on an older one).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export SIGNAL_FORWARDING_LIBRARY="${SIGNAL_FORWARDING_LIBRARY:-$here/../../scripts/lib/signal_forwarding.bash}"
. "$here/../../scripts/lib/exit_guard.bash"

# Every process a stand-in started, ended whatever the outcome.
stop_started() {
    local file pid
    for file in "$1"/*/*.pid; do
        [ -e "$file" ] || continue
        while read -r pid; do
            kill -KILL "$pid" 2> /dev/null || true
        done < "$file"
    done
}
# Killed (SIGKILL, or CTest's timeout, which kills the whole process tree),
# this shell runs no trap: its guard then does the same.
exit_guard_start "$(declare -f stop_started); stop_started \"\$1\""
guarded_folder work "${TMPDIR:-/tmp}" pemtor-signals.
export SIGNAL_TEST_WORK=$work
trap 'stop_started "$work"; rm -rf "$work"' EXIT
# A FIFO that nobody writes to: reading it waits, with a time limit or until
# a signal comes, without starting a process as sleep would on every poll.
# Always with a time limit where a trap must run: bash runs a trap for a
# signal that came just before read blocks only once read returns.
mkfifo "$work/never"
exec {never}<> "$work/never"
pause() { read -r -t "$1" -u "$never" || true; }

# Each stand-in records its process ids in DIR/NAME.pid and what happened to
# it in DIR/NAME.log.
cat > "$work/program" << 'EOF'
#!/usr/bin/env bash
# pemtor: records each signal and whether it came to a process group of its
# own, once its traps are set; the file "program.end" holds the status to end
# with by itself, else it waits for a signal.
dir=$1
log=$dir/program.log
echo $$ >> "$dir/program.pid"
ending() {
    echo "$1" >> "$log"
    trap - INT TERM HUP
    exit 0
}
trap 'ending INT' INT
trap 'ending TERM' TERM
trap 'ending HUP' HUP
# The process group from /proc, not from $(ps ...): bash now and then drops
# a trapped SIGINT that comes while it waits for a command substitution.
read -r stat < "/proc/$$/stat"
fields=(${stat##*)})
echo "ready $((fields[2] == $$))" >> "$log"
if [ -e "$dir/program.end" ]; then
    read -r status < "$dir/program.end"
    exit "$status"
fi
exec {never}<> "$SIGNAL_TEST_WORK/never"
while :; do read -r -t 0.1 -u "$never" || true; done
EOF

cat > "$work/build" << 'EOF'
#!/usr/bin/env bash
# ninja: when "build.wait" exists, runs a job, in a process group of its own
# as ninja's are, until a signal comes; on SIGINT, SIGTERM or SIGHUP it stops
# the job with that signal and fails, as ninja does.
dir=$1
[ -e "$dir/build.wait" ] || exit 0
stop() {
    echo "$1" >> "$dir/build.log"
    kill -s "$1" -- "-$job"
    exit 2
}
trap 'stop INT' INT
trap 'stop TERM' TERM
trap 'stop HUP' HUP
echo $$ >> "$dir/build.pid"
setsid env --default-signal=INT bash -c \
    'echo $$ >> "$1/build.pid"; : > "$1/build.job"; exec sleep 300' job "$dir" &
job=$!
# "started" once the job has its process group, bounded only against a hang.
exec {never}<> "$SIGNAL_TEST_WORK/never"
for ((i = 0; i < 600; i++)); do
    [ ! -e "$dir/build.job" ] || break
    read -r -t 0.05 -u "$never" || true
done
echo started >> "$dir/build.log"
wait
EOF

cat > "$work/peer" << 'EOF'
#!/usr/bin/env bash
# The test peer, which the demo stops with SIGTERM.
echo $$ >> "$1/peer.pid"
exec sleep 300
EOF

# Sourced by the demo: puts a signal at one moment of pemtor's start.
cat > "$work/moment.bash" << 'EOF'
# The step of its start that the program started by the demo is at, from
# /proc alone (no process is started to look): 2 forked but not yet in a
# session of its own, 3 in its own session with SIGINT still ignored, 4
# acting on every signal by its default action, 5 its traps set (it logged
# "ready"), 6 ended.
program_step() {
    local pid=$1 dir=$2 stat='' status='' fields
    { read -r -d '' stat < "/proc/$pid/stat" || [ -n "$stat" ]; } 2> /dev/null || { step=6; return; }
    read -ra fields <<< "${stat##*)}"
    if [ "${fields[0]}" = Z ]; then
        step=6
    elif [ "${fields[2]}" != "$pid" ]; then
        step=2
    else
        { read -r -d '' status < "/proc/$pid/status" || true; } 2> /dev/null
        if [[ "$status" =~ SigIgn:[[:space:]]*([0-9a-f]+) ]] && (((16#${BASH_REMATCH[1]} & 2) != 0)); then
            step=3
        elif [ -e "$dir/program.log" ]; then
            step=5
        else
            step=4
        fi
    fi
}

# The program's process id once the demo has started it: its one child other
# than this subshell.
find_program() {
    local children=() child
    read -ra children < "/proc/$$/task/$$/children" || true
    for child in "${children[@]}"; do
        [ "$child" = "$BASHPID" ] || { program=$child; return 0; }
    done
    return 1
}

# Run in a subshell of the demo before it starts pemtor: sends SIGNAL to the
# demo at MOMENT, which is "work N" (N turns of a loop after the demo marked
# that it starts pemtor now, for the moments before the program is started) or "step N" (when the program is at
# that step: it is stopped there while the signal is sent, so the signal
# comes at exactly that step). Writes to DIR/moment the step the program was
# at (0: not started yet), and "missed" when it had gone past the step asked
# for before it could be stopped there.
at_moment() {
    local signal=$1 kind=$2 n=$3 dir=$4 program= step=0 i
    echo "$BASHPID" >> "$dir/moment.pid"
    if [ "$kind" = work ]; then
        # From the demo's mark that it starts pemtor now, bounded only
        # against a hang; the demo waits until this runs.
        : > "$dir/moment.ready"
        for ((i = 0; i < 10000000; i++)); do
            [ ! -e "$dir/starting" ] || break
        done
        for ((i = 0; i < n; i++)); do :; done
        ! find_program || program_step "$program" "$dir"
        echo "$step" > "$dir/moment"
        kill -s "$signal" $$
        return
    fi
    # Bounded only against a hang.
    for ((i = 0; i < 2000000; i++)); do
        step=0
        ! find_program || program_step "$program" "$dir"
        [ "$step" -lt "$n" ] || break
    done
    if [ "$step" -ne 6 ]; then
        kill -STOP "$program" 2> /dev/null || true
        # Until it has stopped, it may still move on.
        local state=R stat fields
        while [ "$state" != T ] && [ "$state" != t ] && [ "$state" != Z ]; do
            { read -r stat < "/proc/$program/stat"; } 2> /dev/null || break
            read -ra fields <<< "${stat##*)}"
            state=${fields[0]}
        done
        program_step "$program" "$dir"
    fi
    if [ "$step" = "$n" ]; then echo "$step" > "$dir/moment"; else echo "missed $step" > "$dir/moment"; fi
    kill -s "$signal" $$
    # The program goes on once the demo has acted on the signal while it was
    # at that step: passed it on (it is pending then), or started to wait
    # for the program to be ready (a second child), or ended; bounded, so
    # that a demo that does neither is still tried.
    local deadline=$((${EPOCHREALTIME%.*} + 5)) bit status children
    bit=$((1 << ($(kill -l "$signal") - 1)))
    while [ "${EPOCHREALTIME%.*}" -lt "$deadline" ]; do
        status=''
        { read -r -d '' status < "/proc/$program/status" || [ -n "$status" ]; } 2> /dev/null || break
        [[ "$status" =~ ShdPnd:[[:space:]]*([0-9a-f]+) ]] || break
        (((16#${BASH_REMATCH[1]} & bit) != 0)) && break
        children=()
        { read -ra children < "/proc/$$/task/$$/children"; } 2> /dev/null || break
        [ "${#children[@]}" -lt 3 ] || break
    done
    kill -CONT "$program" 2> /dev/null || true
}
EOF

# The demo's part: its traps, the build, the peer in the background, pemtor,
# then the rest of its work, which must run whichever way pemtor ended. When
# DIR/moment.asked holds a signal and a moment (see at_moment), only
# pemtor's start runs, with that signal at that moment: the build and the
# peer are done by then and change nothing in it.
cat > "$work/demo" << 'EOF'
#!/usr/bin/env bash
set -euo pipefail
. "$SIGNAL_FORWARDING_LIBRARY"
stand_ins=${0%/*}
dir=$1
peer=
# Started first: it is running by the time the demo marks the start.
if [ -e "$dir/moment.asked" ]; then
    . "$stand_ins/moment.bash"
    read -r signal kind n < "$dir/moment.asked"
    at_moment "$signal" "$kind" "$n" "$dir" &
fi
stop_rest() {
    [ -z "$peer" ] || stop_tied "$peer"
}
trap stop_rest EXIT
trap_signals_to_exit
if [ ! -e "$dir/moment.asked" ]; then
    run_build_step "$stand_ins/build" "$dir"
    start_tied peer "$stand_ins/peer" "$dir" < /dev/null
fi
# The mark that at_moment counts its work from, once it runs; the same work
# here then lets its first tries come before pemtor's start begins.
if [ -e "$dir/moment.asked" ] && [ "$kind" = work ]; then
    for ((i = 0; i < 10000000; i++)); do
        [ ! -e "$dir/moment.ready" ] || break
    done
fi
: > "$dir/starting"
for ((i = 0; i < 20; i++)); do :; done
status=0
run_forwarding_signals status "$stand_ins/program" "$dir"
echo "stopped the rest after $status" >> "$dir/program.log"
exit "$status"
EOF
chmod +x "$work/program" "$work/build" "$work/peer" "$work/demo"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Waits for a line in a file, bounded only against a hang.
wait_for_line() {
    local file=$1 pattern=$2 tries=0 line
    while :; do
        if [ -e "$file" ]; then
            while read -r line; do
                [[ ! "$line" =~ $pattern ]] || return 0
            done < "$file"
        fi
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || return 1
        pause 0.05
    done
}

# Waits for a process of this shell to end, bounded only against a hang;
# sets ended_status to its status, or to "hung" when it had to be killed.
# Quiet: bash would report a demo killed by SIGKILL. Ended means a zombie
# too: this shell, running only builtins meanwhile, may leave it unreaped.
wait_for_end() {
    local pid=$1 tries=0 status=0
    ended_status=
    {
        while running "$pid"; do
            tries=$((tries + 1))
            if [ "$tries" -ge 3000 ]; then
                kill -KILL "$pid" || true
                ended_status=hung
                break
            fi
            pause 0.01
        done
        wait "$pid" || status=$?
    } 2> /dev/null
    ended_status=${ended_status:-$status}
}

# A zombie that nobody reaps has ended too.
running() {
    local line
    { read -r line < "/proc/$1/stat"; } 2> /dev/null || return 1
    [[ "${line##*)}" != " Z "* ]]
}

# Sets left_running to the processes the stand-ins in DIR started that still
# run once the demo has ended: whatever got a signal from it has that long to
# end, bounded only against a hang.
find_left_running() {
    local dir=$1 file pid comm tries=0
    while :; do
        left_running=
        for file in "$dir"/*.pid; do
            [ -e "$file" ] || continue
            while read -r pid; do
                if running "$pid"; then
                    { read -r comm < "/proc/$pid/comm"; } 2> /dev/null || comm=
                    left_running+=" $pid($comm)"
                fi
            done < "$file"
        done
        [ -n "$left_running" ] && [ "$tries" -lt 3000 ] || return 0
        tries=$((tries + 1))
        pause 0.01
    done
}

# Starts a demo in a process group of its own, as a terminal gives a
# foreground job, with the default action for SIGINT, which bash ignores for
# a background job, and for SIGHUP and SIGTERM, which this test may have been
# started with ignored (under nohup); sets demo to its process id.
start_demo() {
    env --default-signal=HUP,INT,QUIT,TERM setsid "$work/demo" "$1" &
    demo=$!
    echo "$demo" >> "$1/demo.pid"
}

send() {
    local target=$1 signal=$2
    if [ "$target" = group ]; then
        kill -s "$signal" -- "-$demo"
    else
        kill -s "$signal" "$demo"
    fi
}

# A file's lines joined by "|", for a message; empty when it is not there.
joined_lines() {
    local line text=
    if [ -e "$1" ]; then
        while read -r line; do text+="$line|"; done < "$1"
    fi
    printf '%s' "$text"
}

# Checks the demo's status, that nothing is left running and the lines a
# stand-in logged, once it has ended: after a SIGKILL to the demo, what it
# started ends after it.
expect() {
    local name=$1 dir=$2 status=$3 log=$4 expected=$5 actual
    find_left_running "$dir"
    actual=$(joined_lines "$dir/$log.log")
    if [ "$ended_status" = "$status" ] && [ "$actual" = "$expected" ] && [ -z "$left_running" ]; then
        echo "ok: $name"
    else
        fail "$name: status $ended_status (expected $status), $log: $actual${left_running:+, left running:$left_running}"
        stop_started "$work"
    fi
}

# One case of a phase: the demo is signalled once the step (program or
# build) has logged its first line. The case is "name|target|signal|status|
# what the step logs", target being the demo's process, or its whole process
# group as a terminal's Ctrl-C is.
signal_case() {
    local phase=$1 step=$2 first=$3 case=$4 name target signal status expected
    IFS='|' read -r name target signal status expected <<< "$case"
    dir="$work/$step $signal $target"
    mkdir "$dir"
    [ "$step" != build ] || : > "$dir/build.wait"
    start_demo "$dir"
    if ! wait_for_line "$dir/$step.log" "^$first"; then
        fail "$phase, $name: the $step did not start"
        kill -KILL "$demo" 2> /dev/null || true
        return
    fi
    send "$target" "$signal"
    wait_for_end "$demo"
    expect "$phase, $name" "$dir" "$status" "$step" "${expected//,/|}|"
}

# While pemtor runs: it ends cleanly, once.
program_cases=(
    "SIGINT to the demo alone|process|INT|0|ready 1,INT,stopped the rest after 0"
    "SIGTERM to the demo alone|process|TERM|0|ready 1,TERM,stopped the rest after 0"
    "SIGHUP to the demo alone|process|HUP|0|ready 1,HUP,stopped the rest after 0"
    "Ctrl-C to the demo's process group|group|INT|0|ready 1,INT,stopped the rest after 0"
    "SIGTERM to the demo's process group|group|TERM|0|ready 1,TERM,stopped the rest after 0"
    "SIGKILL to the demo's process group|group|KILL|137|ready 1,TERM"
    "SIGKILL to the demo alone|process|KILL|137|ready 1,TERM"
)
for case in "${program_cases[@]}"; do
    signal_case "while pemtor runs" program ready "$case"
done

# While the demo builds: the build stops at once, with its job, and pemtor
# never starts.
build_cases=(
    "SIGINT to the demo alone|process|INT|130|started,INT"
    "SIGTERM to the demo alone|process|TERM|143|started,TERM"
    "SIGHUP to the demo alone|process|HUP|129|started,HUP"
    "Ctrl-C to the demo's process group|group|INT|130|started,INT"
    "SIGKILL to the demo's process group|group|KILL|137|started,TERM"
    "SIGKILL to the demo alone|process|KILL|137|started,TERM"
)
for case in "${build_cases[@]}"; do
    signal_case "while the demo builds" build started "$case"
    if [ -e "$dir/program.log" ]; then
        fail "while the demo builds, ${case%%|*}: pemtor started after the signal"
    fi
done

# As pemtor starts: the demo has SIGNAL at MOMENT (see at_moment). Then
# either pemtor had it and ended cleanly, or it came before pemtor acted on
# it and the demo returns 128 plus its number; it is never lost (pemtor
# would run on until the bound against a hang ends the demo) nor taken
# twice. Sets moment_found to what at_moment found; false on a failure.
start_try() {
    local signal=$1 moment=$2 log line signalled=0 number
    case $signal in INT) number=2 ;; TERM) number=15 ;; HUP) number=1 ;; esac
    dir="$work/start $signal $moment"
    mkdir "$dir"
    echo "$signal $moment" > "$dir/moment.asked"
    start_demo "$dir"
    wait_for_end "$demo"
    find_left_running "$dir"
    if [ -e "$dir/program.log" ]; then
        while read -r line; do
            [ "$line" != "$signal" ] || signalled=$((signalled + 1))
        done < "$dir/program.log"
    fi
    moment_found=
    [ ! -e "$dir/moment" ] || read -r moment_found < "$dir/moment"
    if [ -n "$left_running" ] ||
        ! { [ "$ended_status" = 0 ] && [ "$signalled" = 1 ]; } &&
        ! { [ "$ended_status" = $((128 + number)) ] && [ "$signalled" = 0 ]; }; then
        log=$(joined_lines "$dir/program.log")
        fail "as pemtor starts, SIG$signal at $moment (found: ${moment_found:-nothing}): status $ended_status, program: $log${left_running:+, left running:$left_running}"
        stop_started "$work"
        return 1
    fi
    rm -rf "$dir"
}

# The demo's own moments, from just before it starts pemtor: more and more
# work before the signal, each try a little later (how much later varies with
# the machine's load, so together they come at every moment until pemtor is
# started). Then each step of pemtor's start, tried until the signal came at
# it (a busy machine may run a step before it can be stopped there). The
# first failure of a signal ends its tries.
for signal in INT TERM HUP; do
    for ((turns = 0; turns < 96; turns += 16)); do
        start_try "$signal" "work $turns" || continue 2
    done
    steps=
    for step in 2 3 4 5; do
        for ((try = 1; try <= 20; try++)); do
            start_try "$signal" "step $step" || continue 3
            [ "$moment_found" != "$step" ] || break
        done
        if [ "$try" -le 20 ]; then steps+=" $step"; else steps+=" $step(missed in 20 tries)"; fi
    done
    echo "ok: SIG$signal as pemtor starts: $((turns / 16)) tries before it, then at each step:$steps"
done

# A program that ends by itself: its status is the demo's.
dir="$work/by itself"
mkdir "$dir"
echo 3 > "$dir/program.end"
status=0
env --default-signal=HUP,INT,QUIT,TERM "$work/demo" "$dir" || status=$?
find_left_running "$dir"
log=$(joined_lines "$dir/program.log")
if [ "$status" -eq 3 ] && [[ "$log" == *"|stopped the rest after 3|" ]] && [ -z "$left_running" ]; then
    echo "ok: a program ending by itself"
else
    fail "a program ending by itself: status $status, log: $log${left_running:+, left running:$left_running}"
fi

[ "$failures" -eq 0 ]
