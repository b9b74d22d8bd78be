// The writer protocol's records and the helpers its files share: the proxy
// of each matched reader, the changes in flight, the writer's own state and
// the packer that builds datagrams. The writer's jobs (its operations, the
// send path, repairs and heartbeats) are files of their own over these.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "core/log/AdvLogger.h"
#include "core/log/MigTemplates.h"
#include "core/log/Throttle.h"
#include "core/osapi/Heap.h"
#include "core/rtps/ParameterList.h"
#include "core/rtps/WriterProtocol.h"

namespace migwriter {

inline constexpr const char *METHOD_NAME = "MIGRtpsWriterProtocol";
constexpr std::int64_t kNsPerMs = 1000000;

inline std::size_t pad4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// Octets a submessage takes on the wire (header included).
constexpr std::size_t kInfoTsSize = 4 + 8;
constexpr std::size_t kHeartbeatSize = 4 + 28;
constexpr std::size_t kGapSize = 4 + 8 + 8 + 12;  // an empty gap list
constexpr std::size_t kDataFixedSize = 4 + 20;
constexpr std::size_t kDataFragFixedSize = 4 + 32;
constexpr std::size_t kPrologueSize = MIG_RTPS_HEADER_LENGTH + 4 + 12;  // header and INFO_DST
// Inline QoS: key hash, status info, sentinel.
constexpr std::size_t kInlineQosCapacity = 4 + 16 + 4 + 4 + 4;
// Fragments carry at most this much (fragmentSize is 16 bits).
constexpr std::size_t kMaxFragmentSize = 65532;
constexpr std::size_t kMinFragmentSize = 16;
// The smallest datagram a change goes in: a fragment with its heartbeat.
constexpr std::size_t kSmallestMessageSize =
    kPrologueSize + kInfoTsSize + kDataFragFixedSize + kInlineQosCapacity + kHeartbeatSize + kMinFragmentSize;

// A reader's request for fragments of one change.
struct FragmentRequest {
    MIGRtpsSequenceNumber sn;
    MIGRtpsNumberSet fragments;
};
inline MIGRtpsSequenceNumber snOfFragmentRequest(const FragmentRequest &r) { return r.sn; }

// Changes a reader may have fragment requests waiting for at once: as
// many as it can have missing in one acknowledgment. Further ones are
// dropped; the reader asks again.
constexpr std::size_t kMaxFragmentRequests = MIG_RTPS_NUMBER_SET_MAX_BITS;

// Repairs that went to a reader at `at`: fragments of change sn, or (sn
// 0) the changes in fragments of the set whole.
struct RecentRepair {
    MIGRtpsNanoseconds at;
    MIGRtpsSequenceNumber sn;
    MIGRtpsNumberSet set;
};

// The repair rounds a reader's requests are checked against: a request
// for what one of them resent is younger than the repair only until the
// reader's answer can have seen it.
constexpr std::size_t kRecentRepairs = 8;

struct ReaderProxy {
    MIGRtpsGuid guid;
    void *cookie;
    bool reliable;
    bool active = true;
    // The largest datagram built for this reader alone.
    std::size_t messageSize = 0;
    // A dispose or unregister reaches it by its key hash alone (see
    // MIGRtpsWriterProtocol_setReaderKeyHashOnly).
    bool keyHashOnly = false;
    // Everything below ackedBelow is acknowledged.
    MIGRtpsSequenceNumber ackedBelow;
    // The reader is not meant to get anything below startSN (volatile).
    MIGRtpsSequenceNumber startSN;
    // While ackedBelow is at or below this, the reader is a late joiner.
    MIGRtpsSequenceNumber lateJoinerUntil;
    std::int64_t lastAckNackCount = -1;
    std::int64_t lastNackFragCount = -1;
    std::int32_t unansweredHeartbeats = 0;
    // When it last acknowledged something new, or last had everything sent
    // (see paces).
    MIGRtpsNanoseconds progressAt = 0;
    // Periodic rounds with changes unacknowledged since its last answer.
    std::int32_t silentRounds = 0;
    // Requests waiting for repairDeadline.
    MIGRtpsNumberSet requested{};
    bool hasRequests = false;
    // A reader puts one NACK_FRAG per incomplete change in a message: each
    // waits for repairDeadline, in sequence-number order, the latest per
    // change.
    MIGRtpsRing<FragmentRequest, snOfFragmentRequest> fragmentRequests;
    MIGRtpsNanoseconds repairDeadline = MIG_RTPS_NEVER;
    MIGRtpsNanoseconds lastRepairTime = INT64_MIN;
    // The time from a heartbeat to the reader's next request or
    // acknowledgment, smoothed (0: not measured yet), and when the
    // heartbeat it waits for went (MIG_RTPS_NEVER: none): how long after a
    // repair a request may still have been sent before the repair arrived.
    MIGRtpsNanoseconds answerTime = 0;
    MIGRtpsNanoseconds heartbeatAt = MIG_RTPS_NEVER;
    // The last repairs, oldest first from recentNext (a ring).
    RecentRepair recent[kRecentRepairs] = {};
    std::size_t recentNext = 0;
    // A repair round to the reader runs (its fragment requests are being
    // answered).
    bool repairing = false;
    // A heartbeat should go to this reader at the next occasion.
    bool heartbeatDue = false;
    // Changes that datagrams the reader's receiver had no room for
    // carried: [resendFrom, resendTo] goes again at repairDeadline
    // (resendFrom 0: none).
    MIGRtpsSequenceNumber resendFrom = 0;
    MIGRtpsSequenceNumber resendTo = 0;
    // Repair rounds since a datagram to the reader last left: each refused
    // one puts the next attempt further off.
    std::int32_t refusedStreak = 0;
};

// The changes sent live that the slowest reliable reader has not
// acknowledged, with their sizes.
struct FlightEntry {
    MIGRtpsSequenceNumber sn;
    std::size_t bytes;
};
inline MIGRtpsSequenceNumber snOfFlight(const FlightEntry &e) { return e.sn; }

class InFlight {
public:
    std::size_t bytes() const { return bytes_; }
    // Out of memory: the change is not counted (the window lets more go).
    void push(MIGRtpsSequenceNumber sn, std::size_t bytes) {
        if (ring_.pushBack(FlightEntry{sn, bytes})) {
            bytes_ += bytes;
        }
    }
    void popUpTo(MIGRtpsSequenceNumber sn) {
        while (!ring_.empty() && ring_.front().sn <= sn) {
            bytes_ -= ring_.front().bytes;
            ring_.popFront();
        }
    }

private:
    MIGRtpsRing<FlightEntry, snOfFlight> ring_;
    std::size_t bytes_ = 0;
};

}  // namespace migwriter

