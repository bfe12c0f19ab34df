#!/usr/bin/env bash
# The 20 000-file batch takes minutes: bench/run skips it unless MOXU_BENCH_LONG=1.
#   bench/batch_long/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
shift
if [ "${MOXU_BENCH_LONG:-}" != 1 ]; then
    echo "skipped: set MOXU_BENCH_LONG=1 to run the 20 000-file batch"
    exit 0
fi
cd "$build/run"
exec "$build/bench/bench_batch_long" "$@"
