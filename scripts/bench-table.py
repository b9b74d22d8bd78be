#!/usr/bin/env python3
"""The speed figures of the data path in one table: each beside this
machine's floor (what the same exchange costs with no DDS at all, from
bench_FloorBench, measured in the same run) and its target.

    scripts/bench-table.py --build build/bench     run the programs, then print
    scripts/bench-table.py --results DIR           print from earlier results

The programs write Google Benchmark JSON into build/bench/results (their
console output goes to <program>.log beside it). A program that fails or a
benchmark that reports an error leaves its rows "n/a" with the reason below
the table; the other rows still print.

"x floor" is how many times the floor's cost a figure is: the time over the
floor's time, or the floor's rate over the figure's rate (1.0 would be as
fast as the machine itself).
"""

import argparse
import json
import math
import os
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Tuple

# The UDPv4 64 B round-trip median (us) when the speed work started: its
# target is a share of it.
BASELINE_RT_UDP_US = 69.0

# ------------------------------------------------------------------ programs


@dataclass(frozen=True)
class Program:
    key: str          # results/<key>.json
    binary: str       # in <build>/bench/
    netns: bool       # run through scripts/netns-run.sh (the others re-run themselves)
    args: Tuple[str, ...]
    timeout_s: int


# Repetitions only where one run is noisy and cheap; the round trips are
# medians of 10,000 already.
REPEAT = ("--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true")

PROGRAMS = (
    Program("floor", "bench_FloorBench", False, (), 120),
    Program("cross", "bench_CrossProcessBench", False,
            ("--benchmark_filter=^(RoundTrip/[a-z0-9]+/64/|Throughput/)",), 600),
    Program("builtin", "bench_BuiltinDataPathBench", True,
            ("--benchmark_filter=^WriteTake/(64|65536)$", "--benchmark_repetitions=5",
             "--benchmark_report_aggregates_only=true"), 300),
    Program("core", "bench_CoreDataPathBench", True,
            ("--benchmark_filter=^KeyedWriteTake/16/",) + REPEAT, 600),
    Program("memory", "bench_MemoryBench", True, ("--benchmark_filter=^MemoryPerInstance/",), 300),
    Program("discovery", "bench_DiscoveryBench", False, (), 600),
)

# ----------------------------------------------------------------- results

# Nanoseconds per unit: whole numbers, so that a conversion adds no rounding.
TIME_UNITS = {"ns": 1, "us": 1_000, "ms": 1_000_000, "s": 1_000_000_000}
RUN_SUFFIXES = ("manual_time", "real_time", "process_time")


def base_name(run_name: str) -> str:
    """A run's name without the options Google Benchmark appends
    ("/iterations:3", "/manual_time", ...)."""
    parts = [p for p in run_name.split("/") if ":" not in p and p not in RUN_SUFFIXES]
    return "/".join(parts)


class Results:
    """One program's benchmarks by base name: the median aggregate where
    there were repetitions, else the single run. A program without results
    gives its reason for every row."""

    def __init__(self, runs: Dict[str, dict], missing: Optional[str] = None):
        self.runs = runs
        self.missing = missing

    @staticmethod
    def load(path: str) -> "Results":
        try:
            with open(path, encoding="utf-8") as f:
                document = json.load(f)
        except (OSError, ValueError) as e:
            return Results({}, f"no results ({os.path.basename(path)}: {e.__class__.__name__})")
        runs: Dict[str, dict] = {}
        for b in document.get("benchmarks", []):
            name = base_name(b.get("run_name", b.get("name", "")))
            kind = b.get("run_type", "iteration")
            if kind == "aggregate" and b.get("aggregate_name") != "median":
                continue
            # A median beats the runs it summarizes; an error beats both.
            if name in runs and not b.get("error_occurred") and kind != "aggregate":
                continue
            runs[name] = b
        return Results(runs)

    def value(self, name: str, field: str) -> Tuple[Optional[float], Optional[str]]:
        """The field of a benchmark ("time:<unit>" for its real time in that
        unit, else a counter), or None and why."""
        if self.missing is not None:
            return None, self.missing
        b = self.runs.get(name)
        if b is None:
            return None, f"{name}: not run"
        if b.get("error_occurred"):
            return None, f"{name}: {b.get('error_message', 'error')}"
        if field.startswith("time:"):
            nanos = float(b["real_time"]) * TIME_UNITS[b.get("time_unit", "ns")]
            return nanos / TIME_UNITS[field[5:]], None
        if field not in b:
            return None, f"{name}: no {field}"
        return float(b[field]), None


# -------------------------------------------------------------------- rows

