// Guard, status and read conditions: their trigger values, the wait-sets
// they wake and the reference count that lets a deferred wake outlive the
// condition's deletion.
#include "core/pres/condition/Condition.h"

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/pres/condition/WaitSet.h"
#include "core/reda/LockOrder.h"

namespace {

template <typename T>
T *newCondition(PRESConditionKind kind, void *userObject, REDAExclusiveArea *area, const char *typeName) {
    T *self = OVXOsapiHeap_new<T>(typeName);
    if (self != nullptr) {
        self->kind = kind;
        self->userObject = userObject;
        self->exclusiveArea = area;
    }
    return self;
}

void freeCondition(PRESCondition *self) {
    switch (self->kind) {
        case PRES_CONDITION_KIND_GUARD:
            OVXOsapiHeap_delete(static_cast<PRESGuardCondition *>(self));
            break;
        case PRES_CONDITION_KIND_STATUS:
            OVXOsapiHeap_delete(static_cast<PRESStatusCondition *>(self));
            break;
        case PRES_CONDITION_KIND_READ:
        case PRES_CONDITION_KIND_INDEX:
            OVXOsapiHeap_delete(static_cast<PRESPsReadCondition *>(self));
            break;
    }
}

}  // namespace

void PRESCondition_retainI(PRESCondition *self) { self->refs.fetch_add(1, std::memory_order_relaxed); }

void PRESCondition_releaseI(PRESCondition *self) {
    const std::int32_t before = self->refs.fetch_sub(1, std::memory_order_acq_rel);
    OVX_ASSERT(before > 0);
    if (before == 1) {
        freeCondition(self);
    }
}

namespace {

// Detaches the condition from every wait-set, then gives up the owner's
// reference.
void deleteDetached(PRESCondition *self) {
    if (self == nullptr) {
        return;
    }
    PRESCondition_detachFromWaitSetsI(self);
    PRESCondition_releaseI(self);
}

}  // namespace

void PRESCondition_detachFromWaitSetsI(PRESCondition *self) {
    REDALeafLock lock(self->mutex);
    for (PRESWaitSet *waitSet : self->waitSets) {
        PRESWaitSet_forgetConditionI(waitSet, self);
    }
    self->waitSets.clear();
    PRESCondition_noteWaitSetsLocked(self);
}

namespace {

bool statusTrigger(const PRESStatusCondition *self) {
    return (self->enabledStatuses.load(std::memory_order_seq_cst) &
            self->statusChanges.load(std::memory_order_seq_cst)) != 0;
}

}  // namespace

bool PRESCondition_get_trigger_value(const PRESCondition *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    // A status condition's masks are its trigger: the stored one is kept
    // only while a wait-set holds the condition.
    if (self->kind == PRES_CONDITION_KIND_STATUS) {
        return statusTrigger(static_cast<const PRESStatusCondition *>(self));
    }
    return self->triggerValue.load(std::memory_order_acquire);
}

void *PRESCondition_getUserObject(const PRESCondition *self) { return self != nullptr ? self->userObject : nullptr; }

void PRESCondition_setUserObject(PRESCondition *self, void *userObject) {
    if (self != nullptr) {
        self->userObject = userObject;
    }
}

REDAExclusiveArea *PRESCondition_getExclusiveArea(const PRESCondition *self) {
    return self != nullptr ? self->exclusiveArea : nullptr;
}

bool PRESCondition_is_index_condition(const PRESCondition *self) {
    return self != nullptr && self->kind == PRES_CONDITION_KIND_INDEX;
}

bool PRESCondition_isAttached(PRESCondition *self) {
    REDALeafLock lock(self->mutex);
    return !self->waitSets.empty();
}

namespace {

// The caller holds the condition's mutex.
void wakeWaitSetsLocked(PRESCondition *self) {
    OVX_ASSERT_HELD(self->mutex);
    for (PRESWaitSet *waitSet : self->waitSets) {
        PRESWaitSet_onConditionTriggeredI(waitSet, self);
    }
}

// The caller holds the condition's mutex.
void setTriggerLocked(PRESCondition *self, bool value) {
    OVX_ASSERT_HELD(self->mutex);
    const bool previous = self->triggerValue.exchange(value, std::memory_order_acq_rel);
    if (value && !previous) {
        wakeWaitSetsLocked(self);
    }
}

// Stores the trigger that the masks give until it agrees with them, so that
// of racing updates the last masks decide; true when it rose.
bool settleStatusTrigger(PRESStatusCondition *self) {
    bool rose = false;
    for (;;) {
        const bool value = statusTrigger(self);
        const bool previous = self->triggerValue.exchange(value, std::memory_order_seq_cst);
        rose = rose || (value && !previous);
        if (statusTrigger(self) == self->triggerValue.load(std::memory_order_seq_cst)) {
            return rose;
        }
    }
}

}  // namespace

