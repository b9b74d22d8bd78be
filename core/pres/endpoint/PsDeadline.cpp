// The deadline check of writers and readers and the liveliness check of
// writers with a finite lease: periodic events on the participant's event
// thread.
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/clock/NtpTime.h"
#include <algorithm>

#include "core/pres/participant/Participant.h"
#include "core/reda/LockOrder.h"

namespace {

std::int64_t periodNanos(const OVXNtpTime &t) { return OVXNtpTime_toNanosec(t); }

bool finite(const OVXNtpTime &t) { return !PRESPsDuration_isInfinite(t) && (t.sec > 0 || t.frac > 0); }

PRESPsWriterInstance &instanceOf(PRESPsWriterInstance *inst) { return *inst; }
PRESPsReaderInstance &instanceOf(PRESPsReaderInstance *inst) { return *inst; }
bool isAlive(const PRESPsWriterInstance &inst) { return inst.registered && !inst.disposed; }
bool isAlive(const PRESPsReaderInstance &inst) {
    return inst.instanceState == PRES_ALIVE_INSTANCE_STATE && inst.accepted;
}

template <typename Endpoint>
bool checkDeadline(void *data, void *, REDAWorker *worker) {
    constexpr bool isWriter = std::is_same_v<Endpoint, PRESPsWriter>;
    auto *e = static_cast<Endpoint *>(data);
    const std::int64_t period = periodNanos(e->qos.deadline);
    const std::int64_t now = PRESPsClock_nowNanos();
    PRESDeadlineMissedStatus status{};
    bool missed = false;
    {
        REDALeafLock lock(e->mutex);
        if (e->deleted) {
            return false;
        }
        for (auto &&entry : e->instances) {
            auto &inst = instanceOf(entry);
            if (!isAlive(inst) || now - inst.lastWriteNs < period) {
                continue;
            }
            // Every whole period since the last write is one miss, however
            // late the check runs; the next one is due a period after the
            // last counted, not a period after this check.
            const std::int64_t periods = (now - inst.lastWriteNs) / period;
            inst.lastWriteNs += periods * period;
            if constexpr (!isWriter) {
                // The owner of an instance is a writer that keeps its
                // deadline: one that missed it gives the instance up, and
                // the next writer to write it takes it over (a stronger one
                // takes it back when it writes again).
                if (e->qos.ownership.kind == PRES_EXCLUSIVE_OWNERSHIP_QOS && inst.rare != nullptr) {
                    inst.rare->owner = MIGRtpsGuid{};
                    inst.rare->ownerStrength = -1;
                }
            }
            PRESPsStatus_addCount(static_cast<std::uint64_t>(periods), e->deadlineMissed.totalCount,
                                  e->deadlineMissed.totalCountChange);
            std::memcpy(e->deadlineMissed.lastInstanceHandle.key_hash.value, inst.key.value, 16);
            e->deadlineMissed.lastInstanceHandle.key_hash.length = 16;
            e->deadlineMissed.lastInstanceHandle.kind = 1;
            missed = true;
        }
        if (missed) {
            PRESPsEndpoint_raiseLocked(
                e, isWriter ? PRES_STATUS_OFFERED_DEADLINE_MISSED : PRES_STATUS_REQUESTED_DEADLINE_MISSED);
            status = e->deadlineMissed;
        }
    }
    if (missed) {
        PRESPsEndpoint_notify(e, isWriter ? PRES_STATUS_OFFERED_DEADLINE_MISSED : PRES_STATUS_REQUESTED_DEADLINE_MISSED,
                              isWriter ? PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED
                                       : PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED,
                              &status, worker);
    }
    return true;
}

// The last time something other than the writer's own writes and
// assertions asserted its liveliness: its participant, by its automatic
// liveliness (asserted now while the participant's liveliness runs) or by
// a manual assertion of any of its entities.
std::int64_t inheritedAssertionNs(const PRESPsWriter *w, std::int64_t now) {
    const PRESParticipant *participant = PRESPsService_getParticipant(w->service);
    switch (w->qos.liveliness.kind) {
        case 0:
            return PRESParticipant_assertsAutomaticLiveliness(participant) ? now : 0;
        case 1:
            return PRESParticipant_getManualLivelinessNanos(participant);
        default:
            return 0;
    }
}

// A writer not asserted for a lease duration has lost its liveliness:
// counted once, until it is asserted again; its readers are told of both
// changes.
bool checkLiveliness(void *data, void *, REDAWorker *worker) {
    auto *w = static_cast<PRESPsWriter *>(data);
    const std::int64_t now = PRESPsClock_nowNanos();
    const std::int64_t inherited = inheritedAssertionNs(w, now);
    const std::int64_t lease = periodNanos(w->qos.liveliness.lease_duration);
    PRESLivelinessLostStatus status{};
    PRESPsReaderSnapshot readers;
    bool alive = true;
    std::uint64_t epoch = 0;
    {
        REDALeafLock lock(w->mutex);
        if (w->deleted) {
            return false;
        }
        alive = now - std::max(w->lastAssertNs, inherited) < lease;
        if (alive == w->alive) {
            return true;
        }
        w->alive = alive;
        epoch = ++w->livelinessEpoch;
        if (!alive) {
            PRESPsStatus_addCount(1, w->livelinessLost.totalCount, w->livelinessLost.totalCountChange);
            PRESPsEndpoint_raiseLocked(w, PRES_STATUS_LIVELINESS_LOST);
            status = w->livelinessLost;
        }
        for (PRESPsReader *r : w->readers) {
            readers.add(r);
        }
    }
    if (!alive) {
        PRESPsEndpoint_notify(w, PRES_STATUS_LIVELINESS_LOST, PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST, &status,
                              worker);
    }
    PRESPsWriter_tellLiveliness(w, &readers, alive, epoch, worker);
    for (std::size_t i = 0; i < readers.count; ++i) {
        PRESPsEndpoint_release(readers.at(i).reader, false);
    }
    return true;
}

OVXEvent *eventOf(PRESPsEndpointBase *e) {
    OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(e->service));
    e->event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    return e->event;
}

