# Sourced by scripts/demo (and its test); runs nothing by itself.
#
# What the demo starts must not outlive it, however it ends: by a signal to
# it alone or to its whole process group, SIGKILL included. A terminal's
# Ctrl-C (SIGINT to the whole foreground process group) must reach pemtor
# once: a second SIGINT would end it at once instead of cleanly.
#
# start_tied VARIABLE PROGRAM [ARGUMENTS...]
# Starts PROGRAM in the background and sets VARIABLE to its process id, which
# is also its process group's. It runs in a session of its own, so that a
# signal to this shell's process group (Ctrl-C, a supervisor's SIGKILL) does
# not reach it, and Linux sends it SIGTERM when this shell ends, however it
# ends (the parent-death signal, which stays set while it executes other
# programs). It starts with SIGINT and SIGQUIT at their default action, which
# bash would otherwise set to ignored for a program it does not wait for.
#
# signal_tied PID SIGNAL
# Sends SIGNAL to a program that start_tied started, once the program acts on
# it (see tied_ready).
#
# stop_tied PID
# Sends SIGTERM to the process group of a program that start_tied started
# (what it runs in the foreground ends with it), once the program acts on it,
# and waits for the program to end.
#
# run_forwarding_signals STATUS PROGRAM [ARGUMENTS...]
# Runs PROGRAM as start_tied does, with /dev/null as its standard input, until
# it ends, and sets the variable named STATUS to its exit status. SIGINT,
# SIGTERM and SIGHUP that reach this shell meanwhile are passed on to it, and
# the shell goes on waiting: a signal sent to the script alone (kill PID,
# timeout, a supervisor) ends the program as that signal would, instead of
# waiting until the program ends by itself, as a program in the foreground
# makes bash do. run_forwarding_signal is set to the first of them (empty
# when none came). Afterwards those signals end the shell (see
# trap_signals_to_exit), as the demo has them at every other time.
#
# run_build_step PROGRAM [ARGUMENTS...]
# Runs a step of the build (cmake, ninja) as run_forwarding_signals does and
# returns its status; when a signal came meanwhile, the step is stopped by it
# and the shell then ends by that signal (exit_by_signal).
#
# trap_signals_to_exit
# Makes SIGINT, SIGTERM and SIGHUP end the shell by that signal
# (exit_by_signal), also once a program that it waits for in the foreground
# and that catches SIGINT has ended normally: bash would otherwise go on.
#
# exit_by_signal SIGNAL
# Runs the shell's EXIT trap, other signals held off meanwhile, and then ends
# the shell by the signal's default action: its parent sees it ended by the
# signal (a shell sees 128 plus its number), and a shell that ran it in the
# foreground stops too, as it would not after "exit 130".

trap_signals_to_exit() {
    trap 'exit_by_signal INT' INT
    trap 'exit_by_signal TERM' TERM
    trap 'exit_by_signal HUP' HUP
}

exit_by_signal() {
    trap '' INT TERM HUP
    local on_exit=()
    # "trap -- 'COMMAND' EXIT", or nothing.
    eval "on_exit=($(trap -p EXIT))"
    trap - EXIT
    [ ${#on_exit[@]} -lt 3 ] || eval "${on_exit[2]}" || true
    trap - "$1"
    kill -s "$1" "$BASHPID"
}

start_tied() {
    local -n start_tied_pid=$1
    shift
    # Taken here: the background command's words are expanded in the child.
    local parent=$BASHPID
    # setsid first: a session of its own shows that the child is past bash's
    # fork (tied_ready). The parent-death signal is lost when this shell ended
    # before setpriv set it, so the child looks at its parent after that.
    # SIGINT stays ignored until the last step, the env that executes PROGRAM:
    # tied_ready waits for its default action, so that no signal is passed to
    # the bash that looks (bash catches SIGINT at times for itself).
    setsid env --ignore-signal=INT setpriv --pdeathsig TERM -- \
        bash -c '[ "$PPID" = "$1" ] || exit 143; shift; exec env --default-signal=INT,QUIT "$@"' \
        start_tied "$parent" "$@" &
    start_tied_pid=$!
}

# Whether a signal sent now to PID, started by start_tied, or to its process
# group is acted on. Until the child has a session of its own it is
# still this shell's copy, whose trap handlers would take the signal, and
# there is no such group yet; until env has set SIGINT back to its default
# action, SIGINT is ignored. From then on, whatever the child executes acts
# on the signal: it ends by it, or pemtor catches it.
tied_ready() {
    local pid=$1 stat='' status='' fields
    # Each file is read whole at once: read line by line, it is made anew for
    # each line, and a program executed meanwhile shifts the lines. No file:
    # the child is gone, and there is nothing to wait for.
    { read -r -d '' stat < "/proc/$pid/stat" || [ -n "$stat" ]; } 2> /dev/null || return 0
    # The fields after the command name, which is in parentheses and may hold
    # anything: state, parent, process group, session. A zombie has ended.
    read -ra fields <<< "${stat##*)}"
    [ "${fields[0]}" != Z ] || return 0
    [ "${fields[3]}" = "$pid" ] || return 1
    { read -r -d '' status < "/proc/$pid/status" || true; } 2> /dev/null
    [[ "$status" =~ SigIgn:[[:space:]]*([0-9a-f]+) ]] || return 0
    return $(((16#${BASH_REMATCH[1]} & 2) != 0))
}

# Waits until tied_ready, bounded only against a hang.
wait_tied_ready() {
    local tries=0
    until tied_ready "$1"; do
        tries=$((tries + 1))
        [ "$tries" -lt 1000 ] || return 0
        sleep 0.01
    done
}

signal_tied() {
    wait_tied_ready "$1"
    kill -s "$2" "$1" 2> /dev/null || true
}

stop_tied() {
    wait_tied_ready "$1"
    kill -s TERM -- "-$1" 2> /dev/null || kill -s TERM "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}

run_forwarding_signals() {
    local -n run_forwarding_status=$1
    shift
    run_forwarding_pid=
    run_forwarding_signal=
    run_forwarding_pending=
    run_forwarding_interrupted=0
    # The caller's traps are not saved: that takes a subshell, and a signal
    # that comes meanwhile cuts the saved text short.
    trap 'run_forwarding_pass INT' INT
    trap 'run_forwarding_pass TERM' TERM
    trap 'run_forwarding_pass HUP' HUP
    start_tied run_forwarding_pid "$@" < /dev/null
    # A signal that came before the program's process id was known.
    [ -z "$run_forwarding_pending" ] || signal_tied "$run_forwarding_pid" "$run_forwarding_pending"
    # A signal interrupts the wait; the program has it then and is ending,
    # so wait again. Once it has ended, wait gives its status each time.
    while :; do
        run_forwarding_interrupted=0
        run_forwarding_status=0
        wait "$run_forwarding_pid" || run_forwarding_status=$?
        [ "$run_forwarding_interrupted" = 1 ] || break
    done
    trap_signals_to_exit
}

run_forwarding_pass() {
    run_forwarding_interrupted=1
    [ -n "$run_forwarding_signal" ] || run_forwarding_signal=$1
    if [ -z "$run_forwarding_pid" ]; then
        [ -n "$run_forwarding_pending" ] || run_forwarding_pending=$1
        return
    fi
    signal_tied "$run_forwarding_pid" "$1"
}

run_build_step() {
    local run_build_status=0
    run_forwarding_signals run_build_status "$@"
    [ -z "$run_forwarding_signal" ] || exit_by_signal "$run_forwarding_signal"
    return "$run_build_status"
}
