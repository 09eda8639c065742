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
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export SIGNAL_FORWARDING_LIBRARY="$here/../../scripts/lib/signal_forwarding.bash"
work=$(mktemp -d)
# Every process a stand-in started, ended whatever the outcome.
trap 'cat "$work"/*/*.pid 2> /dev/null | xargs -r kill -KILL 2> /dev/null || true; rm -rf "$work"' EXIT

# Each stand-in records its process ids in DIR/NAME.pid and what happened to
# it in DIR/NAME.log.
cat > "$work/program" << 'EOF'
#!/usr/bin/env bash
# pemtor: records each signal and whether it came to a process group of its
# own; the file "program.end" holds the status to end with by itself.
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
while [ ! -e "$dir/program.end" ]; do
    sleep 0.05 &
    wait $! || true
done
exit "$(cat "$dir/program.end")"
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
for ((i = 0; i < 600; i++)); do
    [ ! -e "$dir/build.job" ] || break
    sleep 0.05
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

# The demo's part: its traps, the build, the peer in the background, pemtor,
# then the rest of its work, which must run whichever way pemtor ended. When
# DIR/instant holds a signal and a number, it sends itself that signal after
# that much work, as it starts pemtor.
cat > "$work/demo" << 'EOF'
#!/usr/bin/env bash
set -euo pipefail
. "$SIGNAL_FORWARDING_LIBRARY"
stand_ins=$(dirname "$0")
dir=$1
peer=
stop_rest() {
    [ -z "$peer" ] || stop_tied "$peer"
}
trap stop_rest EXIT
trap_signals_to_exit
run_build_step "$stand_ins/build" "$dir"
start_tied peer "$stand_ins/peer" "$dir" < /dev/null
if [ -e "$dir/instant" ]; then
    read -r signal work < "$dir/instant"
    {
        for ((i = 0; i < work; i++)); do :; done
        kill -s "$signal" $$
    } &
fi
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
    local file=$1 pattern=$2 tries=0
    until grep -q "$pattern" "$file" 2> /dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || return 1
        sleep 0.05
    done
}

# Waits for a process of this shell to end, bounded only against a hang;
# sets ended_status to its status, or to "hung" when it had to be killed.
# Quiet: bash would report a demo killed by SIGKILL.
wait_for_end() {
    local pid=$1 tries=0 status=0
    ended_status=
    {
        while kill -0 "$pid"; do
            tries=$((tries + 1))
            if [ "$tries" -ge 600 ]; then
                kill -KILL "$pid" || true
                ended_status=hung
                break
            fi
            sleep 0.05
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
    local dir=$1 pid tries=0
    while :; do
        left_running=
        for pid in $(cat "$dir"/*.pid 2> /dev/null); do
            if running "$pid"; then
                left_running+=" $pid($(cat "/proc/$pid/comm" 2> /dev/null))"
            fi
        done
        [ -n "$left_running" ] && [ "$tries" -lt 200 ] || return 0
        tries=$((tries + 1))
        sleep 0.05
    done
}

# Starts a demo in a process group of its own, as a terminal gives a
# foreground job, with the default action for SIGINT, which bash ignores for
# a background job; sets demo to its process id.
start_demo() {
    env --default-signal=INT,QUIT setsid "$work/demo" "$1" &
    demo=$!
}

send() {
    local target=$1 signal=$2
    if [ "$target" = group ]; then
        kill -s "$signal" -- "-$demo"
    else
        kill -s "$signal" "$demo"
    fi
}

# Checks the demo's status, that nothing is left running and the lines a
# stand-in logged, once it has ended: after a SIGKILL to the demo, what it
# started ends after it.
expect() {
    local name=$1 dir=$2 status=$3 log=$4 expected=$5
    local actual
    find_left_running "$dir"
    actual=$(cat "$dir/$log.log" 2> /dev/null || true)
    if [ "$ended_status" = "$status" ] && [ "$actual" = "$expected" ] && [ -z "$left_running" ]; then
        echo "ok: $name"
    else
        fail "$name: status $ended_status (expected $status), $log: $(tr '\n' '|' <<< "$actual")${left_running:+, left running:$left_running}"
        echo 1 > "$dir/program.end"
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
    [ "$step" != build ] || touch "$dir/build.wait"
    start_demo "$dir"
    if ! wait_for_line "$dir/$step.log" "^$first"; then
        fail "$phase, $name: the $step did not start"
        kill -KILL "$demo" 2> /dev/null || true
        return
    fi
    send "$target" "$signal"
    wait_for_end "$demo"
    expect "$phase, $name" "$dir" "$status" "$step" "${expected//,/$'\n'}"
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

# As pemtor starts: the demo sends itself the signal after more and more
# work, so that it comes at each moment of the start in some try. Then either
# pemtor had it and ended cleanly, or it came before pemtor ran and the demo
# returns 128 plus its number; it is never lost (pemtor would run on until the
# bound against a hang ends it) nor taken twice. The first failure of a
# signal ends its tries.
for signal in INT TERM HUP; do
    number=$(kill -l "$signal")
    tries=150
    for ((try = 0; try < tries; try++)); do
        dir="$work/instant $signal $try"
        mkdir "$dir"
        echo "$signal $((try * 20))" > "$dir/instant"
        start_demo "$dir"
        wait_for_end "$demo"
        find_left_running "$dir"
        log=$(cat "$dir/program.log" 2> /dev/null || true)
        if [ -n "$left_running" ] ||
            ! { [ "$ended_status" = 0 ] && [ "$(grep -cx "$signal" <<< "$log")" = 1 ]; } &&
            ! { [ "$ended_status" = $((128 + number)) ] && ! grep -qx "$signal" <<< "$log"; }; then
            fail "as pemtor starts, SIG$signal in try $try: status $ended_status, program: $(tr '\n' '|' <<< "$log")${left_running:+, left running:$left_running}"
            echo 1 > "$dir/program.end"
            break
        fi
        rm -rf "$dir"
    done
    [ "$try" -lt "$tries" ] || echo "ok: SIG$signal as pemtor starts, $tries tries"
done

# A program that ends by itself: its status is the demo's.
dir="$work/by itself"
mkdir "$dir"
echo 3 > "$dir/program.end"
status=0
env --default-signal=INT,QUIT "$work/demo" "$dir" || status=$?
find_left_running "$dir"
if [ "$status" -eq 3 ] && [ "$(tail -n 1 "$dir/program.log")" = "stopped the rest after 3" ] && [ -z "$left_running" ]; then
    echo "ok: a program ending by itself"
else
    fail "a program ending by itself: status $status, log: $(tr '\n' '|' < "$dir/program.log")${left_running:+, left running:$left_running}"
fi

[ "$failures" -eq 0 ]
