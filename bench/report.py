#!/usr/bin/env python3
"""Reads the figures one bench/run produced and prints the comparison table.

Figures come from two places in the output folder:
  *.json     Google Benchmark output; each benchmark gives "PROGRAM/NAME" (its real
             time, the median when it has repetitions) and "PROGRAM/NAME#COUNTER".
  *.figures  lines "NAME VALUE [UNIT]" that a run.sh writes for what it measures
             outside Google Benchmark (Python, separate processes).
The rows of the comparison table (bench/comparisons.txt) pair two figures and give
the goal of their ratio (ours / baseline) or difference (ours - baseline).

  report.py OUTPUT_DIR COMPARISONS PROGRAMS_TXT [RAN_TXT]
RAN_TXT names the programs this run ran, one a line, when it ran only some of them:
rows of the others are left out.
"""
import json
import math
import os
import re
import sys

TIME_SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# Run settings Google Benchmark appends to a name; a row should not depend on them.
SETTING = re.compile(r"^(iterations|repeats|min_time|real_time|manual_time)(:.*)?$")
GOAL = re.compile(r"^(ratio|diff)\s*(<=|<|>=|>)\s*([-+0-9.eE]+)$")


class Figure:
    def __init__(self, value, unit=""):
        self.value = float(value)
        self.unit = unit

    def in_unit(self, unit):
        """The value in another time unit, or None when the two cannot be compared."""
        if self.unit == unit:
            return self.value
        if self.unit in TIME_SCALE and unit in TIME_SCALE:
            return self.value * TIME_SCALE[self.unit] / TIME_SCALE[unit]
        return None

    def __str__(self):
        value, unit = self.value, self.unit
        if unit in TIME_SCALE:  # the unit that puts the value between 1 and 1000
            ns = value * TIME_SCALE[unit]
            unit = next((u for u in ("s", "ms", "us", "ns") if abs(ns) >= TIME_SCALE[u]), "ns")
            value = ns / TIME_SCALE[unit]
        elif unit == "KB" and abs(value) >= 1024:
            value, unit = value / 1024, "MB"
        digits = 2 if abs(value) < 10 else 1 if abs(value) < 100 else 0
        return f"{value:.{digits}f} {unit}".strip()


def benchmark_name(name):
    return "/".join(p for p in name.split("/") if not SETTING.match(p))


def counter_unit(counter):
    """A counter names its unit as one of its words: stall_ms_max, rss_kb."""
    for word in counter.lower().split("_")[1:]:
        if word in TIME_SCALE:
            return word
        if word in ("kb", "mb"):
            return word.upper()
    return ""


