// The event thread of a participant and its timers. Events are kept by due
// time under one mutex; the thread runs each due event without the mutex
// (inside a deferral scope), so that an event may post or cancel events,
// its own included: a cancel of the running event keeps it from coming
// again.
#include "core/event/ActiveDatabase.h"
#include "core/event/Deferral.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include "core/clock/NtpTime.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/osapi/thread/Thread.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Worker.h"

namespace {

// Limits the range of every conversion below: seconds are compared against what is left of
// kForever before they are multiplied by this.
constexpr std::int64_t kNsecPerSec = 1000000000;
// The longest wait the thread sleeps in one go; beyond it times are
// treated as never.
constexpr std::int64_t kForever = INT64_MAX / 4;

}  // namespace

// Returns -1 for NULL, negative, infinite or out-of-range times, and callers read that as "never"
// or "no period". The bound is tested by division before the multiplication, so the result cannot
// overflow: {61, 0} gives 61000000000, while a time of more than about 73 years (kForever) gives
// -1.
std::int64_t OVXEvent_ntpTimeToNanosec(const OVXNtpTime *time) {
    if (time == nullptr || time->sec < 0 || time->sec >= OVX_NTP_TIME_SEC_MAX) {
        return -1;
    }
    std::int64_t ns = static_cast<std::int64_t>(OVXNtpTime_nanosecFromFraction(time->frac));
    if (time->sec > (kForever - ns) / kNsecPerSec) {
        return -1;
    }
    return time->sec * kNsecPerSec + ns;
}

// The reverse of the conversion above: a negative count, such as the -1 it returns, becomes the
// infinite time. 1500000000 splits into 1 second and a remainder of 500000000, and the remainder
// stays below one second's worth, so it fits the 32-bit argument.
OVXNtpTime OVXEvent_ntpTimeFromNanosec(std::int64_t nanosec) {
    if (nanosec < 0) {
        return OVX_NTP_TIME_INFINITE;
    }
    OVXNtpTime t{};
    t.sec = nanosec / kNsecPerSec;
    t.frac = OVXNtpTime_fractionFromNanosec(static_cast<std::uint32_t>(nanosec % kNsecPerSec));
    return t;
}

// ---- Smart timer -------------------------------------------------------------------

struct OVXEventSmartTimer {
    // Infinite when the creator passed no timeout.
    OVXNtpTime shutdownTimeout;
    // Kept and handed back as an opaque pointer; the timer neither reads nor frees it.
    void *threadListener;
};

OVXEventSmartTimer *OVXEventSmartTimer_new(const OVXNtpTime *shutdownTimeout, void *threadListener) {
    auto *self = OVXOsapiHeap_allocateStructure<OVXEventSmartTimer>("OVXEventSmartTimer");
    if (self == nullptr) {
        OVXLog_moduleMessage(OVXEventLog, OVX_LOG_BIT_EXCEPTION, "OVXEventSmartTimer_new", OVX_LOG_CREATION_FAILURE_s,
                             "smart timer");
        return nullptr;
    }
    self->shutdownTimeout = shutdownTimeout != nullptr ? *shutdownTimeout : OVX_NTP_TIME_INFINITE;
    self->threadListener = threadListener;
    return self;
}

void OVXEventSmartTimer_delete(OVXEventSmartTimer *self) {
    if (self != nullptr) {
        OVXOsapiHeap_freeStructure(self);
    }
}

// The timer argument is ignored, so NULL works too. The time is the same monotonic clock that due
// times are measured on, so its values can be passed to OVXEvent_runBy.
std::int64_t OVXEventSmartTimer_getTime(const OVXEventSmartTimer *) { return OVXOsapi_monotonicNs(); }

OVXNtpTime OVXEventSmartTimer_getShutdownTimeout(const OVXEventSmartTimer *self) {
    return self != nullptr ? self->shutdownTimeout : OVX_NTP_TIME_INFINITE;
}

void *OVXEventSmartTimer_getThreadListener(const OVXEventSmartTimer *self) {
    return self != nullptr ? self->threadListener : nullptr;
}

// ---- Database ----------------------------------------------------------------------

