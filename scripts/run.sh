#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from its run folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
cd build/run
exec ./moxuai "$@"
