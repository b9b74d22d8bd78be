#!/usr/bin/env python3
"""The figures around the data path, ours beside the other C implementation's.

    scripts/bench-around.py --build build/bench      run, then print the table
    scripts/bench-around.py --results DIR            print from earlier results
    scripts/bench-around.py --build build/bench --profile    where our time goes

Discovery at scale, idle cost, memory per entity, start-up, a round trip on
a busy machine, a deep history in one process, a stopped reader among four,
round trips beside busy threads on the same cores, a KEEP_ALL writer ahead
of its reader and sixteen writers to one reader. Each row runs our program
(bench_AroundDataPath: default transports, and UDPv4 only) and the peer's
(bench_around_peer, written against the other implementation's public C
API; its default transport, UDP) with the same roles, alternating, --runs
times; the table gives the medians and ours over the peer's (below 1: ours
costs less). Every figure is a cost: lower is better.

Everything runs inside a private network namespace (scripts/netns-run.sh:
loopback only); the script re-runs itself there. Every process it starts
ends by itself (bounded lifetime, parent-death signal) and is stopped at
the end of its run. The results land in <results>/around.json.

--profile runs the 10 x 100 case with our first process under callgrind and
writes the functions that cost the most until matched and once matched
(idle) into <results>/around-profile-{matched,idle}.txt.

--startup-order FILE lists the functions our program runs to start a
participant with a few pairs (and to end it) into FILE: the release build
places them together (cmake/StartupOrder.txt).
"""

import argparse
import datetime
import json
import os
import platform
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Sequence, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
NETNS = os.path.join(HERE, "netns-run.sh")
OURS = "bench_AroundDataPath"
PEER = "bench_around_peer"
# A run that takes longer than this failed (the processes bound themselves too).
LINE_TIMEOUT_S = 200
SETTLE_S = 1.0
# A busy loop that ends by itself after argv[1] seconds: one process, so
# that killing it stops it.
HOG = "import sys, time\nend = time.monotonic() + float(sys.argv[1])\nwhile time.monotonic() < end:\n    pass\n"


@dataclass(frozen=True)
class Side:
    name: str
    binary: str
    options: Tuple[str, ...] = ()


SIDES = (Side("ours", OURS), Side("ours udpv4", OURS, ("--udpv4",)), Side("peer", PEER))


class RunFailed(Exception):
    pass


# ---------------------------------------------------------------- processes


class Child:
    """A process of one side, its input and output piped to the driver."""

    def __init__(self, command: Sequence[str], log):
        self.proc = subprocess.Popen(list(command), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                     bufsize=0)
        self.pending = b""

    @property
    def pid(self) -> int:
        return self.proc.pid

    def line(self, timeout_s: float = LINE_TIMEOUT_S) -> str:
        until = time.monotonic() + timeout_s
        while b"\n" not in self.pending:
            left = until - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise RunFailed(f"process {self.pid} said nothing in {timeout_s:.0f} s")
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise RunFailed(f"process {self.pid} ended (exit {self.proc.wait()})")
            self.pending += chunk
        text, _, self.pending = self.pending.partition(b"\n")
        return text.decode(errors="replace")

    def expect(self, word: str, timeout_s: float = LINE_TIMEOUT_S) -> List[float]:
        """The numbers of the next line, which must start with word."""
        text = self.line(timeout_s)
        parts = text.split()
        if not parts or parts[0] != word:
            raise RunFailed(f"expected {word}, got \"{text}\"")
        return [float(p) for p in parts[1:]]

    def cpu_ns(self) -> float:
        self.proc.stdin.write(b"STAT\n")
        return self.expect("STAT", 30)[0]

    def close_input(self) -> None:
        try:
            self.proc.stdin.close()
        except OSError:
            pass

    def stop(self, grace_s: float = 15) -> None:
        self.close_input()
        try:
            self.proc.wait(grace_s)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


def stop_all(children: List[Child]) -> None:
    for c in children:
        c.close_input()
    for c in children:
        c.stop()