class MIGRtpsWriterProtocol {
public:
    MIGRtpsWriterProtocolProperty property;
    MIGRtpsWriterProtocolCallbacks callbacks;
    MIGRtpsTrySendFunction trySend = nullptr;
    MIGRtpsTrySendGatheredFunction trySendGathered = nullptr;
    MIGRtpsRepairGateFunction repairGate = nullptr;
    // The most payload octets a fragment carries (0: what the datagrams
    // take); see MIGRtpsWriterProtocol_capFragmentSize.
    std::size_t fragmentCap = 0;
    // The next change's fragments sent ahead of its write (see
    // MIGRtpsWriterProtocol_sendAhead): its number, payload and fragment
    // size, and how many of its first fragments went.
    struct {
        MIGRtpsSequenceNumber sn = 0;
        const std::uint8_t *payload = nullptr;
        std::size_t payloadLength = 0;
        std::size_t fragmentSize = 0;
        std::uint32_t sent = 0;
    } sentAhead;
    MIGRtpsGuidPrefix prefix;
    // The datagrams' buffer: the writer's own size at first, larger once a
    // datagram to a destination that takes more needs it (see Packer).
    MIGRtpsByteBuffer message;
    // The largest datagram built for every reader at once: the smallest
    // of theirs (property.maxMessageSize without readers).
    std::size_t groupMessageSize = 0;
    // The largest of the readers' (property.maxMessageSize without readers).
    std::size_t largestMessageSize = 0;
    std::uint8_t inlineQos[migwriter::kInlineQosCapacity + MIG_RTPS_COHERENT_MARK_CAPACITY];
    migwriter::ReaderProxy **proxies = nullptr;
    std::size_t proxyCount = 0;
    std::size_t proxyCapacity = 0;
    MIGRtpsSequenceNumber lastSN = 0;
    // The change write() is sending (0: none): available although the
    // history may store it only once write() returns.
    MIGRtpsSequenceNumber writing = 0;
    // The last change sent live (below lastSN while the window holds some).
    MIGRtpsSequenceNumber sentUpTo = 0;
    // The last change a heartbeat to every reader named.
    MIGRtpsSequenceNumber announcedUpTo = 0;
    migwriter::InFlight inFlight;
    MIGRtpsSequenceNumber allAckedUpTo = 0;
    // The acknowledgment of the readers that pace the send window (see
    // paces): at or past allAckedUpTo.
    MIGRtpsSequenceNumber flowAckedUpTo = 0;
    // Past allAckedUpTo, every change below it was replaced in the history
    // (see windowBase).
    MIGRtpsSequenceNumber replacedBelow = 0;
    // Every change past sentUpTo up to here is known gone from the history
    // (see nextHeldDoesNotFit): a held run is looked through once.
    MIGRtpsSequenceNumber goneHeldUpTo = 0;
    // The highest allAckedUpTo told to the history (a late joiner may make
    // allAckedUpTo go back for a while).
    MIGRtpsSequenceNumber reportedUpTo = 0;
    std::uint32_t heartbeatCount = 0;
    std::uint32_t heartbeatFragCount = 0;
    std::int32_t writesSinceHeartbeat = 0;
    // Octets charged to the send window since the last heartbeat to every
    // reader.
    std::size_t chargedSinceHeartbeat = 0;
    bool fastMode = false;
    MIGRtpsNanoseconds nextHeartbeat = MIG_RTPS_NEVER;
    // The adaptive send window: its size now (samples, 0: none), whether a
    // reader asked for repairs since its last update, and when it is next
    // updated (MIG_RTPS_NEVER: it does not adapt).
    std::int32_t window = 0;
    bool repairsAsked = false;
    // Changes went missing (a reader asked for some, or a datagram did not
    // leave) since every reader last had everything: the releases of the
    // window then go a quarter at a time (see sendHeld).
    bool losing = false;
    // While the window holds changes back (see armStall): when to ask the
    // readers again, the interval before that (0: never asked), and the
    // acknowledgment of all the asking is about.
    MIGRtpsNanoseconds stallDeadline = MIG_RTPS_NEVER;
    MIGRtpsNanoseconds stallDelay = 0;
    MIGRtpsSequenceNumber stallMark = 0;
    MIGRtpsNanoseconds nextWindowUpdate = MIG_RTPS_NEVER;
    // No proxy's repairDeadline is earlier (it may be later: one that moved
    // away is found at the next onTimer), so that asking when to run costs
    // nothing however many readers there are.
    MIGRtpsNanoseconds repairDue = MIG_RTPS_NEVER;
    std::uint64_t refusals = 0;
    MIGRtpsWriterProtocolCounters counters{};
    std::uint8_t endianFlag;
    // State of the generator spreading the nack response delay.
    std::uint64_t random = 1;
    // The time the running call was given.
    MIGRtpsNanoseconds clock = 0;

