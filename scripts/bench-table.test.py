#!/usr/bin/env python3
"""The table script's reading of Google Benchmark JSON and its verdicts, on
small fixtures (no benchmark runs)."""

import importlib.util
import json
import os
import tempfile
import unittest

_spec = importlib.util.spec_from_file_location(
    "bench_table", os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench-table.py"))
bt = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(bt)


def run(name, real_time=1.0, unit="ns", **fields):
    return {"name": name, "run_name": name, "run_type": "iteration", "real_time": real_time, "time_unit": unit,
            **fields}


def aggregate(name, which, real_time, unit="ns", **fields):
    return {"name": f"{name}_{which}", "run_name": name, "run_type": "aggregate", "aggregate_name": which,
            "real_time": real_time, "time_unit": unit, **fields}


class BenchTableTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, key, benchmarks):
        with open(os.path.join(self.dir.name, key + ".json"), "w", encoding="utf-8") as f:
            json.dump({"context": {}, "benchmarks": benchmarks}, f)

    def rows(self):
        lines, notes = bt.build_table(bt.load_all(self.dir.name))
        return {line[0]: line for line in lines[1:]}, notes

    def test_names_lose_the_options_google_benchmark_appends(self):
        for given, expected in [
            ("RoundTrip/shmem/64/iterations:10000/manual_time", "RoundTrip/shmem/64"),
            ("Discovery/Crowd50In5Processes/iterations:3/manual_time", "Discovery/Crowd50In5Processes"),
            ("RoundTrip/64/real_time", "RoundTrip/64"),
            ("WriteTake/64", "WriteTake/64"),
        ]:
            self.assertEqual(bt.base_name(given), expected)

    def test_the_median_of_repetitions_is_read_and_errors_are_reasons(self):
        self.write("builtin", [
            run("WriteTake/64", 900), run("WriteTake/64", 250), run("WriteTake/64", 260),
            aggregate("WriteTake/64", "mean", 470), aggregate("WriteTake/64", "median", 260),
            aggregate("WriteTake/64", "stddev", 300),
            run("WriteTake/65536", 0, error_occurred=True, error_message="set-up failed"),
        ])
        results = bt.Results.load(os.path.join(self.dir.name, "builtin.json"))
        self.assertEqual(results.value("WriteTake/64", "time:ns"), (260.0, None))
        self.assertEqual(results.value("WriteTake/65536", "time:ns"), (None, "WriteTake/65536: set-up failed"))
        self.assertEqual(results.value("WriteTake/1024", "time:ns"), (None, "WriteTake/1024: not run"))
        rows, notes = self.rows()
        self.assertEqual(rows["write+take 64 B, one process"][1:3], ["260", "ns"])
        self.assertEqual(rows["write+take 64 B, one process"][6], "met")
        self.assertEqual(rows["write+take 64 KiB, one process"][1], "n/a")
        self.assertEqual(rows["write+take 64 KiB, one process"][6], "")
        self.assertIn("WriteTake/65536: set-up failed", notes)
        # A program that wrote nothing: its rows say why, once.
        self.assertEqual(rows["keyed write+take, 1 instance"][1], "n/a")
        self.assertEqual(sum(n.startswith("no results (core.json") for n in notes), 1)

    def test_floors_ratios_and_targets(self):
        self.write("floor", [
            run("FutexRoundTrip/64/iterations:10000/manual_time", 15, "us", median_us=10.0),
            run("UdpRoundTrip/64/iterations:10000/manual_time", 20, "us", median_us=20.0),
            run("Memcpy/65536", 1.0, "us", MB_per_s=60000.0),
        ])
        self.write("cross", [
            run("RoundTrip/shmem/64/iterations:10000/manual_time", 40, "us", median_us=25.0),
            run("RoundTrip/udpv4/64/iterations:10000/manual_time", 60, "us", median_us=48.4),
            run("Throughput/shmem/65536/1000/iterations:3/manual_time", 30, "ms", MB_per_s=3000.0),
        ])
        self.write("builtin", [aggregate("WriteTake/65536", "median", 3.0, "us")])
        self.write("memory", [run("MemoryPerInstance/0/iterations:1", bytes_per_instance=700.0)])
        rows, _ = self.rows()
        # Times over the floor; a rate's floor over the rate.
        self.assertEqual(rows["round trip 64 B shmem, median"][3:], ["10.0 (futex ping-pong)", "2.50x", "<= 25.0 us",
                                                                     "met"])
        self.assertEqual(rows["round trip 64 B udpv4, median"][6], "missed")  # 0.7 x 69 = 48.3
        self.assertEqual(rows["64 KiB reliable shmem"][4:], ["20.0x", ">= 3,000 MB/s", "met"])
        # Against two memcpy (2 us, read in us, shown in ns): 1.5x floor is 3 us, met at the bound.
        self.assertEqual(rows["write+take 64 KiB, one process"][1:],
                         ["3,000", "ns", "2,000 (2.00x memcpy)", "1.50x", "<= 1.50x floor", "met"])
        # "<" is strict.
        self.assertEqual(rows["memory per instance, core heap"][6], "missed")

    def test_the_peers_output_is_read_and_its_columns_shown_only_with_it(self):
        ping = """[21815] participant vm:21792: new
[21815] 1.000  vm:21792 size 76 mean 90.0us min 15.1us 50% 80.0us 90% 99.0us 99% 231.7us max 262.7us cnt 5000
[21815] 2.000  vm:21792 size 76 mean 52.7us min 15.1us 50% 41.0us 90% 59.1us 99% 231.7us max 262.7us cnt 9396
[21815] 2.000  rss:7.4MB vcsw:22741 ivcsw:16557 ddsperf:1%+0% recvUC:6%+14% pong:7%+19%
[21815] 3.000  vm:21792 size 76 mean 45.2us min 15.3us 50% 35.0us 90% 50.5us 99% 225.7us max 598.2us cnt 10943
[21815] 4.000  vm:21792 size 76 mean 67.4us min 20.5us 50% 39.0us 90% 125.1us 99% 448.9us max 460.9us cnt 7404
"""
        # The first second (discovery) left out; ping's latency is half the round trip.
        self.assertEqual(bt.peer_round_trip_us(ping), 78.0)
        sub = "".join(f"[1] {t}.000  size 76 total 9 lost 0 delta {d} lost 0 rate 1.0 kS/s 1.0 Mb/s (1 kS/s 1 Mb/s)\n"
                      f"[1] {t}.000  rss:8.4MB vcsw:35018 ivcsw:33837 sub:19%+10%\n"
                      for t, d in enumerate([0, 1000, 400000, 460000, 450000, 130000, 0]))
        # Only the whole seconds of the stream.
        self.assertEqual(bt.peer_samples_per_s(sub), 450000.0)
        self.assertIsNone(bt.peer_round_trip_us("ddsperf: no peers\n"))

        self.write("cross", [run("RoundTrip/udpv4/64/iterations:10000/manual_time", 90, "us", median_us=90.0)])
        rows, _ = self.rows()
        self.assertEqual(len(rows["round trip 64 B udpv4, median"]), 7)
        self.write("peer", [run("RoundTrip/udpv4/64", median_us=60.0),
                            run("Throughput/udpv4/64", 0, error_occurred=True, error_message="nothing")])
        rows, _ = self.rows()
        self.assertEqual(rows["round trip 64 B udpv4, median"][7:], ["60.0", "1.50x"])
        self.assertEqual(rows["64 B reliable udpv4"][7:], ["n/a", ""])
        self.assertEqual(rows["round trip 64 B shmem, median"][7:], ["", ""])

    def test_repair_rows_put_our_writer_beside_the_peers_writer(self):
        self.write("repair", [
            aggregate("RepairTraffic/OursToOurs/iterations:1/manual_time", "median", 3.0, "s",
                      beyond_drops_per_fragment=1.02),
            aggregate("RepairTraffic/OursToC/iterations:1/manual_time", "median", 3.0, "s",
                      beyond_drops_per_fragment=2.5),
            aggregate("RepairTraffic/CToOurs/iterations:1/manual_time", "median", 1.0, "s",
                      beyond_drops_per_fragment=1.25),
            run("RepairTraffic/OursToCxx/iterations:1/manual_time", 0, error_occurred=True,
                error_message="the Cxx peer is not installed"),
            run("RepairTraffic/CxxToOurs/iterations:1/manual_time", 0, error_occurred=True,
                error_message="the Cxx peer is not installed"),
        ])
        rows, notes = self.rows()
        # The peer's columns come with these rows alone (no ddsperf results):
        # blank for rows whose peer program left nothing.
        self.assertEqual(rows["repair frames per fragment, ours to ours"][1:],
                         ["1.02", "frames", "", "", "<= 1.50 frames", "met", "", ""])
        self.assertEqual(rows["repair frames per fragment, with the C peer"][1:],
                         ["2.50", "frames", "", "", "<= 1.50 frames", "missed", "1.25", "2.00x"])
        self.assertEqual(rows["repair frames per fragment, with the C++ peer"][7:], ["n/a", ""])
        self.assertEqual(rows["round trip 64 B udpv4, median"][7:], ["", ""])
        self.assertIn("RepairTraffic/OursToCxx: the Cxx peer is not installed", notes)
        self.assertFalse(any(n.startswith("no results (peer.json") for n in notes))

    def test_numbers_keep_at_least_three_significant_figures(self):
        for given, expected in [(0.123456, "0.123"), (72.44, "72.4"), (962.4, "962"), (331670.2, "331,670"),
                                (None, "n/a"), (0, "0")]:
            self.assertEqual(bt.fmt(given), expected)


if __name__ == "__main__":
    unittest.main()
