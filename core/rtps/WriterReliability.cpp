// What keeps the writer reliable after a change first went: the answers to
// acknowledgments and fragment requests, the repair rounds they schedule,
// the periodic heartbeats and the asking again while the window stalls.
#include "core/rtps/WriterProtocolRecord.h"

namespace migwriter {

namespace {
// earlier one); false when the reader has as many waiting as it may.
bool keepFragmentRequest(ReaderProxy *p, MIGRtpsSequenceNumber sn, const MIGRtpsNumberSet &fragments) {
    MIGRtpsRing<FragmentRequest, snOfFragmentRequest> &requests = p->fragmentRequests;
    const std::size_t at = requests.lowerBound(sn);
    if (at < requests.size() && requests[at].sn == sn) {
        requests[at].fragments = fragments;
        return true;
    }
    return requests.size() < kMaxFragmentRequests && requests.insert(at, FragmentRequest{sn, fragments});
}

// A request or acknowledgment from the reader: the first since a
// heartbeat times the reader's answer.
void noteAnswer(ReaderProxy *p, MIGRtpsNanoseconds now) {
    if (p->heartbeatAt != MIG_RTPS_NEVER && now >= p->heartbeatAt) {
        const MIGRtpsNanoseconds sample = std::max<MIGRtpsNanoseconds>(now - p->heartbeatAt, 1);
        p->answerTime = p->answerTime == 0 ? sample : (7 * p->answerTime + sample) / 8;
    }
    p->heartbeatAt = MIG_RTPS_NEVER;
}

void noteRepair(ReaderProxy *p, MIGRtpsNanoseconds now, MIGRtpsSequenceNumber sn, const MIGRtpsNumberSet &set) {
    if (set.numBits > 0) {
        p->recent[p->recentNext] = RecentRepair{now, sn, set};
        p->recentNext = (p->recentNext + 1) % kRecentRepairs;
    }
}

// Leaves out of set (fragments of change sn, or with sn 0 changes) what a
// repair sent the reader so lately that the request may have left before
// the repair arrived: each fragment goes once per round of requests, not
// once per request a round trip holds. Whether anything is left.
bool withoutRecentRepairs(const Writer *w, const ReaderProxy *p, MIGRtpsSequenceNumber sn, MIGRtpsNumberSet &set,
                          MIGRtpsNanoseconds now) {
    const MIGRtpsNanoseconds window = std::min(p->answerTime, w->property.heartbeatPeriod);
    const RecentRepair *recent[kRecentRepairs];
    std::size_t count = 0;
    for (const RecentRepair &r : p->recent) {
        if (r.set.numBits > 0 && now - r.at < window && (r.sn == sn || r.sn == 0)) {
            // A change resent whole answers every request for its fragments.
            if (sn != 0 && r.sn == 0 && MIGRtpsNumberSet_isSet(r.set, sn)) {
                set.numBits = 0;
                return false;
            }
            recent[count++] = &r;
        }
    }
    if (std::none_of(recent, recent + count, [sn](const RecentRepair *r) { return r->sn == sn; })) {
        return set.numBits > 0;
    }
    MIGRtpsNumberSet left{set.bitmapBase, 0, {}};
    for (std::uint32_t i = 0; i < set.numBits; ++i) {
        const std::int64_t n = set.bitmapBase + i;
        if (MIGRtpsNumberSet_isSet(set, n) && std::none_of(recent, recent + count, [sn, n](const RecentRepair *r) {
                return r->sn == sn && MIGRtpsNumberSet_isSet(r->set, n);
            })) {
            MIGRtpsNumberSet_add(left, n);
        }
    }
    set = left;
    return set.numBits > 0;
}

}  // namespace

// One round of repairs to one reader: what it asked for, what refused
// datagrams carried and the fragments it asked for, in one packer, within
// the answer's budget and as far as the repair gate lets it go. A round
// that the gate stops keeps what is left for the next one.
class RepairRound {
public:
    RepairRound(Writer *w, ReaderProxy *p, MIGRtpsNanoseconds now)
        : w_(w), p_(p), now_(now), packer_(w, p), set_(p->requested) {
        // What this round owes the reader is taken now: a datagram of it
        // that is refused puts its changes back for a later round.
        heartbeatDue_ = std::exchange(p->heartbeatDue, false);
        resendFrom_ = std::max(p->resendFrom, p->ackedBelow);
        resendTo_ = std::min(p->resendTo, w->sentUpTo);
        if (p->resendFrom == 0) {
            resendFrom_ = resendTo_ + 1;
        }
        p->resendFrom = 0;
        p->resendTo = 0;
        p->repairDeadline = MIG_RTPS_NEVER;
        p->refusedStreak = std::min(p->refusedStreak + 1, kRefusedStreakMax);  // back to 0 once a datagram leaves
        first_ = firstAvailable(w);
        budget_ = w->property.maxBytesPerNackResponse > 0 ? w->property.maxBytesPerNackResponse : INT64_MAX;
        p->repairing = true;
    }
    RepairRound(const RepairRound &) = delete;
    RepairRound &operator=(const RepairRound &) = delete;