void PRESCondition_settleTriggerLocked(PRESCondition *self) {
    OVX_ASSERT_HELD(self->mutex);
    if (self->kind == PRES_CONDITION_KIND_STATUS) {
        settleStatusTrigger(static_cast<PRESStatusCondition *>(self));
    }
}

void PRESCondition_setTriggerValueI(PRESCondition *self, bool value) {
    REDALeafLock lock(self->mutex);
    setTriggerLocked(self, value);
}

bool PRESCondition_storeTriggerValueI(PRESCondition *self, bool value) {
    // Stored before `attached` is read, as an attach publishes `attached`
    // before it reads the trigger: of a rise and an attach, one sees the
    // other.
    const bool previous = self->triggerValue.exchange(value, std::memory_order_seq_cst);
    return value && !previous && self->attached.load(std::memory_order_seq_cst);
}

void PRESCondition_wakeWaitSetsI(PRESCondition *self) {
    REDALeafLock lock(self->mutex);
    if (self->triggerValue.load(std::memory_order_seq_cst)) {
        wakeWaitSetsLocked(self);
    }
}

void PRESConditionWakes_add(PRESConditionWakes *self, PRESCondition *condition) {
    if (self->count == PRESConditionWakes::kCapacity) {
        PRESCondition_wakeWaitSetsI(condition);
        return;
    }
    PRESCondition_retainI(condition);
    OVX_ASSERT(self->count < PRESConditionWakes::kCapacity);
    self->conditions[self->count++] = condition;
}

void PRESConditionWakes_wakeAll(PRESConditionWakes *self) {
    for (std::size_t i = 0; i < self->count; ++i) {
        PRESCondition_wakeWaitSetsI(self->conditions[i]);
        PRESCondition_releaseI(self->conditions[i]);
    }
    self->count = 0;
}

PRESGuardCondition *PRESGuardCondition_new(void *userObject, REDAExclusiveArea *area, REDAWorker *) {
    return newCondition<PRESGuardCondition>(PRES_CONDITION_KIND_GUARD, userObject, area, "PRESGuardCondition");
}

std::uint32_t PRESGuardCondition_delete(PRESGuardCondition *self, REDAWorker *) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    if (PRESCondition_isAttached(self)) {
        return PRES_RETCODE_ATTACHED;
    }
    PRESCondition_releaseI(self);
    return PRES_RETCODE_OK;
}

std::uint32_t PRESGuardCondition_set_trigger_value(PRESGuardCondition *self, bool value, REDAWorker *) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    PRESCondition_setTriggerValueI(self, value);
    return PRES_RETCODE_OK;
}

PRESStatusCondition *PRESStatusCondition_new(void *userObject, REDAExclusiveArea *area, REDAWorker *) {
    return newCondition<PRESStatusCondition>(PRES_CONDITION_KIND_STATUS, userObject, area, "PRESStatusCondition");
}

void PRESStatusCondition_delete(PRESStatusCondition *self, REDAWorker *) { deleteDetached(self); }

void PRESStatusCondition_setUserObject(PRESStatusCondition *self, void *userObject) {
    PRESCondition_setUserObject(self, userObject);
}

std::uint32_t PRESStatusCondition_get_enabled_statuses(PRESStatusCondition *self) {
    if (self == nullptr) {
        return 0;
    }
    return self->enabledStatuses.load(std::memory_order_seq_cst);
}

namespace {

// Applies new enabled statuses and/or changes and recomputes the trigger;
// true when it rose. The caller holds the condition's mutex.
bool updateStatusLocked(PRESStatusCondition *self, const std::uint32_t *mask, const std::uint32_t *changes) {
    OVX_ASSERT_HELD(self->mutex);
    if (mask != nullptr) {
        self->enabledStatuses.store(*mask, std::memory_order_seq_cst);
    }
    if (changes != nullptr) {
        self->statusChanges.store(*changes, std::memory_order_seq_cst);
    }
    return settleStatusTrigger(self);
}

std::uint32_t updateStatus(PRESStatusCondition *self, const std::uint32_t *mask, const std::uint32_t *changes) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    REDALeafLock lock(self->mutex);
    if (updateStatusLocked(self, mask, changes)) {
        wakeWaitSetsLocked(self);
    }
    return PRES_RETCODE_OK;
}

