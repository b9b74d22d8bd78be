// The reader side of the endpoint protocol (see the header).
#include "core/rtps/ReaderProtocol.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/log/AdvLogger.h"
#include "core/log/MigTemplates.h"
#include "core/osapi/Heap.h"
#include "core/rtps/ParameterList.h"

namespace {

static const char *const METHOD_NAME = "MIGRtpsReaderProtocol";
constexpr std::int64_t kNsPerMs = 1000000;

bool worthLogging(std::uint64_t n) { return (n & (n - 1)) == 0; }

// SLOT_LOST: skipped like an irrelevant change, but the writer said the
// reader was meant to get it (it replaced the change first).
enum SlotState : std::uint8_t { SLOT_EMPTY, SLOT_DATA, SLOT_IRRELEVANT, SLOT_LOST };

// What travels beside the octets of a held or reassembled change.
struct ChangeInfo {
    std::uint32_t statusInfo = 0;
    bool hasKeyHash = false;
    std::uint8_t keyHash[16] = {};
    bool payloadIsKey = false;
    bool hasSourceTimestamp = false;
    MIGRtpsTime sourceTimestamp{};
    bool qosLittleEndian = false;
    std::size_t qosLength = 0;      // inline QoS first in the buffer,
    std::size_t payloadLength = 0;  // then the payload
};

// A change held ahead of a missing one: its octets in buffer.
struct Slot {
    MIGRtpsSequenceNumber sn = 0;
    SlotState state = SLOT_EMPTY;
    ChangeInfo info;
    MIGRtpsByteBuffer buffer;
};

// A change being reassembled from fragments.
struct Assembly {
    MIGRtpsSequenceNumber sn = 0;  // 0: free
    std::uint32_t sampleSize = 0;
    std::uint16_t fragmentSize = 0;
    std::uint32_t fragmentCount = 0;
    std::uint32_t received = 0;
    ChangeInfo info;
    MIGRtpsByteBuffer data;    // inline QoS, then the sample
    MIGRtpsByteBuffer bitmap;  // one bit per fragment
};

struct WriterProxy {
    MIGRtpsGuid guid;
    void *cookie;
    bool reliable;
    // A reliable writer's proxy is synchronized once the writer said where
    // it stands (HEARTBEAT); a best-effort one at its first change.
    bool synchronized = false;
    // Everything below nextExpected was delivered, skipped or lost.
    MIGRtpsSequenceNumber nextExpected = 0;
    // The highest sequence number the writer said it has.
    MIGRtpsSequenceNumber highestKnown = 0;
    // What the writer had when it first said where it stands: its history
    // for a reader that joined late. Known once a heartbeat told it (a
    // proxy synchronized by the writer's first change learns it later).
    MIGRtpsSequenceNumber historyEnd = 0;
    bool historyKnown = false;
    // Below this the writer holds nothing any more: what is missing is lost.
    MIGRtpsSequenceNumber lostFloor = 0;
    // The caller refused the change at nextExpected; it is held.
    bool blocked = false;
    // The highest change that came from the writer: how far this reader
    // has seen it write.
    MIGRtpsSequenceNumber highestSeen = 0;
    // Numbers the writer said it no longer has, beyond anything it was
    // seen to write: lost once a change from at least unconfirmedUpTo shows
    // it really got that far (see declareGone).
    std::uint64_t unconfirmedLost = 0;
    MIGRtpsSequenceNumber unconfirmedUpTo = 0;
    MIGRtpsSampleLostReason unconfirmedReason = MIG_RTPS_LOST_BY_WRITER_HISTORY;
    std::int64_t lastHeartbeatCount = -1;
    std::int64_t lastHeartbeatFragCount = -1;
    std::uint32_t ackNackCount = 0;
    std::uint32_t nackFragCount = 0;
    MIGRtpsNanoseconds ackDeadline = MIG_RTPS_NEVER;
    MIGRtpsNanoseconds nackDeadline = MIG_RTPS_NEVER;
    // Acknowledgments repeated until the writer shows it heard (see
    // confirmAck): when, after how long, and how far the writer had got.
    MIGRtpsNanoseconds confirmDeadline = MIG_RTPS_NEVER;
    MIGRtpsNanoseconds confirmDelay = 0;
    MIGRtpsSequenceNumber confirmMark = 0;
    // The base of the last ACKNACK, and whether it asked for changes.
    MIGRtpsSequenceNumber lastAckBase = 0;
    bool lastAckAsked = false;
    MIGRtpsNanoseconds lastAckTime = INT64_MIN;
    // What the writer had announced when the last ACKNACK went.
    MIGRtpsSequenceNumber highestAtLastAck = 0;
    // A change arrived (or was skipped) since the last ACKNACK: the next
    // answer differs from it, so a heartbeat asking for it is no repeat.
    bool changedSinceAck = false;
    Slot *slots = nullptr;
    std::size_t slotCount = 0;
    Assembly *assemblies = nullptr;
    std::size_t assemblyCount = 0;

    ~WriterProxy() {
        MIGRtpsProtocol_deleteArray(slots, slotCount);
        MIGRtpsProtocol_deleteArray(assemblies, assemblyCount);
    }
};

}  // namespace

// What came from a writer before the reader matched it: the writer matched
// first and may not say it again for a whole period, nor answer the
// reader's first request, while what it sent (where it stands, a history
// kept for late joiners) is already here. Replayed when the writer is
// added; whatever is not, the writer repairs later.
struct EarlySubmessage {
    MIGRtpsGuid writer{};
    // Its octets (inline QoS, then payload) in octets; the context without
    // the datagram's locators.
    MIGRtpsSubmessage submessage{};
    MIGRtpsReceiveContext context{};
    MIGRtpsByteBuffer octets;
    std::uint64_t order = 0;
    MIGRtpsNanoseconds at = INT64_MIN;  // INT64_MIN: free
};

class MIGRtpsReaderProtocol {
public:
    MIGRtpsReaderProtocolProperty property;
    MIGRtpsReaderProtocolCallbacks callbacks;
    MIGRtpsGuidPrefix prefix;
    WriterProxy **proxies = nullptr;
    std::size_t proxyCount = 0;
    std::size_t proxyCapacity = 0;
    // Header, INFO_DST, ACKNACK and a few NACK_FRAGs; what does not fit
    // waits for the next answer.
    std::uint8_t message[512];
    std::uint8_t endianFlag;
    std::uint64_t refusals = 0;
    MIGRtpsReaderProtocolCounters counters{};
    // No proxy's deadline is earlier (it may be later: one that moved away
    // is found at the next onTimer), so that asking when to run costs
    // nothing however many writers there are.
    MIGRtpsNanoseconds due = MIG_RTPS_NEVER;
    // Few writers race their match at once; a flood of unknown ones only
    // cycles through these, and their octets stay below a bound.
    EarlySubmessage early[16];
    std::size_t earlyOctets = 0;
    std::uint64_t earlyOrder = 0;

