#!/usr/bin/env bash
# Runs one test program of the AddressSanitizer build. When the program's own verdict
# was clean but LeakSanitizer's exit-time tracer crashed ("Tracer caught signal 11",
# "LeakSanitizer has encountered a fatal error"), which says nothing about the program,
# it runs again, up to three runs in all: the crashes come in spells, and one spell
# crashed a test's tracer twice running. A failed test, a leak or any other sanitizer
# report is never run again. The sanitizer's runtime comes in MOXU_TEST_PRELOAD and is
# preloaded into the test program alone: this shell and its tools are not built for it.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
    LD_PRELOAD=${MOXU_TEST_PRELOAD:-} "$@" >"$log" 2>&1
    status=$?
    cat "$log"
    [ "$status" -eq 0 ] && exit 0
    if [ "$attempt" -lt 3 ] && grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
        ! grep -qE "^FAIL!|ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:" "$log" &&
        grep -qE "^Totals: [0-9]+ passed, 0 failed" "$log"; then
        echo "-- LeakSanitizer's tracer crashed after a clean run; running the test once more"
        continue
    fi
    exit "$status"
done