def rss_bytes(pid: int, field: str = "VmRSS") -> float:
    """Resident memory (field: VmRSS, or its share RssShmem, the shared
    memory it maps)."""
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith(field + ":"):
                return float(line.split()[1]) * 1024
    return 0.0


def context_switches(pid: int) -> int:
    """Voluntary and involuntary context switches of all its threads: each
    is a wake-up or a preemption."""
    total = 0
    base = f"/proc/{pid}/task"
    for task in os.listdir(base):
        try:
            with open(os.path.join(base, task, "status"), encoding="ascii") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except OSError:
            pass  # the thread ended
    return total


# --------------------------------------------------------------- scenarios


@dataclass
class Run:
    """What a scenario needs: the side's command, the log, the options."""
    command: List[str]
    log: object
    idle_s: float
    # The CPUs the pinned scenarios run on (taskset's list).
    cpus: str = "0-2"

    def start(self, *args) -> Child:
        return Child(self.command + [str(a) for a in args], self.log)

    def pinned(self, *args) -> Child:
        """As start, on run.cpus alone."""
        return Child(["taskset", "-c", self.cpus] + self.command + [str(a) for a in args], self.log)

    def cpu_count(self) -> int:
        count = 0
        for part in self.cpus.split(","):
            first, _, last = part.partition("-")
            count += int(last or first) - int(first) + 1
        return count


def scale(run: Run, procs: int, pairs: int, idle: bool) -> Dict[str, float]:
    """procs processes of a participant with pairs writers and readers each
    (topic i for pair i), all started at once: until every reader matched
    the procs writers of its topic, then, idle, over run.idle_s."""
    start = time.monotonic_ns()
    children = [run.start("scale", pairs, procs) for _ in range(procs)]
    try:
        matched = [c.expect("MATCHED") for c in children]
        out = {
            "wall_ms": (max(m[0] for m in matched) - start) / 1e6,
            "cpu_ms": statistics.mean(m[1] for m in matched) / 1e6,
            "rss_mib": statistics.mean(rss_bytes(c.pid) for c in children) / 2**20,
            "rss_shmem_mib": statistics.mean(rss_bytes(c.pid, "RssShmem") for c in children) / 2**20,
        }
        if idle:
            time.sleep(SETTLE_S)
            cpu0 = [c.cpu_ns() for c in children]
            wake0 = [context_switches(c.pid) for c in children]
            time.sleep(run.idle_s)
            cpu1 = [c.cpu_ns() for c in children]
            wake1 = [context_switches(c.pid) for c in children]
            out["idle_cpu_ms_per_s"] = statistics.mean(b - a for a, b in zip(cpu0, cpu1)) / 1e6 / run.idle_s
            # Less the one the request for the figure made.
            out["wakeups_per_s"] = statistics.mean(b - a - 1 for a, b in zip(wake0, wake1)) / run.idle_s
        return out
    finally:
        stop_all(children)


def triples(run: Run, n: int) -> Dict[str, float]:
    child = run.start("triples", n)
    try:
        rss, heap = child.expect("TRIPLE")
        return {"triple_rss_kib": rss / 1024, "triple_heap_kib": heap / 1024}
    finally:
        child.stop()


def first_sample(run: Run, size: int) -> Dict[str, float]:
    """A reader's process and a writer's, started at once: until the reader
    has the first sample."""
    start = time.monotonic_ns()
    children = [run.start("sub", size), run.start("pub", size)]
    try:
        return {"first_ms": (children[0].expect("FIRST")[0] - start) / 1e6}
    finally:
        stop_all(children)


def busy_round_trip(run: Run, size: int, count: int) -> Dict[str, float]:
    """A reliable ping-pong while a busy loop runs on every core (each
    bounded in time)."""
    hogs = [subprocess.Popen([sys.executable, "-c", HOG, str(LINE_TIMEOUT_S)]) for _ in range(os.cpu_count() or 1)]
    children = []
    try:
        children = [run.start("pong", size), run.start("ping", size, count)]
        median, worst = children[1].expect("RT")[:2]
        return {"rt_median_us": median, "rt_max_us": worst}
    finally:
        for h in hogs:
            h.kill()
            h.wait()
        stop_all(children)


