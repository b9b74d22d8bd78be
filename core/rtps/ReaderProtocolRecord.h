// The reader protocol's records and the helpers its files share: the proxy
// of each matched writer (its window of held changes and reassemblies), the
// submessages kept from writers not matched yet, and the reader itself. The
// receive path, the acknowledgments and the early submessages are files of
// their own over these.
#pragma once

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/log/AdvLogger.h"
#include "core/log/MigTemplates.h"
#include "core/log/Throttle.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/rtps/ParameterList.h"
#include "core/rtps/ReaderProtocol.h"

namespace migreader {

inline constexpr const char *METHOD_NAME = "MIGRtpsReaderProtocol";
constexpr std::int64_t kNsPerMs = 1000000;
// The unasked repetitions of an acknowledgment of everything (confirmAck).
constexpr std::uint8_t kConfirmRepetitions = 2;

// When the reader last asked for something missing (a change, or fragments
// of a piece of one), and when it first asked for it with no answer since.
struct Asked {
    static constexpr MIGRtpsNanoseconds kNever = INT64_MIN;
    MIGRtpsNanoseconds at = kNever;
    MIGRtpsNanoseconds since = kNever;
    bool answered = false;
};

// How strongly an acknowledgment is wanted (in increasing order).
// kIfNews: only when it asks for something or acknowledges more than the
// last. kReply: the answer to a heartbeat that asks for one, which may
// also go without news once the last answer had a round trip to arrive.
// kRequired: always.
enum class Answer : std::uint8_t { kIfNews, kReply, kRequired };

// kSlotLost: skipped like an irrelevant change, but the writer said the
// reader was meant to get it (it replaced the change first).
enum SlotState : std::uint8_t { kSlotEmpty, kSlotData, kSlotIrrelevant, kSlotLost };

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
// A slot also remembers when its missing change was asked for (askedSn).
struct Slot {
    MIGRtpsSequenceNumber sn = 0;
    SlotState state = kSlotEmpty;
    ChangeInfo info;
    MIGRtpsByteBuffer buffer;
    MIGRtpsSequenceNumber askedSn = 0;
    Asked asked;
};

// A change being reassembled from fragments. Its octets are kept in pieces
// of whole fragments, each made when the first of its fragments arrives and
// starting with those fragments' bits: what a half-received change holds
// follows what arrived, not the size its first fragment claims.
struct Assembly {
    MIGRtpsSequenceNumber sn = 0;
    std::uint32_t sampleSize = 0;
    std::uint16_t fragmentSize = 0;
    std::uint32_t fragmentCount = 0;
    std::uint32_t received = 0;
    std::uint32_t fragmentsPerPiece = 0;
    std::uint32_t pieceCount = 0;
    std::uint8_t **pieces = nullptr;  // pieceCount, NULL until a fragment of it came
    Asked *asked = nullptr;           // pieceCount, in the block of pieces
    // The highest fragment number that came, and the highest the writer
    // said it sent (HEARTBEAT_FRAG): beyond both, fragments may still be
    // on their way, and are not asked for.
    std::uint32_t highestReceived = 0;
    std::uint32_t announced = 0;
    // When the last NACK_FRAG for it went, and whether a fragment it asked
    // for came since.
    MIGRtpsNanoseconds nackFragAt = Asked::kNever;
    bool nackFragAnswered = false;
    std::uint8_t *qos = nullptr;  // the inline QoS of the first fragment
    // The reader's fragment order when the last fragment came: the
    // stalest assembly is the one given up when the reader has no more.
    std::uint64_t touched = 0;
    std::size_t octets = 0;  // what it holds, charged to the reader
    ChangeInfo info;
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
    // The round trip to the writer, measured from requests to the repairs
    // that answer them: smoothed, and its mean deviation (0: none yet).
    MIGRtpsNanoseconds rtt = 0;
    MIGRtpsNanoseconds rttDeviation = 0;
    // Requests said again with no answer since: each doubles the wait
    // before the next.
    std::uint8_t askBackoff = 0;
    // The writer is one of ours (see askFragments).
    bool ours = false;
    // How strongly the acknowledgment due at ackDeadline is wanted.
    Answer pendingAnswer = Answer::kIfNews;
    std::uint32_t ackNackCount = 0;
    std::uint32_t nackFragCount = 0;
    MIGRtpsNanoseconds ackDeadline = MIG_RTPS_NEVER;
    MIGRtpsNanoseconds nackDeadline = MIG_RTPS_NEVER;
    // Acknowledgments repeated until the writer shows it heard (see
    // confirmAck): when, after how long, and how far the writer had got.
    MIGRtpsNanoseconds confirmDeadline = MIG_RTPS_NEVER;
    MIGRtpsNanoseconds confirmDelay = 0;
    MIGRtpsSequenceNumber confirmMark = 0;
    std::uint8_t confirmsLeft = 0;  // of an acknowledgment of everything
    // The base of the last ACKNACK, and whether changes or fragments were
    // still missing then.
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
    // The changes being reassembled (assemblyCount of assemblyCapacity), in
    // order of sequence number: freed by the reader (dropAssemblies), which
    // is charged for them.
    Assembly **assemblies = nullptr;
    std::size_t assemblyCount = 0;
    std::size_t assemblyCapacity = 0;