template <typename Endpoint>
void start(Endpoint *e) {
    if (!finite(e->qos.deadline)) {
        return;
    }
    if (eventOf(e) != nullptr && !OVXEvent_post(e->event, &e->deadlineEvent, &e->qos.deadline, &e->qos.deadline,
                                                checkDeadline<Endpoint>, e, nullptr)) {
        e->deadlineEvent = 0;
    }
}

}  // namespace

void PRESPsWriter_startDeadline(PRESPsWriter *writer) { start(writer); }
void PRESPsReader_startDeadline(PRESPsReader *reader) { start(reader); }

void PRESPsWriter_startLiveliness(PRESPsWriter *w) {
    const PRESLivelinessQosPolicy &l = w->qos.liveliness;
    if (!finite(l.lease_duration)) {
        return;
    }
    {
        REDALeafLock lock(w->mutex);
        w->lastAssertNs = PRESPsClock_nowNanos();
    }
    // Checked a few times per lease so that a loss is seen soon after it.
    const std::int64_t lease = periodNanos(l.lease_duration);
    const OVXNtpTime period = OVXEvent_ntpTimeFromNanosec(std::max<std::int64_t>(lease / 4, 1000000));
    if (eventOf(w) != nullptr &&
        !OVXEvent_post(w->event, &w->livelinessEvent, &period, &period, checkLiveliness, w, nullptr)) {
        w->livelinessEvent = 0;
    }
}

void PRESPsWriter_tellLiveliness(PRESPsWriter *w, PRESPsReaderSnapshot *readers, bool alive, std::uint64_t epoch,
                                 REDAWorker *worker) {
    for (std::size_t i = 0; i < readers->count; ++i) {
        PRESPsReader_noteWriterLiveliness(readers->at(i).reader, w, alive, epoch, worker);
    }
}

void PRESPsEndpoint_stopDeadline(PRESPsEndpointBase *endpoint) {
    for (OVXEventHandle *handle : {&endpoint->deadlineEvent, &endpoint->livelinessEvent}) {
        if (*handle != 0) {
            OVXEvent_cancel(endpoint->event, *handle);
            *handle = 0;
        }
    }
}

bool PRESPsWriter_getLivelinessLostStatus(PRESPsWriter *self, PRESLivelinessLostStatus *status, bool clearChange,
                                          REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsWriter::livelinessLost, status, clearChange,
                                     PRES_STATUS_LIVELINESS_LOST);
}

bool PRESPsWriter_getOfferedDeadlineMissedStatus(PRESPsWriter *self, PRESOfferedDeadlineMissedStatus *status,
                                                 bool clearChange, REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsWriter::deadlineMissed, status, clearChange,
                                     PRES_STATUS_OFFERED_DEADLINE_MISSED);
}

bool PRESPsReader_getRequestedDeadlineMissedStatus(PRESPsReader *self, PRESRequestedDeadlineMissedStatus *status,
                                                   bool clearChange, REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsReader::deadlineMissed, status, clearChange,
                                     PRES_STATUS_REQUESTED_DEADLINE_MISSED);
}