@dataclass(frozen=True)
class Ref:
    """A figure: a field of a benchmark of a program, times a factor."""
    source: str
    name: str
    field: str
    factor: float = 1.0


@dataclass(frozen=True)
class Target:
    op: str                  # "<", "<=", ">="
    value: float
    of_floor: bool = False   # value is a multiple of the floor

    def bound(self, floor: Optional[float]) -> Optional[float]:
        if not self.of_floor:
            return self.value
        return None if floor is None else self.value * floor

    def met(self, figure: float, floor: Optional[float]) -> Optional[bool]:
        bound = self.bound(floor)
        if bound is None:
            return None
        return {"<": figure < bound, "<=": figure <= bound, ">=": figure >= bound}[self.op]

    def text(self, unit: str) -> str:
        if self.of_floor:
            return f"{self.op} {fmt(self.value)}x floor"
        return f"{self.op} {fmt(self.value)} {unit}"


@dataclass(frozen=True)
class Row:
    label: str
    figure: Ref
    unit: str
    higher_is_better: bool = False
    floor: Optional[Ref] = None
    target: Optional[Target] = None


ROWS = (
    Row("round trip 64 B shmem, median", Ref("cross", "RoundTrip/shmem/64", "median_us"), "us",
        floor=Ref("floor", "FutexRoundTrip/64", "median_us"), target=Target("<=", 25)),
    Row("round trip 64 B udpv4, median", Ref("cross", "RoundTrip/udpv4/64", "median_us"), "us",
        floor=Ref("floor", "UdpRoundTrip/64", "median_us"), target=Target("<=", 0.7 * BASELINE_RT_UDP_US)),
    Row("64 B reliable shmem", Ref("cross", "Throughput/shmem/64/100000", "samples_per_s"), "samples/s",
        higher_is_better=True, target=Target(">=", 1_000_000)),
    Row("64 B reliable udpv4", Ref("cross", "Throughput/udpv4/64/100000", "samples_per_s"), "samples/s",
        higher_is_better=True, target=Target(">=", 500_000)),
    Row("64 KiB reliable shmem", Ref("cross", "Throughput/shmem/65536/1000", "MB_per_s"), "MB/s",
        higher_is_better=True, floor=Ref("floor", "Memcpy/65536", "MB_per_s"), target=Target(">=", 3000)),
    Row("64 KiB reliable udpv4", Ref("cross", "Throughput/udpv4/65536/1000", "MB_per_s"), "MB/s",
        higher_is_better=True, floor=Ref("floor", "Memcpy/65536", "MB_per_s"), target=Target(">=", 1500)),
    Row("write+take 64 B, one process", Ref("builtin", "WriteTake/64", "time:ns"), "ns",
        target=Target("<=", 300)),
    Row("write+take 64 KiB, one process", Ref("builtin", "WriteTake/65536", "time:ns"), "ns",
        floor=Ref("floor", "Memcpy/65536", "time:ns", 2.0), target=Target("<=", 1.5, of_floor=True)),
    Row("keyed write+take, 1 instance", Ref("core", "KeyedWriteTake/16/1", "time:ns"), "ns"),
    Row("keyed write+take, 1,000 instances", Ref("core", "KeyedWriteTake/16/1000", "time:ns"), "ns"),
    Row("keyed write+take, 100,000 instances", Ref("core", "KeyedWriteTake/16/100000", "time:ns"), "ns",
        target=Target("<", 1000)),
    Row("memory per instance, core heap", Ref("memory", "MemoryPerInstance/0", "bytes_per_instance"), "B",
        target=Target("<", 700)),
    Row("memory per instance, process", Ref("memory", "MemoryPerInstance/1", "bytes_per_instance"), "B"),
    Row("discovery: 50 participants in 5 processes", Ref("discovery", "Discovery/Crowd50In5Processes", "time:ms"),
        "ms"),
    Row("discovery: match after enable, median", Ref("discovery", "Discovery/MatchAfterEnable", "median_ms"), "ms"),
)

FLOOR_NAMES = {
    "FutexRoundTrip/64": "futex ping-pong",
    "UdpRoundTrip/64": "UDP ping-pong",
    "Memcpy/65536": "memcpy",
}

# ------------------------------------------------------------------- table


def fmt(x: Optional[float]) -> str:
    """Whole numbers as they are, smaller ones to three significant figures;
    thousands separated, "n/a" for None."""
    if x is None or math.isnan(x):
        return "n/a"
    if x == 0:
        return "0"
    digits = max(0, 2 - int(math.floor(math.log10(abs(x)))))
    return f"{round(x, digits):,.{digits}f}"


