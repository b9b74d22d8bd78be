// The peer roles of the tests of networks that change under running
// participants (NetworkChangeTest.cpp): a reliable, KEEP_ALL, transient
// local writer and reader of one keyed-string instance, each a participant
// of its own process.
//
//   nc-writer DOMAIN SETUP COUNT PERIOD_MS
//
// Prints "MATCHED" once it matched a reader (with "eager" in SETUP:
// "WRITING" at once, without waiting for one), then writes the values 0 to
// COUNT - 1, one every PERIOD_MS, prints "SENT n", waits (60 s at most) for
// every matched reader to acknowledge them and prints "ACKED rc", and stays
// until its parent releases it (two minutes at most).
//
//   nc-reader DOMAIN SETUP COUNT PATIENCE_MS
//
// Prints "MATCHED" once it matched a writer and "GOT value" per sample
// taken, until COUNT samples came or PATIENCE_MS passed, then "DONE got
// first_bad matched_total alive": how many it took, the index of the first
// sample that was not the next value (-1: none), the total count of its
// subscription-matched status (1: it never lost the writer) and the writers
// alive now.
//
// SETUP is "-" (the default participant QoS) or a comma-separated list of:
// "peer=ADDRESS" (UDPv4 alone, the address the one initial peer, no
// multicast), "peers=LIST" (the initial peers, separated by ';', the
// transports and multicast left as they are), "allow=NAME" (UDPv4 keeps to that interface or address),
// "lease=MS" (the participant lease, asserted four times per lease),
// "announce=S" (the period of the participant announcements, in seconds),
// "log=VERBOSITY" (each message logged at that verbosity printed as a line
// "LOGGED level text").
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int networkChangeRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