const OVXEventActiveDatabaseProperty OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT = {
    /* tableAllocationBlockSize */ 1024,
    /* initialRecords */ 1024,
    /* maxSkiplistLevel */ 14,
    /* maxWeakReferences */ -1,
    /* initialWeakReferences */ 2049,
    /* thread */ {0, -9999999, -1, {}},
    /* cleanupPeriod */ {61, 0},
    /* threadNameSuffix */ "#####",
};

// The face of a database towards code that posts events. It is a member of its database, so it
// needs no release of its own and is valid only as long as the database is.
struct OVXEvent {
    OVXEventActiveDatabase *owner;
};

// An event lives in two containers: entries holds what to call, by handle, and schedule holds
// when, by due time. Under the mutex, each entry has exactly one schedule node, at the key
// entry.due. The exception is the running event: its node is taken out for the run, while its
// entry stays.
struct OVXEventActiveDatabase {
    struct Entry {
        // Must equal the key of the event's schedule node, since cancel and runBy find the node
        // through it.
        std::int64_t due;
        std::int64_t period;  // 0: one-shot
        OVXEventCallback callback;
        void *data;
        void *param;
    };

    // Read-only after creation.
    REDAWorkerFactory *workerFactory = nullptr;
    REDAExclusiveArea *exclusiveArea = nullptr;
    OVXEventSmartTimer *timer = nullptr;
    OVXEventActiveDatabaseProperty property{};
    OVXOsapiThreadFactory *threadFactory = nullptr;
    // True only for a factory made here by default; one passed in by the caller is never deleted.
    bool ownsThreadFactory = false;
    REDAWorker *threadWorker = nullptr;
    char threadName[16] = {};
    OVXEvent event{};

    // Guarded by mutex.
    OVXEventActiveDatabaseListener listener{};
    std::mutex mutex;
    // Shared by several waiters: the thread waiting for its own pointer or for work, and cancels
    // waiting for a run to end. Hence each signal is notify_all, as notify_one could wake the
    // wrong waiter.
    std::condition_variable wake;
    void *thread = nullptr;
    // Set once thread is filled in. The new thread may start before its creator has stored the
    // pointer, and holds back until then.
    bool threadKnown = false;
    bool stopRequested = false;
    // 0 while no event thread is known: before it has recorded itself and after it has finished.
    std::uint64_t threadId = 0;
    // Starts at 1 because handle 0 stands for no event. It only grows, so a stale handle does not
    // come to mean a later event.
    std::uint64_t nextHandle = 1;
    // A multimap, since several events may share a due time; those run in the order they were
    // inserted.
    std::multimap<std::int64_t, OVXEventHandle> schedule;
    std::unordered_map<OVXEventHandle, Entry> entries;
    // The handle whose callback is under way, 0 when none.
    OVXEventHandle running = 0;
    bool runningCancelled = false;
    // Asked for the running event by OVXEvent_runBy during its run (kForever
    // stands for never; runningMoved tells whether any was asked).
    bool runningMoved = false;
    std::int64_t runningNext = kForever;
    // When the next onWakeup call is due; stays at kForever when the cleanup period is zero or
    // infinite.
    std::int64_t nextWakeup = kForever;
};

namespace {

// The body of the event thread. Each turn does one thing: run the earliest due event, else make
// the periodic wakeup call, else sleep. Callbacks and listeners are called with the mutex
// released, so after each of them the turn ends and the state is read afresh.
void *runDatabase(void *arg) {
    auto *self = static_cast<OVXEventActiveDatabase *>(arg);
    void *thread = nullptr;
    OVXEventActiveDatabaseListener listener{};
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        self->wake.wait(lock, [self] { return self->threadKnown; });
        self->threadId = OVXOsapiThread_getCurrentThreadId();
        thread = self->thread;
        listener = self->listener;
    }
    if (listener.onStarted != nullptr) {
        listener.onStarted(self, listener.onStartedData, thread);
    }
    const std::int64_t cleanup = OVXEvent_ntpTimeToNanosec(&self->property.cleanupPeriod);

