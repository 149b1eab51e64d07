#!/usr/bin/env python3
"""Turns Google Benchmark JSON results into one table of project / baseline ratios.

Each pair of runs named "<row>/project" and "<row>/baseline" (Google Benchmark
may append "/process_time", "/real_time" and the like) becomes one row: the
median time of each side, their ratio, and the target the project's run
carries in its "target_ratio" counter (0 or absent: informational). Other
counters a run reports (counts rather than times, e.g. how often content was
rendered) are listed below the table; a counter "X_expected" is the value "X"
should have, and a difference is marked. Only reports; the exit status says whether results could be read, never whether a
target was met.

Usage: bench_table.py [--clock wall|cpu] RESULT.json [RESULT.json ...]

--clock wall (default): times, ratio and verdict from wall-clock time.
--clock cpu: from the CPU time of the whole process (all threads), which other
load on a shared machine disturbs much less. The table always shows the other
clock's ratio as well.
"""

import argparse
import json
import re
import statistics
import sys

ROLE = re.compile(r"^(?P<row>.*?)/(?P<role>project|baseline)(?:/.*)?$")
UNIT_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
# What Google Benchmark writes into every run; anything else numeric is a
# counter of the benchmark's own.
RUN_FIELDS = {
    "family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads", "iterations",
    "real_time", "cpu_time", "target_ratio", "bytes_per_second", "items_per_second",
}
EXPECTED = "_expected"
FIELD = {"wall": "real_time", "cpu": "cpu_time"}


class Side:
    def __init__(self):
        self.median = {}  # clock -> ms, from the "median" aggregate
        self.cv = {}  # clock -> coefficient of variation, from the "cv" aggregate
        self.samples = {"wall": [], "cpu": []}  # single runs, when no aggregate was reported
        self.target = None
        self.error = None
        self.counters = {}  # name -> value, from the median aggregate or the last single run

    def time_ms(self, clock):
        if clock in self.median:
            return self.median[clock]
        if self.samples[clock]:
            return statistics.median(self.samples[clock])
        return None


def read(paths):
    rows = {}  # row name -> {"project": Side, "baseline": Side}
    order = {}  # row name -> (file, registration order) for sorting
    for file_index, path in enumerate(paths):
        with open(path, encoding="utf-8") as stream:
            report = json.load(stream)
        for run in report.get("benchmarks", []):
            match = ROLE.match(run.get("run_name", run.get("name", "")))
            if not match:
                continue
            name = match["row"]
            side = rows.setdefault(name, {"project": Side(), "baseline": Side()})[match["role"]]
            # Random interleaving reports in no fixed order; the family index
            # is the order of registration.
            key = (file_index, run.get("family_index", 0))
            order[name] = min(order.get(name, key), key)
            if run.get("error_occurred"):
                side.error = run.get("error_message", "error")
                continue
            scale = UNIT_TO_MS.get(run.get("time_unit", "ns"), 1e-6)
            kind = run.get("run_type", "iteration")
            aggregate = run.get("aggregate_name")
            # The spread aggregates carry the spread of the counter too (0).
            if "target_ratio" in run and (kind == "iteration" or aggregate == "median"):
                side.target = float(run["target_ratio"])
            if kind == "iteration" or aggregate == "median":
                side.counters.update({
                    key: value for key, value in run.items()
                    if key not in RUN_FIELDS and isinstance(value, (int, float)) and not isinstance(value, bool)
                })
            for clock, field in FIELD.items():
                if kind == "iteration":
                    side.samples[clock].append(run[field] * scale)
                elif aggregate == "median":
                    side.median[clock] = run[field] * scale
                elif aggregate == "cv":
                    # Reported as a bare fraction, whatever the time unit.
                    side.cv[clock] = run[field]
    return dict(sorted(rows.items(), key=lambda item: order[item[0]]))


def format_ms(value):
    if value is None:
        return "-"
    if value >= 100:
        return f"{value:.0f} ms"
    if value >= 10:
        return f"{value:.1f} ms"
    if value >= 1:
        return f"{value:.2f} ms"
    return f"{value * 1000:.1f} us"


def ratio_of(project, baseline, clock):
    p, b = project.time_ms(clock), baseline.time_ms(clock)
    return p / b if p is not None and b else None


def table(rows, clock):
    other = "cpu" if clock == "wall" else "wall"
    header = ["benchmark", "project", "baseline", "ratio", "target", "result", f"{other} ratio", "noise"]
    lines = []
    for name, sides in rows.items():
        project, baseline = sides["project"], sides["baseline"]
        target = project.target or 0.0
        ratio = ratio_of(project, baseline, clock)
        other_ratio = ratio_of(project, baseline, other)
        if project.error or baseline.error:
            result = "ERROR"
        elif ratio is None:
            result = "n/a"
        elif target <= 0:
            result = "info"
        else:
            result = "PASS" if ratio <= target else "MISS"
        cvs = [side.cv[clock] for side in (project, baseline) if clock in side.cv]
        lines.append([
            name,
            format_ms(project.time_ms(clock)),
            format_ms(baseline.time_ms(clock)),
            f"{ratio:.2f}x" if ratio is not None else "-",
            f"<= {target:.2g}x" if target > 0 else "-",
            result,
            f"{other_ratio:.2f}x" if other_ratio is not None else "-",
            f"{max(cvs) * 100:.0f}%" if cvs else "-",
        ])
    widths = [max(len(row[i]) for row in [header] + lines) for i in range(len(header))]
    # Names and verdicts left, numbers right.
    align = ["<", ">", ">", ">", ">", "<", ">", ">"]

    def render(cells):
        return "  ".join(f"{cell:{a}{w}}" for cell, a, w in zip(cells, align, widths)).rstrip()

    return [render(header), render(["-" * w for w in widths])] + [render(line) for line in lines]


def format_count(value):
    return f"{value:.0f}" if float(value).is_integer() else f"{value:.4g}"


def counter_lines(rows):
    lines = []
    for name, sides in rows.items():
        for role in ("project", "baseline"):
            counters = sides[role].counters
            shown = []
            for key in sorted(counters):
                if key.endswith(EXPECTED):
                    continue
                text = f"{key} {format_count(counters[key])}"
                expected = counters.get(key + EXPECTED)
                if expected is not None:
                    text += f" (expected {format_count(expected)})"
                    if counters[key] != expected:
                        text += " UNEXPECTED"
                shown.append(text)
            if shown:
                lines.append(f"  {name}/{role}: " + ", ".join(shown))
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--clock", choices=sorted(FIELD), default="wall")
    parser.add_argument("results", nargs="+")
    options = parser.parse_args(argv[1:])
    try:
        rows = read(options.results)
    except (OSError, ValueError, KeyError) as error:
        print(f"cannot read the results: {error}", file=sys.stderr)
        return 1
    if not rows:
        print("no project/baseline pairs in the results", file=sys.stderr)
        return 1
    print("\n".join(table(rows, options.clock)))
    print()
    clock = "wall-clock time" if options.clock == "wall" else "CPU time of the whole process (all threads)"
    print(f"Times: medians of the repetitions, {clock}. ratio = project / baseline, both from the same run.")
    print("noise: the larger coefficient of variation of the two sides; a ratio nearer its target than that")
    print("is no verdict.")
    counters = counter_lines(rows)
    if counters:
        print()
        print("Counters (medians of the repetitions):")
        print("\n".join(counters))
    for name, sides in rows.items():
        for role in ("project", "baseline"):
            if sides[role].error:
                print(f"{name}/{role}: {sides[role].error}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
