#!/usr/bin/env bash
# Times reading a 1 MB Word document beside decoding the same text from a .txt file.
# Measures and reports only.
#   bench/docx/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
inputs="$build/bench/docx_inputs"
[ -f "$inputs/article.txt" ] || python3 "$here/make_input.py" 1048576 "$inputs"
"$build/bench/bench_docx" "$inputs" --benchmark_min_time=0.5 --benchmark_repetitions=5
