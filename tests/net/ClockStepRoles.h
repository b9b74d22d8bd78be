// The peer roles of the clock tests (ClockStepTest.cpp): a UDPv4
// participant whose wall clock steps (support/SteppedWallClock.h) in the
// middle of a stream, or runs apart from the parent's from its start
// (DDS_C_TEST_WALL_OFFSET_MS).
//
//   cs-filter-reader DOMAIN TOPIC STEP_MS
//     A reliable reader with a time-based filter of 100 ms and a deadline
//     of 300 ms. One second after the first sample it steps its clock by
//     STEP_MS, then counts what it accepts for 1.5 s more and prints
//     "ACCEPTED BEFORE b AFTER a"; then "MISSED COUNT n", the deadline misses in the
//     next 2 s (the parent stops writing once it read ACCEPTED).
//   cs-liveliness-writer DOMAIN TOPIC STEP_MS
//     A writer of MANUAL_BY_PARTICIPANT liveliness (lease 500 ms) and a
//     deadline of 300 ms that, once matched, writes every 10 ms: one
//     second, then it steps its clock by STEP_MS and writes one second
//     more. Then it writes nothing and prints "STOPPED LOST n MISSED m
//     EARLY e": the liveliness it lost and the deadline misses in the
//     2.5 s after, and the liveliness it lost while it wrote.
//   cs-lifespan-reader DOMAIN TOPIC EXPECT WAIT_MS DURABLE
//     A reliable KEEP_ALL reader (TRANSIENT_LOCAL when DURABLE is 1) that
//     prints READY, reads (without taking) until it holds EXPECT samples
//     (20 s at most), waits WAIT_MS and prints "HELD COUNT n VALUES v,...
//     LEFT m": the most it held and their values, and what it held after the
//     wait. It stays until released.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "dds_c/dds_c.h"

namespace nettest {

// The engines of the roles, which the one-process cases run as well (in a
// thread of their own where the role would be another process).
constexpr int kClockFilterMs = 100;
constexpr int kClockDeadlineMs = 300;
constexpr int kClockLeaseMs = 500;

// The QoS of the filter reader and of the liveliness writer (and of the
// writer that feeds the reader, which offers the reader's deadline).
void clockFilterReaderQos(DDS_DataReaderQos &qos);
void clockLivelinessWriterQos(DDS_DataWriterQos &qos);
void clockStreamWriterQos(DDS_DataWriterQos &qos);

struct ClockFilterCounts {
    int before = -1, after = -1;  // accepted in the second before the step and the 1.5 s after it
    long missed = -1;             // deadline misses in the 2 s after
};
// The filter reader's run; accepted() is called once the counts of what
// it accepted are known (the writer stops then).
ClockFilterCounts runClockFilterReader(DDS_DataReader *reader, std::chrono::milliseconds step,
                                       const std::function<void(const ClockFilterCounts &)> &accepted);

struct ClockLivelinessCounts {
    long lostWhileWriting = -1;   // liveliness lost while it wrote
    long lost = -1, missed = -1;  // in the 2.5 s after it stopped
};
ClockLivelinessCounts runClockLivelinessWriter(DDS_DataWriter *writer, std::chrono::milliseconds step);

struct ClockLifespanCounts {
    int held = 0;        // the most the reader held before the step
    std::string values;  // theirs, comma-separated
    int kept = -1;       // held right after the step
    std::chrono::steady_clock::time_point keptAt{};
    int left = -1;  // held once the wait was over
};
// Reads until the reader holds expect samples (20 s at most), steps the
// clock by step, reads again, waits wait, reads a last time.
ClockLifespanCounts runClockLifespanReader(DDS_DataReader *reader, int expect, std::chrono::milliseconds step,
                                           std::chrono::milliseconds wait);

// Runs a role of the list above; -1 when role is none of them.
int clockStepRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
