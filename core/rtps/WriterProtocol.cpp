// The writer side of the endpoint protocol (see the header).
#include "core/rtps/WriterProtocol.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "core/log/AdvLogger.h"
#include "core/log/MigTemplates.h"
#include "core/osapi/Heap.h"
#include "core/rtps/ParameterList.h"

namespace {

constexpr const char *METHOD = "MIGRtpsWriterProtocol";
constexpr std::int64_t NS_PER_MS = 1000000;

bool worthLogging(std::uint64_t n) { return (n & (n - 1)) == 0; }

std::size_t pad4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// Octets a submessage takes on the wire (header included).
constexpr std::size_t INFO_TS_SIZE = 4 + 8;
constexpr std::size_t HEARTBEAT_SIZE = 4 + 28;
constexpr std::size_t GAP_SIZE = 4 + 8 + 8 + 12;  // an empty gap list
constexpr std::size_t DATA_FIXED_SIZE = 4 + 20;
constexpr std::size_t DATA_FRAG_FIXED_SIZE = 4 + 32;
constexpr std::size_t PROLOGUE_SIZE = MIG_RTPS_HEADER_LENGTH + 4 + 12;  // header and INFO_DST
// Inline QoS: key hash, status info, sentinel.
constexpr std::size_t INLINE_QOS_CAPACITY = 4 + 16 + 4 + 4 + 4;
// Fragments carry at most this much (fragmentSize is 16 bits).
constexpr std::size_t MAX_FRAGMENT_SIZE = 65532;
constexpr std::size_t MIN_FRAGMENT_SIZE = 16;
// The smallest datagram a change goes in: a fragment with its heartbeat.
constexpr std::size_t SMALLEST_MESSAGE_SIZE =
    PROLOGUE_SIZE + INFO_TS_SIZE + DATA_FRAG_FIXED_SIZE + INLINE_QOS_CAPACITY + HEARTBEAT_SIZE + MIN_FRAGMENT_SIZE;

// A reader's request for fragments of one change.
struct FragmentRequest {
    MIGRtpsSequenceNumber sn;
    MIGRtpsNumberSet fragments;
};
MIGRtpsSequenceNumber snOfFragmentRequest(const FragmentRequest &r) { return r.sn; }

// Changes a reader may have fragment requests waiting for at once: as
// many as it can have missing in one acknowledgment. Further ones are
// dropped; the reader asks again.
constexpr std::size_t MAX_FRAGMENT_REQUESTS = MIG_RTPS_NUMBER_SET_MAX_BITS;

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
MIGRtpsSequenceNumber snOfFlight(const FlightEntry &e) { return e.sn; }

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

}  // namespace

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
    MIGRtpsByteBuffer message;
    // The largest datagram built for every reader at once: the smallest
    // of theirs (property.maxMessageSize without readers).
    std::size_t groupMessageSize = 0;
    // The largest of the readers' (property.maxMessageSize without readers).
    std::size_t largestMessageSize = 0;
    std::uint8_t inlineQos[INLINE_QOS_CAPACITY];
    ReaderProxy **proxies = nullptr;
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
    InFlight inFlight;
    MIGRtpsSequenceNumber allAckedUpTo = 0;
    // The acknowledgment of the readers that pace the send window (see
    // paces): at or past allAckedUpTo.
    MIGRtpsSequenceNumber flowAckedUpTo = 0;
    // Past allAckedUpTo, every change below it was replaced in the history
    // (see windowBase).
    MIGRtpsSequenceNumber replacedBelow = 0;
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

namespace {

typedef MIGRtpsWriterProtocol Writer;

void refuse(Writer *w, const MIGRtpsSubmessage &s, const char *reason, int level = OVX_LOG_BIT_WARN) {
    ++w->counters.refused;
    if (worthLogging(++w->refusals)) {
        OVXLog_moduleMessage(MIGLog, level, METHOD, MIG_LOG_PROTOCOL_REFUSED_sssllu, "writer",
                             MIGRtpsSubmessage_name(s.id), reason, static_cast<unsigned long long>(w->refusals));
    }
}

ReaderProxy *findByCookie(const Writer *w, const void *cookie) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->cookie == cookie) {
            return w->proxies[i];
        }
    }
    return nullptr;
}

ReaderProxy *findByGuid(const Writer *w, const MIGRtpsGuid &guid) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (MIGRtpsProtocol_sameGuid(w->proxies[i]->guid, guid)) {
            return w->proxies[i];
        }
    }
    return nullptr;
}

MIGRtpsSequenceNumber firstAvailable(Writer *w) {
    MIGRtpsSequenceNumber first = w->callbacks.firstAvailable(w->callbacks.param);
    if (w->writing != 0) {
        first = std::min(first, w->writing);
    }
    return std::clamp<MIGRtpsSequenceNumber>(first, 1, w->lastSN + 1);
}

// A deadline was set for at: the owner's timer must run by then.
void noteDeadline(Writer *w, MIGRtpsNanoseconds at) {
    if (at != MIG_RTPS_NEVER && w->callbacks.onDeadline != nullptr) {
        w->callbacks.onDeadline(w->callbacks.param, at);
    }
}

// A proxy's repair may go at at, unless it was due sooner.
void scheduleRepairAt(Writer *w, ReaderProxy *p, MIGRtpsNanoseconds at) {
    p->repairDeadline = std::min(p->repairDeadline, at);
    w->repairDue = std::min(w->repairDue, p->repairDeadline);
    noteDeadline(w, p->repairDeadline);
}

// Between two rounds of a repair larger than one answer's budget.
constexpr MIGRtpsNanoseconds REPAIR_ROUND = 5 * NS_PER_MS;

// The first retry of a refused datagram; each refusal in a row doubles
// it, up to the heartbeat period.
constexpr MIGRtpsNanoseconds RETRY_AFTER_REFUSAL = 5 * NS_PER_MS;

// A datagram did not leave (its receiver had no room): the changes it
// carried ([first, last], first 0: none) go again to the reliable readers
// it was for, with a heartbeat, as a repair on the timer. Retrying later
// rather than waiting here keeps the calling thread (a receive thread
// among them) free, and a reader that stopped reading costs a retry per
// period, not a wait per change.
void noteRefused(Writer *w, ReaderProxy *only, MIGRtpsSequenceNumber first, MIGRtpsSequenceNumber last) {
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
        if (first != 0) {
            p->resendFrom = p->resendFrom == 0 ? first : std::min(p->resendFrom, first);
            p->resendTo = std::max(p->resendTo, last);
        }
        p->heartbeatDue = true;
        const MIGRtpsNanoseconds delay = std::min(RETRY_AFTER_REFUSAL << p->refusedStreak, w->property.heartbeatPeriod);
        scheduleRepairAt(w, p, w->clock > MIG_RTPS_NEVER - delay ? MIG_RTPS_NEVER : w->clock + delay);
    }
}

bool windowHolds(const Writer *w) { return w->sentUpTo < w->lastSN && w->proxyCount > 0; }

// The window holds changes back: nothing goes until an acknowledgment
// makes room, and the heartbeat asking for it or the answer may be lost,
// which would stop the stream until the period. The readers that hold it
// are asked again soon, then at doubling intervals, until the
// acknowledgment of all moves (and the asking starts over for the next
// one) or the intervals reach the period, which takes over: a reader that
// does not answer at all costs a few heartbeats per acknowledgment, not
// more.
void armStall(Writer *w) {
    if (!windowHolds(w) || (w->stallDelay != 0 && w->flowAckedUpTo == w->stallMark)) {
        return;
    }
    w->stallMark = w->flowAckedUpTo;
    w->stallDelay = RETRY_AFTER_REFUSAL;
    w->stallDeadline = w->clock > MIG_RTPS_NEVER - w->stallDelay ? MIG_RTPS_NEVER : w->clock + w->stallDelay;
    noteDeadline(w, w->stallDeadline);
}

// Builds datagrams for one destination (one reader, or every reader when
// proxy is NULL), sending each when the next submessage would not fit or
// the last one runs to the end of the datagram.
class Packer {
public:
    Packer(Writer *w, ReaderProxy *proxy)
        : w_(w), proxy_(proxy), limit_(proxy != nullptr ? proxy->messageSize : w->groupMessageSize),
          builder_(w->message.data(), limit_) {}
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
            if (!MIGRtpsProtocol_beginMessage(builder_, w_->prefix, w_->property.vendorId,
                                              proxy_ != nullptr ? &dest : nullptr)) {
                return false;
            }
            started_ = true;
            prologue_ = builder_.length();
        }
        return builder_.length() + size <= limit_;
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
    // The datagram being built carries (part of) change sn.
    void carries(MIGRtpsSequenceNumber sn) {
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
                noteRefused(w_, proxy_, first_, last_);
            } else if (proxy_ != nullptr) {
                proxy_->refusedStreak = 0;
            }
        }
        started_ = false;
        first_ = 0;
        last_ = 0;
        tail_ = nullptr;
        tailLength_ = 0;
    }

private:
    Writer *w_;
    ReaderProxy *proxy_;
    std::size_t limit_;
    MIGRtpsMessageBuilder builder_;
    bool started_ = false;
    std::size_t prologue_ = 0;
    MIGRtpsSequenceNumber first_ = 0;
    MIGRtpsSequenceNumber last_ = 0;
    // The payload that follows the built octets (NULL: none).
    const std::uint8_t *tail_ = nullptr;
    std::size_t tailLength_ = 0;
};

