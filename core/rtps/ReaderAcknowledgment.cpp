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

void scheduleAck(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now, Answer answer) {
    p->ackDeadline = std::min(p->ackDeadline, after(now, r->property.minHeartbeatResponseDelay));
    p->pendingAnswer = std::max(p->pendingAnswer, answer);
    noteDeadline(r, p->ackDeadline);
}

// The longest an answer takes to come: the round trip measured, with four
// times its deviation (a repair of many fragments arrives over a while),
// but not twice the round trip; 0 while none is measured.
MIGRtpsNanoseconds answerTime(const WriterProxy *p) {
    return p->rtt > 0 ? std::max<MIGRtpsNanoseconds>(p->rtt + std::min(4 * p->rttDeviation, p->rtt), kNsPerMs) : 0;
}

// How long after asking for something the reader waits before it asks for
// it again: the time an answer takes, or until that is measured the
// longest response delay. Doubled for each request said again in vain, up
// to the nack period (or the answer time, when that is longer): a writer
// that does not answer gets a few requests per nack period, not more.
MIGRtpsNanoseconds askAgainAfter(const Reader *r, const WriterProxy *p) {
    const MIGRtpsNanoseconds base =
        p->rtt > 0 ? answerTime(p) : std::max<MIGRtpsNanoseconds>(r->property.maxHeartbeatResponseDelay, kNsPerMs);
    const MIGRtpsNanoseconds ceiling = std::max(base, r->property.nackPeriod);
    MIGRtpsNanoseconds wait = base;
    for (std::uint8_t i = 0; i < p->askBackoff && wait < ceiling; ++i) {
        wait *= 2;
    }
    return std::min(wait, ceiling);
}

// Which of the requests said for something an answer answers is not told.
// Until a round trip is measured the reader may ask again long before an
// answer can come, and the first answer to arrive most likely answers the
// first request: the round trip is taken from there, which errs long. Once
// measured, a request is said again only when the answer should have come,
// and the answer answers the last one; unless it comes in less than half
// the round trip: then it is a late answer to an earlier one, which would
// make the round trip look short and the reader ask again too soon.
void noteAnswer(WriterProxy *p, Asked &asked, MIGRtpsNanoseconds now) {
    if (asked.at == Asked::kNever || asked.answered) {
        return;
    }
    asked.answered = true;
    p->askBackoff = 0;
    const MIGRtpsNanoseconds sample = now - (p->rtt > 0 ? asked.at : asked.since);
    if (sample <= 0 || (p->rtt > 0 && asked.at != asked.since && sample < p->rtt / 2)) {
        return;
    }
    if (p->rtt == 0) {
        p->rtt = sample;
        p->rttDeviation = sample / 2;
    } else {
        p->rttDeviation = (3 * p->rttDeviation + (p->rtt > sample ? p->rtt - sample : sample - p->rtt)) / 4;
        p->rtt = (7 * p->rtt + sample) / 8;
    }
}

