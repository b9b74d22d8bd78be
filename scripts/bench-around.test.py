#!/usr/bin/env python3
"""The around-the-data-path script's reading of callgrind dumps and its
table of medians and ratios, on small fixtures (no benchmark runs)."""

import importlib.util
import os
import unittest

_spec = importlib.util.spec_from_file_location(
    "bench_around", os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench-around.py"))
ba = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ba)

# main costs 10 of its own and calls work (cost 90 through the call); work
# costs 90 of its own, 60 of it on a line given relative to the last.
DUMP = """events: Ir
summary: 100
fn=main
1 4
+1 6
cfn=work
calls=1 10
2 90
fn=work
10 30
+2 60
"""


class CallgrindTopTest(unittest.TestCase):
    def test_a_call_line_counts_for_the_caller_only_inclusively(self):
        head, own, inclusive = ba.callgrind_top(DUMP).split("\n\n")
        self.assertEqual(head, "instructions: 100")
        self.assertEqual([l.split() for l in own.splitlines()[1:]], [["90.00%", "work"], ["10.00%", "main"]])
        self.assertEqual([l.split() for l in inclusive.splitlines()[1:]], [["100.00%", "main"], ["90.00%", "work"]])


class StartupSymbolsTest(unittest.TestCase):
    def test_only_the_programs_named_functions_once_each(self):
        dump = "\n".join([
            "ob=/lib/libc.so.6", "fn=malloc", "0 5",
            "ob=/b/prog", "fn=_Z4workv", "cob=/lib/libc.so.6", "cfn=malloc", "calls=1 0", "0 5",
            "fn=_Z4workv'2", "0 1", "fn=0x0000000000001040", "0 1", "fn=(below main)", "0 1", "fn=main", "0 1",
            "ob=???", "fn=_Z5startv", "0 1",
        ])
        self.assertEqual(ba.startup_symbols(dump, "/b/prog"), ["_Z4workv", "_Z5startv", "main"])


class TableTest(unittest.TestCase):
    def test_medians_ratios_and_what_is_missing(self):
        results = {
            "context": {"runs": 3, "idle_s": 5, "date": "d", "nproc": 8, "cpu": "c", "load": 1.0},
            "rows": {"alone": {"ours": {"rss_mib": [30.0, 10.0, 20.0]}, "ours udpv4": {},
                               "peer": {"rss_mib": [5.0, 4.0, 6.0]}}},
            "notes": ["alone, ours udpv4: process 1 ended (exit 2)"],
        }
        text = ba.table(results)
        row = [l for l in text.splitlines() if l.startswith("a participant alone")][0].split()
        # ours 20 (median), ours udpv4 none, peer 5, ours/peer 4.00, no udpv4 ratio.
        self.assertEqual(row[-5:], ["MiB", "20.0", "n/a", "5.00", "4.00"])
        self.assertIn("n/a: alone, ours udpv4: process 1 ended (exit 2)", text)
        self.assertNotIn("10 processes", text)


if __name__ == "__main__":
    unittest.main()