    std::unique_lock<std::mutex> lock(self->mutex);
    if (cleanup > 0) {
        self->nextWakeup = OVXOsapi_monotonicNs() + cleanup;
    }
    while (!self->stopRequested) {
        const std::int64_t now = OVXOsapi_monotonicNs();
        // Due events go before the wakeup call, which waits until none is due.
        if (!self->schedule.empty() && self->schedule.begin()->first <= now) {
            const OVXEventHandle id = self->schedule.begin()->second;
            self->schedule.erase(self->schedule.begin());
            // A copy, because the callback runs without the mutex. The entry itself stays in the
            // map during the run: a cancel of the running event only sets a flag, so the lookup
            // after the run finds it.
            const OVXEventActiveDatabase::Entry entry = self->entries.at(id);
            self->running = id;
            self->runningCancelled = false;
            // Cleared for each run, so that only runBy calls made during this run count.
            self->runningMoved = false;
            self->runningNext = kForever;
            lock.unlock();
            // The listener calls the event makes run once it no longer
            // counts as running: a cancel waits for the run, and may hold the
            // area a listener enters.
            std::optional<OVXEventDeferralScope> deferrals(std::in_place);
            const bool again = entry.callback(entry.data, entry.param, self->threadWorker);
            lock.lock();
            // Returning true is not enough to come again: the event also needs a period or a runBy
            // made during the run. A one-shot event can thus repeat by moving itself. A cancel or
            // a stop overrides both.
            if ((entry.period > 0 || self->runningMoved) && again && !self->runningCancelled && !self->stopRequested) {
                auto &stored = self->entries.at(id);
                if (self->runningMoved) {
                    // Takes the place of the period for this round. A value of kForever keeps the
                    // event and its handle alive without a run, until a later runBy moves it.
                    stored.due = self->runningNext;
                } else {
                    // Counted from the planned time, not from the end of the run, so short runs
                    // cause no drift. With due 100 and period 10, a run that ends at 105 gives
                    // 110; one that ends at 135 finds 110 already past and gives 145.
                    stored.due += entry.period;
                    const std::int64_t after = OVXOsapi_monotonicNs();
                    if (stored.due < after) {
                        // A late run does not pile up: the next one keeps the
                        // period from now.
                        stored.due = after + entry.period;
                    }
                }
                try {
                    self->schedule.emplace(stored.due, id);
                } catch (const std::bad_alloc &) {
                    // Without memory for a schedule node the event ends here; its entry goes too,
                    // so the two containers keep matching.
                    self->entries.erase(id);
                }
            } else {
                self->entries.erase(id);
            }
            // Cleared in the same locked section that rescheduled or erased the event. A cancel
            // therefore either sees it running, before its flag is read above, or finds its final
            // state.
            self->running = 0;
            self->wake.notify_all();
            lock.unlock();
            // Ends the deferral scope without the mutex, as the calls it held back may post or
            // cancel events themselves.
            deferrals.reset();
            lock.lock();
            continue;
        }
        if (self->nextWakeup <= now) {
            // Counted from now, so wakeups missed during long runs are not made up for.
            self->nextWakeup = now + cleanup;
            // Copied under the mutex, because setWakeupListener may replace the pair at any time.
            const auto onWakeup = self->listener.onWakeup;
            void *onWakeupData = self->listener.onWakeupData;
            lock.unlock();
            if (onWakeup != nullptr) {
                onWakeup(onWakeupData, self, self->threadWorker);
            }
            lock.lock();
            continue;
        }
        std::int64_t next = self->nextWakeup;
        if (!self->schedule.empty() && self->schedule.begin()->first < next) {
            next = self->schedule.begin()->first;
        }
        // With no wakeup and no event but those due never, only a notification ends the wait.
        if (next >= kForever) {
            self->wake.wait(lock);
        } else {
            // The difference is positive, since both checks above found nothing due at now. Waking
            // early does no harm: the next turn works out everything again.
            self->wake.wait_for(lock, std::chrono::nanoseconds(next - now));
        }
    }
    // Pending events are dropped: nothing runs after the stop.
    self->schedule.clear();
    self->entries.clear();
    self->wake.notify_all();
    listener = self->listener;
    lock.unlock();
    // Still on the event thread, and without the mutex. Posts made from here are refused, because
    // stopRequested is set.
    if (listener.onShutdown != nullptr) {
        listener.onShutdown(self, listener.onShutdownData, thread);
    }
    // Thread ids are reused once a thread has ended.
    REDALeafLock ended(self->mutex);
    self->threadId = 0;
    return nullptr;
}

void logFailure(const char *method, const char *what) {
    OVXLog_moduleMessage(OVXEventLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CREATION_FAILURE_s, what);
}