    ~MIGRtpsReaderProtocol() {
        for (std::size_t i = 0; i < proxyCount; ++i) {
            OVXOsapiHeap_delete(proxies[i]);
        }
        if (proxies != nullptr) {
            OVXOsapiHeap_freeArray(proxies);
        }
    }
};

namespace {

typedef MIGRtpsReaderProtocol Reader;

void refuse(Reader *r, std::uint8_t id, const char *reason, int level = OVX_LOG_BIT_WARN) {
    ++r->counters.refused;
    if (worthLogging(++r->refusals)) {
        OVXLog_moduleMessage(MIGLog, level, METHOD_NAME, MIG_LOG_PROTOCOL_REFUSED_sssllu, "reader",
                             MIGRtpsSubmessage_name(id), reason, static_cast<unsigned long long>(r->refusals));
    }
}

WriterProxy *findByGuid(const Reader *r, const MIGRtpsGuid &guid) {
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        if (OVXOsapiGuid_equals(r->proxies[i]->guid, guid)) {
            return r->proxies[i];
        }
    }
    return nullptr;
}

MIGRtpsNanoseconds after(MIGRtpsNanoseconds now, MIGRtpsNanoseconds delay) {
    delay = std::max<MIGRtpsNanoseconds>(delay, 0);
    return now > MIG_RTPS_NEVER - delay ? MIG_RTPS_NEVER : now + delay;
}

// A proxy's deadline was set to at: the owner's timer must run by then.
void noteDeadline(Reader *r, MIGRtpsNanoseconds at) {
    if (at < r->due) {
        r->due = at;
    }
    if (at != MIG_RTPS_NEVER && r->callbacks.onDeadline != nullptr) {
        r->callbacks.onDeadline(r->callbacks.param, at);
    }
}

// The slot of sn, made with the others the first time one is needed: most
// writers' changes come in order and are never held, and a reader that
// matches many writers at once would otherwise clear a whole window for
// each. NULL when out of memory.
Slot *slotFor(WriterProxy *p, MIGRtpsSequenceNumber sn) {
    if (p->slots == nullptr) {
        p->slots = MIGRtpsProtocol_newArray<Slot>(p->slotCount, "MIGRtpsReaderSlot");
        if (p->slots == nullptr) {
            return nullptr;
        }
    }
    return &p->slots[static_cast<std::uint64_t>(sn) % p->slotCount];
}

// The held slot of sn, or NULL.
Slot *heldSlot(WriterProxy *p, MIGRtpsSequenceNumber sn) {
    if (p->slots == nullptr) {
        return nullptr;
    }
    Slot *s = slotFor(p, sn);
    return s->state != SLOT_EMPTY && s->sn == sn ? s : nullptr;
}

bool inWindow(const WriterProxy *p, MIGRtpsSequenceNumber sn) {
    return sn >= p->nextExpected && static_cast<std::uint64_t>(sn - p->nextExpected) < p->slotCount;
}

Assembly *findAssembly(WriterProxy *p, MIGRtpsSequenceNumber sn) {
    for (std::size_t i = 0; i < p->assemblyCount; ++i) {
        if (p->assemblies[i].sn == sn) {
            return &p->assemblies[i];
        }
    }
    return nullptr;
}

// Forgets what lies below nextExpected: half-received changes and, after
// nextExpected jumped (in-order progress empties the slots it passes),
// held slots.
void releaseBelow(Reader *r, WriterProxy *p, bool jumped = true) {
    for (std::size_t i = 0; jumped && p->slots != nullptr && i < p->slotCount; ++i) {
        if (p->slots[i].state != SLOT_EMPTY && p->slots[i].sn < p->nextExpected) {
            p->slots[i].state = SLOT_EMPTY;
        }
    }
    for (std::size_t i = 0; i < p->assemblyCount; ++i) {
        if (p->assemblies[i].sn != 0 && p->assemblies[i].sn < p->nextExpected) {
            p->assemblies[i].sn = 0;
            ++r->counters.fragmentsDropped;
        }
    }
}

void reportLost(Reader *r, WriterProxy *p, std::uint64_t count, MIGRtpsSampleLostReason reason) {
    if (count == 0) {
        return;
    }
    r->counters.lost += count;
    if (r->callbacks.onSampleLost != nullptr) {
        r->callbacks.onSampleLost(r->callbacks.param, p->cookie, count, reason);
    }
}

// The writer says [from, to) is gone for good. A heartbeat or gap alone
// can say anything, and a forged or corrupted one names numbers far
// beyond what the writer ever wrote (a first sequence number of 2^62 is
// not 2^62 lost samples). What lies up to the highest change seen from
// the writer is counted lost at once: the writer did write it. The rest
// is counted only when a change from the far end of the jump arrives,
// as it does when a writer really dropped changes its reader never saw;
// until then a status reports no loss that could not have happened.
void declareGone(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber from, MIGRtpsSequenceNumber to,
                 MIGRtpsSampleLostReason reason) {
    if (to <= from) {
        return;
    }
    const MIGRtpsSequenceNumber seenEnd = std::clamp<MIGRtpsSequenceNumber>(p->highestSeen + 1, from, to);
    reportLost(r, p, static_cast<std::uint64_t>(seenEnd - from), reason);
    if (to > seenEnd) {
        // The ranges never overlap and all lie below 2^63: the sum fits.
        p->unconfirmedLost += static_cast<std::uint64_t>(to - seenEnd);
        p->unconfirmedUpTo = std::max(p->unconfirmedUpTo, to);
        p->unconfirmedReason = reason;
    }
}

// A change sn came from the writer.
void noteSeen(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber sn) {
    p->highestSeen = std::max(p->highestSeen, sn);
    if (p->unconfirmedLost > 0 && sn >= p->unconfirmedUpTo) {
        reportLost(r, p, std::exchange(p->unconfirmedLost, 0), p->unconfirmedReason);
    }
}

MIGRtpsReceivedChange makeChange(const WriterProxy *p, MIGRtpsSequenceNumber sn, const ChangeInfo &info,
                                 const std::uint8_t *qos, const std::uint8_t *payload) {
    MIGRtpsReceivedChange c{};
    c.writer = p->guid;
    c.sn = sn;
    c.statusInfo = info.statusInfo;
    c.hasKeyHash = info.hasKeyHash;
    std::memcpy(c.keyHash, info.keyHash, sizeof c.keyHash);
    c.payloadIsKey = info.payloadIsKey;
    c.payload = info.payloadLength > 0 ? payload : nullptr;
    c.payloadLength = info.payloadLength;
    c.inlineQos = info.qosLength > 0 ? qos : nullptr;
    c.inlineQosLength = info.qosLength;
    c.inlineQosLittleEndian = info.qosLittleEndian;
    c.hasSourceTimestamp = info.hasSourceTimestamp;
    c.sourceTimestamp = info.sourceTimestamp;
    return c;
}

