#!/usr/bin/env bash
# Start-up of the main window against a bare QMainWindow of the same size:
# time to the first painted frame and resident memory, medians of N starts each.
#   bench/startup/run.sh BUILD_DIR [N]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [N]}" && pwd)
runs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    exec "$here/../../scripts/with-desktop.sh" "$here/run.sh" "$build" "$runs"
fi
program=$build/bench/startup_bench
# Measure as on a desktop, where Qt loads its GLX integration for every window.
unset QT_XCB_GL_INTEGRATION
# The run folder holds icons/ and info/, as for the program itself.
cd "$build/run"
"$program" bare >/dev/null 2>&1 # warm the file cache for both
"$program" myui >/dev/null 2>&1
out=$(mktemp)
for _ in $(seq "$runs"); do
    "$program" bare >>"$out" 2>/dev/null
    "$program" myui >>"$out" 2>/dev/null
done
median() { # mode field
    grep "^$1 " "$out" | sed -n "s/.*$2=\([0-9.]*\).*/\1/p" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'
}
bare_ms=$(median bare startup_ms); myui_ms=$(median myui startup_ms)
bare_kb=$(median bare rss_kb); myui_kb=$(median myui rss_kb)
rm -f "$out"
if [ -n "${MOXU_BENCH_FIGURES:-}" ]; then # for bench/run's table
    printf 'startup_bench/%s %s %s\n' bare_startup_ms "$bare_ms" ms myui_startup_ms "$myui_ms" ms \
        bare_rss_kb "$bare_kb" KB myui_rss_kb "$myui_kb" KB >>"$MOXU_BENCH_FIGURES"
fi
printf '%-6s %12s %12s\n' mode startup_ms rss_kb
printf '%-6s %12.2f %12.0f\n' bare "$bare_ms" "$bare_kb" myui "$myui_ms" "$myui_kb"
awk -v a="$myui_ms" -v b="$bare_ms" -v c="$myui_kb" -v d="$bare_kb" -v n="$runs" 'BEGIN {
    printf "medians of %d starts each\n", n
    printf "start-up ratio %.2f (goal <= 1.5)\nmemory ratio   %.2f (goal <= 1.3)\n", a / b, c / d }'
