// The engines' timer of a local endpoint: leases of remote writers,
// liveliness of local ones, the engines' own deadlines. It runs only when
// one of them is due, so a matched endpoint with nothing to do costs
// nothing.
#include "core/pres/endpoint/remote/PsRemoteInternal.h"

using namespace prespsremote;

namespace {

// A delivery refused for want of room is tried again this soon.
constexpr std::int64_t kRefusedRetryNs = 5 * 1000000LL;
// What a run leaves due goes at the next run, this much later, never back
// to back: a due time that does not move would hold the event thread.
constexpr std::int64_t kRerunAfterNs = 1000000LL;
// A lost writer may be found again by its participant's messages, which
// no endpoint hears of: its liveliness is looked at this often meanwhile.
constexpr std::int64_t kLostRecheckNs = 20 * 1000000LL;

std::int64_t plus(std::int64_t t, std::int64_t d) { return t > INT64_MAX - d ? INT64_MAX : t + d; }

std::int64_t leaseNs(const Record &r) {
    const OVXNtpTime &lease = r.liveliness.lease_duration;
    return PRESPsDuration_isInfinite(lease) ? INT64_MAX : OVXEvent_ntpTimeToNanosec(&lease);
}

// A remote writer lost or found again: the reader's liveliness status, and
// a lost writer leaves its instances.
void tellWriterLiveliness(PRESPsReader *r, const MIGRtpsGuid &writer, bool alive, REDAWorker *worker) {
    PRESLivelinessChangedStatus status{};
    PRESPsEndpointListener own{};
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted) {
            return;
        }
        r->remoteWriters += alive ? 1 : -1;
        r->notAliveCount += alive ? -1 : 1;
        r->notAliveCountChange += alive ? -1 : 1;
        r->livelinessWriter = writer;
        r->hasLivelinessWriter = true;
        PRESPsEndpoint_raiseLocked(r, PRES_STATUS_LIVELINESS_CHANGED);
        PRESPsEndpoint_updateConditionLocked(r, worker);
        own = r->listener;
    }
    const bool dataAvailable = !alive && PRESPsReader_loseWriter(r, &writer, worker);
    PRESPsReader_getLivelinessChangedStatus(r, &status, false, worker);
    PRESPsEndpoint_callListener(r, own, PRES_STATUS_LIVELINESS_CHANGED,
                                PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER, &status, worker);
    if (dataAvailable) {
        PRESPsReader_tellData(r, worker);
    }
    if (alive) {
        PRESPsReader_onWriterRegained(r, &writer, worker);
    }
}

// When the remote writer last showed itself alive: its own data and
// liveliness heartbeats (anything at all for automatic liveliness), and its
// participant's messages for the kinds they assert.
std::int64_t lastHeard(const Link &l) {
    std::int64_t heard = l.heardNs;
    const PRESPsRemoteParticipant *p = l.remote->participant.get();
    if (p == nullptr) {
        return heard;
    }
    const DDS_Long kind = l.remote->record->liveliness.kind;
    if (kind == DDS_AUTOMATIC_LIVELINESS_QOS) {
        heard = std::max(heard, p->automaticNs.load(std::memory_order_acquire));
    }
    if (kind == DDS_AUTOMATIC_LIVELINESS_QOS || kind == DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS) {
        heard = std::max(heard, p->manualNs.load(std::memory_order_acquire));
    }
    return heard;
}

// The links mutex held: the participant message the writer's liveliness
// asks for, if one is due; returns when to ask again.
std::int64_t assertParticipantLiveliness(PRESPsRemoteLinks *links, PRESPsWriter *w, std::int64_t now) {
    OVX_ASSERT_HELD(links->mutex);
    PRESPsParticipantMessage *messages = links->table->messages;
    if (messages == nullptr || PRESPsDuration_isInfinite(w->qos.liveliness.lease_duration)) {
        return INT64_MAX;
    }
    const std::int64_t lease = OVXEvent_ntpTimeToNanosec(&w->qos.liveliness.lease_duration);
    if (w->qos.liveliness.kind == DDS_AUTOMATIC_LIVELINESS_QOS) {
        return PRESPsParticipantMessage_assertAutomatic(messages, std::max<std::int64_t>(lease / 3, 1), now);
    }
    if (w->qos.liveliness.kind == DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS) {
        return PRESPsParticipantMessage_assertManual(
            messages, PRESParticipant_getManualLivelinessNanos(PRESPsService_getParticipant(w->service)),
            std::max<std::int64_t>(lease / 10, 1), now);
    }
    return INT64_MAX;
}

}  // namespace

