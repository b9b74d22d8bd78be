// Conditions: guard and counting conditions, the handler every condition
// may carry, and the status mask translation to the core. Read conditions
// are the readers'; only their accessors are here.
#include "src/infrastructure/entity/Condition.h"

#include <atomic>
#include <limits>

#include "core/osapi/Heap.h"
#include "core/pres/condition/StatusKind.h"
#include "core/reda/LockGuard.h"
#include "core/reda/LockOrder.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/FactoryAccess.h"

namespace {

// Builds guard and counting conditions on a core guard condition, and supplies the worker,
// trigger, handler and dispatch functions that work on a condition of either kind. Creation takes
// a reference on the participant globals, an exclusive area and a core condition, then installs a
// handler that does nothing; releaseGuardParts gives these back, core first. A counting condition
// drives the core trigger from its count, changing both inside its area. Dispatch checks the
// trigger, copies the handler under the area and calls it with the area released. The status table
// serves the mask translation in both directions, and the read condition getters turn core state
// masks into DDS ones.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
constexpr const char *kConditionAreaName = "DDS_CONDITION_EA";

// DDS status bit, core status bit.
struct StatusBit {
    DDS_StatusMask dds;
    std::uint32_t core;
};

// Both translations walk this table and silently drop a bit that has no row, so a new status needs
// a row here to pass in either direction.
constexpr StatusBit kStatusBits[] = {
    {DDS_INCONSISTENT_TOPIC_STATUS, PRES_STATUS_INCONSISTENT_TOPIC},
    {DDS_OFFERED_DEADLINE_MISSED_STATUS, PRES_STATUS_OFFERED_DEADLINE_MISSED},
    {DDS_REQUESTED_DEADLINE_MISSED_STATUS, PRES_STATUS_REQUESTED_DEADLINE_MISSED},
    {DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, PRES_STATUS_OFFERED_INCOMPATIBLE_QOS},
    {DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS},
    {DDS_SAMPLE_LOST_STATUS, PRES_STATUS_SAMPLE_LOST},
    {DDS_SAMPLE_REJECTED_STATUS, PRES_STATUS_SAMPLE_REJECTED},
    {DDS_DATA_ON_READERS_STATUS, PRES_STATUS_DATA_ON_READERS},
    {DDS_DATA_AVAILABLE_STATUS, PRES_STATUS_DATA_AVAILABLE},
    {DDS_LIVELINESS_LOST_STATUS, PRES_STATUS_LIVELINESS_LOST},
    {DDS_LIVELINESS_CHANGED_STATUS, PRES_STATUS_LIVELINESS_CHANGED},
    {DDS_PUBLICATION_MATCHED_STATUS, PRES_STATUS_PUBLICATION_MATCHED},
    {DDS_SUBSCRIPTION_MATCHED_STATUS, PRES_STATUS_SUBSCRIPTION_MATCHED},
    {DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS, PRES_STATUS_DATA_WRITER_EMPTY_VIRTUAL_WRITER},
    {DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS, PRES_STATUS_INVALID_LOCAL_ADVANCE_NOTICE},
    {DDS_SERVICE_REQUEST_ACCEPTED_STATUS, PRES_STATUS_SERVICE_REQUEST_ACCEPTED},
    {DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS, PRES_STATUS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT},
    {DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS, PRES_STATUS_DATA_WRITER_INSTANCE_REPLACED},
    {DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS, PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED},
    {DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED},
    {DDS_WRITER_SERVICE_CALLBACKS_STATUS_BIT, PRES_STATUS_WRITER_SERVICE_CALLBACKS},
    {DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS, PRES_STATUS_DATA_WRITER_SAMPLE_REMOVED},
};

void logAreaFailure(const char *method, const OVXLogMessageTemplate &tmpl) {
    DDSLog_exception(kSubmodule, method, tmpl, "Condition EA.");
}

// Releases the participant-globals reference of a condition.
bool releaseGlobals(const char *method) {
    // Balances exactly one successful takeGlobals; calling it without one would give back a
    // reference that another holder still counts on.
    if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "participant globals");
        return false;
    }
    return true;
}

