// The reader data lifecycle: an instance that stays disposed, or without
// writers, for the finite delay its state has loses its samples (read or
// not) and, once no writer has it registered, is forgotten, so that a
// reader of instances that come and go does not keep every one of them. One event of the participant's event
// thread per reader runs when the earliest purge is due, on the monotonic
// clock, whatever the number of instances.
#include <algorithm>
#include <new>
#include <utility>

#include "core/clock/NtpTime.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/endpoint/reader/PsReaderCache.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/LockOrder.h"

using namespace prespsreader;

namespace {

// A delay of the lifecycle in nanoseconds; -1 for none: infinite, or zero,
// which a record left zero-filled holds (the library's QoS refuses zero).
std::int64_t delayNs(const OVXNtpTime &t) {
    if (PRESPsDuration_isInfinite(t) || t.sec < 0 || (t.sec == 0 && t.frac == 0)) {
        return -1;
    }
    return OVXNtpTime_toNanosec(t);
}

std::int64_t delayOf(const PRESPsReader *r, std::uint8_t state) {
    return delayNs(state == PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? r->qos.autopurge_disposed_samples_delay
                                                                   : r->qos.autopurge_nowriter_samples_delay);
}

bool purges(const PRESPsReader *r) {
    return delayOf(r, PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE) >= 0 ||
           delayOf(r, PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) >= 0;
}

// The heap's order: the earliest due on top.
bool later(const PRESPsPurgeEntry &a, const PRESPsPurgeEntry &b) { return a.dueNs > b.dueNs; }

DDS_Long generationOf(const PRESPsReaderInstance *inst) { return inst->disposedGeneration + inst->noWritersGeneration; }

// The mutex held: the event runs by dueNs at the latest (an earlier run
// asked for stays, and finds nothing due yet).
void armLocked(PRESPsReader *r, std::int64_t dueNs) {
    if (dueNs < r->purgeArmedAt) {
        r->purgeArmedAt = dueNs;
        OVXEvent_runBy(r->event, r->purgeEvent, dueNs);
    }
}

// The mutex held: the instance's samples go, and so does the instance once
// no loan holds a sample of it and no writer has it registered (a disposed
// instance stays known to the writers that did not unregister it).
void purgeLocked(PRESPsReader *r, PRESPsReaderInstance *inst) {
    while (inst->head != nullptr) {
        PRESPsReaderSample *s = inst->head;
        unlinkSample(r, s);
        freeSample(r, s);
    }
    freeInstanceIfEmpty(r, inst);
}

bool purgeDue(void *data, void *, REDAWorker *) {
    auto *r = static_cast<PRESPsReader *>(data);
    PRESConditionWakes wakes;
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted || r->purgeEvent == 0) {
            return false;
        }
        const std::int64_t now = OVXOsapi_monotonicNs();
        r->purgeArmedAt = INT64_MAX;
        bool purged = false;
        while (!r->purges.empty() && r->purges.front().dueNs <= now) {
            std::pop_heap(r->purges.begin(), r->purges.end(), later);
            const PRESPsPurgeEntry e = r->purges.back();
            r->purges.pop_back();
            PRESPsReaderInstance *inst = r->instances.find(e.key);
            // A delay made infinite since purges nothing more.
            if (inst != nullptr && inst->seq == e.seq && inst->instanceState == e.state &&
                generationOf(inst) == e.generation && delayOf(r, e.state) >= 0) {
                purgeLocked(r, inst);
                purged = true;
            }
        }
        if (purged) {
            updateTriggers(r, &wakes);
            ++r->roomEpoch;  // a writer waiting for room may find it
            if (r->roomWaiters > 0) {
                r->room.notify_all();
            }
        }
        if (r->purges.empty()) {
            OVXEvent_runBy(r->event, r->purgeEvent, -1);  // idle until an instance ends
        } else {
            armLocked(r, r->purges.front().dueNs);
        }
    }
    PRESConditionWakes_run(&wakes);
    return true;
}

}  // namespace

namespace prespsreader {

void schedulePurgeLocked(PRESPsReader *r, const PRESPsReaderInstance *inst) {
    OVX_ASSERT_HELD(r->mutex);
    const std::int64_t delay = r->purgeEvent != 0 ? delayOf(r, inst->instanceState) : -1;
    if (delay < 0) {
        return;
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    const std::int64_t due = now > INT64_MAX - delay ? INT64_MAX : now + delay;
    try {
        r->purges.push_back({due, inst->key, inst->seq, generationOf(inst), inst->instanceState});
    } catch (const std::bad_alloc &) {
        return;  // kept, as with an infinite delay
    }
    std::push_heap(r->purges.begin(), r->purges.end(), later);
    armLocked(r, due);
}

}  // namespace prespsreader

void PRESPsReader_startPurges(PRESPsReader *r) {
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted || !r->enabled || r->purgeEvent != 0 || !purges(r)) {
            return;
        }
    }
    OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(r->service));
    OVXEvent *event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    if (event == nullptr) {
        return;
    }
    // Posted idle: the first instance to end arms it.
    const OVXNtpTime never = OVXEvent_ntpTimeFromNanosec(-1);
    OVXEventHandle handle = 0;
    if (!OVXEvent_post(event, &handle, &never, nullptr, purgeDue, r, nullptr)) {
        return;
    }
    {
        REDALeafLock lock(r->mutex);
        if (!r->deleted && r->purgeEvent == 0) {
            r->event = event;
            r->purgeEvent = handle;
            r->purgeArmedAt = INT64_MAX;
            return;
        }
    }
    OVXEvent_cancel(event, handle);  // the reader went, or another start won
}

void PRESPsReader_stopPurges(PRESPsReader *r) {
    OVXEventHandle handle = 0;
    OVXEvent *event = nullptr;
    {
        REDALeafLock lock(r->mutex);
        event = r->event;
        handle = std::exchange(r->purgeEvent, 0);
        r->purges.clear();
    }
    if (handle != 0) {
        OVXEvent_cancel(event, handle);
    }
}
