// The peer role of the sample-status tests (SampleStatusNetTest.cpp): a
// UDPv4 participant with one reliable KEEP_ALL keyed-string writer.
//
//   ss-writer DOMAIN TOPIC READERS COUNT
//
// Once READERS readers matched it writes COUNT samples over three
// instances (keys "k<i % 3>", values "<i>"), prints "WROTE", then "ACKED rc"
// with the result of waiting (30 s at most) for every reader to acknowledge
// them all, then waits (30 s at most) for the readers to go.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int sampleStatusRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
