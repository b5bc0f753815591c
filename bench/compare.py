#!/usr/bin/env python3
"""Runs two builds of one benchmark executable in alternation and prints the
median of each benchmark's real time (and its counters, the processor time
"cpu_time" among them) over the rounds, side by side.

    bench/compare.py BEFORE_EXE AFTER_EXE [--rounds 3] [--filter REGEX] [-- ARGS]

The machine is shared and its cores change speed within seconds, so the two
builds run in turns (before, after, before, after, ...) rather than one after
the other; run it under `taskset -c 2-14` like every other measurement.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def run(exe, bench_filter, extra):
    # The report goes to a file of its own: engine code under test may log
    # to the standard output.
    with tempfile.NamedTemporaryFile(suffix=".json") as report_file:
        command = [exe, "--benchmark_out=" + report_file.name, "--benchmark_out_format=json"]
        if bench_filter:
            command.append("--benchmark_filter=" + bench_filter)
        command += extra
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            report = json.load(open(report_file.name))
        except ValueError:
            return {}
    rows = {}
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        values = {"time": b["real_time"], "unit": b.get("time_unit", "ns")}
        for key, value in b.items():
            if isinstance(value, (int, float)) and key not in (
                "real_time", "iterations", "repetitions", "repetition_index",
                "family_index", "per_family_instance_index", "threads"):
                values[key] = value
        rows[b["name"]] = values
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--filter", default="")
    args, extra = parser.parse_known_args()
    if extra and extra[0] == "--":
        extra = extra[1:]
    # The player's folders lie in a home of this run's own, never the user's.
    home = tempfile.TemporaryDirectory()
    for variable, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache")):
        os.environ[variable] = os.path.join(home.name, sub)
    samples = {"before": {}, "after": {}}
    for _ in range(args.rounds):
        for side, exe in (("before", args.before), ("after", args.after)):
            for name, values in run(exe, args.filter, extra).items():
                samples[side].setdefault(name, []).append(values)
    names = list(dict.fromkeys(list(samples["before"]) + list(samples["after"])))
    print(f"{'benchmark':60} {'before':>14} {'after':>14}   (median of {args.rounds} interleaved rounds)")
    for name in names:
        cells = []
        unit = ""
        counters = {}
        for side in ("before", "after"):
            runs = samples[side].get(name, [])
            if not runs:
                cells.append("-")
                continue
            unit = runs[0]["unit"]
            cells.append(f"{statistics.median(r['time'] for r in runs):.4g} {unit}")
            for key in runs[0]:
                if key not in ("time", "unit"):
                    counters.setdefault(key, {})[side] = statistics.median(r.get(key, 0) for r in runs)
        print(f"{name:60} {cells[0]:>14} {cells[1]:>14}")
        for key, sides in counters.items():
            if key.endswith("per_second"):
                continue
            b = sides.get("before")
            a = sides.get("after")
            fb = f"{b:.4g}" if b is not None else "-"
            fa = f"{a:.4g}" if a is not None else "-"
            print(f"    {key:56} {fb:>14} {fa:>14}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