MIGRtpsEntityId readerIdOf(const ReaderProxy *proxy) {
    return proxy != nullptr ? proxy->guid.objectId : MIG_RTPS_ENTITYID_UNKNOWN;
}

bool hasReliableReader(const Writer *w) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->reliable) {
            return true;
        }
    }
    return false;
}

bool addHeartbeat(Writer *w, Packer &packer, ReaderProxy *proxy, bool final, bool liveliness) {
    if (!packer.ensure(HEARTBEAT_SIZE)) {
        return false;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_HEARTBEAT;
    s.flags = static_cast<std::uint8_t>(w->endianFlag | (final ? MIG_RTPS_HEARTBEAT_FLAG_F : 0) |
                                        (liveliness ? MIG_RTPS_HEARTBEAT_FLAG_L : 0));
    s.u.heartbeat.readerId = readerIdOf(proxy);
    s.u.heartbeat.writerId = w->property.guid.objectId;
    // Only what went out: a change the window holds is not asked for.
    MIGRtpsSequenceNumber first = std::min(firstAvailable(w), w->sentUpTo + 1);
    if (proxy != nullptr && proxy->startSN > first) {
        first = std::min(proxy->startSN, w->sentUpTo + 1);
    }
    s.u.heartbeat.firstSN = first;
    s.u.heartbeat.lastSN = w->sentUpTo;
    s.u.heartbeat.count = ++w->heartbeatCount;
    ++w->counters.heartbeatsSent;
    if (proxy == nullptr) {
        w->chargedSinceHeartbeat = 0;
        w->announcedUpTo = w->sentUpTo;
    }
    return packer.add(s);
}

// lost: the reader was meant to get [start, end), but the history
// replaced those changes first.
bool addGap(Writer *w, Packer &packer, ReaderProxy *proxy, MIGRtpsSequenceNumber start, MIGRtpsSequenceNumber end,
            bool lost = false) {
    if (!packer.ensure(GAP_SIZE)) {
        return false;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_GAP;
    s.flags = static_cast<std::uint8_t>(w->endianFlag | (lost ? MIG_RTPS_GAP_FLAG_LOST : 0));
    s.u.gap.readerId = readerIdOf(proxy);
    s.u.gap.writerId = w->property.guid.objectId;
    s.u.gap.gapStart = start;
    s.u.gap.gapList.bitmapBase = end;
    s.u.gap.gapList.numBits = 0;
    ++w->counters.gapsSent;
    return packer.add(s);
}

// The inline QoS of a change into w->inlineQos; its length (0: none).
std::size_t buildInlineQos(Writer *w, const MIGRtpsWriterChange &change) {
    if (!change.hasKeyHash && change.statusInfo == 0) {
        return 0;
    }
    MIGRtpsParameterListWriter list(w->inlineQos, sizeof w->inlineQos, w->endianFlag != 0);
    if (change.hasKeyHash) {
        list.add(MIG_RTPS_PID_KEY_HASH, change.keyHash, 16);
    }
    if (change.statusInfo != 0) {
        const std::uint8_t bits[4] = {0, 0, 0, static_cast<std::uint8_t>(change.statusInfo)};
        list.add(MIG_RTPS_PID_STATUS_INFO, bits, 4);
    }
    list.finish();
    return list.length();
}

bool addTimestamp(Writer *w, Packer &packer, const MIGRtpsWriterChange &change) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_INFO_TS;
    s.flags = w->endianFlag;
    if (change.hasSourceTimestamp) {
        s.u.infoTimestamp.timestamp = change.sourceTimestamp;
    } else {
        s.flags |= MIG_RTPS_INFO_TS_FLAG_I;
    }
    return packer.add(s);
}

// The fragment size for a change whose inline QoS takes qosLength octets,
// in datagrams of at most messageSize octets (0 when that leaves no useful
// room).
std::size_t fragmentSize(std::size_t messageSize, std::size_t qosLength) {
    const std::size_t overhead = PROLOGUE_SIZE + INFO_TS_SIZE + DATA_FRAG_FIXED_SIZE + qosLength;
    if (messageSize < overhead + MIN_FRAGMENT_SIZE) {
        return 0;
    }
    return std::min(MAX_FRAGMENT_SIZE, (messageSize - overhead) & ~static_cast<std::size_t>(3));
}

// The fragment size of a change of payloadLength octets in datagrams of
// at most messageSize octets: never above the sample, which a receiver
// would refuse (a change just too large for DATA with its heartbeat goes as
// one fragment). Datagrams larger than the writer was made for (shared
// memory) carry several fragments of that size, so that every reader that
// takes at least that much gets the same fragments and a datagram to all
// serves them; a reader whose datagrams are smaller (a real network's MTU)
// gets smaller fragments, in datagrams of its own.
std::size_t fragmentSize(const Writer *w, std::size_t messageSize, std::size_t qosLength, std::size_t payloadLength) {
    std::size_t size = fragmentSize(std::min(messageSize, w->property.maxMessageSize), qosLength);
    if (w->fragmentCap > 0) {
        size = std::min(size, w->fragmentCap);
    }
    return std::min(size, payloadLength);
}

// Whether a change goes as DATA_FRAG in datagrams of at most messageSize
// octets. One that goes whole may be longer than a submessage length
// carries: it then ends its datagram (and a heartbeat goes in the next).
bool needsFragments(std::size_t messageSize, std::size_t qosLength, std::size_t payloadLength) {
    return PROLOGUE_SIZE + INFO_TS_SIZE + DATA_FIXED_SIZE + qosLength + pad4(payloadLength) + HEARTBEAT_SIZE >
           messageSize;
}

// The same for this writer: a change larger than its fragment cap goes in
// fragments even where a datagram would take it whole.
bool needsFragments(const Writer *w, std::size_t messageSize, std::size_t qosLength, std::size_t payloadLength) {
    return needsFragments(messageSize, qosLength, payloadLength) ||
           (w->fragmentCap > 0 && payloadLength > w->fragmentCap);
}

// Whether change is a dispose or unregister that carries its serialized key.
bool carriesKey(const MIGRtpsWriterChange &change) {
    return change.payloadIsKey && change.payloadLength > 0 && change.hasKeyHash;
}

// The change as the reader takes it: without its key for a reader that
// reads a dispose by the key hash alone (scratch holds that copy).
const MIGRtpsWriterChange &asSentTo(const ReaderProxy *proxy, const MIGRtpsWriterChange &change,
                                    MIGRtpsWriterChange *scratch) {
    if (proxy == nullptr || !proxy->keyHashOnly || !carriesKey(change)) {
        return change;
    }
    *scratch = change;
    scratch->payload = nullptr;
    scratch->payloadLength = 0;
    return *scratch;
}

// Whether some reader takes change in another form than the others, so that
// no datagram to every reader serves them all.
bool formsDiffer(const Writer *w, const MIGRtpsWriterChange *change) {
    return change != nullptr && carriesKey(*change) &&
           std::any_of(w->proxies, w->proxies + w->proxyCount, [](const ReaderProxy *p) { return p->keyHashOnly; });
}

// Asked before each fragment of a repair with the fragment's payload
// octets, so that a paced writer's fragments go one per approval; the
// fragment refused and those after it are left in rest (as many as one
// request holds: the reader asks for any further ones again).
struct FragmentGate {
    const std::function<bool(std::size_t)> &mayGo;
    bool held = false;
    MIGRtpsNumberSet rest{};
};

// Adds a change (all its fragments, or those of `only`, as far as gate
// lets them) to the packer; fragments before `from` (they went ahead) and
// after `to` are left out.
bool addChange(Writer *w, Packer &packer, ReaderProxy *proxy, MIGRtpsSequenceNumber sn,
               const MIGRtpsWriterChange &given, const MIGRtpsNumberSet *only, FragmentGate *gate = nullptr,
               std::uint32_t from = 1, std::uint32_t to = UINT32_MAX) {
    MIGRtpsWriterChange scratch;
    const MIGRtpsWriterChange &change = asSentTo(proxy, given, &scratch);
    const std::size_t qosLength = buildInlineQos(w, change);
    const bool hasPayload = change.payloadLength > 0;
    MIGRtpsSubmessage s{};
    s.u.data.readerId = readerIdOf(proxy);
    s.u.data.writerId = w->property.guid.objectId;
    s.u.data.writerSN = sn;
    s.u.data.inlineQos = qosLength > 0 ? w->inlineQos : nullptr;
    s.u.data.inlineQosLength = qosLength;
    if (!needsFragments(w, packer.limit(), qosLength, change.payloadLength)) {
        // Fragments asked of a change that has none: the reader has a
        // different idea of it, the whole change settles that.
        if (!packer.ensure(INFO_TS_SIZE + DATA_FIXED_SIZE + qosLength + pad4(change.payloadLength))) {
            return false;
        }
        s.id = MIG_RTPS_DATA;
        s.flags = static_cast<std::uint8_t>(w->endianFlag | (qosLength > 0 ? MIG_RTPS_DATA_FLAG_Q : 0));
        if (hasPayload) {
            s.flags |= change.payloadIsKey ? MIG_RTPS_DATA_FLAG_K : MIG_RTPS_DATA_FLAG_D;
        }
        s.u.data.payload = change.payload;
        s.u.data.payloadLength = change.payloadLength;
        addTimestamp(w, packer, change);
        packer.carries(sn);
        // Longer than the length field carries: the last of its datagram.
        return DATA_FIXED_SIZE - 4 + qosLength + pad4(change.payloadLength) > 0xffffu ? packer.addEnding(s)
                                                                                       : packer.add(s);
    }
    // One fragment size per reader, whatever datagram carries them: a
    // reader that got some fragments in a datagram to all asks for the
    // others by number, in its own datagrams.
    const std::size_t size = fragmentSize(w, packer.limit(), qosLength, change.payloadLength);
    if (size == 0 || change.payloadLength > MIG_RTPS_MAX_SAMPLE_SIZE) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD, MIG_LOG_PROTOCOL_FAILURE_ss, "writer",
                             "sample too large for the message size");
        return false;
    }
    const std::uint32_t fragments = static_cast<std::uint32_t>((change.payloadLength + size - 1) / size);
    s.id = MIG_RTPS_DATA_FRAG;
    s.flags = static_cast<std::uint8_t>(w->endianFlag | (qosLength > 0 ? MIG_RTPS_DATA_FRAG_FLAG_Q : 0) |
                                        (change.payloadIsKey ? MIG_RTPS_DATA_FRAG_FLAG_K : 0));
    s.u.data.fragmentsInSubmessage = 1;
    s.u.data.fragmentSize = static_cast<std::uint16_t>(size);
    s.u.data.sampleSize = static_cast<std::uint32_t>(change.payloadLength);
    std::uint32_t first = 1;
    std::uint32_t last = fragments;
    if (only != nullptr) {
        first = static_cast<std::uint32_t>(std::max<std::int64_t>(only->bitmapBase, 1));
        last = static_cast<std::uint32_t>(
            std::min<std::int64_t>(fragments, only->bitmapBase + static_cast<std::int64_t>(only->numBits) - 1));
    }
    first = std::max(first, from);
    last = std::min(last, to);
    for (std::uint32_t f = first; f <= last; ++f) {
        if (only != nullptr && !MIGRtpsNumberSet_isSet(*only, f)) {
            continue;
        }
        const std::size_t offset = static_cast<std::size_t>(f - 1) * size;
        const std::size_t length = std::min(size, change.payloadLength - offset);
        if (gate != nullptr && !gate->held && !gate->mayGo(length)) {
            gate->held = true;
            gate->rest.bitmapBase = f;
        }
        if (gate != nullptr && gate->held) {
            MIGRtpsNumberSet_add(gate->rest, f);
            continue;
        }
        if (!packer.ensure(INFO_TS_SIZE + DATA_FRAG_FIXED_SIZE + qosLength + pad4(length))) {
            return false;
        }
        s.u.data.fragmentStartingNum = f;
        s.u.data.payload = change.payload + offset;
        s.u.data.payloadLength = length;
        addTimestamp(w, packer, change);
        packer.carries(sn);
        if (!packer.add(s)) {
            return false;
        }
        ++w->counters.fragmentsSent;
    }
    return true;
}

