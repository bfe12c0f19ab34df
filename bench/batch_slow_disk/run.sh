#!/usr/bin/env bash
# The batch on a slow disk: every fsync and fdatasync of the benchmark's process takes
# 20 ms, through the sync probe the tests use to count syncs.
#   bench/batch_slow_disk/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    exec "$here/../../scripts/with-desktop.sh" "$here/run.sh" "$build" "$@"
fi
cd "$build/run"
MOXU_SYNC_DELAY_MS=20 LD_PRELOAD="$build/tests/support/libmoxu_sync_probe.so${LD_PRELOAD:+ $LD_PRELOAD}" \
    exec "$build/bench/bench_batch_slow_disk" "$@"
