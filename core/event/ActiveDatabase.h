// The participant's active database: one thread per participant that runs
// its timers (one-shot and periodic events) and its periodic clean-up.
//
// The thread is made through a core thread factory (the participant hands
// its thread-factory adapter, so the application's factory creates it) and
// its name carries the participant's thread id. A listener is told, on the
// database thread, when the thread has started and when it is about to
// stop; its wake-up callback runs at every clean-up period.
//
// Shutdown has two phases: OVXEventActiveDatabase_shutdown asks the thread
// to stop (pending events are dropped, new ones refused) and returns at
// once; the listener's on-shutdown callback then runs on the stopping
// thread, which lets the owner wait for it with a timeout.
// OVXEventActiveDatabase_delete joins the thread (the one place where it is
// joined) and frees the database.
//
// Locks: the database's queue mutex is a leaf lock (core/reda/LockOrder.h);
// it is never held while an event or a listener callback runs. Callbacks
// run with the database thread's own worker, holding nothing.
#pragma once

#include <cstdint>

#include "core/osapi/thread/CpuBitmap.h"
#include "core/osapi/thread/ThreadFactory.h"
#include "dds_c/dds_c_time.h"

struct REDAWorker;
struct REDAWorkerFactory;
struct REDAExclusiveArea;
struct OVXEventActiveDatabase;
struct OVXEvent;

// ---- Time ----------------------------------------------------------------------

// Nanoseconds of an NTP time; -1 for the infinite time (seconds at
// OVX_NTP_TIME_SEC_MAX or more) and for a negative one.
std::int64_t OVXEvent_ntpTimeToNanosec(const OVXNtpTime *time);
OVXNtpTime OVXEvent_ntpTimeFromNanosec(std::int64_t nanosec);

// ---- Smart timer -----------------------------------------------------------------

// The time source of a database's events (the monotonic clock) and the
// bound the owner gives the database's shutdown.
struct OVXEventSmartTimer;

// shutdownTimeout NULL means infinite; threadListener is the owner's and is
// only kept. NULL when the heap refuses.
OVXEventSmartTimer *OVXEventSmartTimer_new(const OVXNtpTime *shutdownTimeout, void *threadListener);
void OVXEventSmartTimer_delete(OVXEventSmartTimer *self);
// Monotonic nanoseconds.
std::int64_t OVXEventSmartTimer_getTime(const OVXEventSmartTimer *self);
OVXNtpTime OVXEventSmartTimer_getShutdownTimeout(const OVXEventSmartTimer *self);
void *OVXEventSmartTimer_getThreadListener(const OVXEventSmartTimer *self);

// ---- Database ----------------------------------------------------------------------

struct OVXEventThreadProperty {
    std::uint32_t mask;
    std::int32_t priority;
    std::int32_t stackSize;
    OVXOsapiCpuBitmap cpuBitmap;
};

// Everything is kept and returned by getProperty as given; the thread
// settings and the clean-up period are used, the table settings size the
// event table's first allocation.
struct OVXEventActiveDatabaseProperty {
    std::int32_t tableAllocationBlockSize;
    std::int32_t initialRecords;
    std::int32_t maxSkiplistLevel;   // 1 to 31
    std::int32_t maxWeakReferences;  // -1 unlimited
    std::int32_t initialWeakReferences;
    OVXEventThreadProperty thread;
    // Between two wake-ups of the listener; infinite: no wake-ups.
    OVXNtpTime cleanupPeriod;
    // The participant's thread id; the thread is named "rDtb" followed by it.
    char threadNameSuffix[6];
};

extern const OVXEventActiveDatabaseProperty OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;

// thread is the factory's handle of the database thread.
typedef void (*OVXEventActiveDatabaseListener_OnThreadFunction)(OVXEventActiveDatabase *source, void *listenerData,
                                                                void *thread);
typedef void (*OVXEventActiveDatabaseListener_OnWakeupFunction)(void *listenerData, OVXEventActiveDatabase *source,
                                                                REDAWorker *worker);

