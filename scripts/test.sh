#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the ordinary build, the
# whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency tests under ThreadSanitizer. MOXU_QUICK=1 runs the ordinary build only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
here=$PWD

build() { # folder, extra cmake arguments...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}
run_ctest() { # folder, extra ctest arguments...
    local dir=$1; shift
    scripts/with-desktop.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

echo "== ordinary build"
start=$SECONDS
build build
# Beside the suite, which leaves cores idle while its GUI tests wait.
scripts/windows-compile-check.sh build >build/windows-check.log 2>&1 &
windows_check=$!
run_ctest build
echo "== Windows compile check (mingw-w64, syntax only)"
wait "$windows_check" || { cat build/windows-check.log >&2; exit 1; }

echo "== package: build the .deb, check it with lintian, install it, start it from its desktop entry, remove it"
scripts/package-test.sh build

if [ "${MOXU_QUICK:-0}" != 1 ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
    build build-asan -DSANITIZE=address,undefined -DMOXU_BENCH=OFF
    # The fast unwinder (ASan's default) keeps allocation stacks short where a library has
    # no frame pointers. That can only drop frames a suppression might match, so it reports
    # more leaks, never fewer, at about a seventeenth of the slow unwinder's CPU time.
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0" \
    LSAN_OPTIONS="suppressions=$here/scripts/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_ctest build-asan

    echo "== ThreadSanitizer (concurrency tests)"
    # Only the programs of the tests labelled concurrency (a test is named after its program).
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread -DMOXU_BENCH=OFF >/dev/null
    mapfile -t tsan_targets < <(ctest --test-dir build-tsan -N -L concurrency | sed -n 's/^ *Test *#[0-9]*: *//p')
    cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}" moxu_devservice
    TSAN_OPTIONS="suppressions=$here/scripts/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
        run_ctest build-tsan -L concurrency
fi
echo "== all test runs passed in $((SECONDS - start)) s"
