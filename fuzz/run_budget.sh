#!/usr/bin/env bash
# Spends a CPU budget on every fuzz target built in BUILD_DIR/fuzz/, on WORKERS
# cores at once. Each target's budget is cut into pieces of at most 15 minutes that
# take turns with the other targets' pieces; the pieces of one target share one
# working corpus, so later pieces start from what earlier ones found.
# Usage: fuzz/run_budget.sh BUILD_DIR CPU_SECONDS_PER_TARGET WORKERS [libFuzzer options...]
# FUZZ_TARGETS="name ..." limits the run to those targets.
# Prints per target the CPU seconds spent, the runs and the crashes; exits 1 when
# any target crashed and keeps the work folder (inputs under <target>/artifacts/).
set -u
build=${1:?usage: run_budget.sh BUILD_DIR CPU_SECONDS_PER_TARGET WORKERS [libFuzzer options...]}
budget=${2:?usage: run_budget.sh BUILD_DIR CPU_SECONDS_PER_TARGET WORKERS [libFuzzer options...]}
workers=${3:?usage: run_budget.sh BUILD_DIR CPU_SECONDS_PER_TARGET WORKERS [libFuzzer options...]}
shift 3
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/moxu-fuzz-budget.XXXXXX")
piece=900

source_of() {
    grep -l -E "moxu_add_fuzzer\(\s*$1(\s|\))" "$source_dir"/*/CMakeLists.txt 2>/dev/null | head -n 1 | xargs -r dirname
}

targets=()
for bin in "$build"/fuzz/*; do
    [ -f "$bin" ] && [ -x "$bin" ] || continue
    name=$(basename "$bin")
    if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
        continue
    fi
    targets+=("$name")
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts" "$work/$name/pieces"
    dir=$(source_of "$name")
    : >"$work/$name/options"
    if [ -n "$dir" ]; then
        [ -d "$dir/corpus" ] && cp -R "$dir/corpus/." "$work/$name/corpus/"
        for dict in "$dir"/*.dict; do
            [ -f "$dict" ] && echo "-dict=$dict" >>"$work/$name/options"
        done
    fi
done
if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz targets in $build/fuzz (configure with -DMOXU_FUZZ=ON and CXX=clang++)" >&2
    rm -rf "$work"
    exit 1
fi

# One piece: NAME INDEX SECONDS. Its CPU time (user + system) goes to pieces/INDEX.cpu.
run_piece() {
    local name=$1 index=$2 seconds=$3
    local dir="$work/$name"
    local -a options
    mapfile -t options <"$dir/options"
    /usr/bin/time -f '%U %S' -o "$dir/pieces/$index.cpu" \
        "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/" "${options[@]}" "${extra[@]}" "$dir/corpus" \
        >"$dir/pieces/$index.log" 2>&1
    echo $? >"$dir/pieces/$index.status"
}
export -f run_piece
export build work
extra=("$@")
export extra_text="${extra[*]}"

# Round-robin over the targets so that concurrent pieces are mostly of different targets.
plan=()
left=$budget
index=0
while [ "$left" -gt 0 ]; do
    seconds=$(( left < piece ? left : piece ))
    for name in "${targets[@]}"; do
        plan+=("$name $index $seconds")
    done
    left=$(( left - seconds ))
    index=$(( index + 1 ))
done
echo "${#targets[@]} targets, ${budget}s each in ${index} piece(s), ${workers} at a time; work folder $work"
printf '%s\n' "${plan[@]}" |
    xargs -P "$workers" -L 1 bash -c 'read -r -a extra <<<"$extra_text"; run_piece "$@"' _

crashed=0
for name in "${targets[@]}"; do
    dir="$work/$name"
    cpu=$(cat "$dir"/pieces/*.cpu 2>/dev/null | awk '/^[0-9.]+ [0-9.]+$/ { s += $1 + $2 } END { printf "%.0f", s }')
    runs=$(cat "$dir"/pieces/*.log | grep -o 'stat::number_of_executed_units: *[0-9]*' | grep -o '[0-9]*$' |
        awk '{ s += $1 } END { print s + 0 }')
    crashes=$(find "$dir/artifacts" -type f | wc -l)
    failed=$(cat "$dir"/pieces/*.status | grep -vc '^0$')
    if [ "$failed" -gt 0 ] && [ "$crashes" -eq 0 ]; then
        crashes=$failed # died without leaving an input behind
    fi
    if [ "$crashes" -gt 0 ]; then
        crashed=1
        grep -h -E 'ERROR:|property failed|SUMMARY' "$dir"/pieces/*.log | head -n 5
    fi
    printf '%-28s cpu %6ss  runs %-12s corpus %-6s crashes %s\n' "$name" "$cpu" "$runs" \
        "$(find "$dir/corpus" -type f | wc -l)" "$crashes"
done
if [ "$crashed" -eq 0 ]; then
    rm -rf "$work"
else
    echo "inputs and logs: $work"
fi
exit "$crashed"
