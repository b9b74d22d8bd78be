// What a reliable writer owes the reliable KEEP_ALL readers of this process
// that refused a change for want of room: each such change is offered
// again, in write order per reader, until it fits, as the reliable
// protocol repairs what a reader of another process refused. The next
// write to the reader offers first, and an event on the participant's
// event thread offers while anything is owed. A change the writer's
// history replaced, or whose lifespan ended, is owed no more (a reader of
// another process gets a GAP for it).
#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "core/event/ActiveDatabase.h"
#include "core/event/Deferral.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/endpoint/writer/PsWriterInternal.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/LockOrder.h"

namespace {

// How often the event offers what is still owed: the pace at which a
// reader that made room receives the rest without another write.
constexpr std::int64_t kOfferPeriodNs = 5 * 1000000LL;

bool offerOnEvent(void *data, void *, REDAWorker *worker) {
    auto *w = static_cast<PRESPsWriter *>(data);
    PRESPsWriter_offerOwed(w, nullptr, worker);
    return true;
}

// The mutex held: the event offers again soon, posted with the first
// change owed. A run that met a write's offer under way asked for no next
// run, so it ended the event: it is posted again then.
void armLocked(PRESPsWriter *w) {
    OVX_ASSERT_HELD(w->mutex);
    const std::int64_t due = OVXOsapi_monotonicNs() + kOfferPeriodNs;
    if (w->owedEvent != 0 && OVXEvent_runBy(w->event, w->owedEvent, due)) {
        return;
    }
    OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(w->service));
    OVXEvent *event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    const OVXNtpTime never = OVXEvent_ntpTimeFromNanosec(-1);
    if (event == nullptr || !OVXEvent_post(event, &w->owedEvent, &never, nullptr, offerOnEvent, w, nullptr)) {
        w->owedEvent = 0;
        return;  // offered by the writes to come alone
    }
    w->event = event;
    OVXEvent_runBy(w->event, w->owedEvent, due);
}

bool stale(const PRESPsChange *c, std::int64_t nowNs) {
    return c->replaced.load(std::memory_order_acquire) || c->expiresAt < nowNs;
}

void let(const PRESPsWriter::OwedChange &o) {
    PRESPsChange_release(o.change);
    PRESPsEndpoint_release(o.reader, false);
}

}  // namespace

void PRESPsWriter_owe(PRESPsWriter *w, PRESPsReader *reader, PRESPsChange *change) {
    REDALeafLock lock(w->mutex);
    if (w->deleted) {
        return;
    }
    try {
        w->owed.push_back({reader, change});
    } catch (const std::bad_alloc &) {
        return;
    }
    reader->refs.fetch_add(1, std::memory_order_relaxed);
    PRESPsChange_addRef(change);
    w->owedCount.fetch_add(1, std::memory_order_release);
    armLocked(w);
}

bool PRESPsWriter_offerOwed(PRESPsWriter *w, const PRESPsReader *reader, REDAWorker *worker) {
    const auto owesReaderLocked = [w, reader] {
        return std::any_of(w->owed.begin(), w->owed.end(), [reader](const PRESPsWriter::OwedChange &o) {
            return reader == nullptr || o.reader == reader;
        });
    };
    {
        REDALeafLock lock(w->mutex);
        if (w->draining || w->owed.empty()) {
            return owesReaderLocked();
        }
        w->draining = true;
    }
    // Listener calls the deliveries make wait until the offers are over:
    // one that writes to the same reader finds it owed and queues behind.
    OVXEventDeferralScope scope;
    std::vector<const PRESPsReader *> refused;
    bool still = false;
    for (bool more = true; more;) {
        PRESPsWriter::OwedChange next{};
        bool drop = false;
        {
            REDALeafLock lock(w->mutex);
            const std::int64_t now = OVXOsapi_monotonicNs();
            auto it = std::find_if(w->owed.begin(), w->owed.end(), [&refused](const PRESPsWriter::OwedChange &o) {
                return std::find(refused.begin(), refused.end(), o.reader) == refused.end();
            });
            if (it == w->owed.end()) {
                // Every reader still owed has refused: the event tries again.
                w->draining = false;
                if (!w->owed.empty()) {
                    armLocked(w);
                }
                still = owesReaderLocked();
                break;
            }
            next = *it;
            // Owed no more to a reader the writer left, or when the
            // writer's history let the change go (or the writer goes).
            drop = w->deleted || stale(it->change, now) ||
                   std::find(w->readers.begin(), w->readers.end(), it->reader) == w->readers.end();
            if (drop) {
                w->owed.erase(it);
                w->owedCount.fetch_sub(1, std::memory_order_release);
            }
        }
        std::uint64_t roomEpoch = 0;
        if (!drop && !PRESPsReader_deliver(next.reader, next.change, true, &roomEpoch, nullptr, worker, nullptr)) {
            try {
                refused.push_back(next.reader);
            } catch (const std::bad_alloc &) {
                REDALeafLock lock(w->mutex);
                w->draining = false;
                armLocked(w);
                still = owesReaderLocked();
                more = false;
            }
            continue;
        }
        if (!drop) {
            REDALeafLock lock(w->mutex);
            // Entries leave only here, while draining: the one offered is
            // still the first of its reader.
            const auto at = std::find_if(w->owed.begin(), w->owed.end(), [&next](const PRESPsWriter::OwedChange &o) {
                return o.reader == next.reader && o.change == next.change;
            });
            if (at != w->owed.end()) {
                w->owed.erase(at);
            }
            w->owedCount.fetch_sub(1, std::memory_order_release);
            if (w->spaceWaiters.load(std::memory_order_relaxed) > 0) {
                w->space.notify_all();  // a KEEP_ALL write waits for what is owed
            }
        }
        let(next);
    }
    return still;
}

void PRESPsWriter_forgetOwed(PRESPsWriter *w) {
    OVXEventHandle handle = 0;
    OVXEvent *event = nullptr;
    {
        REDALeafLock lock(w->mutex);
        handle = std::exchange(w->owedEvent, 0);
        event = w->event;
    }
    if (handle != 0) {
        OVXEvent_cancel(event, handle);  // waits for a run under way
    }
    // One at a time, each let go without the mutex: an empty deque to swap
    // with would take memory, and a deleted writer must not need any.
    for (;;) {
        PRESPsWriter::OwedChange o{};
        {
            REDALeafLock lock(w->mutex);
            // A write's offer under way ends soon: deliveries do not wait.
            if (!w->draining) {
                if (w->owed.empty()) {
                    w->owedCount.store(0, std::memory_order_release);
                    break;
                }
                o = w->owed.front();
                w->owed.pop_front();
            }
        }
        if (o.change != nullptr) {
            let(o);
        } else {
            std::this_thread::yield();
        }
    }
}
