// The peer roles of the slow-reader tests: one writer and two readers of the
// keyed-string topic "Slow", each a participant of its own process, in one
// of the modes of openKeyedStringParticipant. The parent stops one reader
// (SIGSTOP) before it lets the writer go.
//
//   sr-writer DOMAIN MODE KIND COUNT
//
// KIND is "best-effort", "keep-last" (reliable, KEEP_LAST 10) or "keep-all"
// (reliable, KEEP_ALL with room for 100 samples, more than a shared-memory
// queue holds, max_blocking_time 300 ms).
// Prints "MATCHED" once both readers matched, waits for SIGUSR1, then writes
// up to COUNT samples of the one instance "k", one a millisecond, the
// values 0, 1, ... (8 s at most), and prints "WROTE OK n SUM s TIMEOUT t
// OTHER o SLOWEST ms TIMEDOUT_AFTER ms": the writes answered OK, the sum of
// their values, those answered TIMEOUT, any other answer, the longest write
// and the shortest write that answered TIMEOUT (0: none). A reliable writer
// then prints "ACKED rc", the result of waiting 20 s for acknowledgments.
//
//   sr-reader DOMAIN MODE RELIABLE
//
// A KEEP_ALL reader, reliable when RELIABLE is 1, taking every few
// milliseconds: prints "READY" once it matched the writer and, once the
// writer went (or 60 s passed), "RECEIVED COUNT n SUM s": the distinct values
// taken and their sum.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int slowReaderRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