def pinned_round_trip(run: Run, size: int, count: int, period_us: int, hogs: bool) -> Dict[str, float]:
    """A reliable ping-pong, both processes on run.cpus; with hogs, a busy
    loop on each of those CPUs too (bounded in time)."""
    loops = [subprocess.Popen(["taskset", "-c", run.cpus, sys.executable, "-c", HOG, str(LINE_TIMEOUT_S)])
             for _ in range(run.cpu_count() if hogs else 0)]
    children = []
    try:
        children = [run.pinned("pong", size), run.pinned("ping", size, count, period_us)]
        p50, _, p90, p99, p999 = children[1].expect("RT")
        return {"rt_p50_us": p50, "rt_p90_us": p90, "rt_p99_us": p99, "rt_p999_us": p999}
    finally:
        for h in loops:
            h.kill()
            h.wait()
        stop_all(children)


def stopped_reader(run: Run, depth: int, rate: int, size: int, before_s: float, stop_s: float,
                   after_s: float) -> Dict[str, float]:
    """A reliable writer at rate a second and four reader processes, the
    last stopped (SIGSTOP) for stop_s after before_s, then continued: the
    one-way latency of the three others before, during and after the stop
    (the worst reader's percentile) and what they missed during it."""
    readers = [run.start("stampreader", depth) for _ in range(4)]
    writer = run.start("stamped", rate, size, depth, int(before_s + stop_s + after_s + 0.999), len(readers))
    children = readers + [writer]
    stopped = readers[-1]
    try:
        for r in readers:
            r.expect("READY")
        start = int(writer.expect("START")[0])
        time.sleep(max(0.0, start / 1e9 + before_s - time.monotonic()))
        os.kill(stopped.pid, signal.SIGSTOP)
        stop = time.monotonic_ns()
        try:
            time.sleep(stop_s)
        finally:
            os.kill(stopped.pid, signal.SIGCONT)
        resume = time.monotonic_ns()
        writer.expect("DONE")
        time.sleep(SETTLE_S)
        end = time.monotonic_ns()
        out: Dict[str, float] = {}
        # The first half second is the start's, not the stream's.
        for phase, a, b in (("before", start + 500_000_000, stop), ("during", stop, resume), ("after", resume, end)):
            figures = []
            for r in readers[:-1]:
                r.proc.stdin.write(f"LAT {a} {b}\n".encode())
                figures.append(r.expect("LAT"))
            out[f"p50_{phase}_us"] = max(f[1] for f in figures)
            out[f"p99_{phase}_us"] = max(f[2] for f in figures)
            if phase == "during":
                expected = (b - a) * rate / 1e9
                out["missed_during"] = max(0.0, expected - statistics.mean(f[0] for f in figures))
        return out
    finally:
        try:
            os.kill(stopped.pid, signal.SIGCONT)
        except OSError:
            pass
        stop_all(children)


def keep_all_writers(run: Run, writers: int, size: int, seconds: int) -> Dict[str, float]:
    """writers reliable KEEP_ALL writers with the default resource limits,
    each writing as fast as it can for seconds, and one reliable KEEP_ALL
    reader: the writers' peak resident memory and what the reader took."""
    reader = run.start("drain", writers, seconds)
    floods = [run.start("flood", size, seconds) for _ in range(writers)]
    try:
        reader.expect("READY")
        done = [f.expect("FLOOD") for f in floods]
        count, per_s = reader.expect("DRAINED")
        return {"peak_rss_mib": max(d[2] for d in done) / 2**20,
                "written_k": statistics.mean(d[0] for d in done) / 1e3,
                "drained_k_per_s": per_s / 1e3}
    finally:
        stop_all(floods + [reader])


def write_take(run: Run, size: int, depth: int, count: int) -> Dict[str, float]:
    child = run.start("writetake", size, depth, count)
    try:
        return {"write_take_us": child.expect("WT")[0] / 1e3}
    finally:
        child.stop()