// Once this has succeeded, every failing exit of a constructor must give the reference back: the
// guard condition does so step by step, the counting condition through finalizeCounting.
bool takeGlobals(const char *method) {
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "participant globals");
        return false;
    }
    return true;
}

// Installs the default handler on a new condition; logs a failure.
bool installDefaultHandler(DDS_Condition *condition, const char *method) {
    // A null handler makes set_handler store the one that does nothing. The core condition must
    // already be in place, because set_handler takes the area to lock from it.
    if (DDS_Condition_set_handler(condition, nullptr) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_SET_FAILURE_s, "handler to NULL");
        DDSLog_exception(kSubmodule, method, OVX_LOG_INIT_FAILURE_s, "Condition");
        return false;
    }
    return true;
}

// Deletes the core part, the area and the globals reference of a guard or
// counting condition (not the block). The core condition is refused while
// it is attached to a wait-set; then nothing is released.
DDS_ReturnCode_t releaseGuardParts(DDS_Condition *condition, REDAExclusiveArea **area, const char *method) {
    auto *core = static_cast<PRESGuardCondition *>(condition->_presentation_condition);
    // Only the core condition needs a worker; a condition whose creation
    // stopped before it still gives its area and reference back.
    if (core != nullptr) {
        REDAWorker *worker = DDS_Condition_get_workerI(condition);
        if (worker == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "worker");
            return DDS_RETCODE_ERROR;
        }
        // Tried before anything else is released. If the core refuses, the area and the globals
        // reference are still there, so the condition keeps working and can be deleted after it
        // has been detached.
        const std::uint32_t coreResult = PRESGuardCondition_delete(core, worker);
        if (coreResult != PRES_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_DESTRUCTION_FAILURE_s, "PRESGuardCondition");
            // Only the attached case is something the caller can put right, so it alone gets its
            // own return code.
            return coreResult == PRES_RETCODE_ATTACHED ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_ERROR;
        }
        // Cleared at once, so that a later pass through this function does not delete the core a
        // second time.
        condition->_presentation_condition = nullptr;
    }
    // Follows the core condition, which was created on this area and must not outlive it.
    DDS_DomainParticipantFactory_destroy_EA(condition->_factory, *area);
    *area = nullptr;
    return releaseGlobals(method) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// Count changes run inside the condition's area with the calling thread's
// worker.
template <typename Change>
DDS_ReturnCode_t changeCount(DDS_CountingCondition *self, DDS_Long n, const char *method, Change change) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A negative n would let increment lower the count and decrement raise it past their checks.
    // It would also make the limit computed in increment, the maximum minus n, overflow by itself.
    if (n < 0) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_Condition_get_workerI(&self->_as_condition);
    // Covers reading the count, switching the trigger and storing the count as one step. Without
    // it two threads could both read 0, both add 1 and leave 1 instead of 2.
    REDALockGuard area(worker, self->_ea);
    if (!area.held()) {
        logAreaFailure(method, OVX_LOG_FAILED_TO_LOCK_TEMPLATE);
        return DDS_RETCODE_ERROR;
    }
    auto *core = static_cast<PRESGuardCondition *>(self->_as_condition._presentation_condition);
    // Atomic although the area is held, because get_count reads the field without entering the
    // area.
    std::atomic_ref<DDS_Long> count(self->_count);
    const DDS_ReturnCode_t result = change(count, core, worker);
    // Released by hand rather than left to the guard, so that a failure can be reported. It then
    // replaces the result, although the count may already have changed.
    if (!area.release()) {
        logAreaFailure(method, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE);
        return DDS_RETCODE_ERROR;
    }
    return result;
}

