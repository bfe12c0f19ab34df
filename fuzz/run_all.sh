#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR/fuzz/ for SECONDS each, starting
# from a copy of its seed corpus (the repository's corpus is never written).
# Usage: fuzz/run_all.sh BUILD_DIR SECONDS [extra libFuzzer options...]
# Prints runs, time and crashes per target; exits 1 when any target crashed.
# Crash inputs are kept under the printed work folder.
set -u
build=${1:?usage: run_all.sh BUILD_DIR SECONDS [libFuzzer options...]}
seconds=${2:?usage: run_all.sh BUILD_DIR SECONDS [libFuzzer options...]}
shift 2
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/moxu-fuzz.XXXXXX")

# The folder whose CMakeLists.txt declares the target holds its corpus.
source_of() {
    grep -l -E "moxu_add_fuzzer\(\s*$1(\s|\))" "$source_dir"/*/CMakeLists.txt 2>/dev/null | head -n 1 | xargs -r dirname
}

summary=()
crashed=0
found=0
for bin in "$build"/fuzz/*; do
    [ -f "$bin" ] && [ -x "$bin" ] || continue
    name=$(basename "$bin")
    found=1
    dir=$(source_of "$name")
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
             -artifact_prefix="$work/$name/artifacts/")
    if [ -n "$dir" ]; then
        [ -d "$dir/corpus" ] && cp -R "$dir/corpus/." "$work/$name/corpus/"
        for dict in "$dir"/*.dict; do
            [ -f "$dict" ] && options+=(-dict="$dict")
        done
    else
        echo "note: no source folder declares $name; starting from an empty corpus" >&2
    fi
    echo "== $name: ${seconds}s"
    start=$(date +%s)
    "$bin" "${options[@]}" "$@" "$work/$name/corpus" >"$work/$name/log" 2>&1
    status=$?
    elapsed=$(( $(date +%s) - start ))
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$' | tail -n 1)
    crashes=$(find "$work/$name/artifacts" -type f | wc -l)
    if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then
        crashes=1 # died without leaving an input behind
    fi
    if [ "$crashes" -gt 0 ]; then
        crashed=1
        grep -E 'ERROR:|property failed|SUMMARY' "$work/$name/log" | head -n 5
        echo "   inputs and log: $work/$name"
    fi
    summary+=("$(printf '%-28s runs %-12s time %5ss  crashes %s' "$name" "${runs:-?}" "$elapsed" "$crashes")")
done

if [ "$found" -eq 0 ]; then
    echo "no fuzz targets in $build/fuzz (configure with -DMOXU_FUZZ=ON and CXX=clang++)" >&2
    rm -rf "$work"
    exit 1
fi
echo
printf '%s\n' "${summary[@]}"
if [ "$crashed" -eq 0 ]; then
    rm -rf "$work"
fi
exit "$crashed"
