// The peer roles of the static endpoint discovery test: a DDS participant
// of its own process that discovers its peer participant on the wire but
// learns the peer's endpoint only from its own endpoint discovery plug-in,
// which asserts it by hand.
//
//   static-writer DOMAIN DIR COUNT
//   static-reader DOMAIN DIR COUNT
//
// Each side prints "LOCAL writer+ StaticFruit" (or "reader+") once its
// plug-in heard of its own endpoint, writes that endpoint's key to DIR
// ("writer" or "reader"), reads the peer's, waits for the peer's
// participant, asserts the peer endpoint and prints "MATCHED" once matched.
// The writer then writes COUNT samples over three instances and stays
// until DIR/done exists; the reader prints one "GOT key value" per sample,
// creates DIR/done once COUNT came. Both end with "END".
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int staticDiscoveryRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