// Only for a database whose thread never started or has ended, as the thread uses self up to its
// last statement. Also cleans up after a creation that failed halfway.
void destroyDatabase(OVXEventActiveDatabase *self, REDAWorker *worker) {
    REDAWorkerFactory_destroyWorkerEx(self->workerFactory, self->threadWorker, worker);
    if (self->ownsThreadFactory) {
        OVXOsapiThreadFactory_delete(self->threadFactory);
    }
    OVXOsapiHeap_delete(self);
}

}  // namespace

// Builds the parts in the order the thread needs them and starts the thread last; each failure
// undoes what exists and returns NULL. The worker factory and a thread factory passed in are
// borrowed, and must outlive the database because deletion uses them.
OVXEventActiveDatabase *OVXEventActiveDatabase_new(REDAWorkerFactory *workerFactory, REDAExclusiveArea *databaseEA,
                                                   OVXEventSmartTimer *timer,
                                                   const OVXEventActiveDatabaseListener *listener,
                                                   const OVXEventActiveDatabaseProperty *property,
                                                   OVXOsapiThreadFactory *threadFactory, REDAWorker *worker) {
    static const char *const METHOD_NAME = "OVXEventActiveDatabase_new";
    if (workerFactory == nullptr || timer == nullptr) {
        OVXLog_moduleMessage(OVXEventLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             workerFactory == nullptr ? "workerFactory" : "timer");
        return nullptr;
    }
    const OVXEventActiveDatabaseProperty &p =
        property != nullptr ? *property : OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    if (p.maxSkiplistLevel < 1 || p.maxSkiplistLevel > 31 || p.initialRecords < 0 || p.tableAllocationBlockSize < 0) {
        OVXLog_moduleMessage(OVXEventLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             "property");
        return nullptr;
    }
    OVXEventActiveDatabase *self = nullptr;
    // Both a NULL result and a bad_alloc thrown during construction lead to the same failure path.
    try {
        self = OVXOsapiHeap_new<OVXEventActiveDatabase>("OVXEventActiveDatabase");
    } catch (const std::bad_alloc &) {
        self = nullptr;
    }
    if (self == nullptr) {
        logFailure(METHOD_NAME, "active database");
        return nullptr;
    }
    self->workerFactory = workerFactory;
    self->exclusiveArea = databaseEA;
    self->timer = timer;
    self->property = p;
    // The caller's suffix may fill its array; it is terminated here because the formatting below
    // reads it as a string.
    self->property.threadNameSuffix[sizeof self->property.threadNameSuffix - 1] = '\0';
    self->event.owner = self;
    if (listener != nullptr) {
        self->listener = *listener;
    }
    // Cut to the 16 octets of threadName if need be; the default suffix gives "rDtb#####".
    std::snprintf(self->threadName, sizeof self->threadName, "rDtb%s", self->property.threadNameSuffix);
    self->threadFactory = threadFactory;
    if (self->threadFactory == nullptr) {
        self->threadFactory = OVXOsapiThreadFactory_newDefault();
        self->ownsThreadFactory = true;
        if (self->threadFactory == nullptr) {
            logFailure(METHOD_NAME, "thread factory");
            destroyDatabase(self, worker);
            return nullptr;
        }
    }
    // Made before the thread, which passes it to each callback without checking it.
    self->threadWorker = REDAWorkerFactory_createWorker(workerFactory, self->threadName);
    if (self->threadWorker == nullptr) {
        logFailure(METHOD_NAME, "database worker");
        destroyDatabase(self, worker);
        return nullptr;
    }
    void *thread = OVXOsapiThreadFactory_createThread(
        self->threadFactory, self->threadName, self->property.thread.priority,
        static_cast<int>(self->property.thread.mask), self->property.thread.stackSize, &self->property.thread.cpuBitmap,
        runDatabase, self);
    if (thread == nullptr) {
        logFailure(METHOD_NAME, "database thread");
        destroyDatabase(self, worker);
        return nullptr;
    }
    {
        // The thread may already be running and waiting for this. Storing the pointer and the flag
        // under one lock lets it hand the right pointer to onStarted.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->thread = thread;
        self->threadKnown = true;
    }
    self->wake.notify_all();
    return self;
}