    ~MIGRtpsWriterProtocol() {
        for (std::size_t i = 0; i < proxyCount; ++i) {
            OVXOsapiHeap_delete(proxies[i]);
        }
        if (proxies != nullptr) {
            OVXOsapiHeap_freeArray(proxies);
        }
    }
};

namespace migwriter {

using Writer = MIGRtpsWriterProtocol;

class Packer;
// Asked before each fragment of a repair with the fragment's payload
// octets, so that a paced writer's fragments go one per approval; the
// fragment refused and those after it are left in rest (as many as one
// request holds: the reader asks for any further ones again).
struct FragmentGate {
    const std::function<bool(std::size_t)> &mayGo;
    bool held = false;
    MIGRtpsNumberSet rest{};
};

bool hasReliableReader(const Writer *w);

bool addHeartbeat(Writer *w, Packer &packer, ReaderProxy *proxy, bool final, bool liveliness);

// lost: the reader was meant to get [start, end), but the history
// replaced those changes first.
bool addGap(Writer *w, Packer &packer, ReaderProxy *proxy, MIGRtpsSequenceNumber start, MIGRtpsSequenceNumber end,
            bool lost = false);

// The inline QoS of a change into w->inlineQos; its length (0: none).
std::size_t buildInlineQos(Writer *w, const MIGRtpsWriterChange &change);

// The fragment size for a change whose inline QoS takes qosLength octets,
// in datagrams of at most messageSize octets (0 when that leaves no useful
// room).
std::size_t fragmentSize(std::size_t messageSize, std::size_t qosLength);

// The fragment size of a change of payloadLength octets in datagrams of
// at most messageSize octets: never above the sample, which a receiver
// would refuse (a change just too large for DATA with its heartbeat goes as
// one fragment). Datagrams larger than the writer was made for (shared
// memory) carry several fragments of that size, so that every reader that
// takes at least that much gets the same fragments and a datagram to all
// serves them; a reader whose datagrams are smaller (a real network's MTU)
// gets smaller fragments, in datagrams of its own.
std::size_t fragmentSize(const Writer *w, std::size_t messageSize, std::size_t qosLength, std::size_t payloadLength);

// Whether a change goes as DATA_FRAG in datagrams of at most messageSize
// octets. One that goes whole may be longer than a submessage length
// carries: it then ends its datagram (and a heartbeat goes in the next).
bool needsFragments(std::size_t messageSize, std::size_t qosLength, std::size_t payloadLength);

// The same for this writer: a change larger than its fragment cap goes in
// fragments even where a datagram would take it whole.
bool needsFragments(const Writer *w, std::size_t messageSize, std::size_t qosLength, std::size_t payloadLength);

// Whether some reader takes change in another form than the others, so that
// no datagram to every reader serves them all.
bool formsDiffer(const Writer *w, const MIGRtpsWriterChange *change);

// Adds a change (all its fragments, or those of `only`, as far as gate
// lets them) to the packer; fragments before `from` (they went ahead) and
// after `to` are left out.
bool addChange(Writer *w, Packer &packer, ReaderProxy *proxy, MIGRtpsSequenceNumber sn,
               const MIGRtpsWriterChange &given, const MIGRtpsNumberSet *only, FragmentGate *gate = nullptr,
               std::uint32_t from = 1, std::uint32_t to = UINT32_MAX);

// A datagram to every reader is one each of them takes.
void sizeGroup(Writer *w);

// Whether change would go in fragments to every reader at once, yet whole
// to a reader that takes larger datagrams, or in fragments of another size
// to some: it then goes to each reader on its own, so that the fragments
// go only where they must, each reader's of its size (one copy of the
// sample per reader rather than one for all, which a change this large
// costs anyway in the fragments' reassembly).
bool goesApartToSome(Writer *w, const MIGRtpsWriterChange *change);

inline bool hasUnacked(const Writer *w, const ReaderProxy *p) { return p->reliable && p->ackedBelow <= w->lastSN; }

void scheduleHeartbeat(Writer *w, MIGRtpsNanoseconds now);

// Recomputes the acknowledgment of all active reliable readers and the
// watermark mode; tells the history when it moved forward.
void updateAcknowledgment(Writer *w);

void setActive(Writer *w, ReaderProxy *p, bool active);

// Whether the send window keeps a change of payloadLength octets back.
bool windowFull(Writer *w, std::size_t payloadLength);

bool adaptsWindow(const MIGRtpsWriterProtocolProperty &p);

// Once a period: repairs asked in it shrink the window, a clean period
// grows it.
void updateWindow(Writer *w, MIGRtpsNanoseconds now);

// Whether a replaced change sn was taken from a reader meant to get it:
// one matched before it was written. A late joiner never missed what was
// replaced before it came.
inline bool matchedBefore(const ReaderProxy *p, MIGRtpsSequenceNumber sn) { return sn > p->lateJoinerUntil; }

// Sends change sn (change NULL: irrelevant for every reader, or replaced
// when `replaced`, a GAP) to the readers as a live write; into `batch` when
// given (a send to every reader), so that changes ready together share
// datagrams.
void sendLive(Writer *w, MIGRtpsSequenceNumber sn, const MIGRtpsWriterChange *change, bool heartbeat,
              Packer *batch = nullptr, bool replaced = false);

bool piggybackDue(Writer *w, std::size_t payloadLength);

std::int32_t aheadLimit(const Writer *w);

// Held changes that make a datagram worth sending without waiting for the
// acknowledgment: those between piggy-backed heartbeats (a quarter window
// when none ride along).
std::int32_t heldBatch(const Writer *w);

// Changes up to upTo that wait for the slowest reliable reader's
// acknowledgment (those the history replaced do not).
std::int64_t unacknowledged(Writer *w, MIGRtpsSequenceNumber upTo);

// Whether the writer is ahead of its reliable readers: aheadLimit changes
// sent live wait for an acknowledgment that a heartbeat already asked for.
// Its writes are then held like those the window holds, and the
// acknowledgment sends them together, several to a datagram, with one
// heartbeat: the receivers wake once per datagram, not once per change.
// The acknowledgment always comes (and the stall timer asks again when it
// is lost), so nothing held waits for a further write.
bool ahead(Writer *w);

// Sends, in order, the changes the window held back that now fit, small
// ones several to a datagram, and a heartbeat after them that asks for the
// acknowledgment that makes room again. The heartbeats go along as they do
// with live writes, each closing its datagram: the reader acknowledges a
// large release a quarter at a time, each answer making room for the next
// while the reader still works through the rest, so that the stream does
// not stop for a round trip at every window, and one lost datagram or
// answer does not stop it until the period.
// upTo: the last change to send (0: the last written).
void sendHeld(Writer *w, MIGRtpsSequenceNumber upTo = 0);

void sendRepairs(Writer *w, ReaderProxy *p, MIGRtpsNanoseconds now);

bool onAckNack(Writer *w, ReaderProxy *p, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now);

bool onNackFrag(Writer *w, ReaderProxy *p, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now);

// The next time to ask the readers holding the window (see armStall).
void onStallDue(Writer *w, MIGRtpsNanoseconds now);

void sendPeriodicHeartbeats(Writer *w, MIGRtpsNanoseconds now);

inline void refuse(Writer *w, const MIGRtpsSubmessage &s, const char *reason, int level = OVX_LOG_BIT_WARN) {
    ++w->counters.refused;
    if (OVXLog_worthLogging(++w->refusals)) {
        OVXLog_moduleMessage(MIGLog, level, METHOD_NAME, MIG_LOG_PROTOCOL_REFUSED_sssllu, "writer",
                             MIGRtpsSubmessage_name(s.id), reason, static_cast<unsigned long long>(w->refusals));
    }
}

inline ReaderProxy *findByCookie(const Writer *w, const void *cookie) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->cookie == cookie) {
            return w->proxies[i];
        }
    }
    return nullptr;
}

