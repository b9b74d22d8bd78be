// The peer roles of the type-consistency tests: a DDS participant of its
// own process with one writer or reader of the topic "Shapes", whose type
// it registers under TYPE_NAME in one of three shapes, found by discovery
// on the wire.
//
//   tc-writer DOMAIN SHAPE TYPE_NAME
//   tc-reader DOMAIN SHAPE TYPE_NAME CONSISTENCY
//
// SHAPE: "long" (struct { long x; }), "double" (struct { double x; }) or
// "optional" (struct { long x; @optional long y; }), all appendable; or
// "sensor-long", "sensor-double", "sensor-optional" (struct { @key long id;
// long value; }, double value, @optional double value), built member by
// member with the type-code factory.
// CONSISTENCY: the reader's type-consistency kind, "allow" or "disallow".
// Each waits (15 s at most) until its endpoint matched, saw an
// incompatible QoS or its topic an inconsistent topic. A matched writer
// writes x = 1, 2, 3 and prints "ACKED rc" (wait_for_acknowledgments);
// a matched reader prints "GOT n sum" for the samples it took (within 5 s,
// until 3 came). Then, after a pause for late events, both print
// "STATUS matched incompatible policy inconsistent": the total matched
// count, the total incompatible-QoS count and its last policy id, and the
// topic's total inconsistent-topic count. The writer lingers 3 s.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int typeConsistencyRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