// Takes effect from the next wakeup. A call already under way keeps the old function and data, so
// the old data has to stay valid until that call returns.
void OVXEventActiveDatabase_setWakeupListener(OVXEventActiveDatabase *self,
                                              OVXEventActiveDatabaseListener_OnWakeupFunction onWakeup,
                                              void *onWakeupData) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    self->listener.onWakeup = onWakeup;
    self->listener.onWakeupData = onWakeupData;
}

// Only asks for the stop and does not wait for it, so an event may call it too. A callback under
// way finishes, pending events are dropped and later posts fail. Calling it again changes nothing.
bool OVXEventActiveDatabase_shutdown(OVXEventActiveDatabase *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    {
        // Setting the flag under the mutex keeps the thread from checking it, missing the
        // notification and then going to sleep.
        REDALeafLock lock(self->mutex);
        self->stopRequested = true;
    }
    self->wake.notify_all();
    return true;
}

// Refused on the event thread, which cannot destroy itself while it is still running a callback.
// Elsewhere it stops the thread, destroys it and only then frees the database the thread was
// using.
bool OVXEventActiveDatabase_delete(OVXEventActiveDatabase *self, REDAWorker *worker) {
    if (self == nullptr || OVXEvent_isEventThread(&self->event)) {
        OVXLog_moduleMessage(OVXEventLog, OVX_LOG_BIT_EXCEPTION, "OVXEventActiveDatabase_delete",
                             OVX_LOG_DESTRUCTION_FAILURE_s, "active database");
        return false;
    }
    OVXEventActiveDatabase_shutdown(self, worker);
    OVXOsapiThreadFactory_destroyThread(self->threadFactory, self->thread);
    destroyDatabase(self, worker);
    return true;
}

// Reads without the mutex, since the property does not change after creation.
bool OVXEventActiveDatabase_getProperty(const OVXEventActiveDatabase *self, OVXEventActiveDatabaseProperty *property,
                                        REDAWorker *) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    *property = self->property;
    return true;
}

OVXEvent *OVXEventActiveDatabase_getEvent(OVXEventActiveDatabase *self) {
    return self != nullptr ? &self->event : nullptr;
}

REDAExclusiveArea *OVXEventActiveDatabase_getExclusiveArea(const OVXEventActiveDatabase *self) {
    return self != nullptr ? self->exclusiveArea : nullptr;
}

const char *OVXEventActiveDatabase_getThreadName(const OVXEventActiveDatabase *self) {
    return self != nullptr ? self->threadName : nullptr;
}

// ---- Events ------------------------------------------------------------------------

bool OVXEvent_post(OVXEvent *event, OVXEventHandle *handle, const OVXNtpTime *delay, const OVXNtpTime *period,
                   OVXEventCallback callback, void *data, void *param) {
    // Cleared first, so every failure below leaves the caller with handle 0.
    if (handle != nullptr) {
        *handle = 0;
    }
    if (event == nullptr || callback == nullptr) {
        return false;
    }
    OVXEventActiveDatabase *self = event->owner;
    // No delay means due at once. An infinite or unrepresentable delay means never: the event
    // stays pending until runBy gives it a time.
    std::int64_t wait = delay != nullptr ? OVXEvent_ntpTimeToNanosec(delay) : 0;
    if (wait < 0) {
        wait = kForever;
    }
    // A missing, infinite or unrepresentable period makes the event one-shot.
    std::int64_t every = period != nullptr ? OVXEvent_ntpTimeToNanosec(period) : 0;
    if (every < 0) {
        every = 0;
    }
    bool earliest = false;
    {
        REDALeafLock lock(self->mutex);
        if (self->stopRequested) {
            return false;
        }
        const OVXEventHandle id = self->nextHandle++;
        const std::int64_t due = wait >= kForever ? kForever : OVXOsapi_monotonicNs() + wait;
        try {
            // The entry goes in first and is taken out again if the schedule has no memory for its
            // node. The mutex is held throughout, so the thread never meets an event with only one
            // half.
            self->entries.emplace(id, OVXEventActiveDatabase::Entry{due, every, callback, data, param});
            try {
                self->schedule.emplace(due, id);
            } catch (const std::bad_alloc &) {
                self->entries.erase(id);
                return false;
            }
        } catch (const std::bad_alloc &) {
            return false;
        }
        // Stored before the mutex is released. The thread needs the mutex to start the event, so a
        // callback that reads this handle finds it set.
        if (handle != nullptr) {
            *handle = id;
        }
        // The thread sleeps until the earliest time it knows: only a new
        // earliest one needs to wake it.
        earliest = self->schedule.begin()->second == id && due < self->nextWakeup;
    }
    if (earliest) {
        self->wake.notify_all();
    }
    return true;
}