    void run() {
        answerRequests();
        MIGRtpsNumberSet unanswered = heldRequests();
        resendRefused();
        const std::size_t answered = answerFragmentRequests();
        finish(unanswered, answered);
    }

private:
    // The most refused rounds in a row that put the next retry further off.
    static constexpr std::int32_t kRefusedStreakMax = 16;

    bool gated(MIGRtpsSequenceNumber sn, std::size_t bytes) {
        if (gatedAt_ == 0 && (w_->repairGate == nullptr || w_->repairGate(w_->callbacks.param, bytes, &retryIn_))) {
            return false;
        }
        gatedAt_ = gatedAt_ == 0 ? sn : gatedAt_;
        budget_ = 0;
        return true;
    }
    void flushGap() {
        if (gapStart_ != 0) {
            addGap(w_, packer_, p_, gapStart_, gapEnd_, gapLost_);
            gapStart_ = 0;
        }
    }
    void gap(MIGRtpsSequenceNumber sn, bool lost) {
        if (gapStart_ != 0 && sn == gapEnd_ && lost == gapLost_) {
            gapEnd_ = sn + 1;
            return;
        }
        flushGap();
        gapStart_ = sn;
        gapEnd_ = sn + 1;
        gapLost_ = lost;
    }
    bool asked(MIGRtpsSequenceNumber sn) const {
        return p_->hasRequests && sn >= set_.bitmapBase &&
               sn < set_.bitmapBase + static_cast<std::int64_t>(set_.numBits) && MIGRtpsNumberSet_isSet(set_, sn);
    }

    // Whether the reader asked for fragments of sn: those are what it
    // misses of it, not the whole change its acknowledgment asks for.
    bool fragmentsAsked(MIGRtpsSequenceNumber sn) const {
        const std::size_t at = p_->fragmentRequests.lowerBound(sn);
        return at < p_->fragmentRequests.size() && p_->fragmentRequests[at].sn == sn;
    }

    void repair(MIGRtpsSequenceNumber sn) {
        if (fragmentsAsked(sn)) {
            return;
        }
        if (sn < p_->startSN) {
            gap(sn, false);
            return;
        }
        if (sn < first_) {
            skipped_ = true;  // gone from the history: the heartbeat tells the reader
            return;
        }
        MIGRtpsWriterChange change{};
        const MIGRtpsChangeAvailability a = w_->callbacks.getChange(w_->callbacks.param, p_->cookie, sn, &change);
        if (a != MIG_RTPS_CHANGE_AVAILABLE) {
            gap(sn, a == MIG_RTPS_CHANGE_REPLACED && matchedBefore(p_, sn));
            return;
        }
        const bool inFragments = needsFragments(w_, packer_.limit(), buildInlineQos(w_, change), change.payloadLength);
        const bool fragmented = w_->repairGate != nullptr && inFragments;
        if (!fragmented && gated(sn, change.payloadLength)) {
            return;
        }
        flushGap();
        requestSn_ = sn;
        FragmentGate fragmentGate{mayGo_};
        const std::uint64_t before = w_->counters.fragmentsSent;
        if (addChange(w_, packer_, p_, sn, change, nullptr, fragmented ? &fragmentGate : nullptr) &&
            (!fragmented || w_->counters.fragmentsSent > before)) {
            ++w_->counters.repairsSent;
            // Only a change in fragments waits out the requests that may
            // have crossed its repair: a small one goes again at once, so
            // that a lost repair costs no more than the next request.
            if (inFragments && !fragmentGate.held && (resentWhole_.numBits == 0 || resentWhole_.bitmapBase <= sn)) {
                resentWhole_.bitmapBase = resentWhole_.numBits == 0 ? sn : resentWhole_.bitmapBase;
                MIGRtpsNumberSet_add(resentWhole_, sn);
            }
        }
        if (fragmentGate.held && keepFragmentRequest(p_, sn, fragmentGate.rest)) {
            heldInFragments_ = sn;
        }
        budget_ -= static_cast<std::int64_t>(change.payloadLength);
    }