Asked *askedFor(WriterProxy *p, MIGRtpsSequenceNumber sn) {
    if (p->slots == nullptr) {
        return nullptr;
    }
    Slot *s = slotFor(p, sn);
    return s->askedSn == sn ? &s->asked : nullptr;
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

// The repetition is due: sent unless the writer went on (or changes are
// missing again, which the reader asks for once a round trip); the next one
// scheduled.
void onConfirmDue(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now) {
    p->confirmDeadline = MIG_RTPS_NEVER;
    if (p->lastAckAsked || writerMark(p) > p->confirmMark) {
        return;
    }
    const MIGRtpsNanoseconds delay = p->confirmDelay * 2;
    sendAckNack(r, p, now, Answer::kRequired);
    if (p->confirmsLeft > 1 && delay <= r->property.nackPeriod) {
        --p->confirmsLeft;
        p->confirmDelay = delay;
        p->confirmDeadline = after(now, delay);
        noteDeadline(r, p->confirmDeadline);
    }
}

namespace {

// What one acknowledgment asks for, built before it is known whether it
// goes: what it asks is marked as asked only when it does.
struct Request {
    // Missing changes or fragments not asked again yet, and the earliest
    // time one of them may be.
    bool waiting = false;
    MIGRtpsNanoseconds nextAsk = MIG_RTPS_NEVER;
    // Something asked had been asked before.
    bool repeats = false;
    static constexpr std::size_t kMaxNackFrags = 24;
    Assembly *nackFragOf[kMaxNackFrags] = {};
    MIGRtpsNumberSet nackFrags[kMaxNackFrags] = {};
    std::size_t nackFragCount = 0;
};

// Whether something last asked at asked may be asked again now; if not,
// notes when it may.
bool mayAsk(const Asked &asked, MIGRtpsNanoseconds wait, MIGRtpsNanoseconds now, Request &q) {
    if (asked.at == Asked::kNever || now - asked.at >= wait) {
        q.repeats = q.repeats || (asked.at != Asked::kNever && !asked.answered);
        return true;
    }
    q.waiting = true;
    q.nextAsk = std::min(q.nextAsk, asked.at + wait);
    return false;
}

void markAsked(Asked &asked, MIGRtpsNanoseconds now) {
    if (asked.at == Asked::kNever || asked.answered) {
        asked.since = now;
    }
    asked.at = now;
    asked.answered = false;
}

// The missing changes the window can hold, up to what the writer
// announced: only what the window can hold, as a change asked for beyond
// it would be dropped again on arrival.
void askChanges(WriterProxy *p, MIGRtpsNumberSet &set, MIGRtpsNanoseconds wait, MIGRtpsNanoseconds now, Request &q) {
    const std::int64_t span =
        std::min<std::int64_t>(MIG_RTPS_NUMBER_SET_MAX_BITS, static_cast<std::int64_t>(p->slotCount));
    const MIGRtpsSequenceNumber end = std::min<MIGRtpsSequenceNumber>(p->highestKnown, set.bitmapBase + span - 1);
    for (MIGRtpsSequenceNumber sn = set.bitmapBase; sn <= end; ++sn) {
        if (heldSlot(p, sn) != nullptr || findAssembly(p, sn) != nullptr) {
            continue;
        }
        const Asked *asked = askedFor(p, sn);
        if (mayAsk(asked != nullptr ? *asked : Asked{}, wait, now, q)) {
            MIGRtpsNumberSet_add(set, sn);
        }
    }
}

// The missing fragments of a that the writer sent, up to 256 from the first
// that may be asked for: one NACK_FRAG per change, as a writer may take a
// change's latest request for the whole of it. A writer of ours does: to
// it, none goes while the last is unanswered, as a request that came
// before its repair went would be lost. What lies beyond is asked for once
// the repair comes; false when the message is full.
bool askFragments(Reader *r, WriterProxy *p, Assembly &a, MIGRtpsMessageBuilder &builder, MIGRtpsNanoseconds wait,
                  MIGRtpsNanoseconds now, Request &q) {
    if (q.nackFragCount == Request::kMaxNackFrags) {
        return false;
    }
    if (p->ours && a.nackFragAt != Asked::kNever && !a.nackFragAnswered && now - a.nackFragAt < wait) {
        q.waiting = true;
        q.nextAsk = std::min(q.nextAsk, a.nackFragAt + wait);
        return true;
    }
    const std::uint32_t announced = announcedFragments(p, a);
    MIGRtpsSubmessage n{};
    n.id = MIG_RTPS_NACK_FRAG;
    n.flags = r->endianFlag;
    n.u.nackFrag.readerId = r->property.guid.objectId;
    n.u.nackFrag.writerId = p->guid.objectId;
    n.u.nackFrag.writerSN = a.sn;
    MIGRtpsNumberSet &frags = n.u.nackFrag.fragmentNumberState;
    frags.bitmapBase = 0;
    for (std::uint32_t f = 0; f < announced; ++f) {  // an index, from 0
        if (fragmentReceived(a, f) || !mayAsk(a.asked[f / a.fragmentsPerPiece], wait, now, q)) {
            continue;
        }
        if (frags.bitmapBase == 0) {
            frags.bitmapBase = f + 1;
        }
        if (!MIGRtpsNumberSet_add(frags, f + 1)) {
            q.waiting = true;
            q.nextAsk = std::min(q.nextAsk, after(now, wait));
            break;
        }
    }
    if (frags.bitmapBase == 0) {
        return true;
    }
    n.u.nackFrag.count = p->nackFragCount + 1;
    if (builder.add(n) != MIG_RTPS_BUILD_OK) {
        return false;
    }
    ++p->nackFragCount;
    ++r->counters.nackFragsSent;
    q.nackFragOf[q.nackFragCount] = &a;
    q.nackFrags[q.nackFragCount++] = frags;
    return true;
}

}  // namespace

// Sends ACKNACK (and NACK_FRAG for half-received changes) to the writer.
// What was asked less than a round trip ago is not asked again: its repair
// may be on its way, and a writer repairs what is asked as often as it is
// asked.
void sendAckNack(Reader *r, WriterProxy *p, MIGRtpsNanoseconds now, Answer answer) {
    MIGRtpsMessageBuilder builder(r->message, sizeof r->message);
    const MIGRtpsGuidPrefix dest = MIGRtpsGuid_prefix(p->guid);
    if (!MIGRtpsProtocol_beginMessage(builder, r->prefix, r->property.vendorId, &dest)) {
        return;
    }
    const MIGRtpsNanoseconds wait = askAgainAfter(r, p);
    Request q;
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_ACKNACK;
    s.flags = r->endianFlag;
    s.u.ackNack.readerId = r->property.guid.objectId;
    s.u.ackNack.writerId = p->guid.objectId;
    MIGRtpsNumberSet &set = s.u.ackNack.readerSNState;
    set.bitmapBase = p->synchronized ? std::max<MIGRtpsSequenceNumber>(p->nextExpected, 1) : 1;
    if (p->synchronized) {
        askChanges(p, set, wait, now, q);
    }
    if (set.numBits == 0 && p->synchronized) {
        s.flags |= MIG_RTPS_ACKNACK_FLAG_F;
    }
    s.u.ackNack.count = p->ackNackCount + 1;
    builder.add(s);
    // The lowest first: a message without room for every request still
    // asks for the change that holds up delivery (the others a writer of
    // KEEP_LAST history may have replaced and will say so once asked).
    for (std::size_t i = 0; i < p->assemblyCount && askFragments(r, p, *p->assemblies[i], builder, wait, now, q);) {
        ++i;
    }
    const bool asks = set.numBits > 0 || q.nackFragCount > 0;
    const bool news = asks || set.bitmapBase != p->lastAckBase || !p->synchronized;
    // A heartbeat that crossed the last answer is answered by it; once that
    // had the time an answer takes to arrive (before it is measured, the
    // suppression time), it may have been lost.
    const MIGRtpsNanoseconds replyAfter = p->rtt > 0 ? answerTime(p) : r->property.heartbeatSuppressionDuration;
    const bool sends =
        news || answer == Answer::kRequired ||
        (answer == Answer::kReply && (p->lastAckTime == INT64_MIN || now - p->lastAckTime >= replyAfter));
    const bool wanting = asks || q.waiting;
    p->ackDeadline = MIG_RTPS_NEVER;
    p->pendingAnswer = Answer::kIfNews;
    if (sends && asks) {
        if (q.repeats && p->askBackoff < 16) {
            ++p->askBackoff;
        }
        q.nextAsk = std::min(q.nextAsk, after(now, askAgainAfter(r, p)));
    }
    // While changes are missing, the reader asks again once what it asked
    // may be, or after the nack period, without heartbeats.
    const MIGRtpsNanoseconds nack =
        missing(p) || wanting ? std::min(after(now, r->property.nackPeriod), q.nextAsk) : MIG_RTPS_NEVER;
    if (!sends) {
        p->nackDeadline = p->nackDeadline > now ? std::min(p->nackDeadline, nack) : nack;
        noteDeadline(r, p->nackDeadline);
        return;
    }
    ++p->ackNackCount;
    ++r->counters.ackNacksSent;
    for (MIGRtpsSequenceNumber sn = set.bitmapBase; set.numBits > 0 && sn < set.bitmapBase + set.numBits; ++sn) {
        if (MIGRtpsNumberSet_isSet(set, sn)) {
            if (Slot *slot = slotFor(p, sn)) {
                if (slot->askedSn != sn) {
                    slot->askedSn = sn;
                    slot->asked = Asked{};
                }
                markAsked(slot->asked, now);
            }
        }
    }
    for (std::size_t i = 0; i < q.nackFragCount; ++i) {
        const MIGRtpsNumberSet &frags = q.nackFrags[i];
        Assembly &a = *q.nackFragOf[i];
        a.nackFragAt = now;
        a.nackFragAnswered = false;
        for (std::uint32_t b = 0; b < frags.numBits; ++b) {
            const std::int64_t f = frags.bitmapBase + b;
            if (MIGRtpsNumberSet_isSet(frags, f)) {
                markAsked(a.asked[static_cast<std::uint32_t>(f - 1) / a.fragmentsPerPiece], now);
            }
        }
    }
    r->callbacks.send(r->callbacks.param, p->cookie, builder.buffer(), builder.length());
    if (p->synchronized && !wanting && set.bitmapBase > p->lastAckBase && p->lastAckAsked) {
        p->confirmDeadline = MIG_RTPS_NEVER;
        confirmAck(r, p, now);
    } else if (wanting) {
        p->confirmDeadline = MIG_RTPS_NEVER;
    }
    p->lastAckBase = set.bitmapBase;
    p->lastAckAsked = wanting;
    p->lastAckTime = now;
    p->highestAtLastAck = p->highestKnown;
    p->changedSinceAck = false;
    p->nackDeadline = nack;
    noteDeadline(r, p->nackDeadline);
}

}  // namespace migreader