bool deliver(Reader *r, WriterProxy *p, const MIGRtpsReceivedChange &c) {
    if (!r->callbacks.deliver(r->callbacks.param, p->cookie, c)) {
        ++r->counters.refusedDeliveries;
        return false;
    }
    ++r->counters.delivered;
    return true;
}

// Copies a change into its slot; false when out of memory.
bool hold(WriterProxy *p, MIGRtpsSequenceNumber sn, const ChangeInfo &info, const std::uint8_t *qos,
          const std::uint8_t *payload) {
    Slot *s = slotFor(p, sn);
    if (s == nullptr || !s->buffer.reserve(info.qosLength + info.payloadLength)) {
        return false;
    }
    if (info.qosLength > 0) {
        std::memcpy(s->buffer.data(), qos, info.qosLength);
    }
    if (info.payloadLength > 0) {
        std::memcpy(s->buffer.data() + info.qosLength, payload, info.payloadLength);
    }
    s->sn = sn;
    s->state = SLOT_DATA;
    s->info = info;
    return true;
}

// Delivers what is held from nextExpected on, and skips what the writer
// said is irrelevant or no longer has.
void drain(Reader *r, WriterProxy *p) {
    bool jumped = false;
    while (!p->blocked) {
        if (Slot *s = heldSlot(p, p->nextExpected)) {
            if (s->state == SLOT_DATA) {
                const MIGRtpsReceivedChange c =
                    makeChange(p, s->sn, s->info, s->buffer.data(), s->buffer.data() + s->info.qosLength);
                if (!deliver(r, p, c)) {
                    p->blocked = true;
                    return;
                }
            } else if (s->state == SLOT_LOST) {
                declareGone(r, p, p->nextExpected, p->nextExpected + 1, MIG_RTPS_LOST_BY_WRITER_HISTORY);
            }
            s->state = SLOT_EMPTY;
            ++p->nextExpected;
            continue;
        }
        if (p->nextExpected >= p->lostFloor) {
            break;
        }
        // Missing and below what the writer still has: lost up to the next
        // held change, or up to the floor.
        MIGRtpsSequenceNumber next = p->lostFloor;
        for (std::size_t i = 0; p->slots != nullptr && i < p->slotCount; ++i) {
            const Slot &s = p->slots[i];
            if (s.state != SLOT_EMPTY && s.sn > p->nextExpected && s.sn < next) {
                next = s.sn;
            }
        }
        declareGone(r, p, p->nextExpected, next, MIG_RTPS_LOST_BY_WRITER_HISTORY);
        p->nextExpected = next;
        jumped = true;
    }
    releaseBelow(r, p, jumped);
}

// Whether anything up to what the writer announced is still missing.
bool missing(const WriterProxy *p) {
    if (!p->synchronized) {
        return true;
    }
    if (p->nextExpected > p->highestKnown) {
        return false;
    }
    return !(p->blocked && p->nextExpected == p->highestKnown);
}

void scheduleAck(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    p->ackDeadline = std::min(p->ackDeadline, after(now, r->property.minHeartbeatResponseDelay));
    noteDeadline(r, p->ackDeadline);
}

// How far the writer has shown it got: what it announced or sent.
MIGRtpsSequenceNumber writerMark(const WriterProxy *p) { return std::max(p->highestKnown, p->nextExpected - 1); }

// An acknowledgment that lets the writer go on after a loss: a repair that
// released held changes, or an answer that has everything the writer
// announced after one that asked for changes.
// A writer whose window is full sends nothing until it hears it, and the
// heartbeat asking for it or the answer may be lost, leaving both sides
// waiting for the writer's period. So it is said again, unasked, first
// within the longest response delay and then at doubling intervals, until
// the writer shows it heard (it announces or sends more) or the intervals
// reach the nack period. A writer that streams on sends more long before
// the first repetition, which then does not go.
void confirmAck(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    p->confirmMark = writerMark(p);
    if (p->confirmDeadline == MIG_RTPS_NEVER) {
        p->confirmDelay = std::max<MIGRtpsNanoseconds>(r->property.maxHeartbeatResponseDelay, kNsPerMs);
        p->confirmDeadline = after(now, p->confirmDelay);
        noteDeadline(r, p->confirmDeadline);
    }
}

// A request for changes, or the repair answering it, may be lost, and the
// writer's heartbeat asking again is answered only after the suppression
// time: each loss would cost that long. So a new request is said again,
// unasked, first within the longest response delay and then at doubling
// intervals up to the nack period, until changes arrive. A writer that
// does not answer at all gets a few requests per nack period, not more:
// only a request that differs from the last, or follows new changes,
// starts the repetitions over.
void repeatRequest(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    p->confirmMark = writerMark(p);
    p->confirmDelay = std::max<MIGRtpsNanoseconds>(r->property.maxHeartbeatResponseDelay, kNsPerMs);
    p->confirmDeadline = after(now, p->confirmDelay);
    noteDeadline(r, p->confirmDeadline);
}

void sendAckNack(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now);

// The repetition is due: sent unless the writer went on; the next one
// scheduled.
void onConfirmDue(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    p->confirmDeadline = MIG_RTPS_NEVER;
    if (p->lastAckAsked) {
        // Changes that came since (part of a repair whose heartbeat was
        // lost) make the request a new one, which starts over.
        const bool fresh = p->changedSinceAck;
        const MIGRtpsNanoseconds delay = p->confirmDelay * 2;
        sendAckNack(r, p, now);
        if (!fresh && p->lastAckAsked && delay <= r->property.nackPeriod) {
            p->confirmDelay = delay;
            p->confirmDeadline = after(now, delay);
            noteDeadline(r, p->confirmDeadline);
        }
        return;
    }
    if (writerMark(p) > p->confirmMark) {
        return;
    }
    const MIGRtpsNanoseconds delay = p->confirmDelay * 2;
    sendAckNack(r, p, now);
    if (delay <= r->property.nackPeriod) {
        p->confirmDelay = delay;
        p->confirmDeadline = after(now, delay);
        noteDeadline(r, p->confirmDeadline);
    }
}

