#!/usr/bin/env bash
# Runs every test of a build folder; the summary line comes last.
set -uo pipefail
build=$1 jobs=${2:-$(nproc)}
log="$build/ctest.log"
ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# Figures that tests report without judging them.
grep -h '^idle, ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null
grep -E '[0-9]+% tests passed' "$log" | tail -n 1
exit "$status"
