// The peer roles of the late-joiner tests: a reliable TRANSIENT_LOCAL
// KEEP_LAST writer of octet samples and a reader of the same QoS that
// joins after the first writes, each a participant of its own process
// that finds the other by discovery over one transport.
//
//   lj-writer DOMAIN KIND DEPTH SIZE DIR
//
// Writes 20 samples of SIZE octets (each starting with its index), prints
// "WRITTEN", waits for a reader and prints "MATCHED", then "ACKED rc" with
// the result of waiting (a minute at most) for the acknowledgment of its
// history. Once DIR/go exists it writes 20 more and prints "ACKED rc"
// again. It stays until DIR/done exists (at most a minute).
//
//   lj-reader DOMAIN KIND DEPTH SIZE DIR
//
// Waits for the writer and prints "MATCHED", takes until DEPTH samples
// came and prints "STORED i i ...", their indices, then takes until sample
// 39 came and prints "LIVE i i ...", the indices taken since (30 s at most
// for each). It stays until DIR/done exists (at most a minute).
//
// KIND is udpv4 or shmem, the participants' only transport; DEPTH is the
// history depth of both.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int lateJoinerRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