// The counting condition's teardown without freeing the block.
DDS_ReturnCode_t finalizeCounting(DDS_CountingCondition *self, const char *method) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A finalized condition holds nothing any more (its factory field is
    // cleared last): finalizing it again releases nothing twice.
    if (self->_factory == nullptr) {
        return DDS_RETCODE_OK;
    }
    // Creation fills in the inner factory only once the core condition exists. When it stopped
    // earlier, releaseGuardParts would otherwise find no factory with which to destroy the area.
    if (self->_as_condition._factory == nullptr) {
        self->_as_condition._factory = self->_factory;
    }
    const DDS_ReturnCode_t result = releaseGuardParts(&self->_as_condition, &self->_ea, method);
    if (result == DDS_RETCODE_OK) {
        // Cleared on success only. A condition refused because it is attached keeps its factory,
        // so finalizing it again after the detach does the real work.
        self->_factory = nullptr;
    }
    return result;
}

}  // namespace

// Adds the core counterpart of each DDS bit that is set, so a mask of 0 gives 0 and a bit outside
// the table adds nothing.
std::uint32_t DDS_StatusMask_get_presentation_maskI(DDS_StatusMask mask) {
    std::uint32_t core = 0;
    for (const StatusBit &bit : kStatusBits) {
        if (mask & bit.dds) {
            core |= bit.core;
        }
    }
    return core;
}

// The same walk in the other direction; a core bit outside the table is left out of the result.
DDS_StatusMask DDS_StatusMask_from_presentation_maskI(std::uint32_t presentationMask) {
    DDS_StatusMask mask = 0;
    for (const StatusBit &bit : kStatusBits) {
        if (presentationMask & bit.core) {
            mask |= bit.dds;
        }
    }
    return mask;
}

DDS_DomainParticipantFactory *DDS_Condition_get_participant_factoryI(DDS_Condition *self) {
    // Any thread may be the first to need the factory: store it atomically.
    std::atomic_ref<DDS_DomainParticipantFactory *> field(self->_factory);
    // Pairs with the release store below, so a thread that sees the pointer also sees what was
    // written before it was stored. Two threads may both find null and both ask for the instance;
    // no lock is needed for that.
    DDS_DomainParticipantFactory *factory = field.load(std::memory_order_acquire);
    if (factory == nullptr) {
        factory = DDS_FactoryAccess_instanceI();
        // Nothing is stored on failure, so the next call tries again.
        if (factory == nullptr) {
            DDSLog_exception(kSubmodule, "DDS_Condition_get_participant_factoryI", DDS_LOG_GET_FAILURE_s, "factory");
            return nullptr;
        }
        field.store(factory, std::memory_order_release);
    }
    return factory;
}

// Returns the worker for the calling thread, so the result should not be kept for use on another
// one. The result is null only when neither the globals nor the factory can supply a worker.
REDAWorker *DDS_Condition_get_workerI(DDS_Condition *self) {
    // A condition holds a reference on the globals, not on the factory, and
    // may outlive the factory: its worker comes from the globals whenever
    // they have their worker factory, so a finalized factory is never used.
    REDAWorker *worker =
        DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
    if (worker != nullptr) {
        return worker;
    }
    // Reached only when the globals gave no worker; this may also fill in the condition's factory
    // field as a side effect.
    DDS_DomainParticipantFactory *factory = DDS_Condition_get_participant_factoryI(self);
    return factory != nullptr ? DDS_DomainParticipantFactory_get_workerI(factory) : nullptr;
}

void *DDS_Condition_get_user_objectI(DDS_Condition *self) { return self->_user_object; }

void DDS_Condition_set_user_objectI(DDS_Condition *self, void *userObject) { self->_user_object = userObject; }

// Stands in for a missing handler, so that dispatch has a function to call for a condition nobody
// has set up.
extern "C" DDS_C_API void DDS_NoOpConditionHandler_onConditionTriggered(void *, DDS_Condition *) {}

