#!/usr/bin/env bash
# test_names_test.sh PROGRAM...: lists the tests of each GoogleTest program
# twice (--gtest_list_tests runs none) and fails, naming the program and the
# test, when a test's name changes from one run to the next, holds a printed
# "N-byte object <...>", or holds anything but letters, digits, "_", "." and
# "/". CTest keys timings and --rerun-failed by these names, and a name that
# a pointer or padding makes differs in every build.
#
# The name judged is CTest's (gtest_discover_tests with NO_PRETTY_VALUES):
# suite.test/case. A case that no generator named is only its index there,
# which says nothing of it; it is judged by its printed parameter instead,
# the name CMake's pretty values would give it.
set -euo pipefail

# Against a hang only: a listing takes well under a second.
bound=60
# The programs' own environment is that of their tests; the script's tools
# read the listings byte by byte.
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/pemtor-test-names.XXXXXX")
trap 'rm -rf "$work"' EXIT

# list PROGRAM STEM: the listing in STEM.out, its errors in STEM.err and its
# exit status in STEM.rc.
list() {
    local rc=0
    TZ=UTC LC_ALL=C.UTF-8 timeout -k 10 "$bound" "$1" --gtest_list_tests >"$2.out" 2>"$2.err" || rc=$?
    echo "$rc" >"$2.rc"
}

# names LISTING: one name a line, as judged (see above).
names() {
    awk '
        /gtest_main\.cc/ { next }
        { sub(/[ \t\r]+$/, "") }
        /^  / {
            line = $0
            sub(/^ +/, "", line)
            name = line
            sub(/ +#.*/, "", name)
            if (name ~ /\/[0-9]+$/ && match(line, /# GetParam\(\) = /)) {
                sub(/\/[0-9]+$/, "", name)
                name = name "/" substr(line, RSTART + RLENGTH)
            }
            print suite "." name type
            next
        }
        {
            suite = $0
            type = ""
            if (match(suite, /# TypeParam = /))
                type = "<" substr(suite, RSTART + RLENGTH) ">"
            sub(/\.( *#.*)?$/, "", suite)
        }' "$1"
}

# Both listings of every program at once, a core's worth at a time.
slots=$(nproc)
running=0
index=0
for program; do
    for run in 1 2; do
        if [ "$running" -ge "$slots" ]; then
            wait -n
            running=$((running - 1))
        fi
        list "$program" "$work/$index.$run" &
        running=$((running + 1))
    done
    index=$((index + 1))
done
wait

failures=0
fail() {
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
}

tests=0
index=0
for program; do
    stem=$work/$index
    index=$((index + 1))
    if [ ! -x "$program" ]; then
        fail "$program: not built"
        continue
    fi
    listed=1
    for run in 1 2; do
        rc=$(cat "$stem.$run.rc")
        if [ "$rc" -ne 0 ]; then
            fail "$program: --gtest_list_tests exited with $rc$([ "$rc" -ne 124 ] || echo " (hung)"):"
            tail -n 20 "$stem.$run.err" >&2
            listed=0
        fi
    done
    [ "$listed" -eq 1 ] || continue

    names "$stem.1.out" >"$stem.1.names"
    names "$stem.2.out" >"$stem.2.names"
    tests=$((tests + $(wc -l <"$stem.1.names")))
    if ! cmp -s "$stem.1.names" "$stem.2.names"; then
        sort "$stem.1.names" >"$stem.1.sorted"
        sort "$stem.2.names" >"$stem.2.sorted"
        changed=$(comm -3 "$stem.1.sorted" "$stem.2.sorted" | sed 's/^\t//')
        if [ -z "$changed" ]; then
            fail "$program: its tests are listed in another order from run to run"
        fi
        while IFS= read -r name; do
            [ -z "$name" ] || fail "$program: $name: in one listing only (a name that changes from run to run)"
        done <<<"$changed"
    fi
    while IFS= read -r name; do
        fail "$program: $name: named by the bytes of its parameter"
    done < <(grep -F 'byte object' "$stem.1.names" || true)
    while IFS= read -r name; do
        fail "$program: $name: holds characters other than A-Z a-z 0-9 _ . /"
    done < <(grep -Fv 'byte object' "$stem.1.names" | grep '[^A-Za-z0-9_./]' || true)
    while IFS= read -r name; do
        fail "$program: $name: more than one test has this name"
    done < <(sort "$stem.1.names" | uniq -d)
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "ok: $# programs, $tests tests, each named the same in both listings with A-Z a-z 0-9 _ . / only"