// Sends ACKNACK (and NACK_FRAG for half-received changes) to the writer.
void sendAckNack(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    MIGRtpsMessageBuilder builder(r->message, sizeof r->message);
    const MIGRtpsGuidPrefix dest = MIGRtpsGuid_prefix(p->guid);
    if (!MIGRtpsProtocol_beginMessage(builder, r->prefix, r->property.vendorId, &dest)) {
        return;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_ACKNACK;
    s.flags = r->endianFlag;
    s.u.ackNack.readerId = r->property.guid.objectId;
    s.u.ackNack.writerId = p->guid.objectId;
    MIGRtpsNumberSet &set = s.u.ackNack.readerSNState;
    set.bitmapBase = p->synchronized ? std::max<MIGRtpsSequenceNumber>(p->nextExpected, 1) : 1;
    if (p->synchronized) {
        // Only what the window can hold: a change asked for beyond it
        // would be dropped again on arrival.
        const std::int64_t span =
            std::min<std::int64_t>(MIG_RTPS_NUMBER_SET_MAX_BITS, static_cast<std::int64_t>(p->slotCount));
        const MIGRtpsSequenceNumber end = std::min<MIGRtpsSequenceNumber>(p->highestKnown, set.bitmapBase + span - 1);
        for (MIGRtpsSequenceNumber sn = set.bitmapBase; sn <= end; ++sn) {
            if (heldSlot(p, sn) == nullptr && findAssembly(p, sn) == nullptr) {
                MIGRtpsNumberSet_add(set, sn);
            }
        }
    }
    if (set.numBits == 0 && p->synchronized) {
        s.flags |= MIG_RTPS_ACKNACK_FLAG_F;
    }
    s.u.ackNack.count = ++p->ackNackCount;
    builder.add(s);
    ++r->counters.ackNacksSent;
    for (std::size_t i = 0; i < p->assemblyCount; ++i) {
        const Assembly &a = p->assemblies[i];
        if (a.sn == 0) {
            continue;
        }
        MIGRtpsSubmessage n{};
        n.id = MIG_RTPS_NACK_FRAG;
        n.flags = r->endianFlag;
        n.u.nackFrag.readerId = r->property.guid.objectId;
        n.u.nackFrag.writerId = p->guid.objectId;
        n.u.nackFrag.writerSN = a.sn;
        MIGRtpsNumberSet &frags = n.u.nackFrag.fragmentNumberState;
        frags.bitmapBase = 0;
        for (std::uint32_t f = 0; f < a.fragmentCount; ++f) {
            if ((a.bitmap.data()[f / 8] & (1u << (f % 8))) != 0) {
                continue;
            }
            if (frags.bitmapBase == 0) {
                frags.bitmapBase = f + 1;
            }
            if (!MIGRtpsNumberSet_add(frags, f + 1)) {
                break;
            }
        }
        if (frags.bitmapBase == 0) {
            continue;
        }
        n.u.nackFrag.count = ++p->nackFragCount;
        if (builder.add(n) != MIG_RTPS_BUILD_OK) {
            break;
        }
        ++r->counters.nackFragsSent;
    }
    r->callbacks.send(r->callbacks.param, p->cookie, builder.buffer(), builder.length());
    if (p->synchronized && set.numBits > 0 &&
        (p->changedSinceAck || !p->lastAckAsked || set.bitmapBase != p->lastAckBase)) {
        repeatRequest(r, p, now);
    } else if (p->synchronized && set.numBits == 0 && set.bitmapBase > p->lastAckBase && p->lastAckAsked) {
        p->confirmDeadline = MIG_RTPS_NEVER;
        confirmAck(r, p, now);
    } else if (set.numBits == 0 && p->lastAckAsked) {
        p->confirmDeadline = MIG_RTPS_NEVER;
    }
    p->lastAckBase = set.bitmapBase;
    p->lastAckAsked = set.numBits > 0;
    p->lastAckTime = now;
    p->highestAtLastAck = p->highestKnown;
    p->changedSinceAck = false;
    p->ackDeadline = MIG_RTPS_NEVER;
    p->nackDeadline = missing(p) ? after(now, r->property.nackPeriod) : MIG_RTPS_NEVER;
    noteDeadline(r, p->nackDeadline);
}

struct QosVisit {
    ChangeInfo *info;
};

bool visitQos(void *param, const MIGRtpsParameter &parameter) {
    ChangeInfo *info = static_cast<QosVisit *>(param)->info;
    if (parameter.id == MIG_RTPS_PID_KEY_HASH && parameter.length >= 16) {
        info->hasKeyHash = true;
        std::memcpy(info->keyHash, parameter.value, 16);
        return true;
    }
    if (parameter.id == MIG_RTPS_PID_STATUS_INFO && parameter.length >= 4) {
        info->statusInfo = parameter.value[3];
        return true;
    }
    return false;
}

// Reads the inline QoS of a DATA or DATA_FRAG; false when the change must
// be ignored.
bool readInfo(Reader *r, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s, ChangeInfo *info) {
    const MIGRtpsData &d = s.u.data;
    info->qosLittleEndian = MIGRtpsSubmessage_isLittleEndian(s);
    info->qosLength = d.inlineQos != nullptr ? d.inlineQosLength : 0;
    info->hasSourceTimestamp = context.haveTimestamp;
    info->sourceTimestamp = context.timestamp;
    info->payloadIsKey = (s.id == MIG_RTPS_DATA && (s.flags & MIG_RTPS_DATA_FLAG_K) != 0) ||
                         (s.id == MIG_RTPS_DATA_FRAG && (s.flags & MIG_RTPS_DATA_FRAG_FLAG_K) != 0);
    if (info->qosLength == 0) {
        return true;
    }
    QosVisit visit{info};
    const MIGRtpsParameterListResult result =
        MIGRtpsParameterList_walk(d.inlineQos, d.inlineQosLength, info->qosLittleEndian,
                                  context.sourceVendorId == r->property.vendorId, visitQos, &visit);
    if (result.status == MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD) {
        refuse(r, s.id, "inline QoS not understood");
        return false;
    }
    if (result.status != MIG_RTPS_PARAMETER_LIST_OK) {
        refuse(r, s.id, MIGRtpsParameterListStatus_reason(result.status));
        return false;
    }
    return true;
}

// The writer's first place is known: the window starts at first. What was
// held before and lies outside the window goes (below it the reader is not
// meant to get it; beyond it, it is asked for again once the window gets
// there).
void synchronize(WriterProxy *p, MIGRtpsSequenceNumber first) {
    p->synchronized = true;
    p->nextExpected = first;
    p->lostFloor = first;
    for (std::size_t i = 0; p->slots != nullptr && i < p->slotCount; ++i) {
        if (p->slots[i].state != SLOT_EMPTY && !inWindow(p, p->slots[i].sn)) {
            p->slots[i].state = SLOT_EMPTY;
        }
    }
}

// The last request went unanswered for longer than the response delay:
// the writer learns at once how far the reader got.
void answerIfUnanswered(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    const MIGRtpsNanoseconds unanswered = std::max<MIGRtpsNanoseconds>(r->property.maxHeartbeatResponseDelay, kNsPerMs);
    if (p->lastAckTime == INT64_MIN || now - p->lastAckTime >= unanswered) {
        scheduleAck(r, p, now);
        if (p->ackDeadline <= now) {
            sendAckNack(r, p, now);
        }
    }
}

// A change of a reliable writer that has not said yet where it stands.
// A writer starts to write as soon as it matched, and its first changes
// may overtake its answer to the reader's first request: they are held
// until the heartbeat that tells where the writer starts, rather than
// dropped and asked for again, which would cost a repair (after up to the
// writer's longest response delay) while the writer's send window waits
// for them. Where two share a slot the lower one stays: the heartbeat
// starts at or below it.
// The first request and the writer's first heartbeat may also both have
// been refused (each side matched the other a moment after the other
// sent), and a change need not bring a heartbeat: a change that finds the
// last request unanswered for longer than the response delay asks again
// where the writer stands, rather than wait for the nack period.
void holdEarly(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber sn, const ChangeInfo &info, const std::uint8_t *qos,
               const std::uint8_t *payload, MIGRtpsNanoseconds now) {
    Slot *slot = slotFor(p, sn);
    if (slot == nullptr || (slot->state != SLOT_EMPTY && slot->sn <= sn)) {
        ++r->counters.duplicates;
        return;
    }
    if (!hold(p, sn, info, qos, payload)) {
        return;
    }
    p->changedSinceAck = true;
    answerIfUnanswered(r, p, now);
}

// A whole change arrived (DATA, or the last fragment of one).
void onChange(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber sn, const ChangeInfo &info, const std::uint8_t *qos,
              const std::uint8_t *payload, MIGRtpsNanoseconds now) {
    noteSeen(r, p, sn);
    if (!p->reliable) {
        if (!p->synchronized) {
            p->synchronized = true;
            p->nextExpected = sn;
        }
        if (sn < p->nextExpected) {
            ++r->counters.duplicates;
            return;
        }
        reportLost(r, p, static_cast<std::uint64_t>(sn - p->nextExpected), MIG_RTPS_LOST_BY_BEST_EFFORT_GAP);
        p->nextExpected = sn + 1;
        deliver(r, p, makeChange(p, sn, info, qos, payload));
        releaseBelow(r, p);
        return;
    }
    bool placed = false;
    if (!p->synchronized) {
        if (sn != 1) {
            holdEarly(r, p, sn, info, qos, payload, now);
            return;
        }
        // A writer's first change: nothing can come before it, so it and
        // what follows it in order go to the cache now, rather than wait
        // for a heartbeat that a writer that does not piggy-back them
        // sends only once a period.
        synchronize(p, 1);
        placed = true;
    }
    if (sn < p->nextExpected || heldSlot(p, sn) != nullptr) {
        ++r->counters.duplicates;
        return;
    }
    if (sn == p->nextExpected && !p->blocked) {
        p->changedSinceAck = true;
        if (deliver(r, p, makeChange(p, sn, info, qos, payload))) {
            ++p->nextExpected;
            drain(r, p);
            if (p->nextExpected > sn + 1) {
                confirmAck(r, p, now);
            }
            if (placed) {
                // As a change held before the first heartbeat would.
                answerIfUnanswered(r, p, now);
            }
            return;
        }
        p->blocked = true;
        hold(p, sn, info, qos, payload);
        return;
    }
    if (!inWindow(p, sn)) {
        ++r->counters.outOfWindow;
        return;
    }
    p->changedSinceAck = hold(p, sn, info, qos, payload) || p->changedSinceAck;
}

bool onData(Reader *r, WriterProxy *p, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s,
            MIGRtpsNanoseconds now) {
    ChangeInfo info;
    if (!readInfo(r, context, s, &info)) {
        return false;
    }
    info.payloadLength = s.u.data.payloadLength;
    onChange(r, p, s.u.data.writerSN, info, s.u.data.inlineQos, s.u.data.payload, now);
    return true;
}

bool fragmentReceived(const Assembly &a, std::uint32_t index) {
    return (a.bitmap.data()[index / 8] & (1u << (index % 8))) != 0;
}

bool onDataFrag(Reader *r, WriterProxy *p, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s,
                MIGRtpsNanoseconds now) {
    const MIGRtpsData &d = s.u.data;
    const MIGRtpsSequenceNumber sn = d.writerSN;
    if (d.sampleSize == 0 || d.sampleSize > r->property.maxSampleSize) {
        refuse(r, s.id, "sample size beyond the limit");
        return false;
    }
    if (d.fragmentSize == 0 || d.fragmentStartingNum == 0 || d.fragmentsInSubmessage == 0) {
        refuse(r, s.id, "fragment numbers out of range");
        return false;
    }
    const std::uint32_t count = static_cast<std::uint32_t>((static_cast<std::uint64_t>(d.sampleSize) +
                                                            d.fragmentSize - 1) / d.fragmentSize);
    const std::uint64_t last = static_cast<std::uint64_t>(d.fragmentStartingNum) + d.fragmentsInSubmessage - 1;
    if (last > count) {
        refuse(r, s.id, "fragments beyond the sample size");
        return false;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(d.fragmentStartingNum - 1) * d.fragmentSize;
    const std::uint64_t length =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(d.fragmentsInSubmessage) * d.fragmentSize,
                                d.sampleSize - offset);
    if (d.payloadLength < length) {
        refuse(r, s.id, "fragments shorter than announced");
        return false;
    }
    if ((p->synchronized && sn < p->nextExpected) || heldSlot(p, sn) != nullptr) {
        ++r->counters.duplicates;
        return true;
    }
    // Before the writer's first heartbeat there is no window yet: what is
    // reassembled then is held like a whole change (see holdEarly).
    if (p->reliable && p->synchronized && !inWindow(p, sn)) {
        ++r->counters.outOfWindow;
        return true;
    }
    Assembly *a = findAssembly(p, sn);
    if (a != nullptr && (a->sampleSize != d.sampleSize || a->fragmentSize != d.fragmentSize)) {
        refuse(r, s.id, "fragment or sample size differs from earlier fragments");
        return false;
    }
    if (a == nullptr) {
        ChangeInfo info;
        if (!readInfo(r, context, s, &info)) {
            return false;
        }
        // A free buffer, else the one least likely to be needed: for a
        // reliable writer the furthest ahead, for best effort the oldest.
        Assembly *victim = nullptr;
        for (std::size_t i = 0; i < p->assemblyCount; ++i) {
            Assembly &c = p->assemblies[i];
            if (c.sn == 0) {
                victim = &c;
                break;
            }
            if (victim == nullptr || (p->reliable ? c.sn > victim->sn : c.sn < victim->sn)) {
                victim = &c;
            }
        }
        if (victim->sn != 0) {
            if (p->reliable && victim->sn < sn) {
                ++r->counters.outOfWindow;
                return true;
            }
            ++r->counters.fragmentsDropped;
        }
        a = victim;
        a->sn = 0;
        if (!a->data.reserve(info.qosLength + d.sampleSize) || !a->bitmap.reserve((count + 7) / 8)) {
            OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, MIG_LOG_PROTOCOL_FAILURE_ss, "reader",
                                 "no memory to reassemble a sample");
            return false;
        }
        if (info.qosLength > 0) {
            std::memcpy(a->data.data(), d.inlineQos, info.qosLength);
        }
        std::memset(a->bitmap.data(), 0, (count + 7) / 8);
        info.payloadLength = d.sampleSize;
        a->info = info;
        a->sn = sn;
        a->sampleSize = d.sampleSize;
        a->fragmentSize = d.fragmentSize;
        a->fragmentCount = count;
        a->received = 0;
    }
    std::uint8_t *sample = a->data.data() + a->info.qosLength;
    for (std::uint32_t f = d.fragmentStartingNum - 1; f < last; ++f) {
        if (fragmentReceived(*a, f)) {
            continue;
        }
        const std::uint64_t at = static_cast<std::uint64_t>(f) * a->fragmentSize;
        const std::uint64_t n = std::min<std::uint64_t>(a->fragmentSize, a->sampleSize - at);
        std::memcpy(sample + at, d.payload + (at - offset), n);
        a->bitmap.data()[f / 8] |= static_cast<std::uint8_t>(1u << (f % 8));
        ++a->received;
    }
    if (a->received == a->fragmentCount) {
        a->sn = 0;
        onChange(r, p, sn, a->info, a->data.data(), sample, now);
    }
    return true;
}