@dataclass(frozen=True)
class Row:
    key: str
    label: str
    scenario: Callable[..., Dict[str, float]]
    params: Dict[str, int]
    # (result field, what, unit)
    figures: Tuple[Tuple[str, str, str], ...]
    sides: Tuple[str, ...] = tuple(s.name for s in SIDES)


ROWS = (
    Row("scale10x100", "10 processes x 100 endpoints", scale, {"procs": 10, "pairs": 50, "idle": True},
        (("wall_ms", "wall time until every reader matched", "ms"),
         ("cpu_ms", "CPU per process until matched", "ms"),
         ("idle_cpu_ms_per_s", "CPU per process once matched, idle", "ms/s"),
         ("wakeups_per_s", "wake-ups per process once matched, idle", "1/s"),
         ("rss_mib", "RSS per process", "MiB"))),
    Row("scale50x4", "50 processes x 4 endpoints", scale, {"procs": 50, "pairs": 2, "idle": False},
        (("wall_ms", "wall time until every reader matched", "ms"),
         ("cpu_ms", "CPU per process until matched", "ms"),
         ("rss_mib", "RSS per process", "MiB"),
         ("rss_shmem_mib", "of which shared memory mapped", "MiB"))),
    Row("idle", "one participant, 10 writers + 10 readers, idle", scale, {"procs": 1, "pairs": 10, "idle": True},
        (("idle_cpu_ms_per_s", "CPU", "ms/s"),
         ("wakeups_per_s", "wake-ups (context switches, all threads)", "1/s"))),
    Row("alone", "a participant alone", scale, {"procs": 1, "pairs": 0, "idle": False},
        (("rss_mib", "RSS", "MiB"),)),
    Row("triple", "one topic + writer + reader, over 100", triples, {"n": 100},
        (("triple_rss_kib", "RSS", "KiB"),
         ("triple_heap_kib", "heap (malloc in use)", "KiB"))),
    Row("first", "process start to first sample, 2 processes", first_sample, {"size": 64},
        (("first_ms", "time", "ms"),)),
    Row("busyrt", "round trip 4 KiB, a busy loop on every core", busy_round_trip, {"size": 4096, "count": 20000},
        (("rt_median_us", "median", "us"),
         ("rt_max_us", "max", "us"))),
    Row("writetake", "write+take 64 KiB, depth 1000, one process", write_take,
        {"size": 65536, "depth": 1000, "count": 5000},
        (("write_take_us", "per write and take", "us"),)),
    Row("stop100", "1 kHz 1 KiB to 4 readers, KEEP_LAST 100, one stopped 2 s", stopped_reader,
        {"depth": 100, "rate": 1000, "size": 1024, "before_s": 2, "stop_s": 2, "after_s": 2},
        (("p99_before_us", "p99 of the others, before", "us"),
         ("p99_during_us", "p99 of the others, during", "us"),
         ("p99_after_us", "p99 of the others, after", "us"),
         ("missed_during", "missed by each other, during", "samples"))),
    Row("stop1", "1 kHz 1 KiB to 4 readers, KEEP_LAST 1, one stopped 2 s", stopped_reader,
        {"depth": 1, "rate": 1000, "size": 1024, "before_s": 2, "stop_s": 2, "after_s": 2},
        (("p50_before_us", "p50 of the others, before", "us"),
         ("p99_before_us", "p99 of the others, before", "us"),
         ("p99_during_us", "p99 of the others, during", "us"),
         ("p99_after_us", "p99 of the others, after", "us"),
         ("missed_during", "missed by each other, during", "samples"))),
    Row("hogrt", "round trip 64 B back to back, a busy loop on each of its 3 CPUs", pinned_round_trip,
        {"size": 64, "count": 5000, "period_us": 0, "hogs": True},
        (("rt_p50_us", "p50", "us"), ("rt_p90_us", "p90", "us"), ("rt_p99_us", "p99", "us"))),
    Row("hogrt1k", "round trip 64 B at 1 kHz, a busy loop on each of its 3 CPUs", pinned_round_trip,
        {"size": 64, "count": 3000, "period_us": 1000, "hogs": True},
        (("rt_p50_us", "p50", "us"), ("rt_p90_us", "p90", "us"), ("rt_p99_us", "p99", "us"))),
    Row("rt1k", "round trip 64 B at 1 kHz on 3 CPUs", pinned_round_trip,
        {"size": 64, "count": 5000, "period_us": 1000, "hogs": False},
        (("rt_p50_us", "p50", "us"), ("rt_p90_us", "p90", "us"), ("rt_p99_us", "p99", "us"),
         ("rt_p999_us", "p99.9", "us"))),
    Row("keepall", "KEEP_ALL writer, default limits, 64 B as fast as it can for 5 s", keep_all_writers,
        {"writers": 1, "size": 64, "seconds": 5},
        (("peak_rss_mib", "writer's peak RSS", "MiB"),
         ("written_k", "samples written", "k"),
         ("drained_k_per_s", "reader took", "k/s"))),
    Row("fanin16", "16 KEEP_ALL writers, 64 B as fast as they can, to 1 reader", keep_all_writers,
        {"writers": 16, "size": 64, "seconds": 5},
        (("drained_k_per_s", "reader took", "k/s"),
         ("peak_rss_mib", "largest writer's peak RSS", "MiB"))),
)