// False also stands for a null condition and for a missing worker; only the log tells these from a
// condition that is not triggered.
extern "C" DDS_C_API DDS_Boolean DDS_Condition_get_trigger_value(DDS_Condition *self) {
    static const char *const METHOD_NAME = "DDS_Condition_get_trigger_value";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    REDAWorker *worker = DDS_Condition_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_BOOLEAN_FALSE;
    }
    return PRESCondition_get_trigger_value(self->_presentation_condition, worker) ? DDS_BOOLEAN_TRUE
                                                                                  : DDS_BOOLEAN_FALSE;
}

// Copies the handler struct, so the caller's struct may be temporary, but handler_data is kept as
// a bare pointer and must stay valid while the handler can still be called. A null handler
// restores the one that does nothing.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Condition_set_handler(DDS_Condition *self,
                                                                const DDS_ConditionHandler *handler) {
    static const char *const METHOD_NAME = "DDS_Condition_set_handler";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The area comes from the core condition and not from an _ea field, because this function
    // accepts conditions of every kind and the common part holds no area.
    REDALockGuard area(DDS_Condition_get_workerI(self), PRESCondition_getExclusiveArea(self->_presentation_condition));
    if (!area.held()) {
        logAreaFailure(METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE);
        return DDS_RETCODE_ERROR;
    }
    self->_handler =
        handler != nullptr ? *handler : DDS_ConditionHandler{nullptr, DDS_NoOpConditionHandler_onConditionTriggered};
    // When this fails the new handler is already stored, although the caller gets an error.
    if (!area.release()) {
        logAreaFailure(METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Returns a copy taken under the area. On a null condition or a failed lock both members are null,
// which dispatch recognises and skips.
extern "C" DDS_C_API DDS_ConditionHandler DDS_Condition_get_handler(DDS_Condition *self) {
    static const char *const METHOD_NAME = "DDS_Condition_get_handler";
    DDS_ConditionHandler handler{nullptr, nullptr};
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return handler;
    }
    REDALockGuard area(DDS_Condition_get_workerI(self), PRESCondition_getExclusiveArea(self->_presentation_condition));
    if (!area.held()) {
        logAreaFailure(METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE);
        return handler;
    }
    handler = self->_handler;
    // A failed release is only logged: the copy is complete by then and is still returned.
    if (!area.release()) {
        logAreaFailure(METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE);
    }
    return handler;
}

// The handler runs after the area was released, so it may change this condition's trigger or
// handler itself. A thread that has already taken its copy can still call the old handler after
// set_handler returns, so the old handler_data must outlive such a call. Nothing here resets the
// trigger; a guard condition stays triggered until it is set to false.
extern "C" DDS_C_API void DDS_Condition_dispatch(DDS_Condition *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_Condition_dispatch", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!DDS_Condition_get_trigger_value(self)) {
        return;
    }
    // A copy taken under the condition's area: set_handler may replace the
    // handler while a wait-set thread dispatches.
    const DDS_ConditionHandler handler = DDS_Condition_get_handler(self);
    // Null when the handler could not be read, or when the caller installed a struct without a
    // function.
    if (handler.on_condition_triggered != nullptr) {
        handler.on_condition_triggered(handler.handler_data, self);
    }
}

extern "C" DDS_C_API DDS_GuardCondition *DDS_GuardCondition_new(void) {
    DDS_DomainParticipantFactory *factory = DDS_FactoryAccess_instanceI();
    // Has to be tested here, since DDS_GuardCondition_newI uses the factory without checking it.
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_GuardCondition_new", DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    return DDS_GuardCondition_newI(factory, nullptr);
}

// Takes the globals reference, worker, area, block and core condition in that order. Until the
// fields are filled in, each failing step undoes by hand exactly what came before it, so a step
// added in between needs its undo in every later branch.
DDS_GuardCondition *DDS_GuardCondition_newI(DDS_DomainParticipantFactory *factory, void *userObject) {
    static const char *const METHOD_NAME = "DDS_GuardCondition_newI";
    if (!takeGlobals(METHOD_NAME)) {
        return nullptr;
    }
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "worker");
        releaseGlobals(METHOD_NAME);
        return nullptr;
    }
    REDAExclusiveArea *area =
        DDS_DomainParticipantFactory_create_EA(factory, REDA_EA_LEVEL_CONDITION, kConditionAreaName);
    if (area == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, kConditionAreaName);
        releaseGlobals(METHOD_NAME);
        return nullptr;
    }
    auto *self = OVXOsapiHeap_allocateStructure<DDS_GuardCondition>("DDS_GuardCondition");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "Guard Condition");
        DDS_DomainParticipantFactory_destroy_EA(factory, area);
        releaseGlobals(METHOD_NAME);
        return nullptr;
    }
    *self = DDS_GuardCondition{};
    PRESGuardCondition *core = PRESGuardCondition_new(self, area, worker);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "Presentation Guard Condition");
        OVXOsapiHeap_freeStructure(self);
        DDS_DomainParticipantFactory_destroy_EA(factory, area);
        releaseGlobals(METHOD_NAME);
        return nullptr;
    }
    self->_as_condition._presentation_condition = core;
    self->_as_condition._factory = factory;
    self->_ea = area;
    // The fields now hold every part, so from here on the ordinary delete can do the undoing.
    if (!installDefaultHandler(&self->_as_condition, METHOD_NAME)) {
        DDS_GuardCondition_delete(self);
        return nullptr;
    }
    // Kept as a bare pointer; deleting the condition does not free it.
    self->_as_condition._user_object = userObject;
    return self;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_GuardCondition_set_trigger_value(DDS_GuardCondition *self,
                                                                           DDS_Boolean value) {
    static const char *const METHOD_NAME = "DDS_GuardCondition_set_trigger_value";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "Guard Condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_Condition_get_workerI(&self->_as_condition);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // Any nonzero value counts as true, and the core's result is translated into a DDS return
    // code.
    return DDS_ReturnCode_from_presentation_return_codeI(PRESGuardCondition_set_trigger_value(
        static_cast<PRESGuardCondition *>(self->_as_condition._presentation_condition), value != 0, worker));
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_GuardCondition_delete(DDS_GuardCondition *self) {
    static const char *const METHOD_NAME = "DDS_GuardCondition_delete";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "Guard Condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A condition completed by newI has its core, so null marks one already taken apart. Without
    // this test releaseGuardParts would skip the core and give back the area and the globals
    // reference once more.
    if (self->_as_condition._presentation_condition == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = releaseGuardParts(&self->_as_condition, &self->_ea, METHOD_NAME);
    if (result == DDS_RETCODE_OK) {
        // Freed only after full success: when the condition is still attached, the caller's
        // pointer stays valid for another try.
        OVXOsapiHeap_freeStructure(self);
    }
    return result;
}

REDAExclusiveArea *DDS_GuardCondition_get_exclusive_areaI(DDS_GuardCondition *self) { return self->_ea; }

extern "C" DDS_C_API DDS_CountingCondition *DDS_CountingCondition_new(void) {
    // A null factory is passed on as it is, since DDS_CountingCondition_newI checks for it.
    return DDS_CountingCondition_newI(DDS_FactoryAccess_instanceI());
}

// Unlike the guard condition, this allocates the block first and records each part in it as it is
// made, so that one call to finalizeCounting can undo a creation that stopped at any later step.
DDS_CountingCondition *DDS_CountingCondition_newI(DDS_DomainParticipantFactory *factory) {
    static const char *const METHOD_NAME = "DDS_CountingCondition_newI";
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    auto *self = OVXOsapiHeap_allocateStructure<DDS_CountingCondition>("struct DDS_CountingConditionImpl");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_CountingCondition)));
        return nullptr;
    }
    if (!takeGlobals(METHOD_NAME)) {
        // finalizeCounting cannot be used yet: it would release a globals reference that was never
        // taken.
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    *self = DDS_CountingCondition{};
    // A set factory tells finalizeCounting that there is something to release, so it is stored
    // right after the globals reference was taken and before any step that may fail.
    self->_factory = factory;
    bool built = false;
    // The chain stops at the first failure and leaves the later fields null from the
    // initialization above. releaseGuardParts reads a null core as one that was never built.
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "worker");
    } else if ((self->_ea = DDS_DomainParticipantFactory_create_EA(factory, REDA_EA_LEVEL_CONDITION,
                                                                   kConditionAreaName)) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, kConditionAreaName);
    } else if ((self->_as_condition._presentation_condition = PRESGuardCondition_new(self, self->_ea, worker)) ==
               nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "Presentation Guard Condition");
    } else {
        // Set before the handler is installed, because that step looks up a worker and may need
        // the factory for it.
        self->_as_condition._factory = factory;
        built = installDefaultHandler(&self->_as_condition, METHOD_NAME);
    }
    if (!built) {
        finalizeCounting(self, METHOD_NAME);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "CounterConditon");
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->_as_condition._user_object = nullptr;
    return self;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_CountingCondition_increment(DDS_CountingCondition *self, DDS_Long n) {
    return changeCount(self, n, "DDS_CountingCondition_increment",
                       [n](std::atomic_ref<DDS_Long> &count, PRESGuardCondition *core, REDAWorker *worker) {
                           // Relaxed order is enough, since the area already orders all changes to
                           // the count.
                           const DDS_Long current = count.load(std::memory_order_relaxed);
                           // The count is a signed 32-bit value: refuse to wrap it.
                           if (current > std::numeric_limits<DDS_Long>::max() - n) {
                               DDSLog_exception(kSubmodule, "DDS_CountingCondition_increment", DDS_LOG_BAD_PARAMETER_s,
                                                "count");
                               return DDS_RETCODE_BAD_PARAMETER;
                           }
                           // Only the step away from 0 raises the trigger: 0 plus 3 does, 3 plus 2
                           // finds it already raised, and 0 plus 0 leaves it down.
                           if (current == 0 && n != 0) {
                               PRESGuardCondition_set_trigger_value(core, true, worker);
                           }
                           count.store(current + n, std::memory_order_relaxed);
                           return DDS_RETCODE_OK;
                       });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_CountingCondition_decrement(DDS_CountingCondition *self, DDS_Long n) {
    return changeCount(self, n, "DDS_CountingCondition_decrement",
                       [n](std::atomic_ref<DDS_Long> &count, PRESGuardCondition *core, REDAWorker *worker) {
                           const DDS_Long current = count.load(std::memory_order_relaxed);
                           // Cannot overflow: both values are at least 0, so the lowest result is
                           // -2147483647.
                           const DDS_Long remaining = current - n;
                           // Only the step down to 0 lowers the trigger. Taking 1 from 3 leaves it
                           // raised, and a count already at 0 does not touch it.
                           if (current > 0 && remaining <= 0) {
                               PRESGuardCondition_set_trigger_value(core, false, worker);
                           }
                           // Taking away more than there is stops at 0 and is no error: 2 less 5
                           // gives -3, which is stored as 0.
                           count.store(remaining < 0 ? 0 : remaining, std::memory_order_relaxed);
                           return DDS_RETCODE_OK;
                       });
}

// Reads without the area, so the value may be out of date at once. Increment raises the trigger
// before it stores the count, so another thread can briefly see the trigger up and still read 0.
extern "C" DDS_C_API DDS_Long DDS_CountingCondition_get_count(DDS_CountingCondition *self) {
    return std::atomic_ref<DDS_Long>(self->_count).load(std::memory_order_relaxed);
}

// Leaves the block itself to the caller. Calling it again on a finalized condition returns true,
// while a null condition or one still attached to a wait-set gives false.
extern "C" DDS_C_API DDS_Boolean DDS_CountingCondition_finalize(DDS_CountingCondition *self) {
    return finalizeCounting(self, "DDS_CountingCondition_finalize") == DDS_RETCODE_OK ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}

// Also accepts a condition that was finalized before: finalizeCounting then succeeds at once and
// only the block is left to free.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_CountingCondition_delete(DDS_CountingCondition *self) {
    const DDS_ReturnCode_t result = finalizeCounting(self, "DDS_CountingCondition_delete");
    if (result == DDS_RETCODE_OK) {
        OVXOsapiHeap_freeStructure(self);
    }
    return result;
}