bool onHeartbeat(Reader *r, WriterProxy *p, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    const MIGRtpsHeartbeat &h = s.u.heartbeat;
    if (h.firstSN < 1 || h.lastSN < h.firstSN - 1) {
        refuse(r, s.id, "sequence numbers out of order");
        return false;
    }
    if (MIGRtpsProtocol_isStaleCount(p->lastHeartbeatCount, h.count)) {
        refuse(r, s.id, "count already seen");
        return false;
    }
    p->lastHeartbeatCount = h.count;
    if ((s.flags & MIG_RTPS_HEARTBEAT_FLAG_L) != 0 && r->callbacks.onWriterLiveliness != nullptr) {
        r->callbacks.onWriterLiveliness(r->callbacks.param, p->cookie);
    }
    if (!p->reliable) {
        return true;
    }
    if (!p->synchronized) {
        synchronize(p, h.firstSN);
    } else if (h.firstSN > p->lostFloor) {
        p->lostFloor = h.firstSN;
    }
    if (!p->historyKnown) {
        p->historyKnown = true;
        p->historyEnd = h.lastSN;
    }
    p->highestKnown = std::max(p->highestKnown, h.lastSN);
    drain(r, p);
    if (missing(p) || (s.flags & MIG_RTPS_HEARTBEAT_FLAG_F) == 0) {
        // Within the suppression time of the last answer the answer is
        // postponed to its end, not dropped: the heartbeat may be the last
        // one for a while. A heartbeat announcing changes the last answer
        // did not know of is no repeat: a writer streaming at the pace of
        // its readers' acknowledgments waits for its answer, and so does
        // one closing a repair that brought changes (the answer asks for
        // what is still missing), and one asking again for an
        // acknowledgment of everything it announced, which the reader
        // gave: that answer was lost, and the writer's window may wait for
        // it. (That answer asks for nothing, so the writer does not answer
        // it in turn.)
        MIGRtpsNanoseconds at = now;
        if (r->property.heartbeatSuppressionDuration > 0 && p->lastAckTime != INT64_MIN &&
            h.lastSN <= p->highestAtLastAck && !p->changedSinceAck && missing(p) &&
            now - p->lastAckTime < r->property.heartbeatSuppressionDuration) {
            at = p->lastAckTime + r->property.heartbeatSuppressionDuration;
        }
        scheduleAck(r, p, at);
        if (p->ackDeadline <= now) {
            sendAckNack(r, p, now);  // no delay asked: answer without a timer round
        }
    }
    return true;
}