    void answerRequests() {
        if (!p_->hasRequests) {
            return;
        }
        for (std::uint32_t i = 0; i < set_.numBits && budget_ > 0; ++i) {
            const MIGRtpsSequenceNumber sn = set_.bitmapBase + i;
            if (sn > w_->sentUpTo) {
                break;
            }
            if (MIGRtpsNumberSet_isSet(set_, sn)) {
                repair(sn);
            }
        }
    }

    // The requests the gate held back, which stay asked for.
    MIGRtpsNumberSet heldRequests() const {
        MIGRtpsNumberSet unanswered{gatedAt_, 0, {}};
        if (gatedAt_ == 0) {
            return unanswered;
        }
        // A change the gate stopped within is asked for by its fragments now.
        const MIGRtpsSequenceNumber from = gatedAt_ + (heldInFragments_ == gatedAt_ ? 1 : 0);
        for (MIGRtpsSequenceNumber sn = from; sn < set_.bitmapBase + static_cast<std::int64_t>(set_.numBits); ++sn) {
            if (MIGRtpsNumberSet_isSet(set_, sn)) {
                MIGRtpsNumberSet_add(unanswered, sn);
            }
        }
        return unanswered;
    }

    // What refused datagrams carried, in order, unless asked for above.
    void resendRefused() {
        for (; resendFrom_ <= resendTo_ && budget_ > 0; ++resendFrom_) {
            if (!asked(resendFrom_)) {
                repair(resendFrom_);
                if (gatedAt_ == resendFrom_) {
                    resendFrom_ += heldInFragments_ == resendFrom_ ? 1 : 0;
                    break;
                }
            }
        }
        flushGap();
        if (resendFrom_ <= resendTo_) {
            // Past this answer's budget: the rest goes at the next round, a
            // round later, so that a large request does not go back to back
            // (the budget paces it) and the reader's queue drains meanwhile.
            p_->resendFrom = p_->resendFrom == 0 ? resendFrom_ : std::min(p_->resendFrom, resendFrom_);
            p_->resendTo = std::max(p_->resendTo, resendTo_);
            scheduleRepairAt(w_, p_, now_ > MIG_RTPS_NEVER - kRepairRound ? MIG_RTPS_NEVER : now_ + kRepairRound);
        }
    }

    // The requests answered go; the one the gate stopped keeps the
    // fragments it did not let go. How many were answered.
    std::size_t answerFragmentRequests() {
        std::size_t answered = 0;
        for (; answered < p_->fragmentRequests.size() && gatedAt_ == 0; ++answered) {
            FragmentRequest &r = p_->fragmentRequests[answered];
            if (r.sn < first_ || r.sn < p_->startSN || r.sn > w_->sentUpTo) {
                continue;
            }
            MIGRtpsWriterChange change{};
            const MIGRtpsChangeAvailability a = w_->callbacks.getChange(w_->callbacks.param, p_->cookie, r.sn, &change);
            if (a != MIG_RTPS_CHANGE_AVAILABLE) {
                addGap(w_, packer_, p_, r.sn, r.sn + 1, a == MIG_RTPS_CHANGE_REPLACED && matchedBefore(p_, r.sn));
                continue;
            }
            requestSn_ = r.sn;
            FragmentGate gate{mayGo_};
            const std::uint64_t before = w_->counters.fragmentsSent;
            addChange(w_, packer_, p_, r.sn, change, &r.fragments, &gate);
            if (w_->counters.fragmentsSent > before) {
                ++w_->counters.repairsSent;
            }
            MIGRtpsNumberSet sent{r.fragments.bitmapBase, 0, {}};
            for (std::uint32_t i = 0; i < r.fragments.numBits; ++i) {
                const std::int64_t f = r.fragments.bitmapBase + i;
                if (MIGRtpsNumberSet_isSet(r.fragments, f) && !(gate.held && f >= gate.rest.bitmapBase)) {
                    MIGRtpsNumberSet_add(sent, f);
                }
            }
            noteRepair(p_, now_, r.sn, sent);
            if (gate.held) {
                r.fragments = gate.rest;
                break;
            }
        }
        return answered;
    }

