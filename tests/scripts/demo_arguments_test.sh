#!/usr/bin/env bash
# The arguments that scripts/demo gives pemtor: the user's win, in their
# order; the demo's own come after them, only for names the user left out.
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib/demo_arguments.bash"

failures=0

# name, the expected arguments joined by "|", then the user's arguments; the
# demo's own are those of a machine without a sound device.
expect() {
    local name=$1 expected=$2
    shift 2
    local -a got=()
    demo_arguments got address=127.0.0.1 login=demo password=demo sound=no -- "$@"
    local joined
    joined=$(IFS='|' && echo "${got[*]}")
    if [ "$joined" = "$expected" ]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: expected '$expected', got '$joined'" >&2
        failures=$((failures + 1))
    fi
}

expect "nothing given: the demo's own" "address=127.0.0.1|login=demo|password=demo|sound=no"
expect "the user's password wins" "password=wrong|address=127.0.0.1|login=demo|sound=no" password=wrong
expect "the user's sound wins" "sound=yes|address=127.0.0.1|login=demo|password=demo" sound=yes
expect "every name given" "login=x|address=10.0.0.1|password=y|sound=no" login=x address=10.0.0.1 password=y sound=no
expect "an empty password is the user's" "password=|address=127.0.0.1|login=demo|sound=no" password=
expect "a bare name is given" "password|address=127.0.0.1|login=demo|sound=no" password
expect "only the whole name counts" "passwordx=1|login.x=2|address=127.0.0.1|login=demo|password=demo|sound=no" \
    passwordx=1 login.x=2
expect "names are case-sensitive" "Login=x|address=127.0.0.1|login=demo|password=demo|sound=no" Login=x
expect "a value with = and blanks stays whole" "password=a b=c|address=127.0.0.1|login=demo|sound=no" "password=a b=c"
expect "other arguments pass in order" "lang=de|--x|address=127.0.0.1|login=demo|password=demo|sound=no" lang=de --x

# The demo's own without a sound device probe: none after the separator.
got=()
demo_arguments got address=127.0.0.1 --
if [ "${got[*]}" != "address=127.0.0.1" ]; then
    echo "FAIL: no user arguments: got '${got[*]}'" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