// Every slot may be NULL. The record is copied at creation.
struct OVXEventActiveDatabaseListener {
    OVXEventActiveDatabaseListener_OnThreadFunction onShutdown;
    void *onShutdownData;
    OVXEventActiveDatabaseListener_OnThreadFunction onStarted;
    void *onStartedData;
    OVXEventActiveDatabaseListener_OnWakeupFunction onWakeup;
    void *onWakeupData;
};

// Starts the database thread through threadFactory (NULL: a default
// factory of the database's own). The thread's worker comes from
// workerFactory. NULL (logged) for a missing worker factory or timer, a
// property out of range, an exhausted heap or a thread that cannot start.
OVXEventActiveDatabase *OVXEventActiveDatabase_new(REDAWorkerFactory *workerFactory, REDAExclusiveArea *databaseEA,
                                                   OVXEventSmartTimer *timer,
                                                   const OVXEventActiveDatabaseListener *listener,
                                                   const OVXEventActiveDatabaseProperty *property,
                                                   OVXOsapiThreadFactory *threadFactory, REDAWorker *worker);
// Replaces the wake-up slot (the owner completes it once what it wakes
// exists).
void OVXEventActiveDatabase_setWakeupListener(OVXEventActiveDatabase *self,
                                              OVXEventActiveDatabaseListener_OnWakeupFunction onWakeup,
                                              void *onWakeupData);
// Asks the thread to stop; true also when it was asked before. False for
// NULL.
bool OVXEventActiveDatabase_shutdown(OVXEventActiveDatabase *self, REDAWorker *worker);
// Stops the thread if needed, joins it and frees the database. False (and
// nothing done) for NULL or when called on the database thread itself.
bool OVXEventActiveDatabase_delete(OVXEventActiveDatabase *self, REDAWorker *worker);
bool OVXEventActiveDatabase_getProperty(const OVXEventActiveDatabase *self, OVXEventActiveDatabaseProperty *property,
                                        REDAWorker *worker);
// The event object through which others post timers to the thread.
OVXEvent *OVXEventActiveDatabase_getEvent(OVXEventActiveDatabase *self);
REDAExclusiveArea *OVXEventActiveDatabase_getExclusiveArea(const OVXEventActiveDatabase *self);
// The thread's name ("rDtb" and the suffix).
const char *OVXEventActiveDatabase_getThreadName(const OVXEventActiveDatabase *self);

// ---- Events ------------------------------------------------------------------------

// Runs on the database thread with its worker. For a periodic event,
// returning false ends it; a one-shot event's answer is ignored.
typedef bool (*OVXEventCallback)(void *data, void *param, REDAWorker *worker);

// Names a posted event; 0 names none.
typedef std::uint64_t OVXEventHandle;

// Posts callback(data, param) after delay (NULL: now) and, when period is
// given and finite and above zero, again at every period after that. The
// handle goes to *handle when given. False when the database is shutting
// down or the heap refuses.
bool OVXEvent_post(OVXEvent *self, OVXEventHandle *handle, const OVXNtpTime *delay, const OVXNtpTime *period,
                   OVXEventCallback callback, void *data, void *param);
// Removes a posted event. True when it was still pending. When it is
// running on another thread, waits until it has returned: afterwards it
// never runs again. The caller must hold nothing the callback takes. From
// the event's own callback it only stops the repetition.
bool OVXEvent_cancel(OVXEvent *self, OVXEventHandle handle);
// Makes a posted event run no later than at (monotonic nanoseconds, the
// clock of OVXEventSmartTimer_getTime; negative: never, which parks it).
// An earlier run already due stays. Called while the event runs, from any
// thread, it sets when it runs next: the earliest of the times asked during
// the run, and a one-shot event asked so runs again rather than ending
// (a periodic one's period then counts from that run). This lets an owner
// keep one event that runs only when something is due. False when the
// handle names no event. The caller may hold its own leaf locks: the
// database's mutex is taken last and nothing runs under it.
bool OVXEvent_runBy(OVXEvent *self, OVXEventHandle handle, std::int64_t at);
// Whether the calling thread is the database thread.
bool OVXEvent_isEventThread(const OVXEvent *self);
// Events pending (tests and diagnostics).
std::int32_t OVXEvent_getPendingCount(OVXEvent *self);