// Tells the readers every fragment of sn was sent, so one that misses some
// asks for them at once.
void addHeartbeatFrag(Writer *w, Packer &packer, MIGRtpsSequenceNumber sn, std::size_t payloadLength,
                      std::size_t qosLength) {
    const std::size_t size = fragmentSize(w, packer.limit(), qosLength, payloadLength);
    if (size == 0 || !packer.ensure(4 + 24)) {
        return;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_HEARTBEAT_FRAG;
    s.flags = w->endianFlag;
    s.u.heartbeatFrag.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
    s.u.heartbeatFrag.writerId = w->property.guid.objectId;
    s.u.heartbeatFrag.writerSN = sn;
    s.u.heartbeatFrag.lastFragmentNum = static_cast<std::uint32_t>((payloadLength + size - 1) / size);
    s.u.heartbeatFrag.count = ++w->heartbeatFragCount;
    packer.add(s);
}

// A datagram to every reader is one each of them takes.
void sizeGroup(Writer *w) {
    std::size_t smallest = w->proxyCount > 0 ? SIZE_MAX : w->property.maxMessageSize;
    std::size_t largest = w->proxyCount > 0 ? 0 : w->property.maxMessageSize;
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        smallest = std::min(smallest, w->proxies[i]->messageSize);
        largest = std::max(largest, w->proxies[i]->messageSize);
    }
    w->groupMessageSize = smallest;
    w->largestMessageSize = largest;
}

// Whether change would go in fragments to every reader at once, yet whole
// to a reader that takes larger datagrams, or in fragments of another size
// to some: it then goes to each reader on its own, so that the fragments
// go only where they must, each reader's of its size (one copy of the
// sample per reader rather than one for all, which a change this large
// costs anyway in the fragments' reassembly).
bool goesApartToSome(Writer *w, const MIGRtpsWriterChange *change) {
    if (change == nullptr || w->largestMessageSize <= w->groupMessageSize) {
        return false;
    }
    const std::size_t qosLength = buildInlineQos(w, *change);
    return needsFragments(w, w->groupMessageSize, qosLength, change->payloadLength) &&
           (!needsFragments(w, w->largestMessageSize, qosLength, change->payloadLength) ||
            fragmentSize(w, w->groupMessageSize, qosLength, change->payloadLength) !=
                fragmentSize(w, w->largestMessageSize, qosLength, change->payloadLength));
}

bool hasUnacked(const Writer *w, const ReaderProxy *p) { return p->reliable && p->ackedBelow <= w->lastSN; }

void scheduleHeartbeat(Writer *w, MIGRtpsNanoseconds now) {
    bool unacked = false;
    bool lateJoiner = false;
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        const ReaderProxy *p = w->proxies[i];
        if (hasUnacked(w, p)) {
            unacked = true;
            lateJoiner = lateJoiner || p->ackedBelow <= p->lateJoinerUntil;
        }
    }
    if (!unacked) {
        w->nextHeartbeat = MIG_RTPS_NEVER;
        return;
    }
    MIGRtpsNanoseconds period = w->property.heartbeatPeriod;
    if (w->fastMode) {
        period = std::min(period, w->property.fastHeartbeatPeriod);
    }
    if (lateJoiner) {
        period = std::min(period, w->property.lateJoinerHeartbeatPeriod);
    }
    const MIGRtpsNanoseconds at = now > MIG_RTPS_NEVER - period ? MIG_RTPS_NEVER : now + period;
    w->nextHeartbeat = std::min(w->nextHeartbeat, at);
    noteDeadline(w, w->nextHeartbeat);
}

// Heartbeat periods a reliable reader may acknowledge nothing new, while
// changes sent wait for it, before it stops pacing the send window.
constexpr MIGRtpsNanoseconds LAG_PERIODS = 2;

// Whether a reliable reader paces the send window: one that acknowledges
// as changes go. A reader that stopped (its process stopped, its receiver
// full) keeps what it has not acknowledged (the history holds it, and
// repairs it when it asks) but holds the others' stream up no longer; it
// paces again from its next acknowledgment that moves.
bool paces(const Writer *w, const ReaderProxy *p) {
    return p->reliable && p->active &&
           (p->ackedBelow > w->sentUpTo || w->clock - p->progressAt <= LAG_PERIODS * w->property.heartbeatPeriod);
}

// Recomputes the acknowledgment of all active reliable readers and the
// watermark mode; tells the history when it moved forward.
void updateAcknowledgment(Writer *w) {
    MIGRtpsSequenceNumber upTo = w->lastSN;
    MIGRtpsSequenceNumber flow = w->lastSN;
    bool anyPaces = false;
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        const ReaderProxy *p = w->proxies[i];
        if (p->reliable && p->active) {
            upTo = std::min(upTo, p->ackedBelow - 1);
        }
        if (paces(w, p)) {
            flow = std::min(flow, p->ackedBelow - 1);
            anyPaces = true;
        }
    }
    w->flowAckedUpTo = anyPaces ? flow : upTo;
    const std::int64_t unacked = w->lastSN - upTo;
    if (w->property.highWatermark > 0 && unacked >= w->property.highWatermark) {
        w->fastMode = true;
    } else if (unacked <= w->property.lowWatermark) {
        w->fastMode = false;
    }
    w->allAckedUpTo = upTo;
    if (upTo == w->lastSN) {
        w->losing = false;
    }
    w->inFlight.popUpTo(w->flowAckedUpTo);
    const bool moved = upTo > w->reportedUpTo;
    if (moved) {
        w->reportedUpTo = upTo;
    }
    if (moved && w->callbacks.onAllAcknowledged != nullptr) {
        w->callbacks.onAllAcknowledged(w->callbacks.param, upTo);
    }
}

void setActive(Writer *w, ReaderProxy *p, bool active) {
    if (p->active == active) {
        return;
    }
    p->active = active;
    p->unansweredHeartbeats = 0;
    if (w->callbacks.onReaderActivity != nullptr) {
        w->callbacks.onReaderActivity(w->callbacks.param, p->cookie, active);
    }
}

// What a change of payloadLength octets costs the send window.
std::size_t charge(const Writer *w, std::size_t payloadLength) { return payloadLength + w->property.datagramCost; }

// Changes sent live beyond the slowest reliable reader's acknowledgment.
// Never more than a reader can ask for in one ACKNACK: a reader keeps at
// most that many changes past the first one it misses, so after a single
// loss everything further would be dropped and repaired, round after
// round, and the stream would never catch up.
std::int32_t sampleWindow(const Writer *w) {
    constexpr std::int32_t REQUESTABLE = MIG_RTPS_NUMBER_SET_MAX_BITS;
    return w->window > 0 ? std::min(w->window, REQUESTABLE) : REQUESTABLE;
}

