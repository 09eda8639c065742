#!/usr/bin/env bash
# How scripts/demo runs pemtor: a signal sent to the demo alone, or a
# terminal's Ctrl-C to the demo's whole process group, ends the program the
# way that signal does, once; the demo then does what follows (stops the peer
# and the database) and returns the program's status. A program here stands
# in for pemtor: its first signal starts a clean end (exit 0), a second one
# would end it at once by the signal's default action, as pemtor's does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
library="$here/../../scripts/lib/signal_forwarding.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/program" << 'EOF'
#!/usr/bin/env bash
# Records each signal and whether it came to a process group of its own; the
# file "end" holds the status to end with by itself.
log=$1
ending() {
    echo "$1" >> "$log"
    trap - INT TERM HUP
    exit 0
}
trap 'ending INT' INT
trap 'ending TERM' TERM
trap 'ending HUP' HUP
echo "ready $(($(ps -o pgid= -p $$) == $$))" >> "$log"
while [ ! -e "$log.end" ]; do
    sleep 0.05 &
    wait $! || true
done
exit "$(cat "$log.end")"
EOF
chmod +x "$work/program"

# The demo's part: its own traps before the program, then the program, then
# the rest of its work, which must run whichever way the program ended.
cat > "$work/demo" << EOF
#!/usr/bin/env bash
set -euo pipefail
. "$library"
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
status=0
run_forwarding_signals status "$work/program" "\$1"
echo "stopped the rest after \$status" >> "\$1"
exit "\$status"
EOF
chmod +x "$work/demo"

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
# sets ended_status to its status.
wait_for_end() {
    local pid=$1 tries=0
    while kill -0 "$pid" 2> /dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -ge 600 ]; then
            kill -KILL "$pid" 2> /dev/null || true
            break
        fi
        sleep 0.05
    done
    ended_status=0
    wait "$pid" || ended_status=$?
}

# case name, how the signal is sent (to the demo's process, or to its whole
# process group as a terminal's Ctrl-C is), the signal.
expect_signal() {
    local name=$1 target=$2 signal=$3
    local log="$work/$name.log"
    # A process group of its own, as a terminal gives a foreground job; the
    # default action for SIGINT, which bash ignores for a background job.
    env --default-signal=INT,QUIT setsid "$work/demo" "$log" &
    local demo=$!
    if ! wait_for_line "$log" "^ready"; then
        fail "$name: the program did not start"
        kill -KILL "$demo" 2> /dev/null || true
        return
    fi
    if [ "$target" = group ]; then
        kill -s "$signal" -- "-$demo"
    else
        kill -s "$signal" "$demo"
    fi
    wait_for_end "$demo"
    local expected
    expected=$(printf 'ready 1\n%s\nstopped the rest after 0' "$signal")
    if [ "$ended_status" -eq 0 ] && [ "$(cat "$log")" = "$expected" ]; then
        echo "ok: $name"
    else
        fail "$name: status $ended_status, log: $(tr '\n' '|' < "$log")"
        echo 1 > "$log.end"
    fi
}

expect_signal "SIGINT to the demo alone" process INT
expect_signal "SIGTERM to the demo alone" process TERM
expect_signal "SIGHUP to the demo alone" process HUP
expect_signal "Ctrl-C to the demo's process group" group INT
expect_signal "SIGTERM to the demo's process group" group TERM

# A program that ends by itself: its status is the demo's.
log="$work/by-itself.log"
echo 3 > "$log.end"
status=0
env --default-signal=INT,QUIT "$work/demo" "$log" || status=$?
if [ "$status" -eq 3 ] && [ "$(tail -n 1 "$log")" = "stopped the rest after 3" ]; then
    echo "ok: a program ending by itself"
else
    fail "a program ending by itself: status $status, log: $(tr '\n' '|' < "$log")"
fi

[ "$failures" -eq 0 ]
