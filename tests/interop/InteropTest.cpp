// Data between our library and other vendors', on the wire: one engine
// runs every case of the table below as a writer process and a reader
// process (ours: this program in its child role; a peer's: interop_peer for
// the C peer, interop_peer_cxx for the C++ one), with each peer in each
// direction, inside the test's network namespace (or the writer on one host
// and the reader on the other, see TwoHosts.h), and checks what the reader
// (and the writer) printed. The engine is InteropRun.h's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interop/InteropRun.h"
#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"

namespace {

using namespace interop;

// Our RTPS vendor id as tshark writes it.
constexpr const char *kOurVendor = "0x01fe";

std::string longKey() { return "a_color_name_well_beyond_sixteen_octets_of_key"; }

// Ten samples between endpoints that set the same deadline and latency
// budget, whose announcements carry the fractions given.
Case durationsMatch(const char *name, const char *deadline, const char *latency, std::vector<std::string> fractions) {
    return {.name = name,
            .directions = kAll,
            .both = {"type=shape", "reliable=1", "keepall=1", deadline, latency},
            .writer = {"count=10", "period=20"},
            .reader = {"expect=10", "wait=8000"},
            .minSamples = 10,
            .maxSamples = 10,
            .complete = true,
            .forbidden = {"INCOMPATIBLE"},
            .wire = true,
            .wireFractions = std::move(fractions)};
}

// Ten samples of a type whose identifiers differ on the two sides, which
// match once each side learned the other's type by type lookup.
Case typesMatchByLookup(const char *name, const char *type, bool wire) {
    return {.name = name,
            .directions = kCross,
            .lacks = {0, kCross},
            .both = {type, "reliable=1", "keepall=1", "xcdr=2"},
            .writer = {"count=10", "wait=10000", "typelookup=1"},
            .reader = {"expect=10", "wait=12000", "typelookup=1"},
            .minSamples = 10,
            .maxSamples = 10,
            .complete = true,
            .forbidden = {"INCOMPATIBLE"},
            .wire = wire};
}

const std::vector<Case> &cases() {
    // What a direction still lacks, where one is marked broken, is said
    // above its case.
    static const std::vector<Case> table = {
        {.name = "ShapesBestEffort",
         .directions = kAll,
         .both = {"type=shape"},
         .writer = {"count=200", "period=2"},
         .reader = {"expect=200", "wait=6000"},
         .minSamples = 100},
        // The writer writes on for long after it matched: the reader may learn
        // of it seconds later, when a lost announcement is sent again (the
        // C++ peer repeats one only at its periodic heartbeat). The reader
        // ends once it has enough, and the writer with it.
        {.name = "ShapesBestEffortLoss",
         .directions = kCross,
         .both = {"type=shape"},
         .writer = {"count=600", "period=10"},
         .reader = {"expect=200", "wait=8000"},
         .lossEvery = 10,
         .minSamples = 60},
        {.name = "ShapesReliable",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=100"},
         .reader = {"expect=100", "wait=8000"},
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true},
        // Ours ask for application acknowledgment (a peer ignores what
        // we announce of it and is sent none); between two of ours the
        // writer's last wait covers the reader's acknowledgments.
        {.name = "ShapesReliableAppAck",
         .directions = kCross | OURS_TO_OURS,
         .both = {"type=shape", "reliable=1", "keepall=1", "appack=1"},
         .writer = {"count=100"},
         .reader = {"expect=100", "wait=8000"},
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true},
        // With loss, the writer may see the reader matched before the reader
        // has learnt of the writer; a volatile reader of the peer then starts
        // after what was already written, as the standard lets it. Durable
        // endpoints make every run deliver the whole history. The writer stays
        // until all is acknowledged, for as long as a few repair rounds take
        // when each waits for the writer's periodic heartbeat (3 s for the
        // C++ peer).
        {.name = "ShapesReliableLoss",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "durable=1"},
         .writer = {"count=100", "wait=15000"},
         .reader = {"expect=100", "wait=15000"},
         .lossEvery = 10,
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true,
         .wire = true},
        {.name = "Fragmented200K",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "size=200000"},
         .writer = {"count=3"},
         .reader = {"expect=3", "wait=10000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented1M",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "size=1000000"},
         .writer = {"count=3"},
         .reader = {"expect=3", "wait=15000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented4M",
         .directions = kAll,
         .both = {"type=blob", "reliable=1", "keepall=1", "size=4000000"},
         .writer = {"count=2", "wait=20000"},
         .reader = {"expect=2", "wait=25000"},
         .minSamples = 2,
         .maxSamples = 2,
         .complete = true},
        {.name = "Fragmented200KLoss",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "durable=1", "size=200000"},
         .writer = {"count=3"},
         .reader = {"expect=3", "wait=15000"},
         .lossEvery = 10,
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented1MLoss",
         .directions = kAll,
         .both = {"type=blob", "reliable=1", "keepall=1", "durable=1", "size=1000000"},
         .writer = {"count=3", "wait=20000"},
         .reader = {"expect=3", "wait=25000"},
         .lossEvery = 10,
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented4MLoss",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "durable=1", "size=4000000"},
         .writer = {"count=2", "wait=30000"},
         .reader = {"expect=2", "wait=35000"},
         .lossEvery = 10,
         .minSamples = 2,
         .maxSamples = 2,
         .complete = true},
        {.name = "TransientLocalLateJoiner",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "durable=1"},
         .writer = {"count=10", "match=0", "hold=1", "wait=10000"},
         .reader = {"expect=10", "wait=8000"},
         .flow = Flow::LATE_READER,
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Ours to the peer: a dispose or unregister carries the serialized key when
        // the key hash is a digest (a bounded string key always hashes so).
        // Ours to the C++ peer, awaiting a fix: it reads a key-only payload of
        // up to 16 octets as the key hash, and needs PID_KEY_HASH with
        // PID_STATUS_INFO.
        {.name = "DisposeUnregisterShortKey",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "key=RED"},
         .writer = {"count=2", "lifecycle=1"},
         .reader = {"expect=4", "states=2", "delay=1500", "wait=8000"},
         .minSamples = 4,
         .maxSamples = 4,
         .readerLines = {"STATE RED DISPOSED", "STATE RED_B NO_WRITERS"}},
        // Ours to the peer: as above, the key itself with a dispose or unregister.
        {.name = "DisposeUnregisterLongKey",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "key=" + longKey()},
         .writer = {"count=2", "lifecycle=1"},
         .reader = {"expect=4", "states=2", "delay=1500", "wait=8000"},
         .minSamples = 4,
         .maxSamples = 4,
         .readerLines = {"STATE " + longKey() + " DISPOSED", "STATE " + longKey() + "_B NO_WRITERS"},
         .wire = true},
        // A writer that disposes what it unregisters: the unregistered
        // instance ends disposed too, and so does every instance of such a
        // writer once it is deleted (it writes on "RED" until it goes).
        {.name = "AutodisposeUnregister",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "key=RED"},
         .writer = {"count=2", "lifecycle=1", "autodispose=1"},
         .reader = {"expect=4", "states=2", "delay=1500", "wait=8000"},
         .minSamples = 4,
         .maxSamples = 4,
         .readerLines = {"STATE RED DISPOSED", "STATE RED_B DISPOSED"},
         .forbidden = {"STATE RED_B NO_WRITERS"}},
        // From a peer, awaiting a fix as DeletedWriter is: the peers' last
        // changes of a deleted writer are missed or come after its disposed
        // announcement. The C++ peer's own reader does not show the instance
        // disposed either.
        {.name = "AutodisposeDeletedWriter",
         .directions = kAll,
         .lacks = {0, PEER_TO_PEER},
         .broken = {PEER_TO_OURS, PEER_TO_OURS},
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=3", "lease=30000", "delete=1", "autodispose=1", "hold=1", "wait=10000"},
         .reader = {"expect=3", "states=1", "delay=1500", "wait=8000"},
         .minSamples = 3,
         .maxSamples = 3,
         .readerLines = {"STATE BLUE DISPOSED"},
         .forbidden = {"STATE BLUE NO_WRITERS"}},
        // The reader's data lifecycle: the samples of a disposed instance,
        // and of one without writers, go once their delay passed, before the
        // reader takes any; the disposed one, which its writer keeps
        // registered, stays known, the other is forgotten. The C peer's
        // reader keeps the samples past its lifecycle's delays; the C++
        // peer's programs set no reader lifecycle.
        {.name = "ReaderPurgesEndedInstances",
         .directions = kAll,
         .lacks = {OURS_TO_PEER | PEER_TO_PEER, kAll},
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=2", "lifecycle=1", "hold=1", "wait=9000"},
         .reader = {"purge=300", "delay=3000", "wait=5000"},
         .maxSamples = 0,
         .readerLines = {"HELD BLUE", "PURGED BLUE_B"},
         .forbidden = {"STATE"}},
        // By source timestamp, a write stamped before a dispose already
        // received brings the instance back on neither side. The C++ peer's
        // programs do not stamp their writes.
        {.name = "StaleWriteAfterDispose",
         .directions = kAll,
         .lacks = {0, kAll},
         .both = {"type=shape", "reliable=1", "keepall=1", "bysource=1"},
         .writer = {"count=3", "stale=1"},
         .reader = {"expect=3", "states=1", "delay=1500", "wait=8000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true,
         .readerLines = {"STATE BLUE DISPOSED"}},
        // A writer lost by its lease makes the reader's instances NOT_ALIVE_NO_WRITERS
        // (ours as the reader). The C++ peer's reader tells no instance's end
        // once all its samples were taken.
        {.name = "KilledWriterLease",
         .directions = kAll,
         .lacks = {0, OURS_TO_PEER | PEER_TO_PEER},
         .both = {"type=shape", "reliable=1", "keepall=1", "lease=2000"},
         .writer = {"count=3", "hold=1", "wait=20000"},
         .reader = {"expect=3", "states=1", "wait=12000"},
         .flow = Flow::KILL_WRITER,
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true,
         .readerLines = {"STATE BLUE NO_WRITERS"}},
        // A deleted writer: its reader unmatches and the instance has no
        // writers at once, long before the writer's participant lease would
        // end. The C peer announces the deletion as a disposed endpoint
        // without a key hash, the key in the payload: from it, awaiting a fix.
        // From the C++ peer, awaiting the heartbeat fix (see
        // TransientLocalJoinerPrompt): samples held until its heartbeat came
        // after the deletion, and the instance stayed alive without writers
        // (about one run in five). The C++ peer's reader tells no instance's
        // end once all its samples were taken.
        {.name = "DeletedWriter",
         .directions = kAll,
         .lacks = {0, OURS_TO_PEER | PEER_TO_PEER},
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=3", "lease=30000", "delete=1", "hold=1", "wait=10000"},
         .reader = {"expect=3", "states=1", "unmatch=1", "wait=6000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true,
         .readerLines = {"UNMATCHED", "STATE BLUE NO_WRITERS"}},
        // As above under exclusive ownership: once the stronger writer is
        // deleted, the weaker one's later samples arrive (it writes on until
        // the reader is done). Awaiting a fix from both peers: from the C
        // peer the deletion itself is missed; from the C++ peer the weaker
        // writer's samples are held until its periodic heartbeat, and about
        // every other run not one arrives in time. The C peer's reader never
        // lets the weaker writer take over (not even from its own writers).
        {.name = "DeletedOwnerHandsOver",
         .directions = kAll,
         .lacks = {OURS_TO_PEER | PEER_TO_PEER, 0},
         .both = {"type=shape", "reliable=1", "keepall=1", "exclusive=1"},
         .writer = {"count=3", "period=200", "lease=30000", "delete=1", "hold=1", "wait=10000"},
         .reader = {"expect=4", "unmatch=1", "wait=6000"},
         .minSamples = 4,
         .readerLines = {"UNMATCHED"}},
        // A late joiner of a transient-local writer gets the history at once,
        // not at the writer's next periodic heartbeat (the C++ peer
        // piggy-backs no heartbeat on its data; its period is 3 s). When the
        // peer's writer matches first, its history reaches our reader before
        // our reader knows the writer: kept, it is taken at the match.
        {.name = "TransientLocalJoinerPrompt",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "durable=1"},
         .writer = {"count=10", "match=0", "hold=1", "wait=6000"},
         .reader = {"expect=10", "wait=8000"},
         .flow = Flow::LATE_READER,
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .promptMs = 1500},
        // A writer's lifespan ends its samples in a reader of another
        // process (counted from their arrival there), read or not, and a
        // late joiner gets none that ended before it came. The C++ peer's
        // program sets no lifespan.
        {.name = "LifespanEndsInTheReader",
         .directions = kAll,
         .lacks = {0, kAll},
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=3", "lifespan=500", "hold=1", "wait=5000"},
         .reader = {"expect=3", "expire=1200", "wait=5000"},
         .maxSamples = 0,
         .readerLines = {"HELD 3"}},
        {.name = "LifespanEndedBeforeALateJoiner",
         .directions = kAll,
         .lacks = {0, kAll},
         .both = {"type=shape", "reliable=1", "keepall=1", "durable=1"},
         .writer = {"count=3", "match=0", "lifespan=500", "settle=1200", "hold=1", "wait=6000"},
         .reader = {"wait=4000"},
         .flow = Flow::LATE_READER,
         .maxSamples = 0,
         .readerLines = {"MATCHED"}},
        {.name = "KeepAllSlowReader",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=200", "wait=15000"},
         .reader = {"expect=200", "slow=10", "wait=15000"},
         .minSamples = 200,
         .maxSamples = 200,
         .complete = true},
        {.name = "PartitionMatch",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1", "partition=room_a"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        {.name = "PartitionMismatch",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=10", "partition=room_a", "wait=2500"},
         .reader = {"partition=room_b", "wait=3500"},
         .maxSamples = 0},
        // A partition changed at run time, by the writer's publisher or the
        // reader's subscriber: the pair matches once they share one, on
        // both sides, and the samples flow. The C peer changes no partition
        // of its own (unsupported), and its endpoints do not match one that
        // joined theirs later.
        {.name = "PartitionJoinedByWriter",
         .directions = kAll,
         .lacks = {kCross | PEER_TO_PEER, 0},
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=10", "partition=room_a", "repartition=room_b", "wait=8000"},
         .reader = {"partition=room_b", "expect=10", "wait=10000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .writerLines = {"REPARTITIONED"}},
        {.name = "PartitionJoinedByReader",
         .directions = kAll,
         .lacks = {kCross | PEER_TO_PEER, 0},
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=10", "partition=room_a", "wait=8000"},
         .reader = {"partition=room_b", "repartition=room_a", "expect=10", "wait=10000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .readerLines = {"REPARTITIONED"}},
        // A writer that leaves the reader's partition unmatches it on both
        // sides, and what it writes then does not reach it. The C peer
        // changes no partition of its own.
        {.name = "PartitionLeftByWriter",
         .directions = kAll,
         .lacks = {PEER_TO_OURS | PEER_TO_PEER, 0},
         .both = {"type=shape", "reliable=1", "keepall=1", "partition=room_a"},
         .writer = {"count=5", "leave=room_b", "hold=1", "wait=5000"},
         .reader = {"expect=5", "unmatch=1", "wait=8000"},
         .minSamples = 5,
         .maxSamples = 5,
         .complete = true,
         .readerLines = {"UNMATCHED"},
         .writerLines = {"REPARTITIONED", "UNMATCHED"}},
        // Exclusive ownership: the owner lowers its strength below the other
        // writer's, whose later samples are then delivered. The C peer's
        // reader keeps the first owner (even of its own writers).
        {.name = "DemotedOwnerHandsOver",
         .directions = kAll,
         .lacks = {OURS_TO_PEER | PEER_TO_PEER, 0},
         .both = {"type=shape", "reliable=1", "keepall=1", "exclusive=1"},
         .writer = {"count=3", "period=200", "demote=0", "hold=1", "wait=6000"},
         .reader = {"expect=4", "wait=6000"},
         .minSamples = 4,
         .writerLines = {"RESTRENGTHENED"}},
        // Durations below a second set alike on both sides match: on the wire
        // they are the fractions both peers send (half a second exactly
        // 0x80000000), and read back they compare equal.
        durationsMatch("SubSecondDurationsMatch", "deadline=400", "latency=100", {"1717986919", "429496730"}),
        durationsMatch("HalfSecondDurationsMatch", "deadline=500", "latency=500", {"2147483648"}),
        {.name = "IncompatibleReliability",
         .directions = kCross,
         .both = {"type=shape"},
         .writer = {"reliable=0", "count=5", "wait=8000"},
         .reader = {"reliable=1", "wait=8500"},
         .maxSamples = 0,
         .readerLines = {"INCOMPATIBLE RELIABILITY"},
         .writerLines = {"INCOMPATIBLE RELIABILITY"}},
        // Our statuses name a representation mismatch by its own policy id.
        // The C++ peer announces no data representation (XCDR1 only, on the
        // wire) and checks none: the XCDR2 cases are not for it.
        {.name = "IncompatibleRepresentation",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=final", "reliable=1"},
         .writer = {"xcdr=2", "count=5", "wait=8000"},
         .reader = {"xcdr=1", "wait=8500"},
         .maxSamples = 0,
         .readerLines = {"INCOMPATIBLE DATA_REPRESENTATION"},
         .writerLines = {"INCOMPATIBLE DATA_REPRESENTATION"}},
        // Our builtin-topic readers are local: never announced as subscriptions.
        {.name = "BuiltinTopics",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "durable=1", "builtin=1"},
         .writer = {"count=3", "linger=1500"},
         .reader = {"expect=3", "hold=1", "wait=5000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true,
         .readerLines = {"PUB Square ShapeType RELIABLE TRANSIENT_LOCAL"},
         .writerLines = {"SUB Square ShapeType RELIABLE TRANSIENT_LOCAL"},
         .forbidden = {"PUB DCPS", "SUB DCPS"},
         .wire = true},
        {.name = "ContentFilter",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=100"},
         .reader = {"expect=50", "filter=49", "wait=8000"},
         .minSamples = 50,
         .maxSamples = 50,
         .xAbove = 49},
        {.name = "FiftyTopics",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1", "topics=50"},
         .writer = {"count=1", "wait=10000"},
         .reader = {"expect=50", "wait=15000"},
         .minSamples = 50,
         .maxSamples = 50},
        {.name = "FinalXcdr1",
         .directions = kCross,
         .both = {"type=final", "reliable=1", "keepall=1", "xcdr=1"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Not with the C++ peer: it announces no data representation (XCDR1 only).
        {.name = "FinalXcdr2",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=final", "reliable=1", "keepall=1", "xcdr=2"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // The peer refuses XCDR1 for types that are not final: ours only.
        {.name = "AppendableXcdr1",
         .directions = OURS_TO_OURS,
         .both = {"type=appendable", "reliable=1", "keepall=1", "xcdr=1"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Ours to the peer: a writer set to XCDR2 encodes in XCDR2 (with DHEADER).
        // Not with the C++ peer: it announces no data representation (XCDR1 only).
        {.name = "AppendableXcdr2",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=appendable", "reliable=1", "keepall=1", "xcdr=2"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .wire = true},
        // The peer refuses XCDR1 for types that are not final: ours only.
        {.name = "MutableXcdr1",
         .directions = OURS_TO_OURS,
         .both = {"type=mutable", "reliable=1", "keepall=1", "xcdr=1"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Ours to the peer: a writer set to XCDR2 encodes in XCDR2 (PL_CDR2).
        // Not with the C++ peer: it announces no data representation (XCDR1 only).
        {.name = "MutableXcdr2",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=mutable", "reliable=1", "keepall=1", "xcdr=2"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .wire = true},
        // Type lookup: our endpoints announced and answering, and our reader
        // resolving a peer's type from its identifier.
        // The reader is ready only once it learned the type: both start at once.
        // The C++ peer looks up only types it has a type object of, which
        // hand-written types are not.
        {.name = "TypeLearnedByLookup",
         .directions = kCross | OURS_TO_OURS,
         .lacks = {0, kCross},
         .both = {"type=shape", "reliable=1", "keepall=1", "lookup=1"},
         .writer = {"count=10", "wait=10000"},
         .reader = {"expect=10", "wait=12000"},
         .flow = Flow::STARTUP,
         .minSamples = 10,
         .maxSamples = 10,
         .wire = true},
        // One type name, types that differ (ours holds a string where the
        // peer's has a long): never matched on the name, by either side.
        // With type lookup our side learns the peer's type and refuses it.
        {.name = "TypesOfOneNameThatDiffer",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=app", "reliable=1", "xcdr=2"},
         .writer = {"count=5", "wait=4000"},
         .reader = {"wait=5000"},
         .maxSamples = 0,
         .forbidden = {"MATCHED"}},
        {.name = "TypesOfOneNameThatDifferLookedUp",
         .directions = OURS_TO_PEER,
         .lacks = {0, OURS_TO_PEER},
         .both = {"type=app", "reliable=1", "xcdr=2"},
         .writer = {"count=5", "wait=4000", "lookup=1"},
         .reader = {"wait=5000"},
         .maxSamples = 0,
         .writerLines = {"INCOMPATIBLE TYPE_CONSISTENCY"},
         .forbidden = {"MATCHED"}},
        // Rich and evolved types of one name whose identifiers differ: each
        // side asks the other for the type it lacks and weighs the two. Ours
        // runs the type-lookup service as a user turns it on. Not with the
        // C++ peer: its program has none of these types.
        // One type on both sides; its union's cases are numbered differently.
        typesMatchByLookup("RichTypeMatches", "type=rich", true),
        // Appendable: ours has a member more at the end; both an optional one.
        typesMatchByLookup("AppendableEvolvedTypeMatches", "type=grow", false),
        // Mutable: the peer's member removed from ours, and another added.
        typesMatchByLookup("MutableEvolvedTypeMatches", "type=evolved", false),
        // The same evolved type without type lookup (the default): no match,
        // and our reader's log says why, once for the peer's writer.
        {.name = "EvolvedTypeWithoutLookupIsLoggedOnce",
         .directions = PEER_TO_OURS,
         .lacks = {0, PEER_TO_OURS},
         .both = {"type=grow", "reliable=1", "xcdr=2"},
         .writer = {"count=5", "wait=4000"},
         .reader = {"wait=5000", "typewait=1"},
         .maxSamples = 0,
         .readerLines = {"TYPEWAIT 1"},
         .forbidden = {"MATCHED"}},
        {.name = "ShapesReliableAcrossHosts",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=100"},
         .reader = {"expect=100", "wait=10000"},
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true,
         .acrossHosts = true},
        fragmentedRepairsAcrossHosts(),
        longLossyPath(),
        // The reader's host loses its link (which carries no multicast) for
        // longer than both leases and gets it back: each side finds the other again where it announces
        // itself (never on loopback alone, which the other host cannot
        // reach), and the durable reader gets each sample once. The writer
        // is the C peer's, as the field found it; its program takes no
        // lease with the C++ peer's.
        {.name = "ReaderLinkDownLongerThanTheLease",
         .directions = PEER_TO_OURS,
         .lacks = {0, PEER_TO_OURS},
         .both = {"type=shape", "reliable=1", "keepall=1", "durable=1", "lease=3000"},
         .writer = {"count=100", "period=100", "wait=40000"},
         .reader = {"expect=100", "wait=40000"},
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true,
         .acrossHosts = true,
         .linkDownMs = 6000,
         .multicast = false},
        // Sets of 6 reach a reader of ours whole. Neither peer's writer makes
        // coherent sets (each answers begin_coherent_changes as unsupported),
        // and neither peer's reader keeps sets whole (the C peer's takes split
        // ours): with a peer's reader the run checks only that our sets' marks
        // cost it no sample.
        {.name = "CoherentSets",
         .directions = OURS_TO_PEER | OURS_TO_OURS,
         .both = {"type=shape", "reliable=1", "keepall=1", "coherent=6"},
         .writer = {"count=240"},
         .reader = {"expect=240", "wait=10000"},
         .minSamples = 240,
         .maxSamples = 240,
         .complete = true,
         .wire = true,
         .setSize = 6},
        {.name = "TimeToFirstSample",
         .directions = kAll,
         .both = {"type=shape"},
         .writer = {"count=3000", "period=5", "match=0", "wait=15000"},
         .reader = {"expect=1", "wait=15000"},
         .flow = Flow::STARTUP,
         .minSamples = 1},
    };
    return table;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) {
        out += "  " + l + "\n";
    }
    return out;
}

void check(const Case &c, const Result &r, Vendor readerVendor) {
    SCOPED_TRACE("reader printed:\n" + joined(r.reader) + "writer printed:\n" + joined(r.writer));
    int samples = 0;
    std::map<std::string, std::vector<int>> xs;
    for (const std::string &line : r.reader) {
        // In order and complete (below), a take of whole sets is a multiple of
        // the set's size.
        if (c.setSize > 0 && readerVendor == OURS && line.rfind("TAKE ", 0) == 0) {
            EXPECT_EQ(std::atoi(line.c_str() + 5) % c.setSize, 0) << "a take with part of a set: " << line;
        }
        if (line.rfind("GOT ", 0) != 0) {
            continue;
        }
        std::istringstream in(line.substr(4));
        std::string key, verdict;
        int x = 0, length = 0;
        in >> key >> x >> length >> verdict;
        EXPECT_EQ(verdict, "ok") << line;
        if (c.xAbove >= 0) {
            EXPECT_GT(x, c.xAbove) << line;
        }
        xs[key].push_back(x);
        ++samples;
    }
    EXPECT_GE(samples, c.minSamples);
    if (c.maxSamples >= 0) {
        EXPECT_LE(samples, c.maxSamples);
    }
    if (c.complete) {
        // Each key's values in order without a gap, and the first value
        // written is there.
        int first = -1;
        for (const auto &[key, values] : xs) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(values[i], values[0] + static_cast<int>(i)) << "key " << key;
            }
            first = first < 0 ? values[0] : std::min(first, values[0]);
        }
        EXPECT_EQ(first, 0);
    }
    for (const std::string &l : c.readerLines) {
        EXPECT_TRUE(has(r.reader, l)) << "reader did not print: " << l;
    }
    if (c.promptMs > 0) {
        EXPECT_GE(r.matchedMs, 0) << "the reader did not match";
        EXPECT_GE(r.lastSampleMs, 0) << "the reader got no sample";
        if (r.matchedMs >= 0 && r.lastSampleMs >= 0) {
            EXPECT_LE(r.lastSampleMs - r.matchedMs, c.promptMs) << "a sample too long after the match";
        }
    }
    for (const std::string &l : c.writerLines) {
        EXPECT_TRUE(has(r.writer, l)) << "writer did not print: " << l;
    }
    EXPECT_FALSE(has(r.writer, "NOGO")) << "the writer waited in vain for the reader to tell its match";
    for (const std::string &start : c.forbidden) {
        for (const auto *lines : {&r.reader, &r.writer}) {
            for (const std::string &l : *lines) {
                EXPECT_NE(l.rfind(start, 0), 0u) << "printed: " << l;
            }
        }
    }
}

// Every datagram of a vendor in the capture, as tshark's RTPS dissector
// reads it: the frames it finds malformed or with an error-level finding.
std::string tsharkFrames(const std::string &file, const std::string &filter) {
    return nettest::run(nettest::tsharkReading(file) + "-Y '" + filter +
                        "' -T fields -e frame.number -e udp.srcport -e udp.dstport -e _ws.expert.message");
}

struct Param {
    const Case *c;
    const DirectionInfo *d;
    PeerIndex peer;
};

// The direction in the test's name, with the peer's name for "Peer".
std::string directionName(const Param &p) { return interop::directionName(*p.d, kPeers[p.peer]); }

void PrintTo(const Param &p, std::ostream *out) { *out << p.c->name << ' ' << directionName(p); }

class Interop : public testing::TestWithParam<Param> {};

TEST_P(Interop, Exchange) {
    const Case &c = *GetParam().c;
    const DirectionInfo &d = *GetParam().d;
    const Peer &peer = kPeers[GetParam().peer];
    if ((d.writer == PEER || d.reader == PEER) && peer.program[0] == '\0') {
        GTEST_SKIP() << "interop: the " << peer.name << " peer is not installed (" << peer.packages
                     << "; scripts/install-deps.sh installs it)";
    }
    if (c.lossEvery > 0 && !c.acrossHosts) {
        ASSERT_TRUE(nettest::dropUdpPackets(7400, 8000, c.lossEvery)) << "nft could not install the loss rule";
    }
    const std::string file = testing::TempDir() + "interop_" + c.name + "_" + directionName(GetParam()) + ".pcapng";
    std::unique_ptr<nettest::Capture> capture;
    const bool ci = std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true";
    if (c.wire && !nettest::haveTshark() && ci) {
        FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    // Datagrams of ours are what the check is about.
    if (c.wire && nettest::haveTshark() && (d.writer == OURS || d.reader == OURS)) {
        capture = std::make_unique<nettest::Capture>(file, "udp");
        ASSERT_TRUE(capture->waitUntilCapturing(15000)) << capture->log();
    }
    Result r;
    if (c.acrossHosts) {
        if (std::string why; !runAcrossHosts(c, d, peer, &r, &why)) {
            GTEST_SKIP() << "no two hosts: " << why;
        }
    } else {
        r = runCase(c, d, peer, {});
    }
    nettest::stopDroppingUdpPackets();
    ASSERT_EQ(r.problem, "");
    if (c.datagramsPerFragment > 0 && c.acrossHosts) {
        const double fragments = blobFragments(c);
        const double perFragment = static_cast<double>(r.framesSent) / fragments;
        const double beyondDrops = static_cast<double>(r.framesSent - r.readerSocketDrops) / fragments;
        std::printf(
            "frames the writer's host sent, %s %s: %lld for %.0f fragments, %.2f per fragment; "
            "the reader's host dropped %lld datagrams at full sockets, %.2f per fragment beyond them\n",
            c.name, directionName(GetParam()).c_str(), r.framesSent, fragments, perFragment, r.readerSocketDrops,
            beyondDrops);
        RecordProperty("frames_sent", std::to_string(r.framesSent));
        EXPECT_GT(r.framesSent, 0) << "no count of the link's frames, or no frame counted";
        EXPECT_GE(r.readerSocketDrops, 0) << "no count of the reader's socket drops";
        if (d.writer == OURS) {
            EXPECT_LE(beyondDrops, c.datagramsPerFragment);
        }
    }
    if (c.linkDelayMs > 0 && d.reader == OURS) {
        const double fragments = blobFragments(c);
        const double roundTrips =
            std::max(1.0, static_cast<double>(r.lastSampleMs - r.matchedMs) / (2.0 * c.linkDelayMs));
        std::printf(
            "datagrams over the long path, %s %s: the writer's %lld (%.2f per fragment), the reader's %lld "
            "(%.1f per round trip, %.0f round trips)\n",
            c.name, directionName(GetParam()).c_str(), r.writerDatagrams,
            static_cast<double>(r.writerDatagrams) / fragments, r.readerDatagrams,
            static_cast<double>(r.readerDatagrams) / roundTrips, roundTrips);
        EXPECT_GT(r.writerDatagrams, 0) << "no datagram counted";
        EXPECT_LE(static_cast<double>(r.writerDatagrams) / fragments, c.writerDatagramsPerFragment)
            << "our reader asks for more repairs than it needs";
        EXPECT_LE(static_cast<double>(r.readerDatagrams) / roundTrips, c.readerDatagramsPerRoundTrip)
            << "our reader answers more often than it needs";
    }
    if ((c.flow == Flow::STARTUP || c.acrossHosts) && r.firstSampleMs >= 0) {
        std::printf("time from process start to first sample, %s %s: %lld ms\n", c.name,
                    directionName(GetParam()).c_str(), r.firstSampleMs);
        RecordProperty("first_sample_ms", std::to_string(r.firstSampleMs));
    }
    check(c, r, d.reader);
    if (capture) {
        capture->stop();
        // Our own datagrams, told by our vendor id in the message header,
        // are ours to answer for; the capture must have held some (a
        // checker that reads nothing passes everything).
        const std::string ours = "rtps.vendorId == " + std::string(kOurVendor);
        EXPECT_NE(tsharkFrames(file, ours), "") << "no datagram of ours in " << file;
        EXPECT_EQ(tsharkFrames(file, ours + " && (_ws.malformed || _ws.expert.severity >= error)"), "")
            << "datagrams of ours that tshark's RTPS dissector finds malformed, in " << file;
        if (!c.wireFractions.empty()) {
            std::string fractions = nettest::run(nettest::tsharkReading(file) + "-Y '" + ours +
                                                 " && rtps.param.ntpTime.fraction' -T fields -E occurrence=a "
                                                 "-E aggregator=' ' -e rtps.param.ntpTime.fraction");
            std::replace(fractions.begin(), fractions.end(), '\n', ' ');
            for (const std::string &f : c.wireFractions) {
                EXPECT_NE((" " + fractions + " ").find(" " + f + " "), std::string::npos)
                    << "no duration of ours with the fraction " << f << " in " << file << ": " << fractions;
            }
        }
        if (!HasFailure()) {
            std::remove(file.c_str());
        }
    }
}

// The runs that work today, or (broken) the ones that wait for the library:
// each case with each peer in the directions the peer can run; ours to ours
// once.
std::vector<Param> params(bool broken) {
    std::vector<Param> out;
    for (const Case &c : cases()) {
        for (const PeerIndex p : {C_PEER, CXX_PEER}) {
            for (const DirectionInfo &d : kDirections) {
                const bool runs =
                    (c.directions & d.bit) && !(c.lacks[p] & d.bit) && (d.bit != OURS_TO_OURS || p == C_PEER);
                if (runs && ((c.broken[p] & d.bit) != 0) == broken) {
                    out.push_back({&c, &d, p});
                }
            }
        }
    }
    return out;
}

std::string paramName(const testing::TestParamInfo<Param> &info) {
    return std::string(info.param.c->name) + "_" + directionName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Wire, Interop, testing::ValuesIn(params(false)), paramName);
// The runs the library does not pass yet (each case's comment in the table
// names what it lacks); they run with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(DISABLED_AwaitingFix, Interop, testing::ValuesIn(params(true)), paramName);

}  // namespace
