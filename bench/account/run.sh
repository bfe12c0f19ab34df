#!/usr/bin/env bash
# From the login click to the filled account display, beside two bare libcurl requests.
#   bench/account/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    exec "$here/../../scripts/with-desktop.sh" "$here/run.sh" "$build" "$@"
fi
# The run folder holds icons/ and info/, as for the program itself.
cd "$build/run"
exec "$build/bench/bench_login" "$@"
