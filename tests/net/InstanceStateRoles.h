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
// disposed (or 20 s passed), "STATES <k0> <k1> <k2>" with their instance states
// ("alive", "disposed", "no_writers" or "none"). It ends when DIR/done
// exists (or 90 s passed).
//
//   lw-writer DIR DOMAIN
//
// A reliable writer of the keyed-string topic "LostWriterSquares" (lease
// 2 s) that writes k0 and k1 once a reader matched, prints "WRITTEN", and
// waits to be killed (or 90 s).
//
//   lw-reader DIR DOMAIN MODE
//
// A reliable KEEP_LAST 1 reader of that topic. MODE "take" takes every
// sample as it comes (the take-in-a-listener pattern); "read" reads and
// keeps them. Prints "SEEN" once both keys came, "LOST" once the writer is
// no longer matched, then, once both instances were told the writer is
// gone (or 10 s passed), "GONE <k0> <k1>": per key, "invalid" when a sample
// without data said NOT_ALIVE_NO_WRITERS, else the instance state a read
// shows ("alive", "no_writers", "none"). Ends when DIR/done exists.
//
//   lc-writer - DOMAIN COUNT
//
// A reliable KEEP_LAST 1 writer of the keyed-string topic "CycledSquares"
// that, once a reader matched, registers, writes, disposes and unregisters
// COUNT instances ("k0", "k1", ...) at a thousand a second, then writes
// the key "end", prints "SENT rc" once every reader acknowledged (rc of the
// wait) and stays until released.
//
//   lc-reader - DOMAIN
//
// A reliable KEEP_LAST 1 reader of that topic that takes whatever comes as
// soon as it comes until the key "end" came (or 60 s passed), then prints
// "COUNTS valid invalid lost last_reason": the valid samples taken (the
// "end" not counted), the samples without data, and its sample-lost
// status; " unfinished" follows when "end" never came.
//
//   ad-writer DIR DOMAIN MODE
//
// A reliable writer of the keyed-string topic "AutodisposedSquares" that
// disposes the instances it unregisters: once a reader matched it writes
// "k" and prints "WRITTEN"; once DIR/go exists it unregisters "k" (MODE
// "unregister") or is deleted (MODE "delete"), prints "DONE" and stays
// until released.
//
//   ad-reader - DOMAIN
//
// A reliable KEEP_ALL reader of that topic: prints "MATCHED", then, once
// "k" is no longer alive (or 20 s passed), "STATE <state>" as is-reader
// names them, and stays until released.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int instanceStateRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
