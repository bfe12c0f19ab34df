#!/usr/bin/env bash
# Compares bench_similarity with Python's difflib on the same three inputs:
# prints both times, the speed-up, and MATCH/MISMATCH for the ratios. Then
# times the marking of the common runs (bench_marks) beside the ratio alone.
# Measures and reports only; it does not fail on slow or mismatching results.
#   bench/similarity/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
inputs="$build/bench/similarity_inputs"
[ -f "$inputs/few_b.txt" ] || python3 "$here/make_inputs.py" "$inputs"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bench/bench_similarity" "$inputs" --benchmark_out="$out/cpp.json" --benchmark_out_format=json \
    --benchmark_min_time=0.5 >"$out/cpp.txt" 2>"$out/cpp.err"
python3 - "$inputs" "$out" <<'PY'
import difflib, json, os, sys, timeit
inputs, out = sys.argv[1], sys.argv[2]
cpp_ratio = {}
for line in open(os.path.join(out, "cpp.txt"), encoding="utf-8"):
    parts = line.split()
    if parts and parts[0] == "ratio":
        cpp_ratio[parts[1]] = float.fromhex(parts[2])
cpp_time = {}
for b in json.load(open(os.path.join(out, "cpp.json")))["benchmarks"]:
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    cpp_time[b["name"].split("/")[1]] = b["real_time"] * scale
print("%-10s %14s %14s %10s  %s" % ("input", "python (us)", "c++ (us)", "speed-up", "ratio"))
for name in ("article", "unrelated", "few"):
    a = open(os.path.join(inputs, name + "_a.txt"), encoding="utf-8").read()
    b = open(os.path.join(inputs, name + "_b.txt"), encoding="utf-8").read()
    run = lambda: difflib.SequenceMatcher(None, a, b).ratio()
    timer = timeit.Timer(run)
    number, _ = timer.autorange()
    py = min(timer.repeat(repeat=5, number=number)) / number
    ratio = run()
    verdict = "MATCH" if cpp_ratio.get(name) == ratio else "MISMATCH (c++ %r)" % cpp_ratio.get(name)
    print("%-10s %14.1f %14.2f %9.0fx  %r %s" % (name, py * 1e6, cpp_time[name] * 1e6, py / cpp_time[name],
                                                ratio, verdict))
    # For bench/run's table: both sides, measured here.
    if os.environ.get("MOXU_BENCH_FIGURES"):
        with open(os.environ["MOXU_BENCH_FIGURES"], "a", encoding="utf-8") as f:
            f.write("bench_similarity/similarity/%s %r s\n" % (name, cpp_time[name]))
            f.write("bench_similarity/difflib/%s %r s\n" % (name, py))
PY
# Marking "标出相同内容" beside the ratio alone, in one run (goal: marking <= 30 ms).
# Uses the display when there is one, else the offscreen platform.
echo
"$build/bench/bench_marks" "$inputs" --benchmark_min_time=0.5 --benchmark_out="$out/marks.json" \
    --benchmark_out_format=json >/dev/null 2>"$out/marks.err"
python3 - "$out/marks.json" <<'PY'
import json, os, sys
rows = json.load(open(sys.argv[1]))["benchmarks"]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
ms = {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in rows}
runs = {b["name"]: int(b.get("runs", 0)) for b in rows}
print("%-10s %10s %10s %12s %6s %10s %12s" % ("input", "ratio (ms)", "blocks", "marking (ms)", "runs",
                                             "paint (ms)", "unmarked"))
for name in ("article", "paragraphs", "unrelated", "few"):
    m = ms["marking/" + name]
    print("%-10s %10.3f %10.3f %12.3f %6d %10.2f %12.2f  %s" % (
        name, ms["ratio/" + name], ms["blocks/" + name], m, runs["marking/" + name], ms["paint/" + name],
        ms["paint_unmarked/" + name], "within 30 ms" if m <= 30 else "OVER 30 ms"))
# For bench/run's table: every marking figure, measured in this one run.
if os.environ.get("MOXU_BENCH_FIGURES"):
    with open(os.environ["MOXU_BENCH_FIGURES"], "a", encoding="utf-8") as f:
        for name, value in sorted(ms.items()):
            f.write("bench_marks/%s %r ms\n" % (name, value))
PY
