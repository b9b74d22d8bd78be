// The peer roles of the lossy-link tests: a reliable KEEP_ALL writer and
// reader of octet samples on two hosts (TwoHosts.h), each a participant of
// its own process over UDPv4 alone that finds the other at its address, and
// the bridge that joins the hosts' links through a middle namespace.
//
//   ll-writer DOMAIN PEER COUNT SIZE
//
// Waits for the reader and prints "MATCHED", writes COUNT samples of SIZE
// octets, each carrying its index and a pattern of its own, prints "ACKED
// rc" with the result of waiting (90 s at most) for their acknowledgment,
// then stays until the reader went (at most a minute).
//
//   ll-reader DOMAIN PEER COUNT SIZE PATIENCE_MS
//
// Waits for the writer and prints "MATCHED", takes until COUNT samples came
// (or PATIENCE_MS passed) and prints "GOT n INTACT k": the samples taken and
// how many of them had the size and content written.
//
//   ll-bridge IF_A IF_B SECONDS DELAYED_PERCENT DUPLICATED_PERCENT
//
// Forwards every frame that arrives on one interface out of the other, for
// SECONDS at most: DELAYED_PERCENT of them after a delay drawn evenly from
// 10 to 90 ms (so that they overtake each other and the rest), the others
// at once, and DUPLICATED_PERCENT twice. Prints "BRIDGING" once it listens
// on both.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int lossyLinkRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
