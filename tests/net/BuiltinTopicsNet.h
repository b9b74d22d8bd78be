// The peer of the builtin-topic tests across processes: a participant of
// its own process with its builtin readers, a topic, a writer and a reader,
// which it changes step by step when the test tells it to (SIGUSR1).
//
//   builtin-peer DOMAIN
//
// It prints "READY" once its entities exist, then at each SIGUSR1 the next
// step: "CHANGED" (the writer's user data and deadline changed), "WRITER_GONE"
// (the writer deleted), "GONE" (the participant deleted; it then ends). A
// step that does not come within 30 s ends it with status 1.
#pragma once

#include <string>

namespace nettest {

// Runs the role; -1 when role is not "builtin-peer".
int builtinTopicsRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
