#!/usr/bin/env bash
# A rewrite of 200 weak pieces and their second rating against the loopback fake:
# time per piece beside a bare libcurl loop making the same requests, and the GUI
# thread's longest stall.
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
exec "$build/bench/bench_rewrite" "$@"
