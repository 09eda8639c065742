# Sourced by scripts/demo (and its test); runs nothing by itself.
#
# run_forwarding_signals STATUS PROGRAM [ARGUMENTS...]
# Runs PROGRAM until it ends and sets the variable named STATUS to its exit
# status. SIGINT, SIGTERM and SIGHUP that reach this shell while PROGRAM runs
# are passed on to it, and the shell goes on waiting for it: a signal sent to
# the script alone (kill PID, timeout, a supervisor) ends the program as that
# signal would, instead of waiting until the program ends by itself, as a
# program in the foreground makes bash do.
#
# PROGRAM runs in a session of its own, so a terminal's Ctrl-C (sent to the
# whole process group) reaches it once, through this shell: twice would end
# it at once instead of cleanly. It starts with SIGINT and SIGQUIT at their
# default action, which bash would otherwise set to ignored for a program it
# does not wait for in the foreground. Its standard input is /dev/null.
# The traps of SIGINT, SIGTERM and SIGHUP are the caller's again afterwards.
run_forwarding_signals() {
    local -n run_forwarding_status=$1
    shift
    local saved_traps
    saved_traps=$(trap -p INT TERM HUP)
    run_forwarding_pid=
    run_forwarding_pending=
    run_forwarding_interrupted=0
    trap 'run_forwarding_pass INT' INT
    trap 'run_forwarding_pass TERM' TERM
    trap 'run_forwarding_pass HUP' HUP
    env --default-signal=INT,QUIT setsid "$@" < /dev/null &
    run_forwarding_pid=$!
    # A signal that came before the program's process id was known.
    [ -z "$run_forwarding_pending" ] || run_forwarding_pass "$run_forwarding_pending"
    # A signal interrupts the wait; the program has it then and is ending,
    # so wait again. Once it has ended, wait gives its status each time.
    while :; do
        run_forwarding_interrupted=0
        run_forwarding_status=0
        wait "$run_forwarding_pid" || run_forwarding_status=$?
        [ "$run_forwarding_interrupted" = 1 ] || break
    done
    trap - INT TERM HUP
    eval "$saved_traps"
}

run_forwarding_pass() {
    run_forwarding_interrupted=1
    if [ -z "$run_forwarding_pid" ]; then
        run_forwarding_pending=$1
        return
    fi
    kill -s "$1" "$run_forwarding_pid" 2> /dev/null || true
}
