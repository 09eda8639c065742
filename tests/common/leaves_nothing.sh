#!/usr/bin/env bash
# leaves_nothing.sh PROGRAM FILTER: runs the tests of a test program that
# FILTER selects with a temporary folder (TMPDIR) of their own, and fails if
# they leave anything in it. Death tests are the ones to watch: each dies in
# a child that ran its own set-up, and no tear-down runs after it.
set -euo pipefail
program=$1
filter=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
TMPDIR=$folder "$program" --gtest_filter="$filter" --gtest_brief=1
left=$(ls -A "$folder")
if [ -n "$left" ]; then
    echo "FAIL: the tests left in TMPDIR: $(echo "$left" | tr '\n' ' ')" >&2
    exit 1
fi
echo "ok: nothing left in TMPDIR"