    void finish(const MIGRtpsNumberSet &unanswered, std::size_t answered) {
        if (!w_->property.disableRepairPiggybackHeartbeat || skipped_ || heartbeatDue_) {
            addHeartbeat(w_, packer_, p_, false, false);
        }
        const bool requestsHeld = unanswered.numBits > 0;
        p_->hasRequests = requestsHeld;
        if (requestsHeld) {
            p_->requested = unanswered;
        }
        if (gatedAt_ == 0) {
            p_->fragmentRequests.clear();
        } else {
            for (; answered > 0; --answered) {
                p_->fragmentRequests.popFront();
            }
            const MIGRtpsNanoseconds retry = std::max<MIGRtpsNanoseconds>(retryIn_, 1);
            p_->repairDeadline = now_ > MIG_RTPS_NEVER - retry ? MIG_RTPS_NEVER : now_ + retry;
        }
        p_->lastRepairTime = now_;
        noteRepair(p_, now_, 0, resentWhole_);
        p_->repairing = false;
        armStall(w_);
    }

    Writer *w_;
    ReaderProxy *p_;
    MIGRtpsNanoseconds now_;
    Packer packer_;
    const MIGRtpsNumberSet &set_;
    MIGRtpsSequenceNumber first_ = 0;
    bool heartbeatDue_ = false;
    MIGRtpsSequenceNumber resendFrom_ = 0;
    MIGRtpsSequenceNumber resendTo_ = 0;
    std::int64_t budget_ = 0;
    MIGRtpsSequenceNumber gapStart_ = 0;
    MIGRtpsSequenceNumber gapEnd_ = 0;
    bool gapLost_ = false;
    bool skipped_ = false;
    // The gate held the round back at gatedAt_ (0: it did not): what is
    // left waits for retryIn_.
    MIGRtpsSequenceNumber gatedAt_ = 0;
    MIGRtpsNanoseconds retryIn_ = 0;
    MIGRtpsSequenceNumber requestSn_ = 0;  // the change whose fragments pass the gate
    // The change the gate stopped within: its fragments left wait as a
    // fragment request (0: none).
    MIGRtpsSequenceNumber heldInFragments_ = 0;
    // The changes in fragments this round resent whole (as far as one set
    // holds them).
    MIGRtpsNumberSet resentWhole_{};
    // Fragments pass the gate one at a time: a paced writer's fragment
    // costs what it carries, not the whole change.
    const std::function<bool(std::size_t)> mayGo_ = [this](std::size_t bytes) { return !gated(requestSn_, bytes); };
};

void sendRepairs(Writer *w, ReaderProxy *p, MIGRtpsNanoseconds now) { RepairRound(w, p, now).run(); }
namespace {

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
    const bool repairing =
        p->lastRepairTime != INT64_MIN && now - p->lastRepairTime <= w->property.maxNackResponseDelay;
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

}  // namespace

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
    noteAnswer(p, now);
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
    if (requests && !suppressed(w, p, now) && withoutRecentRepairs(w, p, 0, wanted, now)) {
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
    noteAnswer(p, now);
    MIGRtpsNumberSet wanted = n.fragmentNumberState;
    if (suppressed(w, p, now) || n.writerSN < p->ackedBelow || !withoutRecentRepairs(w, p, n.writerSN, wanted, now)) {
        return true;
    }
    if (!keepFragmentRequest(p, n.writerSN, wanted)) {
        return true;  // asked again at the reader's next round
    }
    scheduleRepair(w, p, now);
    return true;
}
namespace {

// Whether a reader silent for rounds periodic rounds gets this one's
// heartbeat when it is backed off: the first two, the 4th, 8th, 16th and
// 32nd, then every 32nd.
constexpr bool heartbeatRoundDue(std::int32_t rounds) {
    return rounds <= 2 || (rounds <= 32 && (rounds & (rounds - 1)) == 0) || rounds % 32 == 0;
}

}  // namespace

// The next time to ask the readers holding the window (see armStall).
void onStallDue(Writer *w, MIGRtpsNanoseconds now) {
    w->stallDeadline = MIG_RTPS_NEVER;
    // A reader that left the last asking unanswered may no longer pace,
    // and a writer no longer ahead gathers nothing: the others get what
    // was held.
    const MIGRtpsSequenceNumber flow = w->flowAckedUpTo;
    updateAcknowledgment(w);
    if (w->flowAckedUpTo > flow || (windowHolds(w) && !ahead(w))) {
        sendHeld(w);
    }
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

}  // namespace migwriter
