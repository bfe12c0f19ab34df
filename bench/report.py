#!/usr/bin/env python3
"""Reads the figures one bench/run produced and prints the comparison table.

Figures come from two places in the output folder:
  *.json     Google Benchmark output; each benchmark gives "PROGRAM/NAME" (its real
             time, the median when it has repetitions) and "PROGRAM/NAME#COUNTER".
  *.figures  lines "NAME VALUE [UNIT]" that a run.sh writes for what it measures
             outside Google Benchmark (Python, separate processes).
The rows of the comparison table (bench/comparisons.txt) pair two figures and give
the goal of their ratio (ours / baseline), their difference (ours - baseline), or of
our figure alone against a fixed bound ("value < 20 ms"), where the baseline may be
"-". A baseline may also be a sum of figures, each maybe scaled: "1.2 * A + B".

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
MEMORY_SCALE = {"KB": 1.0, "MB": 1024.0}
# Run settings Google Benchmark appends to a name; a row should not depend on them.
SETTING = re.compile(r"^(iterations|repeats|min_time|real_time|manual_time)(:.*)?$")
# The unit, when given, is the one N is in; without it N is in our figure's unit.
GOAL = re.compile(r"^(ratio|diff|value)\s*(<=|<|>=|>)\s*([-+0-9.eE]+)\s*(ns|us|ms|s|KB|MB)?$")
NO_BASELINE = "-"
TERM = re.compile(r"^(?:([0-9.eE+-]+)\s*\*\s*)?(\S+)$")


class Figure:
    def __init__(self, value, unit=""):
        self.value = float(value)
        self.unit = unit

    def in_unit(self, unit):
        """The value in another unit of its kind (time, memory), or None when they cannot meet."""
        if self.unit == unit:
            return self.value
        for scale in (TIME_SCALE, MEMORY_SCALE):
            if self.unit in scale and unit in scale:
                return self.value * scale[self.unit] / scale[unit]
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
            good = len(cells) == 4 and GOAL.match(cells[3]) and baseline_terms(cells[2]) is not None
            if good and cells[2] == NO_BASELINE and not cells[3].startswith("value"):
                good = False  # a ratio or a difference needs something to compare with
            if not good:
                raise ValueError(f"{path}:{number}: want 'label | ours | baseline | ratio|diff|value OP NUMBER [UNIT]'")
            rows.append(tuple(cells))
    return rows


def baseline_terms(cell):
    """[(factor, figure name)] of a baseline "A", "1.2 * A + B" or "-"; None when malformed."""
    if cell == NO_BASELINE:
        return []
    terms = []
    for part in cell.split(" + "):
        m = TERM.match(part.strip())
        if not m:
            return None
        try:
            factor = float(m.group(1)) if m.group(1) else 1.0
        except ValueError:
            return None
        terms.append((factor, m.group(2)))
    return terms


def figure_names(cell):
    return [name for _, name in baseline_terms(cell) or []]


def baseline_figure(cell, figures):
    """The baseline's value: one figure, or the sum of its scaled terms in the first
    term's unit. None when a figure is missing or the units cannot be added."""
    terms = baseline_terms(cell)
    if not terms:
        return None
    if len(terms) == 1 and terms[0][0] == 1.0:
        return figures.get(terms[0][1])
    found = [(factor, figures.get(name)) for factor, name in terms]
    if any(f is None for _, f in found):
        return None
    unit = found[0][1].unit
    values = [(factor, f.in_unit(unit)) for factor, f in found]
    if any(v is None for _, v in values):
        return None
    return Figure(sum(factor * v for factor, v in values), unit)


def compare(ours, baseline, goal):
    """(ratio, difference, verdict) for one row; verdict is 'met', 'MISSED' or why none.
    A goal on our value alone needs no baseline; ratio and difference are None then."""
    kind, op, limit, unit = GOAL.match(goal).groups()
    if ours is None or (baseline is None and kind != "value"):
        return None, None, "no figure"
    ratio = diff = None
    if baseline is not None:
        base = baseline.in_unit(ours.unit)
        if base is None:
            return None, None, f"units differ ({ours.unit} / {baseline.unit})"
        ratio = ours.value / base if base != 0 else math.inf
        diff = ours.value - base
    if kind == "ratio":
        value = ratio
    else:
        value = diff if kind == "diff" else ours.value
        if unit:
            value = Figure(value, ours.unit).in_unit(unit)
            if value is None:
                return ratio, diff, f"units differ ({ours.unit} / {unit})"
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
        rows = [r for r in rows if not {program_of(n) for n in [r[1]] + figure_names(r[2])} & skipped]
        programs = [p for p in programs if p in ran]

    table = [("benchmark", "ours", "baseline", "ratio (or diff)", "goal", "")]
    for label, ours_name, base_name, goal in rows:
        ours, base = figures.get(ours_name), baseline_figure(base_name, figures)
        ratio, diff, verdict = compare(ours, base, goal)
        if ratio is None:
            shown = ""
        elif goal.startswith("diff"):
            # Against a baseline near zero the ratio says nothing; the goal is on the difference.
            shown = ("+" if diff >= 0 else "") + str(Figure(diff, ours.unit))
        else:
            shown = f"{ratio:.3f}" if 0.1 <= ratio < 10 else f"{ratio:.3g}"
        missing = [n for n in [ours_name] + figure_names(base_name) if n not in figures]
        if missing and verdict in ("met", "MISSED"):
            verdict += " (no figure: " + ", ".join(missing) + ")"  # a bound on ours alone
        elif missing:
            verdict += ": " + ", ".join(missing)
        elif base is None and base_name != NO_BASELINE:
            verdict = "units differ within the baseline"
        table.append((label, str(ours) if ours else "-", str(base) if base else NO_BASELINE, shown, goal, verdict))
    widths = [max(len(r[i]) for r in table) for i in range(5)]
    for r in table:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)) + "  " + r[5], file=out)

    compared = {program_of(n) for _, o, b, _ in rows for n in [o] + figure_names(b)}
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
