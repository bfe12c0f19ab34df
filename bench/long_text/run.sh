#!/usr/bin/env bash
# The GUI thread's longest stall when a 1 MiB file that is one unbroken run of letters is
# dropped into the detection input, beside a 1 MiB file of ordinary Chinese text.
#   bench/long_text/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    exec "$here/../../scripts/with-desktop.sh" "$here/run.sh" "$build" "$@"
fi
# The run folder holds icons/ and info/, as for the program itself.
cd "$build/run"
exec "$build/bench/bench_long_text" "$@"
