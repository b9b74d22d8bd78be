// The peer roles of the repair tests: a reliable writer and KEEP_ALL reader
// of octet samples, each a participant of its own process found by
// discovery over UDPv4 alone.
//
//   rep-writer DOMAIN COUNT GO_FILE HEARTBEAT_PERIOD_MS [DEPTH]
//
// (KEEP_LAST DEPTH instead of KEEP_ALL when DEPTH is given.)
// Waits for the reader and prints "MATCHED", then waits for GO_FILE to
// exist (the test has set the network up by then), writes COUNT samples,
// each carrying its index, and prints "ACKED rc" with the result of waiting
// for their acknowledgment. Its periodic heartbeats (fast and late-joiner
// ones too) go every HEARTBEAT_PERIOD_MS.
//
//   rep-reader DOMAIN COUNT PATIENCE_MS DONE_FILE
//
// Waits for the writer and prints "MATCHED", then takes until COUNT samples
// came (or PATIENCE_MS passed) and prints "GOT n ORDERED o DUPLICATES d": the
// samples taken, how many of them came right after the one before, and how
// many repeated an index already taken; it then stays until DONE_FILE
// exists (at most a minute).
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int repairRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