inline ReaderProxy *findByGuid(const Writer *w, const MIGRtpsGuid &guid) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (OVXOsapiGuid_equals(w->proxies[i]->guid, guid)) {
            return w->proxies[i];
        }
    }
    return nullptr;
}

inline MIGRtpsSequenceNumber firstAvailable(Writer *w) {
    MIGRtpsSequenceNumber first = w->callbacks.firstAvailable(w->callbacks.param);
    if (w->writing != 0) {
        first = std::min(first, w->writing);
    }
    return std::clamp<MIGRtpsSequenceNumber>(first, 1, w->lastSN + 1);
}

// A deadline was set for at: the owner's timer must run by then.
inline void noteDeadline(Writer *w, MIGRtpsNanoseconds at) {
    if (at != MIG_RTPS_NEVER && w->callbacks.onDeadline != nullptr) {
        w->callbacks.onDeadline(w->callbacks.param, at);
    }
}

// A proxy's repair may go at at, unless it was due sooner.
inline void scheduleRepairAt(Writer *w, ReaderProxy *p, MIGRtpsNanoseconds at) {
    p->repairDeadline = std::min(p->repairDeadline, at);
    w->repairDue = std::min(w->repairDue, p->repairDeadline);
    noteDeadline(w, p->repairDeadline);
}

