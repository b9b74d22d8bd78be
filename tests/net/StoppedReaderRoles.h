// The peer roles of the stopped-reader memory tests: a reliable KEEP_LAST 4
// writer of large octet samples and two reliable readers, each a
// participant of its own process with the default transports. The parent
// stops one reader (SIGSTOP) before it lets the writer go.
//
//   ur-writer DOMAIN SIZE RATE SECONDS
//
// Prints "MATCHED" once both readers matched, waits for SIGUSR1, then
// writes samples of SIZE octets (each starting with its index), RATE a
// second for SECONDS, and prints "WROTE OK n RSS_GROWTH kib": the writes
// answered OK and how far the process's resident memory rose above what it
// was after the first second of writing (its largest reading, taken at each
// write). It then stays until the parent ends it.
//
//   ur-reader DOMAIN
//
// A reliable KEEP_ALL reader that takes as samples come: prints "READY"
// once it matched the writer, then "RECEIVED COUNT n LONGEST_WAIT ms" once
// the writer went (or 60 s passed): the samples taken, and the longest time
// between two of them after the first.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int stoppedReaderRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
