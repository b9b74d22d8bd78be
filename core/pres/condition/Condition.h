// Conditions of the presentation layer: a trigger value that wait-sets
// watch. A condition knows the wait-sets it is attached to, so that a change
// of its trigger value wakes them; it may be attached to several wait-sets.
//
// Kinds: guard conditions (trigger set by the application), status
// conditions (trigger = enabled statuses AND status changes) and read or
// index conditions (trigger set by the reader that owns them).
//
// Locks: a condition's own mutex is a leaf lock (core/reda/LockOrder.h): it
// guards the trigger changes, the list of wait-sets and a status
// condition's masks; it is taken before a wait-set's state mutex and never
// held while entering an exclusive area. The trigger value itself is
// atomic, so a waiting thread reads it without the condition's mutex.
//
// A status condition follows its entity's status changes without its
// mutex (an entity's lock never waits on a wake in progress, which holds
// that mutex): the masks and the trigger are atomics, and an
// update stores the trigger again until it agrees with the masks, so that
// racing updates leave the trigger of the last masks. Attaching publishes
// `attached` before it reads the trigger, and an update stores the trigger
// before it reads `attached`: one of the two sees the other, so a rise is
// never missed by a wait-set.
//
// Deferred wakes: an owner that changes triggers under its own lock (a
// reader filing samples) stores them with that lock held, so that a trigger
// never disagrees with what the owner holds, and wakes the wait-sets only
// after it gave the lock back (PRESConditionWakes); the woken thread then
// finds the owner's lock free rather than sleeping on it again at once.
// Between the two the application may detach or delete the condition or its
// wait-sets:
// - the wait-sets are reached only through the condition's list, under its
//   mutex, and a wait-set leaves every list (under each condition's mutex)
//   before it is freed, so a late wake meets only live wait-sets, or none;
// - the condition itself is reference counted: its owner holds one
//   reference, each pending wake another, and the last one frees it. A
//   deleted condition is detached first, so its late wake does nothing.
// A wait that read the trigger before it rose still gets the late wake: the
// wait-set re-reads the triggers after it arms its wake word, and the wake
// bumps that word.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/osapi/Assert.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/Result.h"

struct PRESWaitSet;

enum PRESConditionKind {
    PRES_CONDITION_KIND_GUARD = 1,
    PRES_CONDITION_KIND_STATUS = 2,
    PRES_CONDITION_KIND_READ = 3,
    PRES_CONDITION_KIND_INDEX = 4,
};

struct PRESCondition {
    // Read-only after creation.
    PRESConditionKind kind = PRES_CONDITION_KIND_GUARD;
    // Set by the owner before the condition is shared.
    void *userObject = nullptr;
    // Read-only after creation: the owning entity's area.
    REDAExclusiveArea *exclusiveArea = nullptr;
    std::mutex mutex;
    // Atomic; changed under `mutex`, but by a status condition's entity and
    // by a read condition's reader, under its own lock (see above). A status
    // condition's follows its masks only while it is attached.
    std::atomic<bool> triggerValue{false};
    // Guarded by `mutex`.
    std::vector<PRESWaitSet *> waitSets;
    // Whether waitSets has any, changed under `mutex` with it.
    std::atomic<bool> attached{false};
    // The owner's reference and those of pending deferred wakes.
    std::atomic<std::int32_t> refs{1};
};

// Records whether the condition is attached, after its wait-set list
// changed; the caller holds its mutex.
inline void PRESCondition_noteWaitSetsLocked(PRESCondition *self) {
    OVX_ASSERT_HELD(self->mutex);
    self->attached.store(!self->waitSets.empty(), std::memory_order_seq_cst);
}

struct PRESGuardCondition : PRESCondition {};

// Masks of core status bits (core/pres/condition/StatusKind.h).
struct PRESStatusCondition : PRESCondition {
    // Changed under `mutex`.
    std::atomic<std::uint32_t> enabledStatuses{0};
    // Changed by the entity without `mutex` (see above).
    std::atomic<std::uint32_t> statusChanges{0};
};

// Read and index conditions share one record; a state mask of -1 means any.
// The masks are read-only after creation.
struct PRESPsReadCondition : PRESCondition {
    std::int32_t sampleStateMask = -1;
    std::int32_t viewStateMask = -1;
    std::int32_t instanceStateMask = -1;
    std::int32_t streamKindMask = -1;
};
typedef PRESPsReadCondition PRESPsIndexCondition;

// The part of every core entity that carries its status condition.
struct PRESEntity {
    PRESStatusCondition *statusCondition = nullptr;
};

inline PRESStatusCondition *PRESEntity_getStatusCondition(const PRESEntity *entity) {
    return entity != nullptr ? entity->statusCondition : nullptr;
}