# ------------------------------------------------------------------ driver


def side_command(build: str, side: Side) -> Optional[List[str]]:
    exe = os.path.abspath(os.path.join(build, "bench", side.binary))
    return [exe, *side.options] if os.access(exe, os.X_OK) else None


def run_rows(args, directory: str) -> dict:
    results: dict = {
        "context": {
            "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "nproc": os.cpu_count(),
            "cpu": cpu_model(),
            "load": os.getloadavg()[0],
            "runs": args.runs,
            "idle_s": args.idle_s,
        },
        "rows": {},
        "notes": [],
    }
    log_path = os.path.join(directory, "around.log")
    with open(log_path, "w", encoding="utf-8") as log:
        for row in ROWS:
            if args.only and row.key not in args.only:
                continue
            print(f"bench-around: {row.key} ...", end="", file=sys.stderr, flush=True)
            started = time.monotonic()
            figures: Dict[str, Dict[str, List[float]]] = {s: {} for s in row.sides}
            for _ in range(args.runs):
                for side in SIDES:
                    if side.name not in row.sides:
                        continue
                    command = side_command(args.build, side)
                    if command is None:
                        note = f"{side.name}: {side.binary} not built"
                        if note not in results["notes"]:
                            results["notes"].append(note)
                        continue
                    log.write(f"--- {row.key} {side.name}\n")
                    log.flush()
                    try:
                        out = row.scenario(Run(command, log, args.idle_s, args.cpus), **row.params)
                    except (RunFailed, OSError) as e:
                        results["notes"].append(f"{row.key}, {side.name}: {e}")
                        continue
                    for k, v in out.items():
                        figures[side.name].setdefault(k, []).append(v)
            results["rows"][row.key] = figures
            print(f" {time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)
    results["context"]["load_end"] = os.getloadavg()[0]
    return results


def cpu_model() -> str:
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor()


def fmt(x: Optional[float]) -> str:
    if x is None:
        return "n/a"
    if x == 0:
        return "0"
    if abs(x) >= 100:
        return f"{x:,.0f}"
    if abs(x) >= 10:
        return f"{x:.1f}"
    return f"{x:.3g}" if abs(x) < 1 else f"{x:.2f}"


def table(results: dict) -> str:
    names = [s.name for s in SIDES]
    header = ["row", "figure", "unit", *names, "ours/peer", "udpv4/peer"]
    lines = [header]
    for row in ROWS:
        figures = results["rows"].get(row.key)
        if figures is None:
            continue
        for i, (key, what, unit) in enumerate(row.figures):
            medians = {}
            for n in names:
                values = figures.get(n, {}).get(key)
                medians[n] = statistics.median(values) if values else None

            def ratio(n: str) -> str:
                a, b = medians.get(n), medians.get("peer")
                return "" if a is None or not b else f"{a / b:.2f}"

            lines.append([row.label if i == 0 else "", what, unit, *[fmt(medians[n]) for n in names],
                          ratio("ours"), ratio("ours udpv4")])
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    numeric = set(range(3, len(header)))

    def one(line: List[str]) -> str:
        return "  ".join(c.rjust(w) if i in numeric else c.ljust(w)
                         for i, (c, w) in enumerate(zip(line, widths))).rstrip()

    text = ["Around the data path", "", one(lines[0]), "  ".join("-" * w for w in widths)]
    text += [one(line) for line in lines[1:]]
    c = results["context"]
    text.append("")
    text.append(f"medians of {c['runs']} alternating runs; idle window {c['idle_s']} s; {c['date']}; "
                f"{c['nproc']} x {c['cpu']}; load average {c['load']:.1f} at the start"
                + (f", {c['load_end']:.1f} at the end" if "load_end" in c else ""))
    text.extend("  n/a: " + n for n in results.get("notes", []))
    return "\n".join(text)


# ----------------------------------------------------------------- profile


def profile(args, directory: str) -> None:
    """The 10 x 100 case, our first process under callgrind: one dump at
    the match, one after the idle window."""
    valgrind, control = (shutil.which(t) for t in ("valgrind", "callgrind_control"))
    command = side_command(args.build, SIDES[0])
    if not (valgrind and control and command):
        print("bench-around: --profile needs valgrind and our program built", file=sys.stderr)
        return
    out = os.path.join(directory, "around-callgrind.out")
    for old in (f for f in os.listdir(directory) if f.startswith("around-callgrind.out")):
        os.remove(os.path.join(directory, old))
    procs, pairs = 10, 50
    with open(os.path.join(directory, "around-profile.log"), "w", encoding="utf-8") as log:
        # Names written out in every dump: a later dump refers to none of an
        # earlier one.
        profiled = Child([valgrind, "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
                          f"--callgrind-out-file={out}", *command,
                          "scale", str(pairs), str(procs)], log)
        children = [profiled] + [Child(command + ["scale", str(pairs), str(procs)], log) for _ in range(procs - 1)]
        try:
            for c in children:
                c.expect("MATCHED", 600)
            subprocess.run([control, "--dump=matched", str(profiled.pid)], stdout=log, stderr=log, timeout=120,
                           check=False)
            time.sleep(SETTLE_S + args.idle_s)
            subprocess.run([control, "--dump=idle", str(profiled.pid)], stdout=log, stderr=log, timeout=120,
                           check=False)
        finally:
            stop_all(children)
    dumps = sorted(f for f in os.listdir(directory) if f.startswith("around-callgrind.out."))
    for phase, dump in zip(("matched", "idle"), dumps):
        with open(os.path.join(directory, dump), encoding="utf-8", errors="replace") as f:
            text = callgrind_top(f.read())
        with open(os.path.join(directory, f"around-profile-{phase}.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        print(f"bench-around: {phase}: {os.path.join(directory, f'around-profile-{phase}.txt')} ({dump})",
              file=sys.stderr)


def startup_order(args, directory: str, path: str) -> None:
    """Writes to path the functions of our program that run from its start
    until a participant with a few local pairs matched, and while it ends:
    one symbol a line, sorted. The release build places them together
    (cmake/StartupOrder.txt), so that start-up touches few pages of code."""
    valgrind = shutil.which("valgrind")
    command = side_command(args.build, SIDES[0])
    if not (valgrind and command):
        print("bench-around: --startup-order needs valgrind and our program built", file=sys.stderr)
        return
    out = os.path.join(directory, "startup-callgrind.out")
    with open(out + ".log", "w", encoding="utf-8") as log:
        child = Child([valgrind, "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                       f"--callgrind-out-file={out}", *command, "scale", "4", "1"], log)
        try:
            child.expect("MATCHED", 600)
        finally:
            child.stop(120)
    with open(out, encoding="utf-8", errors="replace") as f:
        symbols = startup_symbols(f.read(), command[0])
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(s + "\n" for s in symbols))
    os.remove(out)
    print(f"bench-around: {len(symbols)} functions into {path}", file=sys.stderr)


def startup_symbols(dump: str, program: str) -> List[str]:
    """The functions of program that a callgrind dump, written with its names
    uncompressed and not demangled, saw run; a recursion level suffix ("'2")
    is not part of the name. Valgrind places the code of a section it does
    not know in no object ("???"): the ordered start-up code of a release
    build is such."""
    symbols = set()
    obj = ""
    for line in dump.splitlines():
        if line.startswith("ob="):
            obj = line[3:]
        elif line.startswith("fn=") and obj in (program, "???"):
            name = line[3:].split("'")[0]
            if name and not name.startswith(("0x", "(")):
                symbols.add(name)
    return sorted(symbols)


def callgrind_top(dump: str, count: int = 25) -> str:
    """The functions with the most instructions of their own, and with the
    most including their callees, from a callgrind dump written with its
    names uncompressed."""
    own: Dict[str, int] = {}
    inclusive: Dict[str, int] = {}
    function = "?"
    call_cost_next = False
    total = 0
    for line in dump.splitlines():
        if line.startswith("fn="):
            function = line[3:]
        elif line.startswith("calls="):
            call_cost_next = True
        elif line.startswith("summary:"):
            total = int(line.split()[1])
        elif line[:1].isdigit() or line[:1] in "+-*":
            parts = line.split()
            cost = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
            inclusive[function] = inclusive.get(function, 0) + cost
            if not call_cost_next:
                own[function] = own.get(function, 0) + cost
            call_cost_next = False
    total = total or sum(own.values()) or 1
    out = [f"instructions: {total:,}"]
    for title, costs in (("own", own), ("inclusive (recursion counted more than once)", inclusive)):
        out.append(f"\n{title}:")
        for name, cost in sorted(costs.items(), key=lambda kv: -kv[1])[:count]:
            out.append(f"{100.0 * cost / total:6.2f}%  {name}")
    return "\n".join(out) + "\n"


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", help="release tree with the bench programs: run them first")
    parser.add_argument("--results", help="directory of the results (default <build>/results)")
    parser.add_argument("--runs", type=int, default=3, help="alternating runs per side (default 3)")
    parser.add_argument("--idle-s", type=float, default=5.0,
                        help="idle window in seconds (default 5; 30 for the full figure)")
    parser.add_argument("--cpus", default="0-2",
                        help="the CPUs (taskset's list) of the pinned rows: hogrt, hogrt1k, rt1k (default 0-2)")
    parser.add_argument("--only", nargs="*", help="only these rows: " + ", ".join(r.key for r in ROWS))
    parser.add_argument("--profile", action="store_true", help="profile our 10 x 100 case instead")
    parser.add_argument("--startup-order", metavar="FILE",
                        help="write the functions our start-up runs into FILE instead (cmake/StartupOrder.txt)")
    args = parser.parse_args(argv)
    if args.build is None and args.results is None:
        parser.error("give --build or --results")
    directory = os.path.abspath(args.results or os.path.join(args.build, "results"))
    path = os.path.join(directory, "around.json")
    if args.build is not None:
        if os.environ.get("DDS_C_IN_NETNS") != "1":
            # Never on the machine's interfaces.
            os.execv("/bin/bash", ["bash", NETNS, sys.executable, os.path.abspath(__file__), *argv])
        os.makedirs(directory, exist_ok=True)
        if args.startup_order:
            startup_order(args, directory, args.startup_order)
            return 0
        if args.profile:
            profile(args, directory)
            return 0
        results = run_rows(args, directory)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1)
    else:
        with open(path, encoding="utf-8") as f:
            results = json.load(f)
    print(table(results))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