namespace {

// A state mask of the core condition: -1 (any) becomes 0xffff.
DDS_UnsignedLong readMask(DDS_ReadCondition *self, const char *method, std::uint32_t bits,
                          std::int32_t (*readGetter)(const PRESPsReadCondition *),
                          std::int32_t (*indexGetter)(const PRESPsIndexCondition *)) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    // The public type is viewed through its head, which carries the common condition part and the
    // reader.
    const PRESCondition *core = reinterpret_cast<DDS_ReadConditionHead *>(self)->_as_condition._presentation_condition;
    const auto *readCondition = static_cast<const PRESPsReadCondition *>(core);
    std::int32_t mask;
    // The two core kinds keep their masks behind different getters, so the kind has to be known
    // before either is called.
    if (PRESCondition_is_index_condition(core)) {
        // A null getter means that index conditions have no such mask, and the answer is then any.
        if (indexGetter == nullptr) {
            return 0xffff;
        }
        mask = indexGetter(readCondition);
    } else {
        mask = readGetter(readCondition);
    }
    // The test for -1 has to come before the narrowing: -1 & 0x3 would give 3, not the 0xffff that
    // stands for any. Other values keep only the bits the DDS mask defines, so 5 with bits 0x3
    // gives 1.
    return mask == -1 ? 0xffffu : static_cast<DDS_UnsignedLong>(mask) & bits;
}

}  // namespace