// The first change past the slowest reliable reader's acknowledgment that
// a reader may still ask for. A change the history replaced (KEEP_LAST) is
// never repaired, only announced gone, so it holds no room in the window:
// a reader that stopped reading holds the others' stream up no further
// than the history keeps changes for it.
bool replacedInHistory(Writer *w, MIGRtpsSequenceNumber sn) {
    if (w->callbacks.isReplaced != nullptr) {
        return w->callbacks.isReplaced(w->callbacks.param, sn);
    }
    MIGRtpsWriterChange change{};
    return w->callbacks.getChange(w->callbacks.param, nullptr, sn, &change) == MIG_RTPS_CHANGE_REPLACED;
}

MIGRtpsSequenceNumber windowBase(Writer *w) {
    MIGRtpsSequenceNumber base = std::max(w->replacedBelow, w->flowAckedUpTo + 1);
    while (base <= w->sentUpTo && replacedInHistory(w, base)) {
        ++base;
    }
    w->replacedBelow = base;
    w->inFlight.popUpTo(base - 1);
    return base;
}

// Whether the send window keeps a change of payloadLength octets back.
bool windowFull(Writer *w, std::size_t payloadLength) {
    const auto full = [&](MIGRtpsSequenceNumber ackedUpTo) {
        const std::int64_t waiting = w->sentUpTo - ackedUpTo;
        return waiting > 0 && (waiting >= sampleWindow(w) ||
                               (w->property.sendWindowBytes > 0 &&
                                w->inFlight.bytes() + charge(w, payloadLength) > w->property.sendWindowBytes));
    };
    return hasReliableReader(w) && full(w->flowAckedUpTo) && full(windowBase(w) - 1);
}

bool adaptsWindow(const MIGRtpsWriterProtocolProperty &p) {
    return p.minSendWindowSamples > 0 && p.sendWindowSamples > p.minSendWindowSamples &&
           p.sendWindowUpdatePeriod > 0;
}

// Once a period: repairs asked in it shrink the window, a clean period
// grows it.
void updateWindow(Writer *w, MIGRtpsNanoseconds now) {
    if (now < w->nextWindowUpdate) {
        return;
    }
    const MIGRtpsWriterProtocolProperty &p = w->property;
    std::int64_t next = w->window;
    if (w->repairsAsked) {
        next = next * std::clamp(p.sendWindowDecreaseFactor, 1, 99) / 100;
    } else {
        next = std::max(next + 1, next * std::max(p.sendWindowIncreaseFactor, 101) / 100);
    }
    w->window = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, p.minSendWindowSamples, p.sendWindowSamples));
    w->repairsAsked = false;
    w->nextWindowUpdate = now > MIG_RTPS_NEVER - p.sendWindowUpdatePeriod ? MIG_RTPS_NEVER : now + p.sendWindowUpdatePeriod;
    noteDeadline(w, w->nextWindowUpdate);
}

// Whether a replaced change sn was taken from a reader meant to get it:
// one matched before it was written. A late joiner never missed what was
// replaced before it came.
bool matchedBefore(const ReaderProxy *p, MIGRtpsSequenceNumber sn) { return sn > p->lateJoinerUntil; }

bool everyMatchedBefore(const Writer *w, MIGRtpsSequenceNumber sn) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (!matchedBefore(w->proxies[i], sn)) {
            return false;
        }
    }
    return true;
}

// The first fragments of change sn that went ahead of its write in
// fragments of size (0: none, or in another size).
std::uint32_t wentAhead(const Writer *w, MIGRtpsSequenceNumber sn, const MIGRtpsWriterChange &change,
                        std::size_t size) {
    const auto &a = w->sentAhead;
    return a.sn == sn && a.payload == change.payload && a.payloadLength == change.payloadLength &&
                   a.fragmentSize == size
               ? a.sent
               : 0;
}

// Sends change sn (change NULL: irrelevant for every reader, or replaced
// when `replaced`, a GAP) to the readers as a live write; into `batch` when
// given (a send to every reader), so that changes ready together share
// datagrams.
void sendLive(Writer *w, MIGRtpsSequenceNumber sn, const MIGRtpsWriterChange *change, bool heartbeat,
              Packer *batch = nullptr, bool replaced = false) {
    // A reader that had everything starts waiting for its acknowledgment now.
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->ackedBelow > w->sentUpTo) {
            w->proxies[i]->progressAt = w->clock;
        }
    }
    if (w->property.filterPerReader || goesApartToSome(w, change) || formsDiffer(w, change)) {
        // What the batch holds leaves first: a reader takes changes in order.
        if (batch != nullptr) {
            batch->flush();
        }
        for (std::size_t i = 0; i < w->proxyCount; ++i) {
            ReaderProxy *p = w->proxies[i];
            Packer packer(w, p);
            MIGRtpsWriterChange own{};
            const MIGRtpsChangeAvailability a =
                w->property.filterPerReader ? w->callbacks.getChange(w->callbacks.param, p->cookie, sn, &own)
                                            : MIG_RTPS_CHANGE_AVAILABLE;
            if (!w->property.filterPerReader) {
                own = *change;
            }
            if (a == MIG_RTPS_CHANGE_AVAILABLE) {
                addChange(w, packer, p, sn, own, nullptr);
                const std::size_t qosLength = buildInlineQos(w, own);
                if (p->reliable && needsFragments(w, packer.limit(), qosLength, own.payloadLength)) {
                    addHeartbeatFrag(w, packer, sn, own.payloadLength, qosLength);
                }
            } else {
                // Best-effort readers too, or they would count it lost.
                addGap(w, packer, p, sn, sn + 1, a == MIG_RTPS_CHANGE_REPLACED && matchedBefore(p, sn));
            }
            if (heartbeat && p->reliable) {
                w->sentUpTo = sn;  // the heartbeat names it
                addHeartbeat(w, packer, p, false, false);
            }
        }
        if (heartbeat) {
            w->chargedSinceHeartbeat = 0;
        }
    } else {
        std::optional<Packer> own;
        Packer &packer = batch != nullptr ? *batch : own.emplace(w, nullptr);
        if (change == nullptr) {
            addGap(w, packer, nullptr, sn, sn + 1, replaced && everyMatchedBefore(w, sn));
        } else {
            const std::size_t qosLength = buildInlineQos(w, *change);
            addChange(w, packer, nullptr, sn, *change, nullptr, nullptr,
                      wentAhead(w, sn, *change, fragmentSize(w, packer.limit(), qosLength, change->payloadLength)) + 1);
            if (hasReliableReader(w) && needsFragments(w, packer.limit(), qosLength, change->payloadLength)) {
                addHeartbeatFrag(w, packer, sn, change->payloadLength, qosLength);
            }
        }
        if (heartbeat) {
            w->sentUpTo = sn;
            addHeartbeat(w, packer, nullptr, false, false);
        }
    }
    w->sentUpTo = sn;
    if (heartbeat) {
        w->announcedUpTo = sn;
    }
    if (hasReliableReader(w)) {
        const std::size_t cost = charge(w, change != nullptr ? change->payloadLength : 0);
        w->inFlight.push(sn, cost);
        w->chargedSinceHeartbeat += cost;
    }
    ++w->counters.dataSent;
}

// Whether a heartbeat rides along the change of payloadLength octets sent
// live now: every so many changes, and at every quarter of the send window
// (never when piggy-backing is off).
// Live changes between piggy-backed heartbeats (0: none ride along).
std::int32_t heartbeatEvery(const Writer *w) {
    if (w->property.heartbeatsPerMaxSamples <= 0 || w->property.maxSamples <= 0) {
        return 0;
    }
    return std::min(std::max(1, w->property.maxSamples / w->property.heartbeatsPerMaxSamples),
                    std::max(1, sampleWindow(w) / 4));
}

bool piggybackDue(Writer *w, std::size_t payloadLength) {
    const std::int32_t every = heartbeatEvery(w);
    if (!hasReliableReader(w) || every <= 0) {
        return false;
    }
    const bool due = ++w->writesSinceHeartbeat >= every ||
                     (w->property.sendWindowBytes > 0 &&
                      w->chargedSinceHeartbeat + charge(w, payloadLength) >= w->property.sendWindowBytes / 4);
    if (due) {
        w->writesSinceHeartbeat = 0;
    }
    return due;
}

// Live changes a writer sends a datagram each before it counts as ahead of
// its readers. A writer at its readers' pace (a request and its reply, a
// trickle) hears their acknowledgment long before and is never held; a
// writer ahead has filled no more than a few slots of a receiving queue
// with single changes. With a send window of a few changes the window
// alone paces the writer (never ahead).
constexpr std::int32_t AHEAD_LIVE = 16;

std::int32_t aheadLimit(const Writer *w) {
    return sampleWindow(w) >= 4 * AHEAD_LIVE ? AHEAD_LIVE : INT32_MAX;
}

// Held changes that make a datagram worth sending without waiting for the
// acknowledgment: those between piggy-backed heartbeats (a quarter window
// when none ride along).
std::int32_t heldBatch(const Writer *w) {
    const std::int32_t every = heartbeatEvery(w);
    return std::max(aheadLimit(w), every > 0 ? every : sampleWindow(w) / 4);
}

