// The reader's acknowledgments: when one is due (at once, after the
// heartbeat response delay, or again while changes stay missing) and the
// ACKNACK and NACK_FRAG submessages that say what the reader has and lacks.
#include "core/rtps/ReaderProtocolRecord.h"

namespace migreader {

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
// within the longest response delay and then once more at twice that,
// unless the writer shows it heard (it announces or sends more). Not more:
// a writer still waiting after that asks again itself (its heartbeats),
// while a writer that heard, and has nothing more to send, would get a
// repetition per doubling interval for nothing after every match or
// repair. A writer that streams on sends more long before the first
// repetition, which then does not go.
void confirmAck(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    p->confirmMark = writerMark(p);
    if (p->confirmDeadline == MIG_RTPS_NEVER) {
        p->confirmsLeft = kConfirmRepetitions;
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
    if (p->confirmsLeft > 1 && delay <= r->property.nackPeriod) {
        --p->confirmsLeft;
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
    // The lowest first: a message without room for every request still
    // asks for the change that holds up delivery (the others a writer of
    // KEEP_LAST history may have replaced and will say so once asked).
    for (std::size_t i = 0; i < p->assemblyCount; ++i) {
        const Assembly &a = *p->assemblies[i];
        MIGRtpsSubmessage n{};
        n.id = MIG_RTPS_NACK_FRAG;
        n.flags = r->endianFlag;
        n.u.nackFrag.readerId = r->property.guid.objectId;
        n.u.nackFrag.writerId = p->guid.objectId;
        n.u.nackFrag.writerSN = a.sn;
        MIGRtpsNumberSet &frags = n.u.nackFrag.fragmentNumberState;
        frags.bitmapBase = 0;
        for (std::uint32_t f = 0; f < a.fragmentCount; ++f) {
            if (fragmentReceived(a, f)) {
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

}  // namespace migreader