// True only if the event was removed before it could run again. For a running event the result is
// false, but it will not come again, and on any other thread the call returns only after the run
// has ended. The caller must then hold no lock that the callback needs.
bool OVXEvent_cancel(OVXEvent *event, OVXEventHandle handle) {
    if (event == nullptr || handle == 0) {
        return false;
    }
    OVXEventActiveDatabase *self = event->owner;
    // Asked before the lock is taken, because this call locks the same non-recursive mutex.
    const bool onThread = OVXEvent_isEventThread(event);
    std::unique_lock<std::mutex> lock(self->mutex);
    if (self->running == handle) {
        self->runningCancelled = true;
        // On the event thread the running event is the caller's own, and waiting for it would
        // never end.
        if (!onThread) {
            self->wake.wait(lock, [self, handle] { return self->running != handle; });
        }
        return false;
    }
    auto it = self->entries.find(handle);
    if (it == self->entries.end()) {
        return false;
    }
    // Finds the nodes that share the due time, then the one with this handle among them.
    auto range = self->schedule.equal_range(it->second.due);
    for (auto s = range.first; s != range.second; ++s) {
        if (s->second == handle) {
            self->schedule.erase(s);
            break;
        }
    }
    self->entries.erase(it);
    return true;
}

// Brings an event forward to an absolute monotonic time in nanoseconds, and never puts a waiting
// one off. True means the event was known: for a running event the request still depends on its
// callback returning true.
bool OVXEvent_runBy(OVXEvent *event, OVXEventHandle handle, std::int64_t at) {
    if (event == nullptr || handle == 0) {
        return false;
    }
    OVXEventActiveDatabase *self = event->owner;
    if (at < 0 || at > kForever) {
        at = kForever;
    }
    bool earliest = false;
    {
        REDALeafLock lock(self->mutex);
        if (self->running == handle) {
            self->runningMoved = true;
            // The earliest request of the run wins: asking for 500 and then 300 gives 300.
            self->runningNext = std::min(self->runningNext, at);
            return true;
        }
        auto it = self->entries.find(handle);
        if (it == self->entries.end()) {
            return false;
        }
        // Already due by then, so the request is met without a move.
        if (at >= it->second.due) {
            return true;
        }
        auto range = self->schedule.equal_range(it->second.due);
        for (auto s = range.first; s != range.second; ++s) {
            if (s->second == handle) {
                // Moving the node keeps the move from allocating.
                auto node = self->schedule.extract(s);
                // The key may be changed only while the node is outside the map; inserting it
                // again puts it in its new place.
                node.key() = at;
                self->schedule.insert(std::move(node));
                break;
            }
        }
        // Keeps the entry in step with its node's key, which a later cancel or runBy searches by.
        it->second.due = at;
        // The thread sleeps until the earliest time it knows: only a new
        // earliest one needs to wake it.
        earliest = self->schedule.begin()->second == handle && at < self->nextWakeup;
    }
    if (earliest) {
        self->wake.notify_all();
    }
    return true;
}

// True inside event callbacks and listener calls on that thread. It takes the mutex, so it must
// not be called with the mutex held.
bool OVXEvent_isEventThread(const OVXEvent *event) {
    if (event == nullptr) {
        return false;
    }
    OVXEventActiveDatabase *self = event->owner;
    REDALeafLock lock(self->mutex);
    return self->threadId != 0 && self->threadId == OVXOsapiThread_getCurrentThreadId();
}

// Counts events waiting to run, those due never included; the one running now is not counted, as
// its schedule node has been taken out.
std::int32_t OVXEvent_getPendingCount(OVXEvent *event) {
    if (event == nullptr) {
        return 0;
    }
    REDALeafLock lock(event->owner->mutex);
    return static_cast<std::int32_t>(event->owner->schedule.size());
}