// Changes up to upTo that wait for the slowest reliable reader's
// acknowledgment (those the history replaced do not).
std::int64_t unacknowledged(Writer *w, MIGRtpsSequenceNumber upTo) {
    return std::min(upTo - w->flowAckedUpTo, upTo - (windowBase(w) - 1));
}

// Whether the writer is ahead of its reliable readers: aheadLimit changes
// sent live wait for an acknowledgment that a heartbeat already asked for.
// Its writes are then held like those the window holds, and the
// acknowledgment sends them together, several to a datagram, with one
// heartbeat: the receivers wake once per datagram, not once per change.
// The acknowledgment always comes (and the stall timer asks again when it
// is lost), so nothing held waits for a further write.
bool ahead(Writer *w) {
    const std::int32_t limit = aheadLimit(w);
    return hasReliableReader(w) && w->sentUpTo - w->flowAckedUpTo >= limit && unacknowledged(w, w->sentUpTo) >= limit;
}

// Sends, in order, the changes the window held back that now fit, small
// ones several to a datagram, and a heartbeat after them that asks for the
// acknowledgment that makes room again. The heartbeats go along as they do
// with live writes, each closing its datagram: the reader acknowledges a
// large release a quarter at a time, each answer making room for the next
// while the reader still works through the rest, so that the stream does
// not stop for a round trip at every window, and one lost datagram or
// answer does not stop it until the period.
// upTo: the last change to send (0: the last written).
void sendHeld(Writer *w, MIGRtpsSequenceNumber upTo = 0) {
    if (upTo == 0) {
        upTo = w->lastSN;
    }
    bool sent = false;
    // Started only by a send to every reader: the per-reader sends of a
    // filtering writer build their own datagrams in the same buffer.
    Packer batch(w, nullptr);
    std::size_t burst = 0;
    bool closed = false;  // the last change sent carried a heartbeat
    while (w->sentUpTo < upTo) {
        // A window full for an empty change is full for any: a writer ahead
        // calls this at every write while the window holds, and asking the
        // history for a change it cannot send would cost more than the write.
        if (!sent && windowFull(w, 0)) {
            break;
        }
        const MIGRtpsSequenceNumber sn = w->sentUpTo + 1;
        MIGRtpsWriterChange change{};
        const MIGRtpsChangeAvailability a = sn >= firstAvailable(w)
                                                ? w->callbacks.getChange(w->callbacks.param, nullptr, sn, &change)
                                                : MIG_RTPS_CHANGE_IRRELEVANT;
        const bool available = a == MIG_RTPS_CHANGE_AVAILABLE;
        // What it takes of the receiver's queue: released changes share
        // datagrams, so only their own octets count.
        const std::size_t cost =
            (available ? change.payloadLength : 0) + INFO_TS_SIZE + DATA_FIXED_SIZE + INLINE_QOS_CAPACITY;
        if (windowFull(w, available ? change.payloadLength : 0) ||
            (sent && w->property.releaseBurstBytes > 0 && burst + cost > w->property.releaseBurstBytes &&
             hasReliableReader(w))) {
            break;
        }
        const bool heartbeat = piggybackDue(w, available ? change.payloadLength : 0);
        sendLive(w, sn, available ? &change : nullptr, heartbeat, w->property.filterPerReader ? nullptr : &batch,
                 a == MIG_RTPS_CHANGE_REPLACED);
        if (heartbeat) {
            batch.flush();
        }
        closed = heartbeat;
        burst += cost;
        sent = true;
    }
    if (sent && !closed && hasReliableReader(w)) {
        w->writesSinceHeartbeat = 0;
        addHeartbeat(w, batch, nullptr, false, false);
    }
    armStall(w);
}

// Keeps fragments of sn asked for (the latest word on sn replaces an
// earlier one); false when the reader has as many waiting as it may.
bool keepFragmentRequest(ReaderProxy *p, MIGRtpsSequenceNumber sn, const MIGRtpsNumberSet &fragments) {
    MIGRtpsRing<FragmentRequest, snOfFragmentRequest> &requests = p->fragmentRequests;
    const std::size_t at = requests.lowerBound(sn);
    if (at < requests.size() && requests[at].sn == sn) {
        requests[at].fragments = fragments;
        return true;
    }
    return requests.size() < MAX_FRAGMENT_REQUESTS && requests.insert(at, FragmentRequest{sn, fragments});
}

void sendRepairs(Writer *w, ReaderProxy *p, MIGRtpsNanoseconds now) {
    // What this round owes the reader is taken now: a datagram of it that
    // is refused puts its changes back for a later round.
    const bool heartbeatDue = std::exchange(p->heartbeatDue, false);
    MIGRtpsSequenceNumber resendFrom = std::max(p->resendFrom, p->ackedBelow);
    const MIGRtpsSequenceNumber resendTo = std::min(p->resendTo, w->sentUpTo);
    if (p->resendFrom == 0) {
        resendFrom = resendTo + 1;
    }
    p->resendFrom = 0;
    p->resendTo = 0;
    p->repairDeadline = MIG_RTPS_NEVER;
    p->refusedStreak = std::min(p->refusedStreak + 1, 16);  // back to 0 once a datagram leaves
    Packer packer(w, p);
    const MIGRtpsSequenceNumber first = firstAvailable(w);
    std::int64_t budget = w->property.maxBytesPerNackResponse > 0 ? w->property.maxBytesPerNackResponse : INT64_MAX;
    MIGRtpsSequenceNumber gapStart = 0;
    MIGRtpsSequenceNumber gapEnd = 0;
    bool gapLost = false;
    bool skipped = false;
    // The gate held the round back at gatedAt (0: it did not): what is
    // left waits for retryIn.
    MIGRtpsSequenceNumber gatedAt = 0;
    MIGRtpsNanoseconds retryIn = 0;
    MIGRtpsSequenceNumber requestSn = 0;  // the change whose fragments pass the gate
    // The change the gate stopped within: its fragments left wait as a
    // fragment request (0: none).
    MIGRtpsSequenceNumber heldInFragments = 0;
    auto gated = [&](MIGRtpsSequenceNumber sn, std::size_t bytes) {
        if (gatedAt == 0 && (w->repairGate == nullptr || w->repairGate(w->callbacks.param, bytes, &retryIn))) {
            return false;
        }
        gatedAt = gatedAt == 0 ? sn : gatedAt;
        budget = 0;
        return true;
    };
    // Fragments pass the gate one at a time: a paced writer's fragment
    // costs what it carries, not the whole change.
    const std::function<bool(std::size_t)> mayGo = [&](std::size_t bytes) { return !gated(requestSn, bytes); };
    auto flushGap = [&]() {
        if (gapStart != 0) {
            addGap(w, packer, p, gapStart, gapEnd, gapLost);
            gapStart = 0;
        }
    };
    auto gap = [&](MIGRtpsSequenceNumber sn, bool lost) {
        if (gapStart != 0 && sn == gapEnd && lost == gapLost) {
            gapEnd = sn + 1;
            return;
        }
        flushGap();
        gapStart = sn;
        gapEnd = sn + 1;
        gapLost = lost;
    };
    auto repair = [&](MIGRtpsSequenceNumber sn) {
        if (sn < p->startSN) {
            gap(sn, false);
            return;
        }
        if (sn < first) {
            skipped = true;  // gone from the history: the heartbeat tells the reader
            return;
        }
        MIGRtpsWriterChange change{};
        const MIGRtpsChangeAvailability a = w->callbacks.getChange(w->callbacks.param, p->cookie, sn, &change);
        if (a != MIG_RTPS_CHANGE_AVAILABLE) {
            gap(sn, a == MIG_RTPS_CHANGE_REPLACED && matchedBefore(p, sn));
            return;
        }
        const bool fragmented = w->repairGate != nullptr &&
                                needsFragments(w, packer.limit(), buildInlineQos(w, change), change.payloadLength);
        if (!fragmented && gated(sn, change.payloadLength)) {
            return;
        }
        flushGap();
        requestSn = sn;
        FragmentGate fragmentGate{mayGo};
        const std::uint64_t before = w->counters.fragmentsSent;
        if (addChange(w, packer, p, sn, change, nullptr, fragmented ? &fragmentGate : nullptr) &&
            (!fragmented || w->counters.fragmentsSent > before)) {
            ++w->counters.repairsSent;
        }
        if (fragmentGate.held && keepFragmentRequest(p, sn, fragmentGate.rest)) {
            heldInFragments = sn;
        }
        budget -= static_cast<std::int64_t>(change.payloadLength);
    };
    const MIGRtpsNumberSet &set = p->requested;
    auto asked = [&](MIGRtpsSequenceNumber sn) {
        return p->hasRequests && sn >= set.bitmapBase && sn < set.bitmapBase + static_cast<std::int64_t>(set.numBits) &&
               MIGRtpsNumberSet_isSet(set, sn);
    };
    if (p->hasRequests) {
        for (std::uint32_t i = 0; i < set.numBits && budget > 0; ++i) {
            const MIGRtpsSequenceNumber sn = set.bitmapBase + i;
            if (sn > w->sentUpTo) {
                break;
            }
            if (MIGRtpsNumberSet_isSet(set, sn)) {
                repair(sn);
            }
        }
    }
    // The requests the gate held back stay asked for.
    MIGRtpsNumberSet unanswered{gatedAt, 0, {}};
    if (gatedAt != 0) {
        // A change the gate stopped within is asked for by its fragments now.
        const MIGRtpsSequenceNumber from = gatedAt + (heldInFragments == gatedAt ? 1 : 0);
        for (MIGRtpsSequenceNumber sn = from; sn < set.bitmapBase + static_cast<std::int64_t>(set.numBits); ++sn) {
            if (MIGRtpsNumberSet_isSet(set, sn)) {
                MIGRtpsNumberSet_add(unanswered, sn);
            }
        }
    }
    const bool requestsHeld = unanswered.numBits > 0;
    // What refused datagrams carried, in order, unless asked for above.
    for (; resendFrom <= resendTo && budget > 0; ++resendFrom) {
        if (!asked(resendFrom)) {
            repair(resendFrom);
            if (gatedAt == resendFrom) {
                resendFrom += heldInFragments == resendFrom ? 1 : 0;
                break;
            }
        }
    }
    flushGap();
    if (resendFrom <= resendTo) {
        // Past this answer's budget: the rest goes at the next round, a
        // round later, so that a large request does not go back to back
        // (the budget paces it) and the reader's queue drains meanwhile.
        p->resendFrom = p->resendFrom == 0 ? resendFrom : std::min(p->resendFrom, resendFrom);
        p->resendTo = std::max(p->resendTo, resendTo);
        scheduleRepairAt(w, p, now > MIG_RTPS_NEVER - REPAIR_ROUND ? MIG_RTPS_NEVER : now + REPAIR_ROUND);
    }
    // The requests answered go; the one the gate stopped keeps the
    // fragments it did not let go.
    std::size_t answered = 0;
    for (; answered < p->fragmentRequests.size() && gatedAt == 0; ++answered) {
        FragmentRequest &r = p->fragmentRequests[answered];
        if (r.sn < first || r.sn < p->startSN || r.sn > w->sentUpTo) {
            continue;
        }
        MIGRtpsWriterChange change{};
        const MIGRtpsChangeAvailability a = w->callbacks.getChange(w->callbacks.param, p->cookie, r.sn, &change);
        if (a != MIG_RTPS_CHANGE_AVAILABLE) {
            addGap(w, packer, p, r.sn, r.sn + 1, a == MIG_RTPS_CHANGE_REPLACED && matchedBefore(p, r.sn));
            continue;
        }
        requestSn = r.sn;
        FragmentGate gate{mayGo};
        const std::uint64_t before = w->counters.fragmentsSent;
        addChange(w, packer, p, r.sn, change, &r.fragments, &gate);
        if (w->counters.fragmentsSent > before) {
            ++w->counters.repairsSent;
        }
        if (gate.held) {
            r.fragments = gate.rest;
            break;
        }
    }
    if (!w->property.disableRepairPiggybackHeartbeat || skipped || heartbeatDue) {
        addHeartbeat(w, packer, p, false, false);
    }
    p->hasRequests = requestsHeld;
    if (requestsHeld) {
        p->requested = unanswered;
    }
    if (gatedAt == 0) {
        p->fragmentRequests.clear();
    } else {
        for (; answered > 0; --answered) {
            p->fragmentRequests.popFront();
        }
        const MIGRtpsNanoseconds retry = std::max<MIGRtpsNanoseconds>(retryIn, 1);
        p->repairDeadline = now > MIG_RTPS_NEVER - retry ? MIG_RTPS_NEVER : now + retry;
    }
    p->lastRepairTime = now;
    armStall(w);
}