// Base.
bool PRESCondition_get_trigger_value(const PRESCondition *self, REDAWorker *worker);
void *PRESCondition_getUserObject(const PRESCondition *self);
void PRESCondition_setUserObject(PRESCondition *self, void *userObject);
REDAExclusiveArea *PRESCondition_getExclusiveArea(const PRESCondition *self);
bool PRESCondition_is_index_condition(const PRESCondition *self);
bool PRESCondition_isAttached(PRESCondition *self);
// A reference that keeps the condition's memory past its deletion; the
// last one frees it (the owner's, or that of a wake or a detachment under
// way on another thread). Take it only where the condition is known alive:
// under a wait-set's state mutex while it lists the condition, for one.
void PRESCondition_retainI(PRESCondition *self);
void PRESCondition_releaseI(PRESCondition *self);
// Takes the condition off every wait-set that holds it: an entity's status
// condition as the application deletes the entity, since the memory may
// stay until another thread drops the entity's last reference, and a wait
// meanwhile must not report a condition of an entity already gone.
void PRESCondition_detachFromWaitSetsI(PRESCondition *self);
// Sets the trigger value and, when it rises, wakes every wait-set the
// condition is attached to.
void PRESCondition_setTriggerValueI(PRESCondition *self, bool value);
// Sets the trigger value of a read or index condition without waking
// anyone; the caller holds its owner's lock, which orders every change of
// this trigger. True when it rose while the condition is attached: the
// caller must then wake it (PRESConditionWakes_add) once that lock is free.
bool PRESCondition_storeTriggerValueI(PRESCondition *self, bool value);
// Brings a status condition's stored trigger up to its masks, which it does
// not follow while no wait-set holds it; other conditions keep theirs. With
// the condition's mutex, once `attached` is published.
void PRESCondition_settleTriggerLocked(PRESCondition *self);
// Wakes the wait-sets the condition is attached to if its trigger is still
// set; a detached condition wakes nobody.
void PRESCondition_wakeWaitSetsI(PRESCondition *self);

// Wakes owed by conditions whose trigger rose under their owner's lock; the
// owner declares it before taking its lock and runs it after giving it
// back (the destructor runs what is left). Each entry holds a reference to
// its condition. Room for a few: when it is full, a wake is made at once,
// under the owner's lock, which costs time but loses nothing.
struct PRESConditionWakes {
    static constexpr std::size_t kCapacity = 8;
    PRESCondition *conditions[kCapacity];
    std::size_t count = 0;

    PRESConditionWakes() = default;
    PRESConditionWakes(const PRESConditionWakes &) = delete;
    PRESConditionWakes &operator=(const PRESConditionWakes &) = delete;
    ~PRESConditionWakes();
};
void PRESConditionWakes_add(PRESConditionWakes *self, PRESCondition *condition);
void PRESConditionWakes_wakeAll(PRESConditionWakes *self);
// Most filings raise nothing anyone waits for: that costs only the test.
inline void PRESConditionWakes_run(PRESConditionWakes *self) {
    if (self->count != 0) {
        PRESConditionWakes_wakeAll(self);
    }
}
inline PRESConditionWakes::~PRESConditionWakes() { PRESConditionWakes_run(this); }

// Guard conditions. Deletion is refused (PRES_RETCODE_ATTACHED) while the
// condition is attached to a wait-set.
PRESGuardCondition *PRESGuardCondition_new(void *userObject, REDAExclusiveArea *area, REDAWorker *worker);
std::uint32_t PRESGuardCondition_delete(PRESGuardCondition *self, REDAWorker *worker);
std::uint32_t PRESGuardCondition_set_trigger_value(PRESGuardCondition *self, bool value, REDAWorker *worker);

// Status conditions live as long as their entity; deleting one detaches it
// from its wait-sets.
PRESStatusCondition *PRESStatusCondition_new(void *userObject, REDAExclusiveArea *area, REDAWorker *worker);
void PRESStatusCondition_delete(PRESStatusCondition *self, REDAWorker *worker);
void PRESStatusCondition_setUserObject(PRESStatusCondition *self, void *userObject);
std::uint32_t PRESStatusCondition_get_enabled_statuses(PRESStatusCondition *self);
// Sets the enabled statuses. Non-zero changes are the entity's current
// status changes and become the condition's; with 0 the condition keeps
// those it knew. The trigger is then recomputed.
std::uint32_t PRESStatusCondition_set_enabled_statuses(PRESStatusCondition *self, std::uint32_t mask,
                                                       std::uint32_t changes, REDAWorker *worker);
// Records the entity's status changes and recomputes the trigger; nothing
// to do, and no lock taken, when they are those the condition has. An
// entity gives its changes in the order it makes them (under its own lock).
std::uint32_t PRESStatusCondition_set_status_changes(PRESStatusCondition *self, std::uint32_t changes,
                                                     REDAWorker *worker);
// The same without waking: true when the caller must wake the condition
// (PRESConditionWakes_add) once its entity's lock is free.
bool PRESStatusCondition_storeStatusChangesI(PRESStatusCondition *self, std::uint32_t changes);

// Read and index conditions (created by readers); deleting one detaches it
// (it is freed once no deferred wake holds it).
PRESPsReadCondition *PRESPsReadCondition_new(void *userObject, REDAExclusiveArea *area, bool isIndex,
                                             std::int32_t sampleStateMask, std::int32_t viewStateMask,
                                             std::int32_t instanceStateMask, std::int32_t streamKindMask,
                                             REDAWorker *worker);
void PRESPsReadCondition_delete(PRESPsReadCondition *self, REDAWorker *worker);
std::int32_t PRESPsReadCondition_getSampleStateMask(const PRESPsReadCondition *self);
std::int32_t PRESPsReadCondition_getViewStateMask(const PRESPsReadCondition *self);
std::int32_t PRESPsReadCondition_getInstanceStateMask(const PRESPsReadCondition *self);
std::int32_t PRESPsReadCondition_getStreamKindMask(const PRESPsReadCondition *self);
std::int32_t PRESPsIndexCondition_getSampleStateMask(const PRESPsIndexCondition *self);
std::int32_t PRESPsIndexCondition_getViewStateMask(const PRESPsIndexCondition *self);
std::int32_t PRESPsIndexCondition_getInstanceStateMask(const PRESPsIndexCondition *self);
