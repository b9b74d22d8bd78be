// The deadline check of writers and readers: a periodic event on the
// participant's event thread per endpoint with a finite deadline.
#include "core/pres/endpoint/PsEndpointImpl.h"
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
            inst.lastWriteNs = now;  // the next period counts again
            ++e->deadlineMissed.totalCount;
            ++e->deadlineMissed.totalCountChange;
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

template <typename Endpoint>
void start(Endpoint *e) {
    if (!finite(e->qos.deadline)) {
        return;
    }
    OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(e->service));
    e->event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    if (e->event != nullptr &&
        !OVXEvent_post(e->event, &e->deadlineEvent, &e->qos.deadline, &e->qos.deadline, checkDeadline<Endpoint>, e,
                       nullptr)) {
        e->deadlineEvent = 0;
    }
}

}  // namespace

void PRESPsWriter_startDeadline(PRESPsWriter *writer) { start(writer); }
void PRESPsReader_startDeadline(PRESPsReader *reader) { start(reader); }

void PRESPsEndpoint_stopDeadline(PRESPsEndpointBase *endpoint) {
    if (endpoint->deadlineEvent != 0) {
        OVXEvent_cancel(endpoint->event, endpoint->deadlineEvent);
        endpoint->deadlineEvent = 0;
    }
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