// A delay drawn evenly from [minNackResponseDelay, maxNackResponseDelay]
// (xorshift: cheap, no allocation, no shared state between writers).
MIGRtpsNanoseconds nackResponseDelay(Writer *w) {
    const MIGRtpsNanoseconds low = w->property.minNackResponseDelay;
    const MIGRtpsNanoseconds high = std::max(low, w->property.maxNackResponseDelay);
    if (high == low) {
        return low;
    }
    std::uint64_t x = w->random;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    w->random = x;
    return low + static_cast<MIGRtpsNanoseconds>(x % static_cast<std::uint64_t>(high - low + 1));
}

// The random delay sets apart the writers a reader asks at once. Once a
// repair went to the reader within that delay, its requests come in
// answer to this writer's own repairs, already apart from the others':
// they are answered at the shortest delay, so that a reader missing many
// changes is not held a random delay per window it can ask for.
void scheduleRepair(Writer *w, ReaderProxy *p, MIGRtpsNanoseconds now) {
    const bool repairing = p->lastRepairTime != INT64_MIN && now - p->lastRepairTime <= w->property.maxNackResponseDelay;
    const MIGRtpsNanoseconds delay = repairing ? w->property.minNackResponseDelay : nackResponseDelay(w);
    scheduleRepairAt(w, p, now > MIG_RTPS_NEVER - delay ? MIG_RTPS_NEVER : now + delay);
    if (p->repairDeadline <= now) {
        sendRepairs(w, p, now);
    }
}

bool suppressed(const Writer *w, const ReaderProxy *p, MIGRtpsNanoseconds now) {
    return p->lastRepairTime != INT64_MIN && w->property.nackSuppressionDuration > 0 &&
           now - p->lastRepairTime < w->property.nackSuppressionDuration;
}

bool onAckNack(Writer *w, ReaderProxy *p, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    const MIGRtpsAckNack &a = s.u.ackNack;
    if (MIGRtpsProtocol_isStaleCount(p->lastAckNackCount, a.count)) {
        refuse(w, s, "count already seen");
        return false;
    }
    if (a.readerSNState.bitmapBase < 1 || a.readerSNState.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
        refuse(w, s, "sequence-number set out of range");
        return false;
    }
    if (a.readerSNState.bitmapBase > w->sentUpTo + 1) {
        // Acknowledging changes never written: taking it as "everything"
        // would release changes the reader may not have.
        refuse(w, s, "acknowledges sequence numbers never sent");
        return false;
    }
    p->lastAckNackCount = a.count;
    ++w->counters.ackNacksReceived;
    const MIGRtpsSequenceNumber base = a.readerSNState.bitmapBase;
    const bool progress = base > p->ackedBelow;
    if (progress || !w->property.inactivateNonprogressingReaders) {
        p->unansweredHeartbeats = 0;
    }
    p->silentRounds = 0;
    // Only a reader that was (one of) the slowest, or one coming back, can
    // move the acknowledgment of all: the others skip the walk over every
    // reader.
    bool recompute = progress && p->ackedBelow - 1 <= w->flowAckedUpTo;
    if (!p->active && (progress || !w->property.inactivateNonprogressingReaders)) {
        setActive(w, p, true);
        recompute = true;
    }
    if (progress) {
        p->ackedBelow = base;
        p->progressAt = now;
        if (w->callbacks.onReaderAcknowledged != nullptr) {
            w->callbacks.onReaderAcknowledged(w->callbacks.param, p->cookie, base - 1);
        }
    }
    bool requests = false;
    MIGRtpsNumberSet wanted{};
    wanted.bitmapBase = a.readerSNState.bitmapBase;
    for (std::uint32_t i = 0; i < a.readerSNState.numBits; ++i) {
        const MIGRtpsSequenceNumber sn = a.readerSNState.bitmapBase + i;
        if (sn > w->sentUpTo) {
            break;
        }
        if (MIGRtpsNumberSet_isSet(a.readerSNState, sn)) {
            MIGRtpsNumberSet_add(wanted, sn);
            requests = true;
        }
    }
    w->repairsAsked = w->repairsAsked || requests;
    w->losing = w->losing || requests;
    if (requests && !suppressed(w, p, now)) {
        p->requested = wanted;
        p->hasRequests = true;
        scheduleRepair(w, p, now);
    } else if (!requests && (s.flags & MIG_RTPS_ACKNACK_FLAG_F) == 0) {
        // The reader asks where the writer stands.
        Packer packer(w, p);
        addHeartbeat(w, packer, p, p->ackedBelow > w->lastSN, false);
    }
    const std::int32_t window = w->window;
    updateWindow(w, now);
    if (recompute || w->window > window) {
        updateAcknowledgment(w);
        sendHeld(w);
        scheduleHeartbeat(w, now);
    }
    return true;
}

bool onNackFrag(Writer *w, ReaderProxy *p, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    const MIGRtpsNackFrag &n = s.u.nackFrag;
    if (MIGRtpsProtocol_isStaleCount(p->lastNackFragCount, n.count)) {
        refuse(w, s, "count already seen");
        return false;
    }
    if (n.writerSN < 1 || n.writerSN > w->sentUpTo || n.fragmentNumberState.bitmapBase < 1 ||
        n.fragmentNumberState.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
        refuse(w, s, "requests fragments never sent");
        return false;
    }
    p->lastNackFragCount = n.count;
    ++w->counters.nackFragsReceived;
    if (suppressed(w, p, now) || n.writerSN < p->ackedBelow) {
        return true;
    }
    if (!keepFragmentRequest(p, n.writerSN, n.fragmentNumberState)) {
        return true;  // asked again at the reader's next round
    }
    scheduleRepair(w, p, now);
    return true;
}

// Whether a reader silent for rounds periodic rounds gets this one's
// heartbeat when it is backed off: the first two, the 4th, 8th, 16th and
// 32nd, then every 32nd.
constexpr bool heartbeatRoundDue(std::int32_t rounds) {
    return rounds <= 2 || (rounds <= 32 && (rounds & (rounds - 1)) == 0) || rounds % 32 == 0;
}