def ratio_to_floor(figure: float, floor: float, higher_is_better: bool) -> Optional[float]:
    """How many times the floor's cost the figure is."""
    if figure <= 0 or floor <= 0:
        return None
    return floor / figure if higher_is_better else figure / floor


def resolve(ref: Ref, results: Dict[str, Results]) -> Tuple[Optional[float], Optional[str]]:
    source = results.get(ref.source)
    if source is None:
        return None, f"{ref.source}: not run"
    value, why = source.value(ref.name, ref.field)
    return (None if value is None else value * ref.factor), why


def build_table(results: Dict[str, Results]) -> Tuple[List[List[str]], List[str]]:
    """The table's lines (a header, then a line per row) and the notes:
    why a figure is missing."""
    header = ["figure", "ours", "unit", "floor", "x floor", "target", "met"]
    lines = [header]
    notes: List[str] = []
    for row in ROWS:
        figure, why = resolve(row.figure, results)
        if why and why not in notes:
            notes.append(why)
        floor = None
        floor_text = ""
        if row.floor is not None:
            floor, floor_why = resolve(row.floor, results)
            if floor_why and floor_why not in notes:
                notes.append(floor_why)
            what = FLOOR_NAMES.get(row.floor.name, row.floor.name)
            if row.floor.factor != 1.0:
                what = f"{fmt(row.floor.factor)}x {what}"
            floor_text = f"{fmt(floor)} ({what})"
        ratio = None
        if figure is not None and floor is not None:
            ratio = ratio_to_floor(figure, floor, row.higher_is_better)
        verdict = ""
        if row.target is not None and figure is not None:
            met = row.target.met(figure, floor)
            verdict = "" if met is None else ("met" if met else "missed")
        lines.append([
            row.label,
            fmt(figure),
            row.unit,
            floor_text,
            "" if ratio is None else f"{fmt(ratio)}x",
            "" if row.target is None else row.target.text(row.unit),
            verdict,
        ])
    return lines, notes


def render(lines: List[List[str]]) -> str:
    widths = [max(len(line[i]) for line in lines) for i in range(len(lines[0]))]
    numeric = {1, 4}

    def one(line: List[str]) -> str:
        cells = [c.rjust(w) if i in numeric else c.ljust(w) for i, (c, w) in enumerate(zip(line, widths))]
        return "  ".join(cells).rstrip()

    rule = "  ".join("-" * w for w in widths).rstrip()
    return "\n".join([one(lines[0]), rule] + [one(line) for line in lines[1:]])


def load_all(directory: str) -> Dict[str, Results]:
    keys = {p.key for p in PROGRAMS} | {r.figure.source for r in ROWS}
    return {k: Results.load(os.path.join(directory, k + ".json")) for k in sorted(keys)}


# -------------------------------------------------------------------- runs


def run_programs(build: str, directory: str, only: Optional[List[str]]) -> None:
    here = os.path.dirname(os.path.abspath(__file__))
    netns = os.path.join(here, "netns-run.sh")
    os.makedirs(directory, exist_ok=True)
    for p in PROGRAMS:
        if only and p.key not in only:
            continue
        out = os.path.abspath(os.path.join(directory, p.key + ".json"))
        if os.path.exists(out):
            os.remove(out)
        exe = os.path.abspath(os.path.join(build, "bench", p.binary))
        command = ([netns] if p.netns else []) + [exe, *p.args, "--benchmark_out=" + out,
                                                  "--benchmark_out_format=json"]
        log_path = os.path.join(directory, p.key + ".log")
        print(f"bench: {p.binary} ...", end="", file=sys.stderr, flush=True)
        start = time.monotonic()
        with open(log_path, "w", encoding="utf-8") as log:
            try:
                rc = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, timeout=p.timeout_s,
                                    check=False).returncode
                status = "" if rc == 0 else f" (exit {rc}, see {log_path})"
            except subprocess.TimeoutExpired:
                status = f" (stopped after {p.timeout_s} s, see {log_path})"
            except OSError as e:
                status = f" ({e.strerror}: {exe})"
        print(f" {time.monotonic() - start:.0f} s{status}", file=sys.stderr, flush=True)


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", help="release tree with the bench programs: run them first")
    parser.add_argument("--results", help="directory of the JSON results (default <build>/results)")
    parser.add_argument("--only", nargs="*", help="run only these programs (keys: "
                        + ", ".join(p.key for p in PROGRAMS) + ")")
    args = parser.parse_args(argv)
    if args.build is None and args.results is None:
        parser.error("give --build or --results")
    directory = args.results or os.path.join(args.build, "results")
    if args.build is not None:
        run_programs(args.build, directory, args.only)
    lines, notes = build_table(load_all(directory))
    print(render(lines))
    for n in notes:
        print("  n/a: " + n)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
