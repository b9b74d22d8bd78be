// The deadline check of writers and readers and the liveliness check of
// writers with manual liveliness: periodic events on the participant's
// event thread.
#include "core/pres/endpoint/PsEndpointImpl.h"
#include <algorithm>

#include "core/reda/LockOrder.h"

namespace {

std::int64_t periodNanos(const OVXNtpTime &t) {
    return t.sec * 1000000000LL + ((static_cast<std::int64_t>(t.frac) * 1000000000LL) >> 32);
}

bool finite(const OVXNtpTime &t) { return t.sec < 0x7fffffffLL && (t.sec > 0 || t.frac > 0); }

PRESPsWriterInstance &instanceOf(std::pair<const PRESPsKey, PRESPsWriterInstance> &entry) { return entry.second; }
PRESPsReaderInstance &instanceOf(std::pair<const PRESPsKey, PRESPsReaderInstance *> &entry) { return *entry.second; }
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
        for (auto &entry : e->instances) {
            auto &inst = instanceOf(entry);
            if (!isAlive(inst) || now - inst.lastWriteNs < period) {
                continue;
            }
            // Every whole period since the last write is one miss, however
            // late the check runs; the next one is due a period after the
            // last counted, not a period after this check.
            const std::int64_t periods = (now - inst.lastWriteNs) / period;
            inst.lastWriteNs += periods * period;
            const DDS_Long misses = static_cast<DDS_Long>(std::min<std::int64_t>(periods, INT32_MAX));
            e->deadlineMissed.totalCount += misses;
            e->deadlineMissed.totalCountChange += misses;
            std::memcpy(e->deadlineMissed.lastInstanceHandle.key_hash.value, inst.key.value, 16);
            e->deadlineMissed.lastInstanceHandle.key_hash.length = 16;
            e->deadlineMissed.lastInstanceHandle.kind = 1;
            missed = true;
        }
        if (missed) {
            PRESPsEndpoint_raiseLocked(e, isWriter ? PRES_STATUS_OFFERED_DEADLINE_MISSED
                                                   : PRES_STATUS_REQUESTED_DEADLINE_MISSED);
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

// A manual writer without a write or an assertion for a lease duration
// has lost its liveliness: counted once, until it asserts again.
bool checkLiveliness(void *data, void *, REDAWorker *worker) {
    auto *w = static_cast<PRESPsWriter *>(data);
    PRESLivelinessLostStatus status{};
    {
        REDALeafLock lock(w->mutex);
        if (w->deleted) {
            return false;
        }
        if (!w->alive || PRESPsClock_nowNanos() - w->lastAssertNs < periodNanos(w->qos.liveliness.lease_duration)) {
            return true;
        }
        w->alive = false;
        ++w->livelinessLost.totalCount;
        ++w->livelinessLost.totalCountChange;
        PRESPsEndpoint_raiseLocked(w, PRES_STATUS_LIVELINESS_LOST);
        status = w->livelinessLost;
    }
    PRESPsEndpoint_notify(w, PRES_STATUS_LIVELINESS_LOST, PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST, &status,
                          worker);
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
    if (eventOf(e) != nullptr &&
        !OVXEvent_post(e->event, &e->deadlineEvent, &e->qos.deadline, &e->qos.deadline, checkDeadline<Endpoint>, e,
                       nullptr)) {
        e->deadlineEvent = 0;
    }
}

}  // namespace

void PRESPsWriter_startDeadline(PRESPsWriter *writer) { start(writer); }
void PRESPsReader_startDeadline(PRESPsReader *reader) { start(reader); }

void PRESPsWriter_startLiveliness(PRESPsWriter *w) {
    const PRESLivelinessQosPolicy &l = w->qos.liveliness;
    if (l.kind == 0 || !finite(l.lease_duration)) {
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
