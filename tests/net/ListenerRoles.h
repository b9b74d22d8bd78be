// The peer roles of the listener tests (ListenerNetTest.cpp): a UDPv4
// participant of its own process with one reliable keyed-string writer or
// reader.
//
//   ls-writer DOMAIN TOPIC MS LEASE_MS
//   ls-reader DOMAIN TOPIC MS LEASE_MS
//
// It prints "READY" once its writer exists, then writes a sample every
// millisecond (keys "k0" to "k2") for MS milliseconds, prints "DONE" and
// ends by deleting its participant (its writer leaves gracefully). LEASE_MS
// is its participant lease (0: the default). ls-reader prints "READY" once
// its reader exists, takes what comes for MS milliseconds (acknowledging
// it), prints "DONE" and ends the same way.
//
//   ls-keys-writer DOMAIN TOPIC KEYS GAP_MS DEADLINE_MS
//
// Of the deadline tests: a reliable writer that offers a deadline of
// DEADLINE_MS prints "READY"; once matched, it writes one sample to each
// of KEYS keys ("k0", "k1", ...), GAP_MS apart from the match on, prints
// "WROTE" and stays, its instances alive, until released (60 s at most).
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int listenerRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