bool onGap(Reader *r, WriterProxy *p, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s,
           MIGRtpsNanoseconds now) {
    const MIGRtpsGap &g = s.u.gap;
    if (g.gapStart < 1 || g.gapList.bitmapBase < 1 || g.gapList.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
        refuse(r, s.id, "sequence numbers out of range");
        return false;
    }
    if (!p->synchronized) {
        return true;
    }
    // A repeat of a gap already passed changes nothing, and must not count
    // as news: the heartbeat that follows it would be answered at once
    // rather than within the suppression time, and a writer answering each
    // such answer with the same gap and a heartbeat again keeps as many
    // exchanges going as were ever in flight, for as long as the reader
    // misses anything.
    const bool reachesAhead =
        g.gapList.bitmapBase > p->nextExpected ||
        (g.gapList.numBits > 0 &&
         g.gapList.bitmapBase + static_cast<std::int64_t>(g.gapList.numBits) > p->nextExpected);
    if (!reachesAhead) {
        ++r->counters.duplicates;
        return true;
    }
    p->changedSinceAck = true;
    // Another vendor's flag bits mean nothing here.
    const bool lost = (s.flags & MIG_RTPS_GAP_FLAG_LOST) != 0 && context.sourceVendorId == r->property.vendorId;
    const SlotState skipped = lost ? SLOT_LOST : SLOT_IRRELEVANT;
    // [gapStart, bitmapBase) first: a jump when it starts at or before
    // nextExpected, marks within the window otherwise.
    if (g.gapStart <= p->nextExpected && g.gapList.bitmapBase > p->nextExpected && !p->blocked) {
        if (lost) {
            declareGone(r, p, p->nextExpected, g.gapList.bitmapBase, MIG_RTPS_LOST_BY_WRITER_HISTORY);
        }
        p->nextExpected = g.gapList.bitmapBase;
        releaseBelow(r, p);
    } else {
        const MIGRtpsSequenceNumber start = std::max(g.gapStart, p->nextExpected);
        const MIGRtpsSequenceNumber end =
            std::min<MIGRtpsSequenceNumber>(g.gapList.bitmapBase, p->nextExpected + static_cast<std::int64_t>(p->slotCount));
        for (MIGRtpsSequenceNumber sn = start; sn < end; ++sn) {
            if (p->blocked && sn == p->nextExpected) {
                continue;
            }
            Slot *slot = slotFor(p, sn);
            if (slot == nullptr) {
                return false;
            }
            slot->sn = sn;
            slot->state = skipped;
        }
    }
    for (std::uint32_t i = 0; i < g.gapList.numBits; ++i) {
        const MIGRtpsSequenceNumber sn = g.gapList.bitmapBase + i;
        if (MIGRtpsNumberSet_isSet(g.gapList, sn) && inWindow(p, sn) && !(p->blocked && sn == p->nextExpected)) {
            Slot *slot = slotFor(p, sn);
            if (slot == nullptr) {
                return false;
            }
            slot->sn = sn;
            slot->state = skipped;
        }
    }
    if (!p->reliable) {
        // Best effort holds nothing: irrelevant changes at the front are
        // simply passed.
        while (Slot *slot = heldSlot(p, p->nextExpected)) {
            if (slot->state == SLOT_LOST) {
                declareGone(r, p, p->nextExpected, p->nextExpected + 1, MIG_RTPS_LOST_BY_WRITER_HISTORY);
            }
            slot->state = SLOT_EMPTY;
            ++p->nextExpected;
        }
        releaseBelow(r, p);
        return true;
    }
    drain(r, p);
    (void)now;
    return true;
}