// Between two rounds of a repair larger than one answer's budget.
constexpr MIGRtpsNanoseconds kRepairRound = 5 * kNsPerMs;

// The first retry of a refused datagram; each refusal in a row doubles
// it, up to the heartbeat period.
constexpr MIGRtpsNanoseconds kRetryAfterRefusal = 5 * kNsPerMs;

// Fragments of change sn owed to a reader join its request for that
// change (a new one when it has none), as far as one request holds them;
// false when none of them could join.
inline bool addFragmentsOwed(ReaderProxy *p, MIGRtpsSequenceNumber sn, std::uint32_t first, std::uint32_t last) {
    MIGRtpsRing<FragmentRequest, snOfFragmentRequest> &requests = p->fragmentRequests;
    const std::size_t at = requests.lowerBound(sn);
    if (at == requests.size() || requests[at].sn != sn) {
        if (requests.size() >= kMaxFragmentRequests || !requests.insert(at, FragmentRequest{sn, {first, 0, {}}})) {
            return false;
        }
    }
    bool added = false;
    for (std::uint32_t f = first; f <= last; ++f) {
        added = MIGRtpsNumberSet_add(requests[at].fragments, f) || added;
    }
    return added;
}

// A datagram did not leave (its receiver had no room): the changes it
// carried ([first, last], first 0: none) go again to the reliable readers
// it was for, with a heartbeat, as a repair on the timer. Retrying later
// rather than waiting here keeps the calling thread (a receive thread
// among them) free, and a reader that stopped reading costs a retry per
// period, not a wait per change. A datagram of fragments of one change
// (fragments [fragFirst, fragLast], fragFirst 0: not such a datagram)
// owes those fragments alone, not the whole change: a refused fragment
// of a large change would otherwise send every fragment again, and the
// refusals among those again. What one request cannot hold the reader
// asks for itself, told by the heartbeat that the change is complete.
inline void noteRefused(Writer *w, ReaderProxy *only, MIGRtpsSequenceNumber first, MIGRtpsSequenceNumber last,
                        std::uint32_t fragFirst = 0, std::uint32_t fragLast = 0) {
    ++w->counters.sendsRefused;
    w->losing = true;
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        ReaderProxy *p = w->proxies[i];
        if ((only != nullptr && p != only) || !p->reliable) {
            continue;
        }
        // Of a datagram to every reader, only those whose receivers had no
        // room get it again: the others have it.
        if (only == nullptr && w->callbacks.refusedBy != nullptr &&
            !w->callbacks.refusedBy(w->callbacks.param, p->cookie)) {
            continue;
        }
        if (fragFirst != 0) {
            // Not into the requests a round is answering: the heartbeat
            // closing the round has the reader ask for them.
            if (!p->repairing) {
                addFragmentsOwed(p, first, fragFirst, fragLast);
            }
        } else if (first != 0) {
            p->resendFrom = p->resendFrom == 0 ? first : std::min(p->resendFrom, first);
            p->resendTo = std::max(p->resendTo, last);
        }
        p->heartbeatDue = true;
        const MIGRtpsNanoseconds delay = std::min(kRetryAfterRefusal << p->refusedStreak, w->property.heartbeatPeriod);
        scheduleRepairAt(w, p, w->clock > MIG_RTPS_NEVER - delay ? MIG_RTPS_NEVER : w->clock + delay);
    }
}