extern "C" DDS_C_API DDS_DataReader *DDS_ReadCondition_get_datareader(DDS_ReadCondition *self) {
    return reinterpret_cast<DDS_ReadConditionHead *>(self)->_reader;
}

// Two bits suffice, since a sample is either read or not read.
extern "C" DDS_C_API DDS_SampleStateMask DDS_ReadCondition_get_sample_state_mask(DDS_ReadCondition *self) {
    return readMask(self, "DDS_ReadCondition_get_sample_state_mask", 0x3, PRESPsReadCondition_getSampleStateMask,
                    PRESPsIndexCondition_getSampleStateMask);
}

// As with sample states there are two values, new and not new, hence the same 0x3.
extern "C" DDS_C_API DDS_ViewStateMask DDS_ReadCondition_get_view_state_mask(DDS_ReadCondition *self) {
    return readMask(self, "DDS_ReadCondition_get_view_state_mask", 0x3, PRESPsReadCondition_getViewStateMask,
                    PRESPsIndexCondition_getViewStateMask);
}

// Instances have three states (alive, disposed, no writers), so three bits are kept here.
extern "C" DDS_C_API DDS_InstanceStateMask DDS_ReadCondition_get_instance_state_mask(DDS_ReadCondition *self) {
    return readMask(self, "DDS_ReadCondition_get_instance_state_mask", 0x7, PRESPsReadCondition_getInstanceStateMask,
                    PRESPsIndexCondition_getInstanceStateMask);
}

extern "C" DDS_C_API DDS_StreamKindMask DDS_ReadCondition_get_stream_kind_mask(DDS_ReadCondition *self) {
    // An index condition has no stream kinds of its own: any.
    return readMask(self, "DDS_ReadCondition_get_stream_kind_mask", 0x3, PRESPsReadCondition_getStreamKindMask,
                    nullptr);
}
