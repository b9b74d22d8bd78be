// The peer roles of the discovery tests: a DDS participant of its own
// process, with one keyed-string writer or reader, that finds its peer by
// discovery on the wire alone.
//
//   disc-writer DOMAIN MODE COUNT INCOMPATIBLE LEASE_MS
//   disc-reader DOMAIN MODE COUNT INCOMPATIBLE LEASE_MS
//
// MODE chooses the participant's discovery configuration: "default" (the
// default QoS), "unicast" (UDPv4 only, multicast off, the loopback peer
// only), "loopback" (UDPv4 only, the interface list allowing loopback
// only), "shmem" (shared memory only) or, for the writer, "strict" (UDPv4
// only, no peers, unknown peers refused: it prints "PARTICIPANTS n" after
// 1.5 s, then adds the loopback peer). With INCOMPATIBLE 1 the writer is
// best effort and the reader reliable: each prints "INCOMPATIBLE n" once
// its incompatible-QoS status counts n and ends. Otherwise both print
// "MATCHED"; the writer writes COUNT samples over three instances, then
// prints "UNMATCHED" once the reader has gone (or 20 s passed) and ends.
// The writer's participant is named "disc-peer", its writer is transient
// local with the user data "ripe". The reader prints "PEER domain vendor
// name" for the discovered participant, "WRITER topic type reliability
// durability userdata typeobject" for the discovered writer (kinds as
// numbers; typeobject "local" when it is the type registered here),
// one "GOT key value" per sample until COUNT came, then with a LEASE_MS
// (the participant lease of both, 0: the default) "WAITING", and
// "PEER_LOST n" (n: the writers still matched) once the writer's
// participant and its writer are gone (or 60 s passed); it ends by
// deleting its participant.
//
//   disc-census DOMAIN MODE WAIT_MS
//
// prints "PARTICIPANTS n", the participants it discovered WAIT_MS after
// its creation, and ends WAIT_MS later.
//
//   disc-ignorer DOMAIN MODE WHAT
//
// A default reader of the writer's topic: once matched it prints "MATCHED"
// and ignores the writer's publication (WHAT "publication"), its
// participant ("participant") or banishes that participant ("banish"),
// then prints "IGNORED m p" once its matched writers m are 0 (or 5 s
// passed; p: its discovered participants), and 2 s later "STILL m p".
//
//   disc-crowd DOMAIN MODE COUNT TOTAL WAIT_MS
//
// COUNT participants, each with a default writer and reader of the
// writer's topic, among TOTAL in every process: "CROWD" once each of them
// discovered the others and each writer matched all TOTAL readers, else
// "CROWD_SHORT p w" (the fewest participants and matched readers) after
// WAIT_MS; it ends WAIT_MS after its start.
//
//   disc-many DOMAIN MODE PAIRS TOTAL GONE GO WAIT_MS
//
// A participant with PAIRS default writers and readers, topic i for pair
// i, among TOTAL in every process: "MATCHED" once each of them matched
// TOTAL of the other kind (its own included), else "SHORT w r" (the
// fewest matched) after WAIT_MS. Then the deleter (GO: a file it waits
// for, "-" for the others) deletes its first GONE pairs once GO exists,
// and each prints "UNMATCHED" once the endpoints it kept of those topics
// matched TOTAL - 1 and the others still TOTAL, else "UNMATCHED_SHORT w r"
// after WAIT_MS; it ends WAIT_MS later.
//
// MODE may end in "+tag=NAME" (the participant's domain tag), then in
// "+index=N" (its participant index), and may hold, in any order,
// "+readermc=ADDRESS" (the disc-reader's reader receives on that multicast
// address of its own), "+writerport=PORT" (the disc-writer's writer
// receives on that unicast port of its own), "+late" (the endpoint is
// created before its participant is enabled) and "+readers=N" (the
// disc-reader has N readers alike, the others printing "OTHER_GOT n" once
// they got COUNT samples; the disc-writer waits for N readers and writes 1 s
// after it matched them), "+msgsize=N" (UDPv4 carries messages of N octets
// at most), "+big" (the writer's values are 4000 octets longer) and
// "+peers=LIST" (the initial peers, comma-separated, in place of the mode's;
// none when empty). After its "WRITER" line the reader prints "LOCATORS"
// followed by the ports of the writer's own unicast locators. MODE may be
// "env" (UDPv4 only, the default initial peers: KLUV_DISCOVERY_PEERS) or
// "multicast" (UDPv4 only, the multicast group as the one peer) or
// "shmemdefault" (shared memory only, the default peers). "+log=VERBOSITY"
// sets the log verbosity (a number: 7 warnings, 15 local status) and
// prints each message logged as a line "LOGGED level text".
#pragma once

#include <string>

namespace nettest {

// Runs a role of the list above; -1 when role is none of them.
int discoveryRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
