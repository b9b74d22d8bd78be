// The deadline check of writers and readers and the liveliness check of
// writers with a finite lease: events on the participant's event thread.
// The deadline's event runs when the earliest watched instance is due, a
// period after its last write, and not at a pace of its own: a miss is
// told on time whatever the number of instances.
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/clock/NtpTime.h"
#include "core/osapi/MonotonicClock.h"
#include <algorithm>
#include <mutex>

#include "core/pres/participant/Participant.h"
#include "core/reda/LockOrder.h"

namespace {

std::int64_t periodNanos(const OVXNtpTime &t) { return OVXNtpTime_toNanosec(t); }

bool finite(const OVXNtpTime &t) { return !PRESPsDuration_isInfinite(t) && (t.sec > 0 || t.frac > 0); }

bool isAlive(const PRESPsWriterInstance &inst) { return inst.registered && !inst.disposed; }
bool isAlive(const PRESPsReaderInstance &inst) {
    return inst.instanceState == PRES_ALIVE_INSTANCE_STATE && inst.accepted;
}

// The heap's order: the earliest due on top.
bool later(const PRESPsDeadlineEntry &a, const PRESPsDeadlineEntry &b) { return a.dueNs > b.dueNs; }

std::int64_t plus(std::int64_t t, std::int64_t d) { return t > INT64_MAX - d ? INT64_MAX : t + d; }

// The mutex held: the check runs by dueNs at the latest. Writes, checks
// and the event thread all keep the monotonic clock, so a step of the
// system clock moves no deadline. Writes ask only for an earlier run than
// the one asked for.
void armLocked(PRESPsEndpointBase *e, std::int64_t dueNs) {
    if (dueNs >= e->deadline.armedAt || e->deadlineEvent == 0) {
        return;
    }
    e->deadline.armedAt = dueNs;
    OVXEvent_runBy(e->event, e->deadlineEvent, dueNs);
}

template <typename Endpoint>
void rebuildLocked(Endpoint *e) {
    auto &q = e->deadline;
    q.heap.clear();
    try {
        q.heap.reserve(e->instances.size());
    } catch (const std::bad_alloc &) {
    }
    for (auto &&inst : e->instances) {
        inst->deadlineWatched = false;
        if (q.periodNs == 0 || !isAlive(*inst)) {
            continue;
        }
        try {
            q.heap.push_back({plus(inst->lastWriteNs, q.periodNs), inst->key});
            inst->deadlineWatched = true;
        } catch (const std::bad_alloc &) {
            break;  // the rest are watched from their next write on
        }
    }
    std::make_heap(q.heap.begin(), q.heap.end(), later);
}

// The mutex held: counts the misses of the instance whose entry came due,
// and puts the entry back at the instance's next due time. False when
// the instance missed nothing.
template <typename Endpoint, typename Instance>
bool missLocked(Endpoint *e, Instance &inst, std::int64_t now) {
    constexpr bool isWriter = std::is_same_v<Endpoint, PRESPsWriter>;
    const std::int64_t period = e->deadline.periodNs;
    const bool missed = now - inst.lastWriteNs >= period;
    if (missed) {
        // Every whole period since the last write is one miss, however
        // late the check runs; the next one is due a period after the
        // last counted, not a period after this check.
        const std::int64_t periods = (now - inst.lastWriteNs) / period;
        inst.lastWriteNs += periods * period;
        if constexpr (!isWriter) {
            // The owner of an instance is a writer that keeps its
            // deadline: one that missed it gives the instance up, and the
            // next writer to write it takes it over (a stronger one takes
            // it back when it writes again).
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
    }
    // Back in the heap at the instance's own time (the room of the entry
    // just taken out).
    e->deadline.heap.push_back({plus(inst.lastWriteNs, period), inst.key});
    std::push_heap(e->deadline.heap.begin(), e->deadline.heap.end(), later);
    return missed;
}

template <typename Endpoint>
bool checkDeadline(void *data, void *, REDAWorker *worker) {
    constexpr bool isWriter = std::is_same_v<Endpoint, PRESPsWriter>;
    auto *e = static_cast<Endpoint *>(data);
    PRESDeadlineMissedStatus status{};
    bool missed = false;
    {
        REDALeafLock lock(e->mutex);
        if (e->deleted || e->deadlineEvent == 0) {
            return false;
        }
        auto &q = e->deadline;
        const std::int64_t now = OVXOsapi_monotonicNs();
        // What writes queue while it runs asks for a run of its own.
        q.armedAt = INT64_MAX;
        while (!q.heap.empty() && q.heap.front().dueNs <= now) {
            std::pop_heap(q.heap.begin(), q.heap.end(), later);
            const PRESPsKey key = q.heap.back().key;
            q.heap.pop_back();
            auto *inst = e->instances.find(key);
            if (inst == nullptr) {
                continue;  // gone since
            }
            if (!isAlive(*inst)) {
                inst->deadlineWatched = false;  // watched again when it lives again
                continue;
            }
            missed |= missLocked(e, *inst, now);
        }
        if (missed) {
            PRESPsEndpoint_raiseLocked(
                e, isWriter ? PRES_STATUS_OFFERED_DEADLINE_MISSED : PRES_STATUS_REQUESTED_DEADLINE_MISSED);
            status = e->deadlineMissed;
        }
        if (q.heap.empty()) {
            OVXEvent_runBy(e->event, e->deadlineEvent, -1);  // idle until an instance is written
        } else {
            armLocked(e, q.heap.front().dueNs);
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
    const std::int64_t now = OVXOsapi_monotonicNs();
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

// Stored under the mutex, which the checks hold as they read it.
OVXEvent *eventOf(PRESPsEndpointBase *e) {
    OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(e->service));
    OVXEvent *event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    REDALeafLock lock(e->mutex);
    e->event = event;
    return event;
}

// deadlineControl held: the check with the deadline in force, unless the
// endpoint went meanwhile.
template <typename Endpoint>
void startControlled(Endpoint *e) {
    OVXNtpTime period{};
    {
        REDALeafLock lock(e->mutex);
        if (e->deleted || e->deadlineEvent != 0) {
            return;
        }
        period = e->qos.deadline;
    }
    OVXEvent *event = finite(period) ? eventOf(e) : nullptr;
    if (event == nullptr) {
        return;
    }
    // Posted idle: it runs once the queue below asks for it, and knows
    // its handle by then.
    const OVXNtpTime never = OVXEvent_ntpTimeFromNanosec(-1);
    OVXEventHandle handle = 0;
    if (!OVXEvent_post(event, &handle, &never, nullptr, checkDeadline<Endpoint>, e, nullptr)) {
        return;
    }
    {
        REDALeafLock lock(e->mutex);
        if (!e->deleted) {
            e->deadlineEvent = handle;
            e->deadline.periodNs = std::max<std::int64_t>(periodNanos(e->qos.deadline), 1);
            e->deadline.armedAt = INT64_MAX;
            rebuildLocked(e);
            if (!e->deadline.heap.empty()) {
                armLocked(e, e->deadline.heap.front().dueNs);
            }
            return;
        }
    }
    OVXEvent_cancel(event, handle);
}

// deadlineControl held: the deadline check stops (the liveliness check,
// which the QoS does not change, stays).
void stopControlled(PRESPsEndpointBase *e) {
    OVXEventHandle handle = 0;
    OVXEvent *event = nullptr;
    {
        // Writes read the handle under the mutex to ask for a run.
        REDALeafLock lock(e->mutex);
        event = e->event;
        handle = std::exchange(e->deadlineEvent, 0);
        e->deadline.periodNs = 0;
        e->deadline.armedAt = INT64_MAX;
        e->deadline.heap.clear();
    }
    if (handle != 0) {
        OVXEvent_cancel(event, handle);
    }
}

template <typename Endpoint>
void start(Endpoint *e) {
    std::lock_guard<std::mutex> control(e->deadlineControl);
    startControlled(e);
}

template <typename Endpoint>
void restart(Endpoint *e) {
    std::lock_guard<std::mutex> control(e->deadlineControl);
    stopControlled(e);
    startControlled(e);
}

}  // namespace

void PRESPsWriter_startDeadline(PRESPsWriter *writer) { start(writer); }
void PRESPsReader_startDeadline(PRESPsReader *reader) { start(reader); }
void PRESPsWriter_restartDeadline(PRESPsWriter *writer) { restart(writer); }
void PRESPsReader_restartDeadline(PRESPsReader *reader) { restart(reader); }

namespace {

template <typename Endpoint>
bool queueLocked(Endpoint *e, const PRESPsKey &key, std::int64_t lastWriteNs) {
    auto &q = e->deadline;
    if (q.heap.size() > 2 * e->instances.size() + 64) {
        rebuildLocked(e);  // stale entries outnumber the instances
    }
    const std::int64_t due = plus(lastWriteNs, q.periodNs);
    try {
        q.heap.push_back({due, key});
    } catch (const std::bad_alloc &) {
        return false;  // watched from its next write on
    }
    std::push_heap(q.heap.begin(), q.heap.end(), later);
    armLocked(e, due);
    return true;
}

}  // namespace

bool PRESPsEndpoint_queueDeadlineLocked(PRESPsWriter *e, const PRESPsKey &key, std::int64_t lastWriteNs) {
    return queueLocked(e, key, lastWriteNs);
}
bool PRESPsEndpoint_queueDeadlineLocked(PRESPsReader *e, const PRESPsKey &key, std::int64_t lastWriteNs) {
    return queueLocked(e, key, lastWriteNs);
}

void PRESPsWriter_startLiveliness(PRESPsWriter *w) {
    const PRESLivelinessQosPolicy &l = w->qos.liveliness;
    if (!finite(l.lease_duration)) {
        return;
    }
    {
        REDALeafLock lock(w->mutex);
        w->lastAssertNs = OVXOsapi_monotonicNs();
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
    std::lock_guard<std::mutex> control(endpoint->deadlineControl);
    stopControlled(endpoint);
    if (const OVXEventHandle liveliness = std::exchange(endpoint->livelinessEvent, 0); liveliness != 0) {
        OVXEvent_cancel(endpoint->event, liveliness);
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
