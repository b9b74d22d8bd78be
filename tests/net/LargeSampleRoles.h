// The peer roles of the large-sample tests: a reliable KEEP_ALL writer of
// octet samples larger than a datagram, reached by one reader over shared
// memory and one over UDPv4, each a participant of its own process found by
// discovery.
//
//   big-writer DOMAIN READERS COUNT SIZES DONE_FILE [PACE_DIR]
//
// Shared memory and UDPv4. Waits for READERS readers and prints "MATCHED",
// writes COUNT samples, sample i of the i-th size of SIZES (comma-separated
// octet counts, taken in turn), each carrying its index and a pattern of
// its own, prints "ACKED rc" with the result of waiting for their
// acknowledgment, then stays until DONE_FILE exists (at most a minute).
// With PACE_DIR, the next sample goes once the reader took the last (the
// file PACE_DIR/taken-i exists), or 5 s after it went.
//
//   big-reader DOMAIN KIND COUNT SIZES CAPTURE_FILE DONE_FILE [PACE_DIR]
//
// KIND is shmem or udpv4, its only transport. Captures what its
// participant receives into CAPTURE_FILE (pcap; "-": none), waits for the
// writer and prints "MATCHED", takes until COUNT samples came (30 s at
// most) and prints "GOT n INTACT k": the samples taken and how many of them
// had the size and content written. It then stops the capture and stays
// until DONE_FILE exists (at most a minute). Reliable, KEEP_ALL; with
// PACE_DIR, a default (best-effort) reader that makes PACE_DIR/taken-i for
// each sample i it takes.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int largeSampleRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
