// The writer's send path: packing changes, gaps and heartbeats into
// datagrams, fragmenting what does not fit, the send window that paces live
// writes by the readers' acknowledgments, and the changes it holds back.
#include "core/rtps/WriterProtocolRecord.h"

namespace migwriter {

namespace {
MIGRtpsEntityId readerIdOf(const ReaderProxy *proxy) {
    return proxy != nullptr ? proxy->guid.objectId : MIG_RTPS_ENTITYID_UNKNOWN;
}

}  // namespace

bool hasReliableReader(const Writer *w) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->reliable) {
            return true;
        }
    }
    return false;
}

bool addHeartbeat(Writer *w, Packer &packer, ReaderProxy *proxy, bool final, bool liveliness) {
    if (!packer.ensure(kHeartbeatSize)) {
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
    if (!final) {
        // The answer it asks for times the reader's round trip.
        const auto stamp = [w](ReaderProxy *p) {
            p->heartbeatAt = p->heartbeatAt == MIG_RTPS_NEVER ? w->clock : p->heartbeatAt;
        };
        if (proxy != nullptr) {
            stamp(proxy);
        }
        for (std::size_t i = 0; proxy == nullptr && i < w->proxyCount; ++i) {
            stamp(w->proxies[i]);
        }
    }
    return packer.add(s);
}

// lost: the reader was meant to get [start, end), but the history
// replaced those changes first.
bool addGap(Writer *w, Packer &packer, ReaderProxy *proxy, MIGRtpsSequenceNumber start, MIGRtpsSequenceNumber end,
            bool lost) {
    if (!packer.ensure(kGapSize)) {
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
    if (!change.hasKeyHash && change.statusInfo == 0 && change.coherent == nullptr) {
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
    if (change.coherent != nullptr) {
        MIGRtpsCoherentMark_write(*change.coherent, list);
    }
    list.finish();
    return list.length();
}
namespace {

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

}  // namespace

// The fragment size for a change whose inline QoS takes qosLength octets,
// in datagrams of at most messageSize octets (0 when that leaves no useful
// room).
std::size_t fragmentSize(std::size_t messageSize, std::size_t qosLength) {
    const std::size_t overhead = kPrologueSize + kInfoTsSize + kDataFragFixedSize + qosLength;
    if (messageSize < overhead + kMinFragmentSize) {
        return 0;
    }
    return std::min(kMaxFragmentSize, (messageSize - overhead) & ~static_cast<std::size_t>(3));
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
    return kPrologueSize + kInfoTsSize + kDataFixedSize + qosLength + pad4(payloadLength) + kHeartbeatSize >
           messageSize;
}

// The same for this writer: a change larger than its fragment cap goes in
// fragments even where a datagram would take it whole.
bool needsFragments(const Writer *w, std::size_t messageSize, std::size_t qosLength, std::size_t payloadLength) {
    return needsFragments(messageSize, qosLength, payloadLength) ||
           (w->fragmentCap > 0 && payloadLength > w->fragmentCap);
}
namespace {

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

}  // namespace

// Whether some reader takes change in another form than the others, so that
// no datagram to every reader serves them all.
bool formsDiffer(const Writer *w, const MIGRtpsWriterChange *change) {
    return change != nullptr && carriesKey(*change) &&
           std::any_of(w->proxies, w->proxies + w->proxyCount, [](const ReaderProxy *p) { return p->keyHashOnly; });
}

// Adds a change (all its fragments, or those of `only`, as far as gate
// lets them) to the packer; fragments before `from` (they went ahead) and
// after `to` are left out.
bool addChange(Writer *w, Packer &packer, ReaderProxy *proxy, MIGRtpsSequenceNumber sn,
               const MIGRtpsWriterChange &given, const MIGRtpsNumberSet *only, FragmentGate *gate, std::uint32_t from,
               std::uint32_t to) {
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
        if (!packer.ensure(kInfoTsSize + kDataFixedSize + qosLength + pad4(change.payloadLength))) {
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
        return kDataFixedSize - 4 + qosLength + pad4(change.payloadLength) > 0xffffu ? packer.addEnding(s)
                                                                                     : packer.add(s);
    }
    // One fragment size per reader, whatever datagram carries them: a
    // reader that got some fragments in a datagram to all asks for the
    // others by number, in its own datagrams.
    const std::size_t size = fragmentSize(w, packer.limit(), qosLength, change.payloadLength);
    if (size == 0 || change.payloadLength > MIG_RTPS_MAX_SAMPLE_SIZE) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, MIG_LOG_PROTOCOL_FAILURE_ss, "writer",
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
        if (!packer.ensure(kInfoTsSize + kDataFragFixedSize + qosLength + pad4(length))) {
            return false;
        }
        s.u.data.fragmentStartingNum = f;
        s.u.data.payload = change.payload + offset;
        s.u.data.payloadLength = length;
        addTimestamp(w, packer, change);
        packer.carries(sn, f);
        if (!packer.add(s)) {
            return false;
        }
        ++w->counters.fragmentsSent;
    }
    return true;
}
namespace {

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

}  // namespace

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
namespace {

// Heartbeat periods a reliable reader may acknowledge nothing new, while
// changes sent wait for it, before it stops pacing the send window.
constexpr MIGRtpsNanoseconds kLagPeriods = 2;

// How long a reader that answers may leave a heartbeat unanswered before
// it stops pacing the send window: a few of its usual answer times, so a
// reader that stopped (its process stopped, its thread starved) holds the
// others for a few milliseconds, not for heartbeat periods; never less
// than a scheduler's hiccup, never more than the periods above. A reader
// whose answer was never timed (its first heartbeat may have come before
// it knew the writer) is given the longest answer of the others; with
// none timed, the periods.
constexpr MIGRtpsNanoseconds kAnswerTimes = 4;
constexpr MIGRtpsNanoseconds kLeastAnswerWait = 2 * kNsPerMs;

// longest: the longest answer time of the writer's readers.
MIGRtpsNanoseconds answerWait(const Writer *w, const ReaderProxy *p, MIGRtpsNanoseconds longest) {
    const MIGRtpsNanoseconds most = kLagPeriods * w->property.heartbeatPeriod;
    const MIGRtpsNanoseconds answer = p->answerTime > 0 ? p->answerTime : longest;
    return answer > 0 ? std::clamp(kAnswerTimes * answer, std::min(kLeastAnswerWait, most), most) : most;
}

// Whether a reliable reader paces the send window: one that acknowledges
// as changes go. A reader that stopped (its process stopped, its receiver
// full) keeps what it has not acknowledged (the history holds it, and
// repairs it when it asks) but holds the others' stream up no longer; it
// paces again from its next acknowledgment that moves. What goes to the
// others never waits for its answer: it stops pacing once it leaves a
// heartbeat unanswered for longer than its answers take (answerWait), or
// acknowledges nothing new for two heartbeat periods.
bool replacedInHistory(Writer *w, MIGRtpsSequenceNumber sn);

// A reader that lags the reader furthest on (whose acknowledgment is
// leadBelow) by more than a batch of held changes, and whose first missing
// change the history replaced (KEEP_LAST), is catching up (one continued
// after a stop): it gets gaps and the repairs of what is left, and the
// others' stream waits for neither. A reader that lacks only what the
// history still holds paces as any.
bool catchingUp(Writer *w, const ReaderProxy *p, MIGRtpsSequenceNumber leadBelow) {
    return leadBelow - p->ackedBelow > heldBatch(w) && replacedInHistory(w, p->ackedBelow);
}

bool paces(Writer *w, const ReaderProxy *p, MIGRtpsNanoseconds longestAnswer, MIGRtpsSequenceNumber leadBelow) {
    if (!p->reliable || !p->active) {
        return false;
    }
    if (p->ackedBelow > w->sentUpTo) {
        return true;
    }
    if (catchingUp(w, p, leadBelow)) {
        return false;
    }
    const bool answering =
        p->heartbeatAt == MIG_RTPS_NEVER || w->clock - p->heartbeatAt <= answerWait(w, p, longestAnswer);
    return answering && w->clock - p->progressAt <= kLagPeriods * w->property.heartbeatPeriod;
}

}  // namespace

// Recomputes the acknowledgment of all active reliable readers and the
// watermark mode; tells the history when it moved forward.
void updateAcknowledgment(Writer *w) {
    MIGRtpsSequenceNumber upTo = w->lastSN;
    MIGRtpsSequenceNumber flow = w->lastSN;
    bool anyPaces = false;
    MIGRtpsNanoseconds longestAnswer = 0;
    MIGRtpsSequenceNumber leadBelow = 0;
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        const ReaderProxy *p = w->proxies[i];
        longestAnswer = std::max(longestAnswer, p->answerTime);
        if (p->reliable && p->active) {
            leadBelow = std::max(leadBelow, p->ackedBelow);
        }
    }
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        const ReaderProxy *p = w->proxies[i];
        if (p->reliable && p->active) {
            upTo = std::min(upTo, p->ackedBelow - 1);
        }
        if (paces(w, p, longestAnswer, leadBelow)) {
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
namespace {

// What a change of payloadLength octets costs the send window.
std::size_t charge(const Writer *w, std::size_t payloadLength) { return payloadLength + w->property.datagramCost; }

// Changes sent live beyond the slowest reliable reader's acknowledgment.
// Never more than a reader can ask for in one ACKNACK: a reader keeps at
// most that many changes past the first one it misses, so after a single
// loss everything further would be dropped and repaired, round after
// round, and the stream would never catch up.
std::int32_t sampleWindow(const Writer *w) {
    constexpr std::int32_t kRequestable = MIG_RTPS_NUMBER_SET_MAX_BITS;
    return w->window > 0 ? std::min(w->window, kRequestable) : kRequestable;
}

// The first change past the slowest reliable reader's acknowledgment that
// a reader may still ask for. A change the history replaced (KEEP_LAST) is
// never repaired, only announced gone, so it holds no room in the sample
// window: a reader that stopped reading holds the others' stream up no
// further than the history keeps changes for it. Its octets still count
// until the readers that pace acknowledge it: they were sent, and wait in
// the readers' queues and socket buffers whatever the history did, so a
// KEEP_LAST writer of large samples writing back to back does not overrun
// its readers into dropping nearly every sample's fragments.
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
    return base;
}

}  // namespace

// Whether the send window keeps a change of payloadLength octets back.
bool windowFull(Writer *w, std::size_t payloadLength) {
    if (!hasReliableReader(w) || w->sentUpTo <= w->flowAckedUpTo) {
        return false;
    }
    const std::int32_t samples = sampleWindow(w);
    return (w->sentUpTo - w->flowAckedUpTo >= samples && w->sentUpTo - (windowBase(w) - 1) >= samples) ||
           (w->property.sendWindowBytes > 0 &&
            w->inFlight.bytes() + charge(w, payloadLength) > w->property.sendWindowBytes);
}

bool adaptsWindow(const MIGRtpsWriterProtocolProperty &p) {
    return p.minSendWindowSamples > 0 && p.sendWindowSamples > p.minSendWindowSamples && p.sendWindowUpdatePeriod > 0;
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
    w->nextWindowUpdate =
        now > MIG_RTPS_NEVER - p.sendWindowUpdatePeriod ? MIG_RTPS_NEVER : now + p.sendWindowUpdatePeriod;
    noteDeadline(w, w->nextWindowUpdate);
}

namespace {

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

}  // namespace

// Sends change sn (change NULL: irrelevant for every reader, or replaced
// when `replaced`, a GAP) to the readers as a live write; into `batch` when
// given (a send to every reader), so that changes ready together share
// datagrams.
void sendLive(Writer *w, MIGRtpsSequenceNumber sn, const MIGRtpsWriterChange *change, bool heartbeat, Packer *batch,
              bool replaced) {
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
            const MIGRtpsChangeAvailability a = w->property.filterPerReader
                                                    ? w->callbacks.getChange(w->callbacks.param, p->cookie, sn, &own)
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
namespace {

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

}  // namespace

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
namespace {

// Live changes a writer sends a datagram each before it counts as ahead of
// its readers. A writer at its readers' pace (a request and its reply, a
// trickle) hears their acknowledgment long before and is never held; a
// writer ahead has filled no more than a few slots of a receiving queue
// with single changes. With a send window of a few changes the window
// alone paces the writer (never ahead).
constexpr std::int32_t kAheadLive = 16;

}  // namespace

std::int32_t aheadLimit(const Writer *w) { return sampleWindow(w) >= 4 * kAheadLive ? kAheadLive : INT32_MAX; }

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

namespace {

// What the history says of held change sn to every reader: one below the
// first it still has is left out.
MIGRtpsChangeAvailability heldChange(Writer *w, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
    return sn >= firstAvailable(w) ? w->callbacks.getChange(w->callbacks.param, nullptr, sn, change)
                                   : MIG_RTPS_CHANGE_IRRELEVANT;
}

// Whether the first change from sn on (up to upTo) that the history still
// has does not fit the window. The changes before it, replaced or left
// out, then wait to be announced gone with it: a KEEP_LAST writer that the
// window holds replaces a change at every write, and a gap and heartbeat
// for each, in a datagram of its own, would cost every reader an answer
// per write. A change gone stays gone, so a run is looked through once
// however many writes it waits.
bool nextHeldDoesNotFit(Writer *w, MIGRtpsSequenceNumber sn, MIGRtpsSequenceNumber upTo) {
    MIGRtpsSequenceNumber next = std::max(sn, w->goneHeldUpTo) + 1;
    MIGRtpsWriterChange change{};
    for (; next <= upTo; ++next) {
        if (heldChange(w, next, &change) == MIG_RTPS_CHANGE_AVAILABLE) {
            w->goneHeldUpTo = next - 1;
            // The gaps take their room first: counted apart, each would
            // take what an acknowledgment just freed, and the change would
            // wait for the acknowledgment of the gap.
            return windowFull(w, change.payloadLength + static_cast<std::size_t>(next - sn) * charge(w, 0));
        }
    }
    w->goneHeldUpTo = upTo;
    return false;
}

}  // namespace

// Sends, in order, the changes the window held back that now fit, small
// ones several to a datagram, and a heartbeat after them that asks for the
// acknowledgment that makes room again. The heartbeats go along as they do
// with live writes, each closing its datagram: the reader acknowledges a
// large release a quarter at a time, each answer making room for the next
// while the reader still works through the rest, so that the stream does
// not stop for a round trip at every window, and one lost datagram or
// answer does not stop it until the period.
// upTo: the last change to send (0: the last written).
void sendHeld(Writer *w, MIGRtpsSequenceNumber upTo) {
    if (upTo == 0) {
        upTo = w->lastSN;
    }
    bool sent = false;
    bool sentData = false;
    // One change goes however large when nothing waits for an
    // acknowledgment, the gaps sent just before it included: they would
    // otherwise hold it for their own acknowledgment.
    const bool idleBefore = w->sentUpTo <= w->flowAckedUpTo;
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
        const MIGRtpsChangeAvailability a = heldChange(w, sn, &change);
        if (!sent && a != MIG_RTPS_CHANGE_AVAILABLE && nextHeldDoesNotFit(w, sn, upTo)) {
            break;
        }
        const bool available = a == MIG_RTPS_CHANGE_AVAILABLE;
        // What it takes of the receiver's queue: released changes share
        // datagrams, so only their own octets count. The first change with
        // data goes whatever its size, even after the gaps of changes
        // replaced before it: held back behind them it would wait for
        // their acknowledgment, and a writer replacing at every write
        // would send gaps a round trip at a time and nothing else.
        const std::size_t cost =
            (available ? change.payloadLength : 0) + kInfoTsSize + kDataFixedSize + kInlineQosCapacity;
        if ((windowFull(w, available ? change.payloadLength : 0) && !(idleBefore && !sentData)) ||
            ((sentData || !available) && w->property.releaseBurstBytes > 0 &&
             burst + cost > w->property.releaseBurstBytes && hasReliableReader(w))) {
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
        sentData = sentData || available;
    }
    if (sent && !closed && hasReliableReader(w)) {
        w->writesSinceHeartbeat = 0;
        addHeartbeat(w, batch, nullptr, false, false);
    }
    armStall(w);
}

// Keeps fragments of sn asked for (the latest word on sn replaces an

}  // namespace migwriter
