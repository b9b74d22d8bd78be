// The peer roles of the cross-process data-path tests: a DDS participant
// with one keyed-string writer or reader, told of its peer endpoint through
// the core's remote-endpoint hook (files in a directory both share), since
// no discovery runs on the wire yet.
//
//   dds-writer DIR DOMAIN KIND RELIABLE DURABLE COUNT
//   dds-reader DIR DOMAIN KIND RELIABLE DURABLE COUNT
//
// KIND is udpv4 or shmem (the peer's locators of that transport only);
// RELIABLE and DURABLE are 0 or 1; the writer writes COUNT samples over
// three instances, then disposes "k0" and unregisters "k1". The reader
// prints one line per sample taken ("GOT key value", "DISPOSED key",
// "UNREGISTERED key"), then "LOST n" and "END" once it saw both the dispose
// and the unregister (or its deadline passed).
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int remoteDataRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