bool onHeartbeatFrag(Reader *r, WriterProxy *p, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    const MIGRtpsHeartbeatFrag &h = s.u.heartbeatFrag;
    if (h.writerSN < 1 || h.lastFragmentNum < 1) {
        refuse(r, s.id, "numbers out of range");
        return false;
    }
    if (MIGRtpsProtocol_isStaleCount(p->lastHeartbeatFragCount, h.count)) {
        refuse(r, s.id, "count already seen");
        return false;
    }
    p->lastHeartbeatFragCount = h.count;
    if (p->reliable && p->synchronized && findAssembly(p, h.writerSN) != nullptr) {
        scheduleAck(r, p, now);
        if (p->ackDeadline <= now) {
            sendAckNack(r, p, now);
        }
    }
    return true;
}

constexpr std::size_t kEarlyOctetsMax = 256u * 1024u;

void freeEarly(Reader *r, EarlySubmessage &e) {
    r->earlyOctets -= e.octets.capacity();
    e.octets.release();
    e.at = INT64_MIN;
}

// The slot of what came first, a free one before any (occupied: only
// those kept; NULL when none is).
EarlySubmessage *oldestEarly(Reader *r, bool occupied) {
    EarlySubmessage *oldest = nullptr;
    for (EarlySubmessage &e : r->early) {
        if (e.at == INT64_MIN) {
            if (!occupied) {
                return &e;
            }
        } else if (oldest == nullptr || e.order < oldest->order) {
            oldest = &e;
        }
    }
    return oldest;
}

// Keeps a consistent heartbeat or change of a writer not matched yet: a
// heartbeat in place of an earlier one of the same writer, a change in
// place of the same one, else in place of the oldest kept.
bool keepEarly(Reader *r, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    const bool heartbeat = s.id == MIG_RTPS_HEARTBEAT;
    std::size_t length = 0;
    if (heartbeat) {
        const MIGRtpsHeartbeat &h = s.u.heartbeat;
        if (h.firstSN < 1 || h.lastSN < h.firstSN - 1) {
            return false;
        }
    } else if (s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) {
        length = s.u.data.inlineQosLength + s.u.data.payloadLength;
        if (s.u.data.writerSN < 1 || length > kEarlyOctetsMax / 2 - 1) {
            return false;
        }
    } else {
        return false;
    }
    const MIGRtpsGuid writer = MIGRtpsGuid_make(context.sourceGuidPrefix, s.u.entity.writerId);
    EarlySubmessage *slot = nullptr;
    for (EarlySubmessage &e : r->early) {
        if (e.at != INT64_MIN && e.submessage.id == s.id && OVXOsapiGuid_equals(e.writer, writer) &&
            (heartbeat || (e.submessage.u.data.writerSN == s.u.data.writerSN &&
                           e.submessage.u.data.fragmentStartingNum == s.u.data.fragmentStartingNum))) {
            slot = &e;
            break;
        }
    }
    if (slot == nullptr) {
        slot = oldestEarly(r, false);
    }
    if (slot->at != INT64_MIN) {
        freeEarly(r, *slot);
    }
    // The buffer may get up to twice the octets: room for that, the oldest
    // others giving theirs up.
    const std::size_t room = length == 0 ? 0 : std::max<std::size_t>(256, 2 * length);
    while (r->earlyOctets + room > kEarlyOctetsMax) {
        EarlySubmessage *oldest = oldestEarly(r, true);
        if (oldest == nullptr) {
            break;
        }
        freeEarly(r, *oldest);
    }
    slot->submessage = s;
    if (length > 0) {
        if (!slot->octets.reserve(length)) {
            return false;
        }
        r->earlyOctets += slot->octets.capacity();
        MIGRtpsData &d = slot->submessage.u.data;
        std::uint8_t *octets = slot->octets.data();
        if (d.inlineQosLength > 0) {
            std::memcpy(octets, d.inlineQos, d.inlineQosLength);
        }
        if (d.payloadLength > 0) {
            std::memcpy(octets + d.inlineQosLength, d.payload, d.payloadLength);
        }
        d.inlineQos = d.inlineQosLength > 0 ? octets : nullptr;
        d.payload = d.payloadLength > 0 ? octets + d.inlineQosLength : nullptr;
    }
    slot->writer = writer;
    slot->context = context;
    slot->context.sourceLocator = nullptr;
    slot->context.unicastReplyLocators = MIGRtpsLocatorList{};
    slot->context.multicastReplyLocators = MIGRtpsLocatorList{};
    slot->order = ++r->earlyOrder;
    slot->at = now;
    return true;
}

// Replays what the writer sent before the match and is not older than
// MIG_RTPS_EARLY_KEPT_AT_LEAST or a nack period (older, it was said long
// before the pair matched, and the writer has said more since, which the
// reader asks for anyway): where it stands first, then its changes as they
// came.
void replayEarly(Reader *r, const MIGRtpsGuid &writer, MIGRtpsNanoseconds now) {
    const MIGRtpsNanoseconds keptFor = std::max(r->property.nackPeriod, MIG_RTPS_EARLY_KEPT_AT_LEAST);
    for (;;) {
        EarlySubmessage *next = nullptr;
        for (EarlySubmessage &e : r->early) {
            if (e.at == INT64_MIN || !OVXOsapiGuid_equals(e.writer, writer)) {
                continue;
            }
            if (now - e.at > keptFor) {
                freeEarly(r, e);
                continue;
            }
            const bool heartbeat = e.submessage.id == MIG_RTPS_HEARTBEAT;
            const bool nextIsHeartbeat = next != nullptr && next->submessage.id == MIG_RTPS_HEARTBEAT;
            if (next == nullptr || (heartbeat && !nextIsHeartbeat) ||
                (heartbeat == nextIsHeartbeat && e.order < next->order)) {
                next = &e;
            }
        }
        if (next == nullptr) {
            return;
        }
        MIGRtpsReaderProtocol_receive(r, next->context, next->submessage, now);
        freeEarly(r, *next);
    }
}

}  // namespace

void MIGRtpsReaderProtocolProperty_initialize(MIGRtpsReaderProtocolProperty *p, const MIGRtpsGuid &guid) {
    *p = MIGRtpsReaderProtocolProperty{};
    p->guid = guid;
    p->vendorId = MIG_RTPS_VENDOR_ID;
    p->minHeartbeatResponseDelay = 0;
    p->maxHeartbeatResponseDelay = 500 * kNsPerMs;
    p->heartbeatSuppressionDuration = 62500000;
    p->nackPeriod = 5000 * kNsPerMs;
    p->receiveWindowSize = 256;
    p->maxSampleSize = 16u * 1024u * 1024u;
    p->maxFragmentedSamples = 4;
}

