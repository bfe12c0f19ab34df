#!/usr/bin/env bash
# What exporting a detection report costs: building the HTML and laying out the PDF,
# for a 5 000-character article and a 200 000-character run. Needs fonts, so a display.
#   bench/report/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    exec "$here/../../scripts/with-desktop.sh" "$here/run.sh" "$build" "$@"
fi
exec "$build/bench/bench_detection_report" "$@"
