// The peer roles of the type-consistency tests: a DDS participant of its
// own process with one writer or reader of the topic "Shapes", whose type
// it registers under TYPE_NAME in one of three shapes, found by discovery
// on the wire.
//
//   tc-writer DOMAIN SHAPE TYPE_NAME [PARTICIPANT]
//   tc-reader DOMAIN SHAPE TYPE_NAME CONSISTENCY [PARTICIPANT]
//   tc-recorder DOMAIN pub|sub
//
// SHAPE: "long" (struct { long x; }), "double" (struct { double x; }) or
// "optional" (struct { long x; @optional long y; }), all appendable; or
// "sensor-long", "sensor-double", "sensor-optional" (struct { @key long id;
// long value; }, double value, @optional double value), built member by
// member with the type-code factory, each maybe followed by "-unit" (a
// third member string<64> unit) or "-ll" (long long count); beside an
// optional value the third member is optional too; or "xml-unit", the
// type of "sensor-double-unit" from an XML type library.
// CONSISTENCY: the reader's type-consistency kind, "allow" or "disallow".
// PARTICIPANT: "default"; "silent", a participant that announces its
// types by identifier only (no type objects), as other vendors do; or
// "silent-lookup", the same with the type-lookup channels enabled.
// Each waits (15 s at most) until its endpoint matched, saw an
// incompatible QoS or its topic an inconsistent topic. A matched writer
// writes x = 1, 2, 3 and prints "ACKED rc" (wait_for_acknowledgments);
// a matched reader prints "GOT n sum" for the samples it took (within 5 s,
// until 3 came). Then, after a pause for late events, both print
// "STATUS matched incompatible policy inconsistent": the total matched
// count, the total incompatible-QoS count and its last policy id, and the
// topic's total inconsistent-topic count. The writer lingers 3 s.
//
// tc-recorder knows nothing of the topic's type: it takes it from the
// first DCPSPublication (pub) or DCPSSubscription (sub) sample of topic
// "Shapes" that carries a type code, printing "TYPE name members object"
// (members joined by commas; object 1 when the sample had its type object)
// or "NO TYPE name" for a sample without one. It registers that type with
// the dynamic-data type support and makes a reader that prints "GOT n sum"
// as tc-reader does, or a writer that writes as tc-writer does (id and a
// double value) and prints "ACKED rc".
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int typeConsistencyRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
