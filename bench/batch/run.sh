#!/usr/bin/env bash
# A batch run of 2000 files against the in-process stand-in service: time per file
# through the batch worker beside a bare libcurl loop over the same files, the GUI
# thread's longest stall while the window runs the batch, and the log view's memory.
#   bench/batch/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    exec "$here/../../scripts/with-desktop.sh" "$here/run.sh" "$build" "$@"
fi
# The run folder holds icons/ and info/, as for the program itself.
cd "$build/run"
exec "$build/bench/bench_batch" "$@"
