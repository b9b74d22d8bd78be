// Every lock of the library, in the one order in which a thread may take
// them. A thread that holds a lock takes only locks further down this list.
//
//  0. A participant's deletion mutex (DDS_ParticipantLifecycle::
//     deletion_mutex, re-entrant): taken with no other lock held, by the
//     participant's destruction until its teardown and by the deletion of
//     its contents.
//  1. The type-code factory's process lock (OVX_TypeCodeFactory_g_lock).
//  2. The process-wide lock (OVXOsapi_global_lock): factory singleton,
//     participant globals reference count; re-entrant.
//  3. The participant-globals mutex (DDS_DomainParticipantGlobals::mutex).
//  4. The participant-factory mutex (DDS_DomainParticipantFactoryImpl::mutex).
//  5. Exclusive areas, entered with a worker in increasing level (the levels
//     below). Debug builds refuse an enter out of order.
//     An asynchronous wait-set's synchronizer and critical section come
//     first, at their configured levels (default 1 and 2).
//  6. Leaf locks: taken last and never held while entering an exclusive
//     area or taking any lock above. Debug builds refuse an exclusive-area
//     enter by a thread that holds one (REDALeafLock counts them):
//       - a condition's mutex (PRESCondition::mutex), then
//       - a wait-set's state mutex (PRESWaitSet::stateMutex);
//       - the registry, RTPS-identifier-generator, logger and file-set
//         device mutexes, the monitoring mutexes, and the core's internal
//         locks (worker factory, heap, logger devices), none of which is
//         held while another lock is taken.
//
// docs/locks.md has the same order as a table, with what each lock guards.
#pragma once

#include <mutex>

// Exclusive-area levels.
enum : int {
    REDA_EA_LEVEL_DP_TABLE = 10,
    REDA_EA_LEVEL_SUBSCRIBER = 20,
    REDA_EA_LEVEL_PUBLISHER = 30,
    // A guard or counting condition's area, and the participant's record.
    REDA_EA_LEVEL_CONDITION = 40,
    REDA_EA_LEVEL_DP_RECORD = 40,
    REDA_EA_LEVEL_NETIO_RECEIVER = 45,
    REDA_EA_LEVEL_DP_DB = 50,
    REDA_EA_LEVEL_WAITSET = 70,
    // An asynchronous wait-set's areas take the level of its property
    // (default 1): the synchronizer that level, the critical section one
    // more. A pool thread holds the synchronizer while it waits on the
    // wait-set (level 70) and enters the critical section under it; the
    // critical section is held while a condition's area (40) and the
    // wait-set's (70) are entered, so the level must stay below 39.
    REDA_EA_LEVEL_ASYNC_WAITSET_DEFAULT = 1,
};

#ifdef DDS_C_DEBUG_CHECKS
// How many leaf locks the calling thread holds.
inline thread_local int REDALeafLock_g_heldByThread = 0;
#endif

inline int REDALeafLock_heldByThread() {
#ifdef DDS_C_DEBUG_CHECKS
    return REDALeafLock_g_heldByThread;
#else
    return 0;
#endif
}

// Holds a leaf mutex for a scope. Use it in place of std::lock_guard on the
// library's plain mutexes, so that debug builds know the thread holds one.
class REDALeafLock {
public:
    explicit REDALeafLock(std::mutex &mutex) : mutex_(mutex) {
        mutex_.lock();
#ifdef DDS_C_DEBUG_CHECKS
        ++REDALeafLock_g_heldByThread;
#endif
    }
    ~REDALeafLock() {
#ifdef DDS_C_DEBUG_CHECKS
        --REDALeafLock_g_heldByThread;
#endif
        mutex_.unlock();
    }
    REDALeafLock(const REDALeafLock &) = delete;
    REDALeafLock &operator=(const REDALeafLock &) = delete;

private:
    std::mutex &mutex_;
};
