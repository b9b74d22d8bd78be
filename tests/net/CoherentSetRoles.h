// The peer roles of the coherent-set tests: a publisher and a subscriber
// with coherent access (TOPIC or GROUP scope), each a participant of its
// own process that finds the other by discovery over one transport, with
// reliable KEEP_ALL octet samples that carry their index.
//
//   coh-writer DOMAIN KIND SCOPE SETS SIZE BYTES DIR [lose]
//
// One writer (SCOPE topic) or two writers of the same topic in the one
// publisher (SCOPE group), which write set s as samples s*SIZE ..
// s*SIZE+SIZE-1 of BYTES octets between begin and end of coherent changes,
// the group's writers taking turns. Waits for its readers, prints
// "MATCHED", waits for DIR/go, writes SETS sets, prints "ACKED" once they
// are acknowledged and stays until released. With lose (and a lease of 2
// s), it writes one set, prints "ACKED" once it is acknowledged, waits for
// DIR/lose, writes a second set and ends at once, before any repair.
//
//   coh-reader DOMAIN KIND SCOPE SETS SIZE DIR [keep]
//
// Takes everything it holds every millisecond or so, until SETS*SIZE
// samples came (or, once its writer went, a second later; a minute at
// most), and prints "TAKEN samples N takes N partial N", partial being
// the takes that gave part of a set, then "FIRST i i ..." with the
// indices of the first such take, if any. With keep, its subscriber keeps a set
// whose writer went before it was whole. Stays until released.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int coherentSetRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