namespace prespsremote {

void runTimerByLocked(PRESPsRemoteLinks *links, std::int64_t at) {
    OVX_ASSERT_HELD(links->mutex);
    if (at < links->armedAt) {
        links->armedAt = at;
        // Before the handle is known the first run is still to come, and
        // finds what is due itself.
        OVXEvent_runBy(links->event, links->tick, at);
    }
}

void retryRefusedLocked(PRESPsRemoteLinks *links) {
    OVX_ASSERT_HELD(links->mutex);
    links->refused = true;
    runTimerByLocked(links, plus(OVXOsapi_monotonicNs(), kRefusedRetryNs));
}

void onEngineDeadline(void *param, MIGRtpsNanoseconds at) {
    runTimerByLocked(static_cast<PRESPsRemoteLinks *>(param), at);
}

bool tick(void *data, void *, REDAWorker *worker) {
    auto *links = static_cast<PRESPsRemoteLinks *>(data);
    const OVXEventDeferralScope deferrals;
    const std::int64_t now = OVXOsapi_monotonicNs();
    std::vector<std::pair<MIGRtpsGuid, bool>> changed;
    std::vector<PRESDestinationUnreachableEvent> unreachable;
    bool ackMoved = false;
    int activityMoved = 0;
    MIGRtpsGuid activityReader{};
    {
        REDALeafLock lock(links->mutex);
        // What comes due while it runs and is not past is found below.
        links->armedAt = now;
        std::int64_t next = INT64_MAX;
        // Without links there is nothing to send or watch. A timer posted
        // just as the last link went may run once more before it is
        // cancelled, and by then a deleted writer's group can be gone.
        if (links->links.empty()) {
            links->armedAt = INT64_MAX;
            OVXEvent_runBy(links->event, links->tick, -1);
            return true;
        }
        if (links->writerEngine != nullptr) {
            auto *w = static_cast<PRESPsWriter *>(links->endpoint);
            // A release that came between a held write and its hold-back.
            if (!w->group->holdsRemote.load(std::memory_order_acquire)) {
                flushPendingLocked(links, now);
            }
            // The participant's messages carry automatic liveliness a few
            // times per lease, and manual-by-participant liveliness soon
            // after each assertion; manual-by-topic goes with the writer's
            // own data and heartbeats.
            next = assertParticipantLiveliness(links, w, now);
            if (MIGRtpsWriterProtocol_nextDeadline(links->writerEngine) <= now) {
                const MIGRtpsSequenceNumber ackedBefore = MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine);
                MIGRtpsWriterProtocol_onTimer(links->writerEngine, now);
                wakeIfAllAckedRoseLocked(links, ackedBefore);
            }
            next = std::min(next, MIGRtpsWriterProtocol_nextDeadline(links->writerEngine));
            ackMoved = std::exchange(links->ackMoved, false);
            activityMoved = std::exchange(links->activityMoved, 0);
            activityReader = links->lastActivityReader;
            unreachable.swap(links->unreachableToTell);
        }
        if (links->readerEngine != nullptr) {
            if (links->refused) {
                links->refused = false;  // set again by a refusal now
                settleCoherentSetsLocked(links);
                MIGRtpsReaderProtocol_resume(links->readerEngine, nullptr, now);
            }
            if (MIGRtpsReaderProtocol_nextDeadline(links->readerEngine) <= now) {
                MIGRtpsReaderProtocol_onTimer(links->readerEngine, now);
            }
            next = std::min(next, MIGRtpsReaderProtocol_nextDeadline(links->readerEngine));
            if (links->refused) {
                next = std::min(next, plus(now, kRefusedRetryNs));
            }
            next = std::min(next, resendAppAcksLocked(links, now));
            for (const auto &l : links->links) {
                const std::int64_t lease = leaseNs(*l->remote->record);
                if (lease == INT64_MAX) {
                    continue;
                }
                const std::int64_t heard = lastHeard(*l);
                const bool alive = now - heard <= lease;
                if (alive != l->alive) {
                    l->alive = alive;
                    changed.emplace_back(l->remote->record->guid, alive);
                }
                // Heard again before then moves the expiry on: it is found
                // when the tick comes.
                next = std::min(next, alive ? plus(plus(heard, lease), 1) : plus(now, kLostRecheckNs));
            }
        }
        links->armedAt = INT64_MAX;
        runTimerByLocked(links, std::max(next, plus(now, kRerunAfterNs)));
        if (links->armedAt == INT64_MAX) {
            OVXEvent_runBy(links->event, links->tick, -1);  // idle until something comes due
        }
    }
    wakeAckWaiters(links, ackMoved);
    if (activityMoved != 0) {
        auto *w = static_cast<PRESPsWriter *>(links->endpoint);
        {
            REDALeafLock lock(w->mutex);
            PRESPsWriter_noteReaderActivityLocked(w, activityMoved, -activityMoved, activityReader);
        }
        PRESPsWriter_tellReaderActivity(w, worker);
    }
    for (const auto &[guid, alive] : changed) {
        tellWriterLiveliness(static_cast<PRESPsReader *>(links->endpoint), guid, alive, worker);
    }
    for (const PRESDestinationUnreachableEvent &event : unreachable) {
        PRESPsEndpoint_notify(links->endpoint, PRES_STATUS_WRITER_SERVICE_CALLBACKS,
                              PRES_PS_SERVICE_LISTENER_ON_DESTINATION_UNREACHABLE, &event, worker);
    }
    return true;
}

}  // namespace prespsremote