inline bool windowHolds(const Writer *w) { return w->sentUpTo < w->lastSN && w->proxyCount > 0; }

// The window holds changes back: nothing goes until an acknowledgment
// makes room, and the heartbeat asking for it or the answer may be lost,
// which would stop the stream until the period. The readers that hold it
// are asked again soon, then at doubling intervals, until the
// acknowledgment of all moves (and the asking starts over for the next
// one) or the intervals reach the period, which takes over: a reader that
// does not answer at all costs a few heartbeats per acknowledgment, not
// more.
inline void armStall(Writer *w) {
    if (!windowHolds(w) || (w->stallDelay != 0 && w->flowAckedUpTo == w->stallMark)) {
        return;
    }
    w->stallMark = w->flowAckedUpTo;
    w->stallDelay = kRetryAfterRefusal;
    w->stallDeadline = w->clock > MIG_RTPS_NEVER - w->stallDelay ? MIG_RTPS_NEVER : w->clock + w->stallDelay;
    noteDeadline(w, w->stallDeadline);
}

// Builds datagrams for one destination (one reader, or every reader when
// proxy is NULL), sending each when the next submessage would not fit or
// the last one runs to the end of the datagram. Packers of one writer build
// in its one buffer, one at a time: a packer starts a datagram only while
// no other has one begun.
//
// The buffer grows to a destination's size only when a datagram needs more
// than it holds, not when the destination is matched: most writers only
// ever send heartbeats and small changes, and one matched to a reader over
// shared memory would otherwise hold a quarter of a megabyte it never
// fills.
class Packer {
public:
    Packer(Writer *w, ReaderProxy *proxy)
        : w_(w),
          proxy_(proxy),
          limit_(proxy != nullptr ? proxy->messageSize : w->groupMessageSize),
          builder_(inBuffer()) {}
    ~Packer() { flush(); }

