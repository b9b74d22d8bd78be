// The roles of the endpoint-churn memory test (EndpointChurnMemoryTest.cpp)
// and of its long soak.
//
//   churn-peer DOMAIN PARTICIPANTS TOPICS SLOTS MIN_MS MAX_MS ROUNDS SECONDS SEED
//
// PARTICIPANTS participants of the domain with the default transports, each
// with TOPICS keyed-string topics ("Churn0", "Churn1", ...) and SLOTS
// endpoints. A round waits MIN_MS to MAX_MS (at random), then in every
// participant deletes one endpoint at random (with its listener, wait-set,
// status and read conditions and, for some, its own publisher or
// subscriber) and creates another in its place: a reliable KEEP_ALL or
// best-effort writer or reader of a random topic. Writers write a few
// samples each round; readers take what their read condition and wait-set
// show. After each round it prints "MEMORY ROUND n INUSE bytes RSS kib": the
// bytes the allocator holds for the process and its resident memory. After
// ROUNDS rounds (0: no limit), or SECONDS seconds, it prints "DONE" and
// stays until its parent releases it (or 60 s pass), then closes.
//
//   churn-soak MINUTES PROCESSES KILLS
//
// The long run (docs/benchmarks.md): PROCESSES churn peers of four
// participants, twenty topics and six endpoints each, one round every 1 to 4 s, for
// MINUTES minutes; with KILLS 1, every process but the first two is killed
// and started again every 20 to 60 s. Each minute it prints the resident
// memory and the allocator's bytes of the two processes never killed.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int churnRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