    ~WriterProxy() {
        OVX_ASSERT(assemblyCount == 0);
        MIGRtpsProtocol_deleteArray(slots, slotCount);
        if (assemblies != nullptr) {
            OVXOsapiHeap_freeArray(assemblies);
        }
    }
};

}  // namespace migreader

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
    migreader::WriterProxy **proxies = nullptr;
    std::size_t proxyCount = 0;
    std::size_t proxyCapacity = 0;
    // Header, INFO_DST, ACKNACK and NACK_FRAGs within one frame; what does
    // not fit waits for the next answer.
    static constexpr std::size_t kMessageSize = 1400;
    std::uint8_t message[kMessageSize];
    std::uint8_t endianFlag;
    std::uint64_t refusals = 0;
    MIGRtpsReaderProtocolCounters counters{};
    // No proxy's deadline is earlier (it may be later: one that moved away
    // is found at the next onTimer), so that asking when to run costs
    // nothing however many writers there are.
    MIGRtpsNanoseconds due = MIG_RTPS_NEVER;
    // Few writers race their match at once; a flood of unknown ones only
    // cycles through these, and their octets stay below a bound.
    static constexpr std::size_t kEarlySlots = 16;
    EarlySubmessage early[kEarlySlots];
    std::size_t earlyOctets = 0;
    std::uint64_t earlyOrder = 0;
    // Changes being reassembled from every writer, and the order of the
    // fragments that came (see Assembly::touched).
    std::size_t assembliesInUse = 0;
    std::uint64_t fragmentOrder = 0;
    // Where a reassembled change is put together for its delivery, kept
    // from one change to the next: a fresh block of megabytes costs a page
    // fault per page, more than the copy into it. In use while a change is
    // delivered from it (a delivery that brings another change uses a
    // block of its own).
    MIGRtpsByteBuffer whole;
    bool wholeInUse = false;

    ~MIGRtpsReaderProtocol();
};

namespace migreader {

using Reader = MIGRtpsReaderProtocol;

inline void refuse(Reader *r, std::uint8_t id, const char *reason, int level = OVX_LOG_BIT_WARN) {
    ++r->counters.refused;
    if (OVXLog_worthLogging(++r->refusals)) {
        OVXLog_moduleMessage(MIGLog, level, METHOD_NAME, MIG_LOG_PROTOCOL_REFUSED_sssllu, "reader",
                             MIGRtpsSubmessage_name(id), reason, static_cast<unsigned long long>(r->refusals));
    }
}

inline WriterProxy *findByGuid(const Reader *r, const MIGRtpsGuid &guid) {
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        if (OVXOsapiGuid_equals(r->proxies[i]->guid, guid)) {
            return r->proxies[i];
        }
    }
    return nullptr;
}

inline MIGRtpsNanoseconds after(MIGRtpsNanoseconds now, MIGRtpsNanoseconds delay) {
    delay = std::max<MIGRtpsNanoseconds>(delay, 0);
    return now > MIG_RTPS_NEVER - delay ? MIG_RTPS_NEVER : now + delay;
}

