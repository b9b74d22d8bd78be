// The writer's data lifecycle: the instances it has unregistered or
// disposed are forgotten once the lifecycle's delay for that state has
// passed, by an event on the participant's event thread that runs when the
// earliest of them is due. Times are the monotonic clock's.
#include <algorithm>
#include <new>
#include <vector>

#include "core/clock/NtpTime.h"
#include "core/event/ActiveDatabase.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/endpoint/writer/PsWriterInternal.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/LockOrder.h"

namespace {

// The delay in nanoseconds; -1 for an infinite one (nothing is purged).
std::int64_t delayNs(const OVXNtpTime &t) { return PRESPsDuration_isInfinite(t) ? -1 : OVXNtpTime_toNanosec(t); }

bool purges(const PRESWriterDataLifecycle &l) {
    return delayNs(l.autopurge_unregistered_instances_delay) >= 0 || delayNs(l.autopurge_disposed_instances_delay) >= 0;
}

std::int64_t plus(std::int64_t t, std::int64_t d) { return t > INT64_MAX - d ? INT64_MAX : t + d; }

// The mutex held: the event runs by at (monotonic) at the latest.
void armLocked(PRESPsWriter *w, std::int64_t at) {
    if (w->purgeEvent == 0 || at >= w->purgeArmedAt) {
        return;
    }
    w->purgeArmedAt = at;
    OVXEvent_runBy(w->event, w->purgeEvent, at);
}

bool purgeDue(void *data, void *, REDAWorker *worker) {
    auto *w = static_cast<PRESPsWriter *>(data);
    bool removed = false;
    {
        REDALeafLock lock(w->mutex);
        if (w->deleted || w->purgeEvent == 0) {
            return false;
        }
        const std::int64_t now = OVXOsapi_monotonicNs();
        std::int64_t next = INT64_MAX;
        std::vector<PRESPsWriterInstance *> due;
        for (PRESPsWriterInstance *inst : w->instances) {
            if (inst->purgeAtNs > now) {
                next = std::min(next, inst->purgeAtNs);
                continue;
            }
            try {
                due.push_back(inst);
            } catch (const std::bad_alloc &) {
                next = now + 1000000;  // the rest on the next run
                break;
            }
        }
        for (PRESPsWriterInstance *inst : due) {
            PRESPsWriter_forgetInstanceLocked(w, inst);
        }
        removed = !w->removedCookies.empty();
        // What changes while it runs asks for a run of its own.
        w->purgeArmedAt = INT64_MAX;
        if (next == INT64_MAX) {
            OVXEvent_runBy(w->event, w->purgeEvent, -1);  // idle until an instance is due
        } else {
            armLocked(w, next);
        }
    }
    if (removed) {
        PRESPsWriter_tellRemoved(w, worker);
    }
    return true;
}

}  // namespace

void PRESPsWriter_notePurgeLocked(PRESPsWriter *w, PRESPsWriterInstance &inst) {
    OVX_ASSERT_HELD(w->mutex);
    const PRESWriterDataLifecycle &l = w->qos.writer_data_lifecycle;
    std::int64_t delay = -1;
    if (!inst.registered) {
        delay = delayNs(l.autopurge_unregistered_instances_delay);
    }
    if (inst.disposed) {
        const std::int64_t disposed = delayNs(l.autopurge_disposed_instances_delay);
        delay = delay < 0 ? disposed : disposed < 0 ? delay : std::min(delay, disposed);
    }
    inst.purgeAtNs = delay < 0 ? INT64_MAX : plus(OVXOsapi_monotonicNs(), delay);
    if (inst.purgeAtNs != INT64_MAX) {
        armLocked(w, inst.purgeAtNs);
    }
}

void PRESPsWriter_startPurge(PRESPsWriter *w) {
    std::lock_guard<std::mutex> control(w->deadlineControl);
    OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(w->service));
    OVXEvent *event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    {
        REDALeafLock lock(w->mutex);
        if (w->deleted || w->purgeEvent != 0 || event == nullptr || !purges(w->qos.writer_data_lifecycle)) {
            return;
        }
        w->event = event;
    }
    // Posted idle: instances coming due ask for its runs.
    const OVXNtpTime never = OVXEvent_ntpTimeFromNanosec(-1);
    OVXEventHandle handle = 0;
    if (!OVXEvent_post(event, &handle, &never, nullptr, purgeDue, w, nullptr)) {
        return;
    }
    {
        REDALeafLock lock(w->mutex);
        if (!w->deleted) {
            w->purgeEvent = handle;
            w->purgeArmedAt = INT64_MAX;
            // Instances that came due before the event was there.
            std::int64_t earliest = INT64_MAX;
            for (const PRESPsWriterInstance *inst : w->instances) {
                earliest = std::min(earliest, inst->purgeAtNs);
            }
            if (earliest != INT64_MAX) {
                armLocked(w, earliest);
            }
            return;
        }
    }
    OVXEvent_cancel(event, handle);
}

void PRESPsWriter_stopPurge(PRESPsWriter *w) {
    std::lock_guard<std::mutex> control(w->deadlineControl);
    OVXEventHandle handle = 0;
    OVXEvent *event = nullptr;
    {
        REDALeafLock lock(w->mutex);
        event = w->event;
        handle = std::exchange(w->purgeEvent, 0);
    }
    if (handle != 0) {
        OVXEvent_cancel(event, handle);
    }
}
