// The peer role of the fake-participant flood tests: a participant that a
// flood of forged participant announcements is aimed at.
//
//   flood-target DOMAIN SECONDS
//
// A participant of the default QoS with a keyed-string writer and reader
// of the topic "FloodFruit" (so that it has endpoints to announce). It
// prints "READY" once enabled, then every second for SECONDS
// "PARTICIPANTS n" (the participants it has discovered), then "CPU us"
// (the processor time the process used, user and system) and ends.
#pragma once

#include <string>

namespace nettest {

// Runs the role above; -1 when role is not it.
int floodRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
