// The peer roles of the stopped-reader tests: a reliable writer and
// reliable readers, each a participant of its own process with the default
// transports (UDPv4 alone where the domain is given as "udp:N"). The parent
// stops a reader (SIGSTOP) before it lets the writer go.
//
//   ur-writer DOMAIN SIZE RATE SECONDS [DEPTH [HEARTBEAT_MS [READERS]]]
//
// A KEEP_LAST DEPTH writer (4 when not given) with the given heartbeat
// period (the default when 0): prints "MATCHED" once READERS readers (2)
// matched, waits for SIGUSR1, then writes samples of SIZE octets (each
// starting with its index), RATE a second for SECONDS, and prints "WROTE OK
// n RSS_GROWTH kib": the writes answered OK and how far the process's
// resident memory rose above what it was after the first second of writing
// (its largest reading, taken at each write). It then stays until the
// parent ends it (SIGUSR1).
//
//   ur-flood DOMAIN COUNT
//
// A KEEP_ALL writer with the default resource limits and blocking time:
// prints "MATCHED" once a reader matched, waits for SIGUSR1, then writes up
// to COUNT 64-octet samples as fast as it can, stopping at the first that
// is not answered OK, and prints "WROTE OK n TIMEOUT t GROWTH kib": the
// writes answered OK, how many answered TIMEOUT (0 or 1), and how far the
// bytes it holds rose over the writes (allocatorInUseBytes). At the next
// SIGUSR1 it writes ten more and prints "AFTER OK n" once the reader
// acknowledged everything, and stays until the parent ends it (SIGUSR1).
//
//   ur-reader DOMAIN [EXPECT]
//
// A reliable KEEP_ALL reader that takes as samples come: prints "READY"
// once it matched the writer, "GOT n" once it took EXPECT samples (when
// given), then "RECEIVED COUNT n LONGEST_WAIT ms" once the writer went (or
// 60 s passed): the samples taken, and the longest time between two of
// them after the first.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int stoppedReaderRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
