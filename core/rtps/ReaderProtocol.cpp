// The reader protocol: its operations and the receive path of changes,
// heartbeats and gaps from matched writers, held in a window per writer
// until they can go to the history in order.
#include "core/rtps/ReaderProtocolRecord.h"

using namespace migreader;

namespace {

// The slot's change is gone, and its octets with it: a slot that kept its
// buffer for the next change it holds would, over a long run of sparse
// losses, end up with one for every slot of the window, in every writer's
// window (held changes fall on slots by sequence number). The heap's free
// lists reuse small blocks at once. A buffer larger than the reader's
// block for reassembled changes replaces that block instead when it is
// free (r given).
void emptySlot(Slot &s, Reader *r = nullptr) {
    s.state = kSlotEmpty;
    if (r != nullptr && !r->wholeInUse && s.buffer.capacity() > r->whole.capacity()) {
        s.buffer.swap(r->whole);
    }
    s.buffer.release();
}

// Forgets what lies below nextExpected: half-received changes and, after
// nextExpected jumped (in-order progress empties the slots it passes),
// held slots.
void releaseBelow(Reader *r, WriterProxy *p, bool jumped = true) {
    for (std::size_t i = 0; jumped && p->slots != nullptr && i < p->slotCount; ++i) {
        if (p->slots[i].state != kSlotEmpty && p->slots[i].sn < p->nextExpected) {
            emptySlot(p->slots[i], r);
        }
    }
    for (std::size_t i = p->assemblyCount; i-- > 0;) {
        if (p->assemblies[i]->sn < p->nextExpected) {
            dropAssembly(r, p, p->assemblies[i], true);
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

// Puts a change into its slot: a copy, or the buffer it lies in when given
// (qos at its start), which the slot then takes instead. False when out of
// memory.
bool hold(WriterProxy *p, MIGRtpsSequenceNumber sn, const ChangeInfo &info, const std::uint8_t *qos,
          const std::uint8_t *payload, MIGRtpsByteBuffer *lying = nullptr) {
    Slot *s = slotFor(p, sn);
    if (s == nullptr) {
        return false;
    }
    if (lying != nullptr) {
        OVX_ASSERT(lying->data() == qos || info.qosLength == 0);
        s->buffer.swap(*lying);
    } else if (!s->buffer.reserve(info.qosLength + info.payloadLength)) {
        return false;
    } else {
        if (info.qosLength > 0) {
            std::memcpy(s->buffer.data(), qos, info.qosLength);
        }
        if (info.payloadLength > 0) {
            std::memcpy(s->buffer.data() + info.qosLength, payload, info.payloadLength);
        }
    }
    s->sn = sn;
    s->state = kSlotData;
    s->info = info;
    return true;
}

// Delivers what is held from nextExpected on, and skips what the writer
// said is irrelevant or no longer has.
void drain(Reader *r, WriterProxy *p) {
    bool jumped = false;
    while (!p->blocked) {
        if (Slot *s = heldSlot(p, p->nextExpected)) {
            if (s->state == kSlotData) {
                const MIGRtpsReceivedChange c =
                    makeChange(p, s->sn, s->info, s->buffer.data(), s->buffer.data() + s->info.qosLength);
                if (!deliver(r, p, c)) {
                    p->blocked = true;
                    return;
                }
            } else if (s->state == kSlotLost) {
                declareGone(r, p, p->nextExpected, p->nextExpected + 1, MIG_RTPS_LOST_BY_WRITER_HISTORY);
            }
            emptySlot(*s, r);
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
            if (s.state != kSlotEmpty && s.sn > p->nextExpected && s.sn < next) {
                next = s.sn;
            }
        }
        declareGone(r, p, p->nextExpected, next, MIG_RTPS_LOST_BY_WRITER_HISTORY);
        p->nextExpected = next;
        jumped = true;
    }
    releaseBelow(r, p, jumped);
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
        if (p->slots[i].state != kSlotEmpty && !inWindow(p, p->slots[i].sn)) {
            emptySlot(p->slots[i]);
        }
    }
}

// The last request went unanswered for longer than the response delay:
// the writer learns at once how far the reader got.
void answerIfUnanswered(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    const MIGRtpsNanoseconds unanswered = std::max<MIGRtpsNanoseconds>(r->property.maxHeartbeatResponseDelay, kNsPerMs);
    if (p->lastAckTime == INT64_MIN || now - p->lastAckTime >= unanswered) {
        scheduleAck(r, p, now, Answer::kRequired);
        if (p->ackDeadline <= now) {
            sendAckNack(r, p, now, p->pendingAnswer);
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
               const std::uint8_t *payload, MIGRtpsNanoseconds now, MIGRtpsByteBuffer *lying) {
    Slot *slot = slotFor(p, sn);
    if (slot == nullptr || (slot->state != kSlotEmpty && slot->sn <= sn)) {
        ++r->counters.duplicates;
        return;
    }
    if (!hold(p, sn, info, qos, payload, lying)) {
        return;
    }
    p->changedSinceAck = true;
    answerIfUnanswered(r, p, now);
}

// A whole change arrived (DATA, or the last fragment of one), lying in a
// buffer of its own that a slot may take (lying) or in a message.
void onChange(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber sn, const ChangeInfo &info, const std::uint8_t *qos,
              const std::uint8_t *payload, MIGRtpsNanoseconds now, MIGRtpsByteBuffer *lying = nullptr) {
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
            holdEarly(r, p, sn, info, qos, payload, now, lying);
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
    if (Asked *asked = askedFor(p, sn)) {
        noteAnswer(p, *asked, now);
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
        hold(p, sn, info, qos, payload, lying);
        return;
    }
    if (!inWindow(p, sn)) {
        ++r->counters.outOfWindow;
        return;
    }
    p->changedSinceAck = hold(p, sn, info, qos, payload, lying) || p->changedSinceAck;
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
    const std::uint32_t count =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(d.sampleSize) + d.fragmentSize - 1) / d.fragmentSize);
    const std::uint64_t last = static_cast<std::uint64_t>(d.fragmentStartingNum) + d.fragmentsInSubmessage - 1;
    if (last > count) {
        refuse(r, s.id, "fragments beyond the sample size");
        return false;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(d.fragmentStartingNum - 1) * d.fragmentSize;
    const std::uint64_t length = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(d.fragmentsInSubmessage) * d.fragmentSize, d.sampleSize - offset);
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
        bool accepted = false;
        a = startAssembly(r, p, sn, s, count, info, &accepted);
        if (a == nullptr) {
            return accepted;
        }
        // The first fragment of a change asked for whole answers it.
        if (Asked *asked = p->reliable ? askedFor(p, sn) : nullptr) {
            noteAnswer(p, *asked, now);
        }
    }
    // A fragment below one that came before fills a gap: the answer to a
    // request for its piece.
    const std::uint32_t first = d.fragmentStartingNum - 1;
    const bool fillsGap = first < a->highestReceived && !fragmentReceived(*a, first);
    if (!storeFragments(r, a, d, first, static_cast<std::uint32_t>(last), offset)) {
        dropAssembly(r, p, a, true);
        return false;
    }
    if (fillsGap) {
        // A repair is coming: what one request could not hold may be asked
        // for now, rather than a round trip later.
        Asked &asked = a->asked[first / a->fragmentsPerPiece];
        // An answer to the last NACK_FRAG, unless it answers an earlier one.
        a->nackFragAnswered = a->nackFragAnswered || asked.at >= a->nackFragAt;
        noteAnswer(p, asked, now);
        scheduleAck(r, p, now, Answer::kIfNews);
        if (p->ackDeadline <= now) {
            sendAckNack(r, p, now, p->pendingAnswer);
        }
    }
    if (a->received < a->fragmentCount) {
        return true;
    }
    // Whole: its octets go to one buffer for the delivery, and the pieces
    // go at once.
    MIGRtpsByteBuffer own;
    const bool lent = !r->wholeInUse;
    MIGRtpsByteBuffer &whole = lent ? r->whole : own;
    const bool gathered = gatherAssembly(*a, whole);
    const ChangeInfo info = a->info;
    dropAssembly(r, p, a, !gathered);
    if (gathered) {
        r->wholeInUse = true;
        onChange(r, p, sn, info, whole.data(), whole.data() + info.qosLength, now, &whole);
        r->wholeInUse = !lent;
    }
    return gathered;
}

bool onHeartbeat(Reader *r, WriterProxy *p, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    const MIGRtpsHeartbeat &h = s.u.heartbeat;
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
        const bool final = (s.flags & MIG_RTPS_HEARTBEAT_FLAG_F) != 0;
        scheduleAck(r, p, at, final ? Answer::kIfNews : Answer::kReply);
        if (p->ackDeadline <= now) {
            sendAckNack(r, p, now, p->pendingAnswer);  // no delay asked: answer without a timer round
        }
    }
    return true;
}

bool onGap(Reader *r, WriterProxy *p, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s,
           MIGRtpsNanoseconds now) {
    const MIGRtpsGap &g = s.u.gap;
    if (g.gapList.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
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
    const bool reachesAhead = g.gapList.bitmapBase > p->nextExpected ||
                              (g.gapList.numBits > 0 &&
                               g.gapList.bitmapBase + static_cast<std::int64_t>(g.gapList.numBits) > p->nextExpected);
    if (!reachesAhead) {
        ++r->counters.duplicates;
        return true;
    }
    p->changedSinceAck = true;
    // Another vendor's flag bits mean nothing here.
    const bool lost = (s.flags & MIG_RTPS_GAP_FLAG_LOST) != 0 && context.sourceVendorId == r->property.vendorId;
    const SlotState skipped = lost ? kSlotLost : kSlotIrrelevant;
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
        const MIGRtpsSequenceNumber end = std::min<MIGRtpsSequenceNumber>(
            g.gapList.bitmapBase, p->nextExpected + static_cast<std::int64_t>(p->slotCount));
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
            if (slot->state == kSlotLost) {
                declareGone(r, p, p->nextExpected, p->nextExpected + 1, MIG_RTPS_LOST_BY_WRITER_HISTORY);
            }
            emptySlot(*slot, r);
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
    if (MIGRtpsProtocol_isStaleCount(p->lastHeartbeatFragCount, h.count)) {
        refuse(r, s.id, "count already seen");
        return false;
    }
    p->lastHeartbeatFragCount = h.count;
    Assembly *a = p->reliable && p->synchronized ? findAssembly(p, h.writerSN) : nullptr;
    if (a != nullptr) {
        // Fragments up to the one it names were sent: those missing are
        // asked for (those asked lately excepted).
        a->announced = std::max(a->announced, h.lastFragmentNum);
        scheduleAck(r, p, now, Answer::kIfNews);
        if (p->ackDeadline <= now) {
            sendAckNack(r, p, now, p->pendingAnswer);
        }
    }
    return true;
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
    p->maxSampleSize = MIG_RTPS_READER_SAMPLE_SIZE_DEFAULT;
    p->maxFragmentedSamples = 1024;
    p->maxFragmentedSamplesPerWriter = 256;
    p->maxFragmentsPerSample = -1;
}

MIGRtpsReaderProtocol *MIGRtpsReaderProtocol_new(const MIGRtpsReaderProtocolProperty &property,
                                                 const MIGRtpsReaderProtocolCallbacks &callbacks) {
    if (callbacks.send == nullptr || callbacks.deliver == nullptr || property.receiveWindowSize < 1 ||
        property.maxFragmentedSamples < 0 || property.maxFragmentedSamplesPerWriter < 0 ||
        property.maxFragmentsPerSample == 0 || property.nackPeriod <= 0 ||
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
    if (!MIGRtpsProtocol_roomForOneMore(r->proxies, r->proxyCount, r->proxyCapacity, "MIGRtpsWriterProxy*")) {
        return false;
    }
    WriterProxy *p = OVXOsapiHeap_new<WriterProxy>("MIGRtpsWriterProxy");
    if (p == nullptr) {
        return false;
    }
    p->guid = writer;
    p->cookie = proxy;
    p->reliable = reliable;
    // Best effort never holds anything ahead.
    p->slotCount = reliable ? static_cast<std::size_t>(r->property.receiveWindowSize) : 1;
    r->proxies[r->proxyCount++] = p;
    replayEarly(r, writer, now);
    if (reliable && p->lastAckTime == INT64_MIN) {
        sendAckNack(r, p, now, Answer::kRequired);
    }
    return true;
}

bool MIGRtpsReaderProtocol_removeWriter(MIGRtpsReaderProtocol *r, void *proxy) {
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        if (r->proxies[i]->cookie == proxy) {
            dropAssemblies(r, r->proxies[i]);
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
    // Numbers no writer can send, whether read from the wire or not, stop
    // here: what follows adds windows and counts to them.
    if (const char *reason = MIGRtpsSubmessage_checkNumbers(s)) {
        refuse(r, s.id, reason);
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
    p->ours = context.sourceVendorId == r->property.vendorId;
    switch (s.id) {
        case MIG_RTPS_DATA:
            return onData(r, p, context, s, now);
        case MIG_RTPS_DATA_FRAG:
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
            scheduleAck(r, p, now, Answer::kRequired);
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
            sendAckNack(r, p, now, p->ackDeadline <= now ? p->pendingAnswer : Answer::kIfNews);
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

MIGRtpsReaderProtocolCounters MIGRtpsReaderProtocol_getCounters(const MIGRtpsReaderProtocol *r) { return r->counters; }
