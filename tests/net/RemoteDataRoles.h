// The peer roles of the cross-process data-path tests: a DDS participant
// with one keyed-string writer or reader, told of its peer endpoint through
// the core's remote-endpoint hook (files in a directory both share), since
// no discovery runs on the wire yet.
//
//   dds-writer DIR DOMAIN KIND RELIABLE DURABLE COUNT [LEASE_MS [BIG [LIVELINESS [PAD [FILTER]]]]]
//   dds-reader DIR DOMAIN KIND RELIABLE DURABLE COUNT [LEASE_MS [BIG [LIVELINESS [PAD [FILTER]]]]]
//
// KIND is udpv4 or shmem (the peer's locators of that transport only);
// RELIABLE and DURABLE are 0 or 1; the writer writes COUNT samples over
// three instances (then, with BIG, one sample of key "big" whose value has
// BIG characters), then registers and disposes "k9" (its key travels with
// the dispose), disposes "k0" and unregisters "k1". The reader
// prints one line per sample taken ("GOT key value", "BIG 1" when the big
// value arrived intact, "BIG 0" otherwise, "DISPOSED key",
// "UNREGISTERED key"), then "LOST n" and "END" once it saw both the dispose
// and the unregister (or its deadline passed). With a lease (the writer's
// automatic liveliness), the reader prints "ALIVE n" after those lines and
// "NOT_ALIVE alive notAlive" once the writer's lease ran out (or
// 10 s passed): the writer stays until the reader is done, or is killed.
// With PAD, every written value is its number, a space and padding up to
// PAD characters; the reader prints the number ("TORN" after it when the
// padding did not arrive whole).
// With FILTER, the reader reads a content-filtered topic of that
// expression whose class passes the keys other than "k2" (both sides
// register it), and the writer is told of the filter with the reader's
// announcement; the reader prints "RECEIVED n", the changes that came from
// the writer, before "LOST".
// LIVELINESS is the writer's liveliness kind: automatic (the default),
// participant or topic (manual by participant or by topic). After its
// writes a manual writer asserts its liveliness (through the participant
// or the writer) every quarter lease for three leases, then prints
// "STOPPED" and asserts no more; an automatic one prints "STOPPED" at once
// and stays alive by itself.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int remoteDataRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