// The next time to ask the readers holding the window (see armStall).
void onStallDue(Writer *w, MIGRtpsNanoseconds now) {
    w->stallDeadline = MIG_RTPS_NEVER;
    if (w->flowAckedUpTo != w->stallMark) {
        armStall(w);
        return;
    }
    if (!windowHolds(w)) {
        return;
    }
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        ReaderProxy *p = w->proxies[i];
        // A reader whose receiver refuses datagrams is retried on its own.
        const bool refusing = p->heartbeatDue || p->resendFrom != 0 || p->refusedStreak > 0;
        if (p->reliable && p->active && p->ackedBelow <= w->sentUpTo && !refusing) {
            Packer packer(w, p);
            addHeartbeat(w, packer, p, false, false);
        }
    }
    w->stallDelay *= 2;
    if (w->stallDelay < w->property.heartbeatPeriod) {
        w->stallDeadline = now > MIG_RTPS_NEVER - w->stallDelay ? MIG_RTPS_NEVER : now + w->stallDelay;
        noteDeadline(w, w->stallDeadline);
    }
}

void sendPeriodicHeartbeats(Writer *w, MIGRtpsNanoseconds now) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        ReaderProxy *p = w->proxies[i];
        if (!hasUnacked(w, p)) {
            continue;
        }
        if (p->active && w->property.maxHeartbeatRetries > 0 &&
            ++p->unansweredHeartbeats > w->property.maxHeartbeatRetries) {
            setActive(w, p, false);
        }
        if (w->property.backOffSilentReaders && !heartbeatRoundDue(++p->silentRounds)) {
            continue;
        }
        Packer packer(w, p);
        addHeartbeat(w, packer, p, false, false);
    }
    updateAcknowledgment(w);
    sendHeld(w);  // an inactive reader holds nothing back
    w->nextHeartbeat = MIG_RTPS_NEVER;
    scheduleHeartbeat(w, now);
}

}  // namespace

void MIGRtpsWriterProtocolProperty_initialize(MIGRtpsWriterProtocolProperty *p, const MIGRtpsGuid &guid) {
    *p = MIGRtpsWriterProtocolProperty{};
    p->guid = guid;
    p->vendorId = MIG_RTPS_VENDOR_ID;
    p->maxMessageSize = MIG_RTPS_MESSAGE_SIZE_DEFAULT;
    p->heartbeatPeriod = 200 * NS_PER_MS;
    p->fastHeartbeatPeriod = 200 * NS_PER_MS;
    p->lateJoinerHeartbeatPeriod = 200 * NS_PER_MS;
    p->maxHeartbeatRetries = 150;
    p->heartbeatsPerMaxSamples = 8;
    p->maxSamples = -1;
    p->highWatermark = 1;
    p->lowWatermark = 0;
    p->minNackResponseDelay = 0;
    p->maxNackResponseDelay = 200 * NS_PER_MS;
    p->maxBytesPerNackResponse = 131072;
    p->sendWindowUpdatePeriod = 3000 * NS_PER_MS;
    p->sendWindowIncreaseFactor = 105;
    p->sendWindowDecreaseFactor = 70;
    p->firstSequenceNumber = 1;
}

MIGRtpsWriterProtocol *MIGRtpsWriterProtocol_new(const MIGRtpsWriterProtocolProperty &property,
                                                 const MIGRtpsWriterProtocolCallbacks &callbacks) {
    if (callbacks.send == nullptr || callbacks.getChange == nullptr || callbacks.firstAvailable == nullptr ||
        property.maxMessageSize < SMALLEST_MESSAGE_SIZE ||
        property.heartbeatPeriod <= 0 || property.fastHeartbeatPeriod <= 0 ||
        property.lateJoinerHeartbeatPeriod <= 0 || property.firstSequenceNumber < 1 ||
        property.minNackResponseDelay < 0 || property.maxNackResponseDelay < 0) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD, MIG_LOG_PROTOCOL_FAILURE_ss, "writer",
                             "unusable property");
        return nullptr;
    }
    Writer *w = OVXOsapiHeap_new<Writer>("MIGRtpsWriterProtocol");
    if (w == nullptr) {
        return nullptr;
    }
    w->property = property;
    w->callbacks = callbacks;
    w->prefix = MIGRtpsGuid_prefix(property.guid);
    w->endianFlag = MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0;
    w->lastSN = property.firstSequenceNumber - 1;
    w->window = std::max(property.sendWindowSamples, 0);
    if (adaptsWindow(property)) {
        w->nextWindowUpdate = 0;  // from the first call on
    }
    w->sentUpTo = w->lastSN;
    w->allAckedUpTo = w->lastSN;
    w->flowAckedUpTo = w->lastSN;
    w->reportedUpTo = w->lastSN;
    // Any odd seed will do; the GUID keeps writers of one process apart.
    w->random = (static_cast<std::uint64_t>(property.guid.instanceId) << 32 | property.guid.objectId) * 2 + 1 +
                property.guid.appId;
    if (w->random == 0) {
        w->random = 1;
    }
    if (!w->message.reserve(property.maxMessageSize)) {
        OVXOsapiHeap_delete(w);
        return nullptr;
    }
    w->groupMessageSize = property.maxMessageSize;
    w->largestMessageSize = property.maxMessageSize;
    return w;
}

void MIGRtpsWriterProtocol_delete(MIGRtpsWriterProtocol *writer) { OVXOsapiHeap_delete(writer); }

bool MIGRtpsWriterProtocol_addReader(MIGRtpsWriterProtocol *w, const MIGRtpsGuid &reader, void *proxy, bool reliable,
                                     bool fromHistoryStart, MIGRtpsNanoseconds now) {
    w->clock = now;
    if (proxy == nullptr || findByCookie(w, proxy) != nullptr || findByGuid(w, reader) != nullptr) {
        return false;
    }
    if (w->proxyCount == w->proxyCapacity) {
        const std::size_t capacity = w->proxyCapacity == 0 ? 4 : w->proxyCapacity * 2;
        ReaderProxy **fresh = OVXOsapiHeap_allocateArray<ReaderProxy *>(capacity, "MIGRtpsReaderProxy*");
        if (fresh == nullptr) {
            return false;
        }
        if (w->proxies != nullptr) {
            std::memcpy(fresh, w->proxies, w->proxyCount * sizeof(ReaderProxy *));
            OVXOsapiHeap_freeArray(w->proxies);
        }
        w->proxies = fresh;
        w->proxyCapacity = capacity;
    }
    ReaderProxy *p = OVXOsapiHeap_new<ReaderProxy>("MIGRtpsReaderProxy");
    if (p == nullptr) {
        return false;
    }
    p->guid = reader;
    p->cookie = proxy;
    p->reliable = reliable;
    p->messageSize = w->property.maxMessageSize;
    // A volatile reader gets what the window still holds: written before it
    // came, but not sent yet.
    p->startSN = reliable && fromHistoryStart ? firstAvailable(w) : w->sentUpTo + 1;
    p->ackedBelow = p->startSN;
    p->lateJoinerUntil = w->lastSN;
    p->progressAt = now;
    w->proxies[w->proxyCount++] = p;
    sizeGroup(w);
    if (reliable) {
        // Tell the reader at once where the writer stands, so it asks for
        // what it misses without waiting for the period.
        Packer packer(w, p);
        addHeartbeat(w, packer, p, false, false);
        updateAcknowledgment(w);
        scheduleHeartbeat(w, now);
    }
    return true;
}

bool MIGRtpsWriterProtocol_removeReader(MIGRtpsWriterProtocol *w, void *proxy) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->cookie == proxy) {
            OVXOsapiHeap_delete(w->proxies[i]);
            w->proxies[i] = w->proxies[--w->proxyCount];
            sizeGroup(w);
            updateAcknowledgment(w);
            if (w->proxyCount == 0) {
                w->sentUpTo = w->lastSN;  // nobody to send the held ones to
            }
            sendHeld(w);
            return true;
        }
    }
    return false;
}

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_write(MIGRtpsWriterProtocol *w, const MIGRtpsWriterChange &change,
                                                  MIGRtpsNanoseconds now) {
    w->clock = now;
    const std::size_t qosLength = buildInlineQos(w, change);
    if (needsFragments(w, w->property.maxMessageSize, qosLength, change.payloadLength) &&
        (fragmentSize(w->property.maxMessageSize, qosLength) == 0 ||
         change.payloadLength > MIG_RTPS_MAX_SAMPLE_SIZE)) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD, MIG_LOG_PROTOCOL_FAILURE_ss, "writer",
                             "sample too large for the message size");
        return 0;
    }
    const MIGRtpsSequenceNumber sn = ++w->lastSN;
    // A heartbeat riding along must not tell the readers the change is
    // gone before it is stored.
    struct Writing {
        Writer *w;
        ~Writing() { w->writing = 0; }
    } writing{w};
    w->writing = sn;
    if (w->proxyCount == 0) {
        w->sentUpTo = sn;
        updateAcknowledgment(w);
        return sn;
    }
    if (w->sentUpTo < sn - 1 || windowFull(w, change.payloadLength) || ahead(w)) {
        // Held: it goes as acknowledgments make room. The readers hear at
        // once how far they should acknowledge, unless the last change
        // sent told them.
        if (w->sentUpTo == sn - 1 && w->announcedUpTo < w->sentUpTo) {
            Packer packer(w, nullptr);
            addHeartbeat(w, packer, nullptr, false, false);
        }
        // Enough held to fill a datagram goes now, as far as the window
        // lets it, rather than wait for the acknowledgment's round trip.
        // Not this change: the history has it only once write() returns.
        if (sn - 1 - w->sentUpTo >= heldBatch(w)) {
            sendHeld(w, sn - 1);
        }
        armStall(w);
        updateAcknowledgment(w);
        scheduleHeartbeat(w, now);
        return sn;
    }
    // A heartbeat rides along every so many changes sent, and at every
    // quarter of the send window, so that acknowledgments make room before
    // the window fills (none when piggy-backing is off: the readers then
    // hear of the writes when the window holds one back, and at the
    // period). A held change counts when its release sends it.
    bool heartbeat = piggybackDue(w, change.payloadLength);
    // The change that makes the writer ahead asks for the acknowledgment
    // that will release the writes it holds from now on.
    if (!heartbeat && hasReliableReader(w) && sn - w->allAckedUpTo >= aheadLimit(w) &&
        unacknowledged(w, sn) >= aheadLimit(w)) {
        heartbeat = true;
        w->writesSinceHeartbeat = 0;
    }
    sendLive(w, sn, &change, heartbeat);
    updateAcknowledgment(w);
    scheduleHeartbeat(w, now);
    return sn;
}

