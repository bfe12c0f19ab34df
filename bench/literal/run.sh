#!/usr/bin/env bash
# Times the mapping literal writer and reader against Python's repr and
# ast.literal_eval on the same 5000-character article request map.
# Usage: bench/literal/run.sh BUILD_DIR   (a Release build is the fair one)
# It measures and reports; it never fails on a slow result.
set -u
build=${1:?usage: run.sh BUILD_DIR}
bench=$build/bench/bench_literal
if [ ! -x "$bench" ]; then
    echo "no $bench: build the bench_literal target first" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --dump-input="$work" || { echo "could not write the input" >&2; exit 1; }
"$bench" --benchmark_min_time=0.5 --benchmark_out="$work/cpp.json" --benchmark_out_format=json

python3 - "$work" <<'PY'
import ast, json, os, sys, timeit

work = sys.argv[1]
with open(f"{work}/input.json", encoding="utf-8") as f:
    request = json.load(f)
with open(f"{work}/literal.txt", encoding="utf-8") as f:
    literal = f.read()

def best(stmt):
    timer = timeit.Timer(stmt, globals={"request": request, "literal": literal, "ast": ast})
    number, _ = timer.autorange()
    return min(timer.repeat(5, number)) / number * 1e9

py_write = best("repr(request)")
py_read = best("ast.literal_eval(literal)")

with open(f"{work}/cpp.json") as f:
    runs = {b["name"]: b for b in json.load(f)["benchmarks"]}
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
def cpp(name):
    b = runs[name]
    return b["real_time"] * scale[b["time_unit"]]
cpp_write = cpp("BM_WriteRequest")
cpp_read = cpp("BM_ReadRequest")

print()
print(f"input: {len(request['content'])} code points of content, literal of {len(literal)} code points")
print("same text as Python's repr:", "yes" if repr(request) == literal else "NO")
print("Python reads the same map back:", "yes" if ast.literal_eval(literal) == request else "NO")
print(f"{'':8}{'C++ ns':>12}{'Python ns':>12}{'Python/C++':>12}")
print(f"{'write':8}{cpp_write:12.0f}{py_write:12.0f}{py_write / cpp_write:11.1f}x   (goal: at least 1x)")
print(f"{'read':8}{cpp_read:12.0f}{py_read:12.0f}{py_read / cpp_read:11.1f}x   (goal: at least 20x)")

# For bench/run's table: both sides of each comparison, measured here.
figures = os.environ.get("MOXU_BENCH_FIGURES")
if figures:
    with open(figures, "a", encoding="utf-8") as f:
        for name, ns in (("BM_WriteRequest", cpp_write), ("BM_ReadRequest", cpp_read),
                         ("python_repr", py_write), ("python_literal_eval", py_read)):
            f.write(f"bench_literal/{name} {ns!r} ns\n")
PY
exit 0