// A proxy's deadline was set to at: the owner's timer must run by then.
inline void noteDeadline(Reader *r, MIGRtpsNanoseconds at) {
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
inline Slot *slotFor(WriterProxy *p, MIGRtpsSequenceNumber sn) {
    if (p->slots == nullptr) {
        p->slots = MIGRtpsProtocol_newArray<Slot>(p->slotCount, "MIGRtpsReaderSlot");
        if (p->slots == nullptr) {
            return nullptr;
        }
    }
    OVX_ASSERT(p->slotCount != 0);
    return &p->slots[static_cast<std::uint64_t>(sn) % p->slotCount];
}

// The held slot of sn, or NULL.
inline Slot *heldSlot(WriterProxy *p, MIGRtpsSequenceNumber sn) {
    if (p->slots == nullptr) {
        return nullptr;
    }
    Slot *s = slotFor(p, sn);
    return s->state != kSlotEmpty && s->sn == sn ? s : nullptr;
}

inline bool inWindow(const WriterProxy *p, MIGRtpsSequenceNumber sn) {
    return sn >= p->nextExpected && static_cast<std::uint64_t>(sn - p->nextExpected) < p->slotCount;
}

// ---- Reassembly (ReaderReassembly.cpp) ----

Assembly *findAssembly(const WriterProxy *p, MIGRtpsSequenceNumber sn);

// Whether fragment index (from 0) of the change arrived.
bool fragmentReceived(const Assembly &a, std::uint32_t index);

// The highest fragment number of a the writer is known to have sent: all
// of them once it announced the change whole (HEARTBEAT).
std::uint32_t announcedFragments(const WriterProxy *p, const Assembly &a);

// A reassembly of change sn for the fragment d, in place of one given up
// when the writer or the reader has no more (counted in fragmentsDropped).
// NULL when the change is not taken now: refused (logged and counted),
// beyond what a reliable writer's reassemblies hold (counted outOfWindow)
// or out of memory; *accepted tells whether the fragment was in order.
Assembly *startAssembly(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber sn, const MIGRtpsSubmessage &s,
                        std::uint32_t fragmentCount, const ChangeInfo &info, bool *accepted);

// Copies the fragments [first, last) of d (first at offset octets of the
// sample) into a, making the pieces they need; false when out of memory.
bool storeFragments(Reader *r, Assembly *a, const MIGRtpsData &d, std::uint32_t first, std::uint32_t last,
                    std::uint64_t offset);

// The inline QoS and the sample of a complete change, one after the other,
// in out.
bool gatherAssembly(const Assembly &a, MIGRtpsByteBuffer &out);

// Frees a reassembly of p; given up counts it in fragmentsDropped.
void dropAssembly(Reader *r, WriterProxy *p, Assembly *a, bool givenUp);

// Frees every reassembly of p (the writer goes).
void dropAssemblies(Reader *r, WriterProxy *p);

// Whether anything up to what the writer announced is still missing.
bool missing(const WriterProxy *p);

// An acknowledgment wanted at least as strongly as answer is due after the
// shortest heartbeat response delay from now.
void scheduleAck(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now, Answer answer);

// The repair of something asked came: the round trip is measured, once per
// request.
void noteAnswer(WriterProxy *p, Asked &asked, MIGRtpsNanoseconds now);

// When change sn was asked for, or NULL when it was not (or not lately).
Asked *askedFor(WriterProxy *p, MIGRtpsSequenceNumber sn);

// An acknowledgment that lets the writer go on after a loss: a repair that
// released held changes, or an answer that has everything the writer
// announced after one that asked for changes.
// A writer whose window is full sends nothing until it hears it, and the
// heartbeat asking for it or the answer may be lost, leaving both sides
// waiting for the writer's period. So it is said again, unasked, within
// the longest response delay and once more at twice that, unless the
// writer shows it heard (it announces or sends more).
void confirmAck(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now);

// The repetition is due: sent unless the writer went on; the next one
// scheduled.
void onConfirmDue(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now);

// Sends ACKNACK (and NACK_FRAG for half-received changes) to the writer,
// unless answer lets it go when it has nothing new to say.
void sendAckNack(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now, Answer answer);

// Keeps a consistent heartbeat or change of a writer not matched yet: a
// heartbeat in place of an earlier one of the same writer, a change in
// place of the same one, else in place of the oldest kept.
bool keepEarly(Reader *r, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now);

// Replays what the writer sent before the match and is not older than
// MIG_RTPS_EARLY_KEPT_AT_LEAST or a nack period (older, it was said long
// before the pair matched, and the writer has said more since, which the
// reader asks for anyway): where it stands first, then its changes as they
// came.
void replayEarly(Reader *r, const MIGRtpsGuid &writer, MIGRtpsNanoseconds now);

}  // namespace migreader
