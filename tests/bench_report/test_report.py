"""bench/report.py: which figure a row gets, how units meet, and whether a goal is met."""
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("MOXU_BENCH_DIR", os.path.join(os.path.dirname(__file__), "../../bench")))
import report  # noqa: E402


def run(name, real, unit="ns", run_type="iteration", aggregate=None, **counters):
    b = {"name": name, "run_name": name, "run_type": run_type, "real_time": real, "cpu_time": real,
         "time_unit": unit, "iterations": 10}
    if aggregate:
        b["aggregate_name"] = aggregate
        b["name"] = f"{name}_{aggregate}"
    b.update(counters)
    return b


class Figures(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        benchmarks = [
            # Repeated: three runs and their aggregates; the median must win over the mean.
            run("BM_Ours/min_time:1.000/repeats:3/real_time", 30, "ms"),
            run("BM_Ours/min_time:1.000/repeats:3/real_time", 10, "ms"),
            run("BM_Ours/min_time:1.000/repeats:3/real_time", 11, "ms"),
            run("BM_Ours/min_time:1.000/repeats:3/real_time", 17, "ms", "aggregate", "mean"),
            run("BM_Ours/min_time:1.000/repeats:3/real_time", 11, "ms", "aggregate", "median"),
            run("BM_Stall/iterations:30", 50, "ms", stall_ms_max=12.5, items_per_second=3.0),
            {"name": "BM_Broken", "run_name": "BM_Broken", "run_type": "iteration", "error_occurred": True,
             "error_message": "no reply", "real_time": 0, "time_unit": "ns", "iterations": 0},
        ]
        with open(os.path.join(self.dir.name, "x.json"), "w") as f:
            json.dump({"context": {"executable": "/b/bench/bench_x"}, "benchmarks": benchmarks}, f)
        with open(os.path.join(self.dir.name, "x.figures"), "w") as f:
            f.write("bench_x/python 0.044 s\nbench_x/idle_ms 2.5 ms\nbench_x/heap 30720 KB\nbench_x/turn 500 us\n"
                    "not a figure\n")
        self.figures = report.read_figures(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def test_names_values_and_units(self):
        cases = {
            "bench_x/BM_Ours": (11, "ms"),  # median, run settings dropped from the name
            "bench_x/BM_Stall": (50, "ms"),
            "bench_x/BM_Stall#stall_ms_max": (12.5, "ms"),
            "bench_x/BM_Stall#items_per_second": (3.0, ""),
            "bench_x/python": (0.044, "s"),
        }
        for name, (value, unit) in cases.items():
            with self.subTest(name):
                self.assertIn(name, self.figures)
                self.assertAlmostEqual(self.figures[name].value, value)
                self.assertEqual(self.figures[name].unit, unit)
        self.assertNotIn("bench_x/BM_Broken", self.figures)

    def test_goals(self):
        f = self.figures
        cases = [
            # ours, baseline, goal, ratio, verdict
            ("bench_x/BM_Ours", "bench_x/python", "ratio <= 0.25", 0.25, "met"),  # ms against s
            ("bench_x/BM_Ours", "bench_x/python", "ratio < 0.25", 0.25, "MISSED"),
            ("bench_x/BM_Ours", "bench_x/python", "ratio >= 1", 0.25, "MISSED"),
            ("bench_x/BM_Stall#stall_ms_max", "bench_x/idle_ms", "diff < 20", 5.0, "met"),
            ("bench_x/BM_Stall#stall_ms_max", "bench_x/idle_ms", "diff <= 9.9", 5.0, "MISSED"),
        ]
        for ours, base, goal, ratio, verdict in cases:
            with self.subTest(goal):
                got_ratio, _, got_verdict = report.compare(f[ours], f[base], goal)
                self.assertAlmostEqual(got_ratio, ratio)
                self.assertEqual(got_verdict, verdict)
        self.assertEqual(report.compare(f["bench_x/BM_Ours"], f["bench_x/BM_Stall#items_per_second"],
                                        "ratio <= 1")[2], "units differ (ms / )")
        self.assertEqual(report.compare(None, f["bench_x/python"], "ratio <= 1")[2], "no figure")

    def test_bounds_on_our_value_alone(self):
        f = self.figures
        cases = [
            # ours, baseline, goal, verdict
            ("bench_x/BM_Stall#stall_ms_max", None, "value < 20 ms", "met"),
            ("bench_x/BM_Stall#stall_ms_max", None, "value < 12.5", "MISSED"),  # N in our unit
            ("bench_x/BM_Stall#stall_ms_max", None, "value <= 12500 us", "met"),
            ("bench_x/BM_Stall#stall_ms_max", None, "value < 0.01 s", "MISSED"),
            ("bench_x/heap", None, "value < 20 MB", "MISSED"),  # 30 MB
            ("bench_x/heap", None, "value < 40 MB", "met"),
            # A baseline beside a bound gives the ratio shown, not the verdict.
            ("bench_x/BM_Stall", "bench_x/python", "value <= 50 ms", "met"),
            ("bench_x/BM_Stall#stall_ms_max", None, "value < 20 MB", "units differ (ms / MB)"),
        ]
        for ours, base, goal, verdict in cases:
            with self.subTest(f"{ours} {goal}"):
                ratio, _, got = report.compare(f[ours], f[base] if base else None, goal)
                self.assertEqual(got, verdict)
                self.assertEqual(ratio is None, base is None)
        self.assertEqual(report.compare(None, None, "value < 20 ms")[2], "no figure")

    def test_a_baseline_that_adds_scaled_figures(self):
        # 1.2 x 44 ms + 500 us = 53.3 ms, in the first term's unit (s).
        base = report.baseline_figure("1.2 * bench_x/python + bench_x/turn", self.figures)
        self.assertEqual(base.unit, "s")
        self.assertAlmostEqual(base.value, 0.0533)
        self.assertEqual(report.compare(self.figures["bench_x/BM_Stall"], base, "ratio <= 1")[2], "met")
        self.assertIs(report.baseline_figure("bench_x/python", self.figures), self.figures["bench_x/python"])
        self.assertIsNone(report.baseline_figure("bench_x/python + bench_x/gone", self.figures))
        self.assertIsNone(report.baseline_figure("bench_x/python + bench_x/heap", self.figures))  # s + KB
        self.assertIsNone(report.baseline_figure("-", self.figures))

    def test_table_lists_missing_figures_and_programs_without_a_row(self):
        comparisons = os.path.join(self.dir.name, "comparisons.txt")
        with open(comparisons, "w") as f:
            f.write("# a comment\nours vs python | bench_x/BM_Ours | bench_x/python | ratio <= 0.5\n"
                    "gone | bench_x/BM_Gone | bench_x/python | ratio <= 1\n"
                    "stall | bench_x/BM_Stall#stall_ms_max | bench_x/idle_ms | diff < 20\n"
                    "bound | bench_x/BM_Stall#stall_ms_max | - | value < 10 ms\n"
                    "sum | bench_x/BM_Ours | 0.2 * bench_x/python + bench_x/none | ratio <= 1\n"
                    "mixed | bench_x/BM_Ours | bench_x/python + bench_x/heap | ratio <= 1\n"
                    "bound beside | bench_x/BM_Ours | bench_x/none | value < 1 s\n")
        programs = os.path.join(self.dir.name, "programs.txt")
        with open(programs, "w") as f:
            f.write("bench_x\tx\nbench_new\tnew\n")
        out = io.StringIO()
        report.report(self.dir.name, comparisons, programs, out=out)
        lines = out.getvalue().splitlines()
        ours = next(line for line in lines if line.startswith("ours vs python"))
        self.assertIn("11.0 ms", ours)
        self.assertIn("44.0 ms", ours)
        self.assertTrue(ours.endswith("met"))
        stall = next(line for line in lines if line.startswith("stall"))
        self.assertIn("+10.0 ms", stall)  # a goal on the difference shows the difference
        self.assertTrue(stall.endswith("met"))
        self.assertTrue(any(line.startswith("gone") and "no figure: bench_x/BM_Gone" in line for line in lines))
        self.assertIn("bench_new: run, no row in the comparison table (no figures)", lines)
        bound = next(line for line in lines if line.startswith("bound "))
        self.assertRegex(bound, r"12\.5 ms\s+-\s+value < 10 ms\s+MISSED$")
        self.assertTrue(any(line.startswith("sum") and line.endswith("no figure: bench_x/none") for line in lines))
        self.assertTrue(any(line.startswith("mixed") and line.endswith("units differ within the baseline")
                            for line in lines))
        # A bound on ours alone is judged even when the figure shown beside it is missing.
        self.assertTrue(any(line.startswith("bound beside") and line.endswith("met (no figure: bench_x/none)")
                            for line in lines))

    def test_a_partial_run_leaves_out_the_rows_of_programs_it_did_not_run(self):
        comparisons = os.path.join(self.dir.name, "comparisons.txt")
        with open(comparisons, "w") as f:
            f.write("ran | bench_x/BM_Ours | bench_x/python | ratio <= 0.5\n"
                    "not run | bench_y/A | bench_y/B | ratio <= 1\n"
                    "not run in a sum | bench_x/BM_Ours | 2 * bench_x/python + bench_y/B | ratio <= 1\n"
                    "misspelt | bench_z/A | bench_x/python | ratio <= 1\n")
        programs = os.path.join(self.dir.name, "programs.txt")
        with open(programs, "w") as f:
            f.write("bench_x\tx\nbench_y\ty\n")
        ran = os.path.join(self.dir.name, "ran.txt")
        with open(ran, "w") as f:
            f.write("bench_x\n")
        out = io.StringIO()
        report.report(self.dir.name, comparisons, programs, ran, out=out)
        text = out.getvalue()
        self.assertIn("ran ", text)
        self.assertNotIn("not run", text)
        self.assertNotIn("bench_y", text)
        self.assertIn("no figure: bench_z/A", text)

    def test_a_malformed_row_is_refused_with_its_line(self):
        path = os.path.join(self.dir.name, "bad.txt")
        for row in ("label | a | b | faster", "label | a | - | ratio <= 1", "label | a | x * b | ratio <= 1",
                    "label | a | b | value < 20 furlongs"):
            with self.subTest(row):
                with open(path, "w") as f:
                    f.write("# first line\n" + row + "\n")
                with self.assertRaisesRegex(ValueError, "bad.txt:2"):
                    report.read_comparisons(path)


if __name__ == "__main__":
    unittest.main()