def figures_from_json(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    program = os.path.basename(data.get("context", {}).get("executable", "")) or os.path.splitext(
        os.path.basename(path))[0]
    runs = {}  # name -> (iteration runs, median aggregate)
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        name = benchmark_name(b.get("run_name", b["name"]))
        iterations, median = runs.setdefault(name, ([], None))
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                runs[name] = (iterations, b)
        else:
            iterations.append(b)
    figures = {}
    known = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
             "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
             "time_unit", "aggregate_name", "aggregate_unit", "label", "error_occurred",
             "error_message"}
    for name, (iterations, median) in runs.items():
        chosen = median
        if chosen is None and iterations:
            # Repetitions without aggregates: take the middle run by real time.
            chosen = sorted(iterations, key=lambda b: b["real_time"])[len(iterations) // 2]
        if chosen is None:
            continue
        figures[f"{program}/{name}"] = Figure(chosen["real_time"], chosen.get("time_unit", "ns"))
        for key, value in chosen.items():
            if key not in known and isinstance(value, (int, float)) and not isinstance(value, bool):
                figures[f"{program}/{name}#{key}"] = Figure(value, counter_unit(key))
    return figures


def figures_from_lines(path):
    figures = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and not line.startswith("#"):
                try:
                    figures[parts[0]] = Figure(parts[1], parts[2] if len(parts) > 2 else "")
                except ValueError:
                    pass
    return figures


def read_figures(folder):
    figures = {}
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        try:
            if entry.endswith(".json"):
                figures.update(figures_from_json(path))
            elif entry.endswith(".figures"):
                figures.update(figures_from_lines(path))
        except (OSError, ValueError, KeyError) as e:
            print(f"could not read {entry}: {e}", file=sys.stderr)
    return figures


def read_comparisons(path):
    """Rows "label | ours | baseline | goal"; '#' starts a comment line."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            cells = [c.strip() for c in line.split("|")]
            if len(cells) != 4 or not GOAL.match(cells[3]):
                raise ValueError(f"{path}:{number}: want 'label | ours | baseline | ratio|diff OP NUMBER'")
            rows.append(tuple(cells))
    return rows


def compare(ours, baseline, goal):
    """(ratio, difference, verdict) for one row; verdict is 'met', 'MISSED' or why none."""
    if ours is None or baseline is None:
        return None, None, "no figure"
    base = baseline.in_unit(ours.unit)
    if base is None:
        return None, None, f"units differ ({ours.unit} / {baseline.unit})"
    ratio = ours.value / base if base != 0 else math.inf
    diff = ours.value - base
    kind, op, limit = GOAL.match(goal).groups()
    value = ratio if kind == "ratio" else diff
    limit = float(limit)
    met = {"<=": value <= limit, "<": value < limit, ">=": value >= limit, ">": value > limit}[op]
    return ratio, diff, "met" if met else "MISSED"


def program_of(figure_name):
    return figure_name.split("/", 1)[0]


def read_names(path):
    with open(path, encoding="utf-8") as f:
        return [line.split("\t")[0].strip() for line in f if line.strip()]


def report(folder, comparisons_path, programs_path, ran_path=None, out=sys.stdout):
    figures = read_figures(folder)
    programs = read_names(programs_path) if os.path.exists(programs_path) else []
    rows = read_comparisons(comparisons_path)
    if ran_path:
        # A row of a known program that was not run this time has nothing to show; a row
        # naming no known program at all stays, so that a misspelt name is seen.
        ran = set(read_names(ran_path))
        skipped = set(programs) - ran
        rows = [r for r in rows if not {program_of(r[1]), program_of(r[2])} & skipped]
        programs = [p for p in programs if p in ran]

    table = [("benchmark", "ours", "baseline", "ratio (or diff)", "goal", "")]
    for label, ours_name, base_name, goal in rows:
        ours, base = figures.get(ours_name), figures.get(base_name)
        ratio, diff, verdict = compare(ours, base, goal)
        if ratio is None:
            shown = ""
        elif goal.startswith("diff"):
            # Against a baseline near zero the ratio says nothing; the goal is on the difference.
            shown = ("+" if diff >= 0 else "") + str(Figure(diff, ours.unit))
        else:
            shown = f"{ratio:.3f}" if 0.1 <= ratio < 10 else f"{ratio:.3g}"
        missing = [n for n, f in ((ours_name, ours), (base_name, base)) if f is None]
        if missing:
            verdict += ": " + ", ".join(missing)
        table.append((label, str(ours) if ours else "-", str(base) if base else "-", shown, goal, verdict))
    widths = [max(len(r[i]) for r in table) for i in range(5)]
    for r in table:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)) + "  " + r[5], file=out)

    compared = {program_of(n) for _, o, b, _ in rows for n in (o, b)}
    measured = {program_of(n) for n in figures}
    for p in programs:
        if p not in compared:
            names = sorted(n for n in figures if program_of(n) == p)
            listing = ", ".join(f"{n} = {figures[n]}" for n in names) if names else "no figures"
            print(f"{p}: run, no row in the comparison table ({listing})", file=out)
        elif p not in measured:
            print(f"{p}: gave no figures (see its output above)", file=out)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    sys.exit(report(*sys.argv[1:]))
