// The peer role of the application-acknowledgment tests (AppAckNetTest.cpp):
// a UDPv4 participant of its own process with one reliable keyed-string
// reader whose acknowledgment kind MODE names.
//
//   aa-reader DOMAIN TOPIC MODE DIR
//
// MODE "auto": the reader acknowledges automatically (each sample taken,
// its loan given back); "auto-durable": the same, transient-local; "explicit": it acknowledges each sample it took,
// with the response "response-VALUE", once DIR/ack exists, and prints
// "ACKED count"; "all": it acknowledges all it has had, with the response
// "all", once DIR/ack exists, and prints "ACKED all"; "silent": it asks for
// explicit acknowledgment and never
// gives any. Unconfirmed acknowledgments go again every 100 ms. It prints
// "READY" once its reader exists and "GOT sn" for each sample taken, and
// ends once DIR/stop exists (or after a minute).
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int appAckRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
