#!/bin/sh
# Runs a cross-built program under Wine for ctest: wine-run.sh PROGRAM [ARGUMENTS...]
# The output goes through a file, not straight to ctest's pipe: Wine's helper processes (the
# desktop, the services) inherit the program's output and outlive it, and ctest would wait for
# them to close the pipe before it counts the test as ended.
out=$(mktemp) || exit 1
trap 'cat "$out"; rm -f "$out"' EXIT
trap 'exit 143' TERM INT
wine "$@" >"$out" 2>&1 </dev/null
exit $?