// Whether a change may send fragments ahead of its write: the next to go
// live, to every reader at once in the same fragments.
static bool mayGoAhead(Writer *w, const MIGRtpsWriterChange &change) {
    const std::size_t qosLength = buildInlineQos(w, change);
    return w->proxyCount > 0 && w->sentUpTo == w->lastSN && !w->property.filterPerReader &&
           !goesApartToSome(w, &change) && !formsDiffer(w, &change) &&
           needsFragments(w, w->groupMessageSize, qosLength, change.payloadLength) &&
           !windowFull(w, change.payloadLength) && !ahead(w);
}

bool MIGRtpsWriterProtocol_sendAhead(MIGRtpsWriterProtocol *w, const MIGRtpsWriterChange &change,
                                     std::size_t paidBytes, MIGRtpsNanoseconds now) {
    w->clock = now;
    auto &a = w->sentAhead;
    const MIGRtpsSequenceNumber sn = w->lastSN + 1;
    if (a.sn != sn || a.payload != change.payload || a.payloadLength != change.payloadLength) {
        a = {};
    }
    if (change.payloadLength > MIG_RTPS_MAX_SAMPLE_SIZE || !mayGoAhead(w, change)) {
        return false;
    }
    Packer packer(w, nullptr);
    const std::size_t qosLength = buildInlineQos(w, change);
    const std::size_t size = fragmentSize(w, packer.limit(), qosLength, change.payloadLength);
    if (size == 0 || (a.sn != 0 && a.fragmentSize != size)) {
        return false;
    }
    a.sn = sn;
    a.payload = change.payload;
    a.payloadLength = change.payloadLength;
    a.fragmentSize = size;
    // Never the last fragment: the write sends it, with what tells the
    // readers the change is complete.
    const std::size_t fragments = (change.payloadLength + size - 1) / size;
    const auto covered = static_cast<std::uint32_t>(std::min(paidBytes / size, fragments - 1));
    // A datagram each: what one payment sends is all a datagram carries.
    for (; a.sent < covered; ++a.sent) {
        addChange(w, packer, nullptr, sn, change, nullptr, nullptr, a.sent + 1, a.sent + 1);
        packer.flush();
    }
    return true;
}

bool MIGRtpsWriterProtocol_setReaderMessageSize(MIGRtpsWriterProtocol *w, void *proxy, std::size_t size) {
    ReaderProxy *p = findByCookie(w, proxy);
    if (p == nullptr) {
        return false;
    }
    // 0: what the writer was made for. Never below what a fragment with its
    // heartbeat needs; memory short for a larger datagram keeps the reader
    // at the writer's size.
    if (size == 0) {
        size = w->property.maxMessageSize;
    }
    size = std::max(size, SMALLEST_MESSAGE_SIZE);
    if (size > w->message.capacity() && !w->message.reserve(size)) {
        size = w->property.maxMessageSize;
    }
    p->messageSize = size;
    sizeGroup(w);
    return true;
}

bool MIGRtpsWriterProtocol_setReaderKeyHashOnly(MIGRtpsWriterProtocol *w, void *proxy, bool keyHashOnly) {
    ReaderProxy *p = findByCookie(w, proxy);
    if (p == nullptr) {
        return false;
    }
    p->keyHashOnly = keyHashOnly;
    return true;
}

void MIGRtpsWriterProtocol_setTrySendGathered(MIGRtpsWriterProtocol *w,
                                              MIGRtpsTrySendGatheredFunction trySendGathered) {
    w->trySendGathered = trySendGathered;
}

void MIGRtpsWriterProtocol_setSendWindowBytes(MIGRtpsWriterProtocol *w, std::size_t bytes) {
    w->property.sendWindowBytes = bytes;
}

void MIGRtpsWriterProtocol_setTrySend(MIGRtpsWriterProtocol *w, MIGRtpsTrySendFunction trySend) {
    w->trySend = trySend;
}

void MIGRtpsWriterProtocol_setRepairGate(MIGRtpsWriterProtocol *w, MIGRtpsRepairGateFunction gate) {
    w->repairGate = gate;
}

bool MIGRtpsWriterProtocol_capFragmentSize(MIGRtpsWriterProtocol *w, std::size_t size) {
    if (w->fragmentCap != 0 || size == 0 || w->counters.fragmentsSent > 0) {
        return false;
    }
    w->fragmentCap = std::max(MIN_FRAGMENT_SIZE, size & ~static_cast<std::size_t>(3));
    return true;
}

void MIGRtpsWriterProtocol_setFilterPerReader(MIGRtpsWriterProtocol *w, bool perReader) {
    w->property.filterPerReader = perReader;
}

std::int32_t MIGRtpsWriterProtocol_sendWindowSamples(const MIGRtpsWriterProtocol *w) { return w->window; }

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_lastSentSequenceNumber(const MIGRtpsWriterProtocol *w) {
    return w->sentUpTo;
}

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_lastSequenceNumber(const MIGRtpsWriterProtocol *w) { return w->lastSN; }

void MIGRtpsWriterProtocol_assertLiveliness(MIGRtpsWriterProtocol *w, MIGRtpsNanoseconds now) {
    w->clock = now;
    if (w->proxyCount == 0) {
        return;
    }
    Packer packer(w, nullptr);
    addHeartbeat(w, packer, nullptr, true, true);
}

bool MIGRtpsWriterProtocol_receive(MIGRtpsWriterProtocol *w, const MIGRtpsGuidPrefix &sourcePrefix,
                                   const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    w->clock = now;
    if (s.id != MIG_RTPS_ACKNACK && s.id != MIG_RTPS_NACK_FRAG) {
        return false;
    }
    if (s.u.entity.writerId != w->property.guid.objectId) {
        refuse(w, s, "names another writer");
        return false;
    }
    ReaderProxy *p = findByGuid(w, MIGRtpsGuid_make(sourcePrefix, s.u.entity.readerId));
    // A reader that learned of this writer before this writer learned of
    // it acknowledges early: a normal race at every start, not a fault.
    if (p == nullptr) {
        refuse(w, s, "from a reader that is not matched (yet)", OVX_LOG_BIT_LOCAL);
        return false;
    }
    if (!p->reliable) {
        refuse(w, s, "from a reader that is matched best-effort");
        return false;
    }
    return s.id == MIG_RTPS_ACKNACK ? onAckNack(w, p, s, now) : onNackFrag(w, p, s, now);
}

MIGRtpsNanoseconds MIGRtpsWriterProtocol_nextDeadline(const MIGRtpsWriterProtocol *w) {
    return std::min({w->nextHeartbeat, w->nextWindowUpdate, w->stallDeadline, w->repairDue});
}

void MIGRtpsWriterProtocol_onTimer(MIGRtpsWriterProtocol *w, MIGRtpsNanoseconds now) {
    w->clock = now;
    // Found again from every proxy; what a proxy's turn sets for another
    // is noted as it is set.
    w->repairDue = MIG_RTPS_NEVER;
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->repairDeadline <= now) {
            sendRepairs(w, w->proxies[i], now);
        }
        w->repairDue = std::min(w->repairDue, w->proxies[i]->repairDeadline);
    }
    if (w->nextWindowUpdate <= now) {
        const std::int32_t window = w->window;
        updateWindow(w, now);
        if (w->window > window) {
            sendHeld(w);
        }
    }
    if (w->stallDeadline <= now) {
        onStallDue(w, now);
    }
    if (w->nextHeartbeat <= now) {
        sendPeriodicHeartbeats(w, now);
    }
}

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_allAckedUpTo(const MIGRtpsWriterProtocol *w) { return w->allAckedUpTo; }

bool MIGRtpsWriterProtocol_readerAckedUpTo(const MIGRtpsWriterProtocol *w, void *proxy,
                                           MIGRtpsSequenceNumber *ackedUpTo) {
    const ReaderProxy *p = findByCookie(w, proxy);
    if (p == nullptr) {
        return false;
    }
    *ackedUpTo = p->ackedBelow - 1;
    return true;
}

bool MIGRtpsWriterProtocol_isReaderActive(const MIGRtpsWriterProtocol *w, void *proxy) {
    const ReaderProxy *p = findByCookie(w, proxy);
    return p != nullptr && p->active;
}

MIGRtpsWriterProtocolCounters MIGRtpsWriterProtocol_getCounters(const MIGRtpsWriterProtocol *w) {
    return w->counters;
}
