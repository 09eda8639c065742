#!/usr/bin/env bash
# leaves_nothing.sh PROGRAM FILTER: runs the tests of a test program that
# FILTER selects with a temporary folder (TMPDIR) of their own, and fails if
# they leave anything in it. Death tests are the ones to watch: each dies in
# a child that ran its own set-up, and no tear-down runs after it.
set -euo pipefail
program=$1
filter=$2
. "$(dirname "$0")/../../scripts/lib/exit_guard.bash"
# Its own folder goes however it ends, killed too.
exit_guard_start :
guarded_folder folder "${TMPDIR:-/tmp}" pemtor-leaves.
trap 'rm -rf "$folder"' EXIT
# PEMTOR_TEST_FOLDER says that TMPDIR is the program's own, guarded here: the
# program makes no folder of its own in it, which would hide what its tests
# leave (its guard removes it, and only at the program's end).
TMPDIR=$folder PEMTOR_TEST_FOLDER=$folder "$program" --gtest_filter="$filter" --gtest_brief=1
left=$(ls -A "$folder")
if [ -n "$left" ]; then
    echo "FAIL: the tests left in TMPDIR: $(echo "$left" | tr '\n' ' ')" >&2
    exit 1
fi
echo "ok: nothing left in TMPDIR"
