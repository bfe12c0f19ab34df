#!/usr/bin/env bash
# A detection run of a 200 000-character text at width 22 against the loopback fake:
# time per piece beside a bare libcurl loop, the GUI thread's longest stall, and
# whether the cost of a row grows with the rows before it.
#   bench/detect/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    exec "$here/../../scripts/with-desktop.sh" "$here/run.sh" "$build" "$@"
fi
# The run folder holds icons/ and info/, as for the program itself.
cd "$build/run"
exec "$build/bench/bench_detect" "$@"