    // The largest datagram this destination takes.
    std::size_t limit() const { return limit_; }

    // Makes room for size octets; false when they can never fit.
    bool ensure(std::size_t size) {
        if (started_ && (builder_.closed() || builder_.length() + size > limit_)) {
            flush();
        }
        if (!started_) {
            MIGRtpsGuidPrefix dest{};
            if (proxy_ != nullptr) {
                dest = MIGRtpsGuid_prefix(proxy_->guid);
            }
            // Another packer may have grown the buffer since this one was made.
            builder_ = inBuffer();
            if (!MIGRtpsProtocol_beginMessage(builder_, w_->prefix, w_->property.vendorId,
                                              proxy_ != nullptr ? &dest : nullptr)) {
                return false;
            }
            started_ = true;
            prologue_ = builder_.length();
        }
        const std::size_t needed = builder_.length() + size;
        if (needed > limit_) {
            return false;
        }
        // The buffer grows, keeping what was built. Memory short, this
        // datagram cannot be built now: a reliable reader gets its content
        // as a repair.
        if (needed > builder_.capacity()) {
            if (!w_->message.reserve(limit_)) {
                return false;
            }
            builder_.moveTo(w_->message.data(), limit_);
        }
        return true;
    }
    bool add(const MIGRtpsSubmessage &s) { return builder_.add(s) == MIG_RTPS_BUILD_OK; }
    // Adds a DATA too long for the length field, which ends the datagram,
    // and sends it at once: its payload may live in a buffer the next
    // change the history hands reuses. Sent gathered, the payload goes from
    // where it lies.
    bool addEnding(const MIGRtpsSubmessage &s) {
        bool added = false;
        if (w_->trySendGathered != nullptr) {
            added = builder_.addWithoutPayload(s) == MIG_RTPS_BUILD_OK;
            if (added) {
                tail_ = s.u.data.payload;
                tailLength_ = s.u.data.payloadLength;
            }
        } else {
            added = add(s);
        }
        flush();
        return added;
    }
    // The datagram being built carries change sn, whole or (fragment not
    // 0) that fragment of it.
    void carries(MIGRtpsSequenceNumber sn, std::uint32_t fragment = 0) {
        fragmentsOnly_ = (first_ == 0 || fragmentsOnly_) && fragment != 0 && (first_ == 0 || first_ == sn);
        fragFirst_ = fragFirst_ == 0 ? fragment : std::min(fragFirst_, fragment);
        fragLast_ = std::max(fragLast_, fragment);
        first_ = first_ == 0 ? sn : std::min(first_, sn);
        last_ = std::max(last_, sn);
    }
    void flush() {
        if (started_ && builder_.length() > prologue_) {
            void *cookie = proxy_ != nullptr ? proxy_->cookie : nullptr;
            const MIGRtpsWriterProtocolCallbacks &cb = w_->callbacks;
            bool sent = true;
            if (tail_ != nullptr) {
                static const std::uint8_t padding[4] = {};
                const MIGRtpsGatherPiece pieces[] = {{builder_.buffer(), builder_.length()},
                                                     {tail_, tailLength_},
                                                     {padding, pad4(tailLength_) - tailLength_}};
                sent = w_->trySendGathered(cb.param, cookie, pieces, pieces[2].length > 0 ? 3 : 2);
            } else if (w_->trySend != nullptr) {
                sent = w_->trySend(cb.param, cookie, builder_.buffer(), builder_.length());
            } else {
                cb.send(cb.param, cookie, builder_.buffer(), builder_.length());
            }
            if (!sent) {
                noteRefused(w_, proxy_, first_, last_, fragmentsOnly_ ? fragFirst_ : 0, fragLast_);
            } else if (proxy_ != nullptr) {
                proxy_->refusedStreak = 0;
            }
        }
        started_ = false;
        first_ = 0;
        last_ = 0;
        fragmentsOnly_ = false;
        fragFirst_ = 0;
        fragLast_ = 0;
        tail_ = nullptr;
        tailLength_ = 0;
    }

private:
    // A builder in the writer's buffer as it is now, up to this
    // destination's size.
    MIGRtpsMessageBuilder inBuffer() const {
        return MIGRtpsMessageBuilder(w_->message.data(), std::min(limit_, w_->message.capacity()));
    }

    Writer *w_;
    ReaderProxy *proxy_;
    std::size_t limit_;
    MIGRtpsMessageBuilder builder_;
    bool started_ = false;
    std::size_t prologue_ = 0;
    MIGRtpsSequenceNumber first_ = 0;
    MIGRtpsSequenceNumber last_ = 0;
    // Whether the datagram carries fragments of one change alone, and
    // which.
    bool fragmentsOnly_ = false;
    std::uint32_t fragFirst_ = 0;
    std::uint32_t fragLast_ = 0;
    // The payload that follows the built octets (NULL: none).
    const std::uint8_t *tail_ = nullptr;
    std::size_t tailLength_ = 0;
};

}  // namespace migwriter