MIGRtpsReaderProtocol *MIGRtpsReaderProtocol_new(const MIGRtpsReaderProtocolProperty &property,
                                                 const MIGRtpsReaderProtocolCallbacks &callbacks) {
    if (callbacks.send == nullptr || callbacks.deliver == nullptr || property.receiveWindowSize < 1 ||
        property.maxFragmentedSamples < 1 || property.nackPeriod <= 0 ||
        property.maxSampleSize > MIG_RTPS_MAX_SAMPLE_SIZE) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, MIG_LOG_PROTOCOL_FAILURE_ss, "reader",
                             "unusable property");
        return nullptr;
    }
    Reader *r = OVXOsapiHeap_new<Reader>("MIGRtpsReaderProtocol");
    if (r == nullptr) {
        return nullptr;
    }
    r->property = property;
    r->callbacks = callbacks;
    r->prefix = MIGRtpsGuid_prefix(property.guid);
    r->endianFlag = MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0;
    return r;
}

void MIGRtpsReaderProtocol_delete(MIGRtpsReaderProtocol *reader) { OVXOsapiHeap_delete(reader); }

bool MIGRtpsReaderProtocol_addWriter(MIGRtpsReaderProtocol *r, const MIGRtpsGuid &writer, void *proxy, bool reliable,
                                     MIGRtpsNanoseconds now) {
    if (proxy == nullptr || findByGuid(r, writer) != nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        if (r->proxies[i]->cookie == proxy) {
            return false;
        }
    }
    if (r->proxyCount == r->proxyCapacity) {
        const std::size_t capacity = r->proxyCapacity == 0 ? 4 : r->proxyCapacity * 2;
        WriterProxy **fresh = OVXOsapiHeap_allocateArray<WriterProxy *>(capacity, "MIGRtpsWriterProxy*");
        if (fresh == nullptr) {
            return false;
        }
        if (r->proxies != nullptr) {
            std::memcpy(fresh, r->proxies, r->proxyCount * sizeof(WriterProxy *));
            OVXOsapiHeap_freeArray(r->proxies);
        }
        r->proxies = fresh;
        r->proxyCapacity = capacity;
    }
    WriterProxy *p = OVXOsapiHeap_new<WriterProxy>("MIGRtpsWriterProxy");
    if (p == nullptr) {
        return false;
    }
    p->guid = writer;
    p->cookie = proxy;
    p->reliable = reliable;
    // Best effort never holds anything ahead, and reassembles one change.
    p->slotCount = reliable ? static_cast<std::size_t>(r->property.receiveWindowSize) : 1;
    p->assemblyCount = static_cast<std::size_t>(r->property.maxFragmentedSamples);
    p->assemblies = MIGRtpsProtocol_newArray<Assembly>(p->assemblyCount, "MIGRtpsReaderAssembly");
    if (p->assemblies == nullptr) {
        OVXOsapiHeap_delete(p);
        return false;
    }
    r->proxies[r->proxyCount++] = p;
    replayEarly(r, writer, now);
    if (reliable && p->lastAckTime == INT64_MIN) {
        sendAckNack(r, p, now);
    }
    return true;
}

bool MIGRtpsReaderProtocol_removeWriter(MIGRtpsReaderProtocol *r, void *proxy) {
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        if (r->proxies[i]->cookie == proxy) {
            OVXOsapiHeap_delete(r->proxies[i]);
            r->proxies[i] = r->proxies[--r->proxyCount];
            return true;
        }
    }
    return false;
}

bool MIGRtpsReaderProtocol_receive(MIGRtpsReaderProtocol *r, const MIGRtpsReceiveContext &context,
                                   const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    if (!MIGRtpsSubmessage_isEntitySubmessage(s.id) || !MIGRtpsSubmessage_isToReader(s.id)) {
        return false;
    }
    if (s.u.entity.readerId != MIG_RTPS_ENTITYID_UNKNOWN && s.u.entity.readerId != r->property.guid.objectId) {
        refuse(r, s.id, "names another reader");
        return false;
    }
    WriterProxy *p = findByGuid(r, MIGRtpsGuid_make(context.sourceGuidPrefix, s.u.entity.writerId));
    // A writer that matched this reader first speaks before the reader
    // knows it: a normal race at every start, not a fault.
    if (p == nullptr) {
        if (keepEarly(r, context, s, now)) {
            return true;
        }
        refuse(r, s.id, "from a writer that is not matched (yet)", OVX_LOG_BIT_LOCAL);
        return false;
    }
    switch (s.id) {
    case MIG_RTPS_DATA:
        if (s.u.data.writerSN < 1) {
            refuse(r, s.id, "sequence number below 1");
            return false;
        }
        return onData(r, p, context, s, now);
    case MIG_RTPS_DATA_FRAG:
        if (s.u.data.writerSN < 1) {
            refuse(r, s.id, "sequence number below 1");
            return false;
        }
        return onDataFrag(r, p, context, s, now);
    case MIG_RTPS_HEARTBEAT:
        return onHeartbeat(r, p, s, now);
    case MIG_RTPS_GAP:
        return onGap(r, p, context, s, now);
    case MIG_RTPS_HEARTBEAT_FRAG:
        return onHeartbeatFrag(r, p, s, now);
    default:
        return false;
    }
}

void MIGRtpsReaderProtocol_resume(MIGRtpsReaderProtocol *r, void *proxy, MIGRtpsNanoseconds now) {
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        WriterProxy *p = r->proxies[i];
        if ((proxy != nullptr && p->cookie != proxy) || !p->blocked) {
            continue;
        }
        p->blocked = false;
        drain(r, p);
        if (p->reliable) {
            scheduleAck(r, p, now);
        }
    }
}

MIGRtpsNanoseconds MIGRtpsReaderProtocol_nextDeadline(const MIGRtpsReaderProtocol *r) { return r->due; }

void MIGRtpsReaderProtocol_onTimer(MIGRtpsReaderProtocol *r, MIGRtpsNanoseconds now) {
    // Found again from every proxy; what a proxy's turn sets for another
    // is noted as it is set.
    r->due = MIG_RTPS_NEVER;
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        WriterProxy *p = r->proxies[i];
        if (p->ackDeadline <= now || p->nackDeadline <= now) {
            sendAckNack(r, p, now);
        }
        if (p->confirmDeadline <= now) {
            onConfirmDue(r, p, now);
        }
        r->due = std::min({r->due, p->ackDeadline, p->nackDeadline, p->confirmDeadline});
    }
}

bool MIGRtpsReaderProtocol_nextExpected(const MIGRtpsReaderProtocol *r, void *proxy, MIGRtpsSequenceNumber *next) {
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        if (r->proxies[i]->cookie == proxy) {
            *next = r->proxies[i]->synchronized ? r->proxies[i]->nextExpected : 0;
            return true;
        }
    }
    return false;
}

bool MIGRtpsReaderProtocol_hasHistory(const MIGRtpsReaderProtocol *r, void *proxy) {
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        const WriterProxy *p = r->proxies[i];
        if (p->cookie == proxy) {
            return !p->reliable || (p->historyKnown && p->nextExpected > p->historyEnd);
        }
    }
    return true;
}

MIGRtpsReaderProtocolCounters MIGRtpsReaderProtocol_getCounters(const MIGRtpsReaderProtocol *r) {
    return r->counters;
}
