// The peer of the type-lookup tests across processes: a participant of its
// own process (UDPv4 over loopback) that registers the type NAME (a
// structure of the structure "Inner" and a long; for "Wide", a structure of
// 130 structures of their own types) and writes nothing on a writer of the
// topic "LookedUpShapes".
//
//   tl-peer DOMAIN CHANNELS NAME
//
// CHANNELS 1: its type-lookup channels are enabled; 0: they are not. It
// prints "READY" once the writer exists and lives until it is killed (or
// 60 s passed).
#pragma once

#include <string>

#include "dds_c/dds_c.h"

namespace nettest {

// Runs the role; -1 when role is not "tl-peer".
int typeLookupRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
