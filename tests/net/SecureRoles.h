// The peer roles of the secure cross-process tests: a secure DDS
// participant of its own process (the tests' security plug-in suite, whose
// library path is LIBRARY), with one keyed-string writer or reader, that
// finds its peer by discovery on the wire (UDPv4 on loopback only).
//
//   sec-writer DOMAIN COUNT WAIT_MS LIBRARY DENY FAIL [PROTECT [best-effort|reliable [revise]]]
//   sec-reader DOMAIN COUNT WAIT_MS LIBRARY DENY FAIL [PROTECT [reliable [revise]]]
//
// PROTECT names the topic whose endpoints protect their submessages (the
// participants then leave their messages plain); best-effort makes the
// writer offer less reliability than the reader asks.
// DENY names a topic whose remote endpoints this process's access control
// refuses, FAIL a list of plug-in operations that refuse (separated by
// ','); "-" for none. Each waits up to WAIT_MS for its endpoint to match
// and prints "MATCHED n" with the count then. The writer then writes COUNT
// samples over three instances (values "confidential-i") and waits for the
// reader to go; the reader prints "GOT key value" per sample until COUNT
// came. Both then print "PARTICIPANTS n" (discovered participants),
// "CALLS request reply process" (how often their suite began a handshake,
// replied to one and processed a reply), delete their participant and
// print "LEFT handles tokens" (what the suite still has out).
// With revise the participants keep one key revision; the writer renews
// its keys after half its samples (printing "REVISED retcode") and the
// reader waits for the new revision's tokens; both print "REVISIONS n",
// the key revisions of the peer their suite took.
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int secureRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