// Records the entity's changes without the condition's mutex, so that an
// entity's lock never waits on a wake in progress; true when the attached
// wait-sets are owed a wake.
bool storeStatusChanges(PRESStatusCondition *self, std::uint32_t changes) {
    // The trigger follows the stored changes after every update, so equal
    // changes leave it as it is.
    if (self->statusChanges.load(std::memory_order_seq_cst) == changes) {
        return false;
    }
    const bool wasAttached = self->attached.load(std::memory_order_seq_cst);
    self->statusChanges.store(changes, std::memory_order_seq_cst);
    // Held by no wait-set, before the store and after it: nobody reads the
    // stored trigger, and an attach that comes now settles it from the masks
    // (it publishes `attached` before it reads them), so this store is all
    // an entity's status change costs.
    if (!wasAttached && !self->attached.load(std::memory_order_seq_cst)) {
        return false;
    }
    // Of racing settles (ours, a change of the enabled statuses) the one
    // that raised the trigger owes the wake.
    const bool rose = settleStatusTrigger(self);
    // Attached meanwhile: the wait-set may have read the trigger before it
    // rose.
    return self->attached.load(std::memory_order_seq_cst) && (rose || !wasAttached) &&
           self->triggerValue.load(std::memory_order_seq_cst);
}

}  // namespace

std::uint32_t PRESStatusCondition_set_enabled_statuses(PRESStatusCondition *self, std::uint32_t mask,
                                                       std::uint32_t changes, REDAWorker *) {
    return updateStatus(self, &mask, changes != 0 ? &changes : nullptr);
}

std::uint32_t PRESStatusCondition_set_status_changes(PRESStatusCondition *self, std::uint32_t changes, REDAWorker *) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    if (storeStatusChanges(self, changes)) {
        PRESCondition_wakeWaitSetsI(self);
    }
    return PRES_RETCODE_OK;
}

bool PRESStatusCondition_storeStatusChangesI(PRESStatusCondition *self, std::uint32_t changes) {
    return self != nullptr && storeStatusChanges(self, changes);
}

PRESPsReadCondition *PRESPsReadCondition_new(void *userObject, REDAExclusiveArea *area, bool isIndex,
                                             std::int32_t sampleStateMask, std::int32_t viewStateMask,
                                             std::int32_t instanceStateMask, std::int32_t streamKindMask,
                                             REDAWorker *) {
    PRESPsReadCondition *self = newCondition<PRESPsReadCondition>(
        isIndex ? PRES_CONDITION_KIND_INDEX : PRES_CONDITION_KIND_READ, userObject, area, "PRESPsReadCondition");
    if (self != nullptr) {
        self->sampleStateMask = sampleStateMask;
        self->viewStateMask = viewStateMask;
        self->instanceStateMask = instanceStateMask;
        self->streamKindMask = streamKindMask;
    }
    return self;
}

void PRESPsReadCondition_delete(PRESPsReadCondition *self, REDAWorker *) { deleteDetached(self); }

std::int32_t PRESPsReadCondition_getSampleStateMask(const PRESPsReadCondition *self) { return self->sampleStateMask; }
std::int32_t PRESPsReadCondition_getViewStateMask(const PRESPsReadCondition *self) { return self->viewStateMask; }
std::int32_t PRESPsReadCondition_getInstanceStateMask(const PRESPsReadCondition *self) {
    return self->instanceStateMask;
}
std::int32_t PRESPsReadCondition_getStreamKindMask(const PRESPsReadCondition *self) { return self->streamKindMask; }
std::int32_t PRESPsIndexCondition_getSampleStateMask(const PRESPsIndexCondition *self) { return self->sampleStateMask; }
std::int32_t PRESPsIndexCondition_getViewStateMask(const PRESPsIndexCondition *self) { return self->viewStateMask; }
std::int32_t PRESPsIndexCondition_getInstanceStateMask(const PRESPsIndexCondition *self) {
    return self->instanceStateMask;
}
