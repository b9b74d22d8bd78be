// The peer roles of the cross-process instance-state recovery test: DDS
// participants of their own processes (UDPv4 over loopback, participant
// lease 2 s) that share the keyed-string topic "RecoveredSquares" and wait
// for each other through files in a directory DIR they share.
//
//   is-writer DIR DOMAIN
//
// A reliable, volatile writer that recovers instance states writes k0, k1
// and k2, and once a reader matched prints "WRITTEN". When DIR/cut exists
// it disposes k1, unregisters k2 and prints "CHANGED". It ends when DIR/done
// exists (or 90 s passed).
//
//   is-reader DIR DOMAIN
//
// A reliable reader that recovers instance states: prints "SEEN n" once it
// read the three instances alive (n: how many), "LOST" once the writer is
// no longer matched, "FOUND" once it is matched again, then, when k1 shows
// disposed (or 20 s passed), "STATES <k1> <k2>" with their instance states
// ("alive", "disposed", "no_writers" or "none"). It ends when DIR/done
// exists (or 90 s passed).
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int instanceStateRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
