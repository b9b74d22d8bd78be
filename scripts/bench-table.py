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
import re
import shutil
import statistics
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
    Program("floor", "bench_FloorBench", False, REPEAT, 120),
    Program("cross", "bench_CrossProcessBench", False,
            ("--benchmark_filter=^(RoundTrip/[a-z0-9]+/64/|Throughput/)",), 600),
    Program("builtin", "bench_BuiltinDataPathBench", True,
            ("--benchmark_filter=^WriteTake/(64|65536)$", "--benchmark_repetitions=5",
             "--benchmark_report_aggregates_only=true"), 300),
    Program("core", "bench_CoreDataPathBench", True,
            ("--benchmark_filter=^KeyedWriteTake/16/",) + REPEAT, 600),
    Program("memory", "bench_MemoryBench", True, ("--benchmark_filter=^MemoryPerInstance/",), 300),
    Program("discovery", "bench_DiscoveryBench", False, (), 600),
    # Each run bounds itself (a minute at worst); normally about 30 s in all.
    Program("repair", "bench_RepairTrafficBench", False, REPEAT, 900),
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
    peer: Optional[Ref] = None


ROWS = (
    Row("round trip 64 B shmem, median", Ref("cross", "RoundTrip/shmem/64", "median_us"), "us",
        floor=Ref("floor", "FutexRoundTrip/64", "median_us"), target=Target("<=", 25)),
    Row("round trip 64 B udpv4, median", Ref("cross", "RoundTrip/udpv4/64", "median_us"), "us",
        floor=Ref("floor", "UdpRoundTrip/64", "median_us"), target=Target("<=", 0.7 * BASELINE_RT_UDP_US),
        peer=Ref("peer", "RoundTrip/udpv4/64", "median_us")),
    Row("64 B reliable shmem", Ref("cross", "Throughput/shmem/64/100000", "samples_per_s"), "samples/s",
        higher_is_better=True, target=Target(">=", 1_000_000)),
    Row("64 B reliable udpv4", Ref("cross", "Throughput/udpv4/64/100000", "samples_per_s"), "samples/s",
        higher_is_better=True, target=Target(">=", 500_000),
        peer=Ref("peer", "Throughput/udpv4/64", "samples_per_s")),
    Row("64 KiB reliable shmem", Ref("cross", "Throughput/shmem/65536/1000", "MB_per_s"), "MB/s",
        higher_is_better=True, floor=Ref("floor", "Memcpy/65536", "MB_per_s"), target=Target(">=", 3000)),
    Row("64 KiB reliable udpv4", Ref("cross", "Throughput/udpv4/65536/1000", "MB_per_s"), "MB/s",
        higher_is_better=True, floor=Ref("floor", "Memcpy/65536", "MB_per_s"), target=Target(">=", 1500),
        peer=Ref("peer", "Throughput/udpv4/65536", "MB_per_s")),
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
    Row("memory per instance, process", Ref("memory", "MemoryPerInstance/1", "bytes_per_instance"), "B",
        target=Target("<", 700)),
    Row("discovery: 50 participants in 5 processes", Ref("discovery", "Discovery/Crowd50In5Processes", "time:ms"),
        "ms"),
    Row("discovery: match after enable, median", Ref("discovery", "Discovery/MatchAfterEnable", "median_ms"), "ms"),
    # Frames on the link per fragment of large samples repaired across hosts
    # under loss, less the datagrams the reader's socket dropped (each owes a
    # repair that the writer cannot help); with a peer, our writer to its
    # reader beside its writer to ours. The bound is the interop test's.
    Row("repair frames per fragment, ours to ours",
        Ref("repair", "RepairTraffic/OursToOurs", "beyond_drops_per_fragment"), "frames", target=Target("<=", 1.5)),
    Row("repair frames per fragment, with the C peer",
        Ref("repair", "RepairTraffic/OursToC", "beyond_drops_per_fragment"), "frames", target=Target("<=", 1.5),
        peer=Ref("repair", "RepairTraffic/CToOurs", "beyond_drops_per_fragment")),
    Row("repair frames per fragment, with the C++ peer",
        Ref("repair", "RepairTraffic/OursToCxx", "beyond_drops_per_fragment"), "frames", target=Target("<=", 1.5),
        peer=Ref("repair", "RepairTraffic/CxxToOurs", "beyond_drops_per_fragment")),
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


def ratio_text(figure: Optional[float], other: Optional[float], higher_is_better: bool) -> str:
    ratio = None if figure is None or other is None else ratio_to_floor(figure, other, higher_is_better)
    return "" if ratio is None else f"{fmt(ratio)}x"


def resolve(ref: Ref, results: Dict[str, Results]) -> Tuple[Optional[float], Optional[str]]:
    source = results.get(ref.source)
    if source is None:
        return None, f"{ref.source}: not run"
    value, why = source.value(ref.name, ref.field)
    return (None if value is None else value * ref.factor), why


def build_table(results: Dict[str, Results]) -> Tuple[List[List[str]], List[str]]:
    """The table's lines (a header, then a line per row) and the notes:
    why a figure is missing. The peer's columns only when some row's peer
    results are there; a row whose peer program left none has them blank."""

    def present(source: str) -> bool:
        got = results.get(source)
        return got is not None and got.missing is None

    with_peer = any(row.peer is not None and present(row.peer.source) for row in ROWS)
    header = ["figure", "ours", "unit", "floor", "x floor", "target", "met"]
    if with_peer:
        header += ["peer", "x peer"]
    lines = [header]
    notes: List[str] = []

    def get(ref: Ref) -> Optional[float]:
        value, why = resolve(ref, results)
        if why and why not in notes:
            notes.append(why)
        return value

    for row in ROWS:
        figure = get(row.figure)
        floor = None
        floor_text = ""
        if row.floor is not None:
            floor = get(row.floor)
            what = FLOOR_NAMES.get(row.floor.name, row.floor.name)
            if row.floor.factor != 1.0:
                what = f"{fmt(row.floor.factor)}x {what}"
            floor_text = f"{fmt(floor)} ({what})"
        verdict = ""
        if row.target is not None and figure is not None:
            met = row.target.met(figure, floor)
            verdict = "" if met is None else ("met" if met else "missed")
        line = [
            row.label,
            fmt(figure),
            row.unit,
            floor_text,
            ratio_text(figure, floor, row.higher_is_better),
            "" if row.target is None else row.target.text(row.unit),
            verdict,
        ]
        if with_peer:
            shown = row.peer is not None and present(row.peer.source)
            theirs = get(row.peer) if shown else None
            line += [fmt(theirs) if shown else "", ratio_text(figure, theirs, row.higher_is_better)]
        lines.append(line)
    return lines, notes


def render(lines: List[List[str]]) -> str:
    widths = [max(len(line[i]) for line in lines) for i in range(len(lines[0]))]
    numeric = {1, 4, 7, 8}

    def one(line: List[str]) -> str:
        cells = [c.rjust(w) if i in numeric else c.ljust(w) for i, (c, w) in enumerate(zip(line, widths))]
        return "  ".join(cells).rstrip()

    rule = "  ".join("-" * w for w in widths).rstrip()
    return "\n".join([one(lines[0]), rule] + [one(line) for line in lines[1:]])


def load_all(directory: str) -> Dict[str, Results]:
    keys = {p.key for p in PROGRAMS} | {r.figure.source for r in ROWS} | {PEER}
    return {k: Results.load(os.path.join(directory, k + ".json")) for k in sorted(keys)}



# ------------------------------------------------------------------ the peer
#
# The open C DDS implementation Debian packages, as a black box through its
# ddsperf tool, over UDP on the namespace's loopback: a ping-pong and two
# reliable keep-all streams, both sides on wait-sets, like ours. Its figures
# land in results/peer.json in Google Benchmark's shape; without ddsperf the
# table has no peer columns.

PEER = "peer"
PEER_TOOL = "ddsperf"
# The topic's fixed part (sequence number, key, length) that ddsperf counts
# in its "size": added so that both carry the same payload.
PEER_FIXED_OCTETS = 12
PEER_RUN_S = 6
PEER_RE_PING = re.compile(r" size \d+ mean [\d.]+us min [\d.]+us 50% ([\d.]+)us")
PEER_RE_SUB = re.compile(r" size \d+ total \d+ lost \d+ delta (\d+) lost \d+ rate ")


def peer_round_trip_us(text: str) -> Optional[float]:
    """The round-trip median from ping's per-second lines, the first (with
    discovery) left out. ping gives half the round trip: its pings per
    second times twice its mean latency make one second."""
    medians = [float(m.group(1)) for m in PEER_RE_PING.finditer(text)][1:]
    return 2 * statistics.median(medians) if medians else None


def peer_samples_per_s(text: str) -> Optional[float]:
    """The median of sub's samples per second over the whole seconds of the
    stream: the first and last seconds that carried samples are partial."""
    deltas = [int(m.group(1)) for m in PEER_RE_SUB.finditer(text)]
    deltas = [d for d in deltas if d > 0]
    whole = deltas[1:-1] or deltas
    return float(statistics.median(whole)) if whole else None


def run_peer(directory: str) -> None:
    out = os.path.join(directory, PEER + ".json")
    if os.path.exists(out):
        os.remove(out)
    if shutil.which(PEER_TOOL) is None:
        return
    netns = os.path.join(os.path.dirname(os.path.abspath(__file__)), "netns-run.sh")
    bound = f"timeout {PEER_RUN_S + 10}"

    def pair(name: str, waiter: str, driver: str) -> Tuple[str, str]:
        """Runs the waiting side, then the driving side, in one namespace;
        both outputs."""
        logs = [os.path.abspath(os.path.join(directory, f"{PEER}-{name}-{i}.log")) for i in (0, 1)]
        script = (f"{bound} {PEER_TOOL} -D {PEER_RUN_S + 2} {waiter} >{logs[0]} 2>&1 & sleep 0.5; "
                  f"{bound} {PEER_TOOL} -D {PEER_RUN_S} {driver} >{logs[1]} 2>&1; wait")
        try:
            subprocess.run([netns, "bash", "-c", script], timeout=PEER_RUN_S + 30, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass
        texts = []
        for log in logs:
            try:
                with open(log, encoding="utf-8", errors="replace") as f:
                    texts.append(f.read())
            except OSError:
                texts.append("")
        return texts[0], texts[1]

    print(f"bench: {PEER_TOOL} ...", end="", file=sys.stderr, flush=True)
    start = time.monotonic()
    benchmarks = []

    def add(name: str, field: str, value: Optional[float]) -> None:
        if value is None:
            benchmarks.append({"name": name, "run_name": name, "error_occurred": True,
                               "error_message": f"{PEER_TOOL} reported nothing"})
        else:
            benchmarks.append({"name": name, "run_name": name, "real_time": 0, "time_unit": "ns", field: value})

    _, ping = pair("ping", "pong waitset", f"ping size {64 + PEER_FIXED_OCTETS} waitset")
    add("RoundTrip/udpv4/64", "median_us", peer_round_trip_us(ping))
    for size, field in ((64, "samples_per_s"), (65536, "MB_per_s")):
        sub, _ = pair(f"stream-{size}", "-k all sub waitset", f"-k all pub size {size + PEER_FIXED_OCTETS}")
        rate = peer_samples_per_s(sub)
        add(f"Throughput/udpv4/{size}", field,
            None if rate is None else rate if field == "samples_per_s" else rate * size / 1e6)
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"context": {"tool": PEER_TOOL}, "benchmarks": benchmarks}, f, indent=1)
    print(f" {time.monotonic() - start:.0f} s", file=sys.stderr, flush=True)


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
                        + ", ".join([p.key for p in PROGRAMS] + [PEER]) + ")")
    args = parser.parse_args(argv)
    if args.build is None and args.results is None:
        parser.error("give --build or --results")
    directory = args.results or os.path.join(args.build, "results")
    if args.build is not None:
        run_programs(args.build, directory, args.only)
        if not args.only or PEER in args.only:
            run_peer(directory)
    lines, notes = build_table(load_all(directory))
    print(render(lines))
    for n in notes:
        print("  n/a: " + n)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
