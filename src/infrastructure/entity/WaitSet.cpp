// Wait-sets: attaching conditions and waiting on them through the core's
// wait-set, with the checks every public operation shares.
#include "src/infrastructure/entity/WaitSet.h"

#include "core/osapi/Heap.h"
#include "core/pres/condition/WaitSet.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "core/reda/LockOrder.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/FactoryAccess.h"

// Conditions are held by pointer: a new slot is NULL, a copy copies the
// pointer, and the sequence never owns the conditions.
#define DDS_CONDITION_SEQ_INITIALIZE(e_, params_) ((void)(params_), *(e_) = NULL, DDS_BOOLEAN_TRUE)
// The initialize macro is a comma expression: it discards its parameters, stores NULL in the slot
// and yields DDS_BOOLEAN_TRUE, so setting up a slot cannot report a failure.
DDS_SEQUENCE_DEFINE(DDS_ConditionSeq, DDS_Condition *, DDS_C_API, DDS_CONDITION_SEQ_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_ConditionSeq, DDS_Condition *, DDS_C_API, DDS_SEQUENCE_PLAIN_EQUALS)

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
// Serves both as the name given to the exclusive area and as the text logged when that area cannot
// be created.
constexpr const char *kWaitSetAreaName = "DDS_WAITSET_EA";

DDS_DomainParticipantGlobals *globals() { return DDS_DomainParticipantGlobals_get_instanceI(); }

// Does not log, so callers that quietly do nothing without a worker can use it directly. The
// worker belongs to the calling thread: take it again in each operation and do not store it in the
// wait-set.
REDAWorker *currentWorker() { return DDS_DomainParticipantGlobals_get_worker_per_threadI(globals()); }

// The calling thread's worker; NULL is logged with "worker".
REDAWorker *workerOrLog(const char *method) {
    REDAWorker *worker = currentWorker();
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "worker");
    }
    return worker;
}

// Undoes one successful DDS_DomainParticipantGlobals_initializeI. It is called once on each
// failure path of DDS_WaitSet_initializeI that follows the initialization, and once at the end of
// DDS_WaitSet_finalizeI. A failure is logged here, so callers only have to translate the result.
bool releaseGlobals(const char *method, DDS_Boolean takeGlobalLock) {
    if (DDS_DomainParticipantGlobals_finalizeI(globals(), DDS_BOOLEAN_FALSE, takeGlobalLock) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "participant globals");
        return false;
    }
    return true;
}

// One infinite field is enough, whatever the other holds: a duration with sec 5 and nanosec
// 0xffffffff counts as infinite.
bool isInfinite(const DDS_Duration_t &d) {
    return d.sec == DDS_DURATION_INFINITE_SEC_VALUE || d.nanosec == DDS_DURATION_INFINITE_NSEC_VALUE ||
           d.nanosec == 0xffffffffu;
}

// The checks shared by wait and waitI. A failed check leaves the sequence
// empty.
DDS_ReturnCode_t checkWait(DDS_WaitSet *self, DDS_ConditionSeq *active, const DDS_Duration_t *timeout,
                           const char *method) {
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The checks run in order and stop at the first failure, so one call logs one bad argument:
    // with self and active both NULL, only "self" is reported.
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self") ||
        DDS_Argument_isMissingI(active, kSubmodule, method, "active_conditions")) {
        result = DDS_RETCODE_BAD_PARAMETER;
    } else if (timeout == nullptr || timeout->sec < 0) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "timeout");
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    // The sequence may itself be the missing argument, hence the second test. A NULL self with a
    // valid sequence still empties the sequence, so the caller cannot mistake old entries for
    // active conditions.
    if (result != DDS_RETCODE_OK && active != nullptr) {
        DDS_ConditionSeq_set_length(active, 0);
    }
    return result;
}

// The condition operations: checks self and cond (logged with badParameter),
// takes the calling thread's worker (logged with noWorker) and translates
// the core operation's result.
template <typename CoreOperation>
DDS_ReturnCode_t onCondition(DDS_WaitSet *self, DDS_Condition *cond, const char *method,
                             const OVXLogMessageTemplate &badParameterTemplate,
                             const OVXLogMessageTemplate &noWorkerTemplate, CoreOperation operation) {
    // DDS_WaitSet_finalizeI clears the core pointer, so a finalized wait-set is refused here
    // instead of passing NULL to the core.
    if (self == nullptr || self->_presentation_wait_set == nullptr) {
        DDSLog_exception(kSubmodule, method, badParameterTemplate, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (cond == nullptr || cond->_presentation_condition == nullptr) {
        DDSLog_exception(kSubmodule, method, badParameterTemplate, "cond");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker is taken after the argument checks, so a bad argument gives BAD_PARAMETER even in
    // a thread without a worker. The wait path does it the other way round and answers ERROR
    // first.
    REDAWorker *worker = currentWorker();
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, method, noWorkerTemplate, "worker");
        return DDS_RETCODE_ERROR;
    }
    // The operation gets the core objects, not the DDS ones, in the order wait-set, condition,
    // worker. A core function with exactly these parameters can be passed directly; one that needs
    // another argument is wrapped in a lambda.
    return DDS_ReturnCode_from_presentation_return_codeI(
        operation(self->_presentation_wait_set, cond->_presentation_condition, worker));
}

}  // namespace

// Allocates and initializes a wait-set that the caller then owns and ends with
// DDS_WaitSet_deleteI. NULL means that nothing was kept.
DDS_WaitSet *DDS_WaitSet_newI(DDS_DomainParticipantFactory *factory, DDS_Long maxEventCount,
                              const DDS_Duration_t *maxEventDelay) {
    auto *self = OVXOsapiHeap_allocateStructure<DDS_WaitSet>("DDS_WaitSet");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_WaitSet_newI", OVX_LOG_CREATION_FAILURE_s, "DDS WaitSet");
        return nullptr;
    }
    *self = DDS_WaitSet{};
    // A failed initialization has already given back what it acquired, so only the structure's own
    // memory is left to free.
    if (!DDS_WaitSet_initializeI(self, factory, maxEventCount, maxEventDelay)) {
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

// Acquires in a fixed order: globals, worker, exclusive area, core wait-set. Each failure undoes
// the earlier steps in reverse. The fields of self are written only after the last step succeeded,
// so a failed call leaves the structure as it was. A new step needs its own undo on every later
// failure path.
DDS_Boolean DDS_WaitSet_initializeI(DDS_WaitSet *self, DDS_DomainParticipantFactory *factory, DDS_Long maxEventCount,
                                    const DDS_Duration_t *maxEventDelay) {
    static const char *const METHOD_NAME = "DDS_WaitSet_initializeI";
    // Tested before anything is acquired, so this return needs no cleanup. The smallest accepted
    // count is 1; 0 and negative counts are refused.
    if (maxEventCount < 1) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "property.max_event_count");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DomainParticipantGlobals_initializeI(globals(), DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_BOOLEAN_FALSE;
    }
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "worker");
        releaseGlobals(METHOD_NAME, DDS_BOOLEAN_TRUE);
        return DDS_BOOLEAN_FALSE;
    }
    // The area belongs to this one wait-set and is destroyed through the same factory, either
    // below when the core part cannot be created or in DDS_WaitSet_finalizeI.
    REDAExclusiveArea *area = DDS_DomainParticipantFactory_create_EA(factory, REDA_EA_LEVEL_WAITSET, kWaitSetAreaName);
    if (area == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, kWaitSetAreaName);
        releaseGlobals(METHOD_NAME, DDS_BOOLEAN_TRUE);
        return DDS_BOOLEAN_FALSE;
    }
    // A NULL maxEventDelay means an infinite delay; otherwise the caller's value is converted and
    // replaces this default.
    OVXNtpTime delay = OVX_NTP_TIME_INFINITE;
    if (maxEventDelay != nullptr) {
        DDS_Duration_to_ntp_time(maxEventDelay, &delay);
    }
    PRESWaitSet *core = PRESWaitSet_new_ex(maxEventCount, &delay, area, worker);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "PRES WaitSet");
        // The area goes before the globals, the reverse of the order in which they were set up.
        DDS_DomainParticipantFactory_destroy_EA(factory, area);
        releaseGlobals(METHOD_NAME, DDS_BOOLEAN_TRUE);
        return DDS_BOOLEAN_FALSE;
    }
    self->_presentation_wait_set = core;
    self->_ea = area;
    self->_user_object = nullptr;
    // The factory is kept because finalizing needs it to destroy the area. A non-NULL value also
    // marks the wait-set as initialized.
    self->_factory = factory;
    return DDS_BOOLEAN_TRUE;
}

// Takes the wait-set apart but does not free the structure; DDS_WaitSet_deleteI does that.
// takeGlobalLock is passed on to the release of the globals.
DDS_ReturnCode_t DDS_WaitSet_finalizeI(DDS_WaitSet *self, DDS_Boolean takeGlobalLock) {
    static const char *const METHOD_NAME = "DDS_WaitSet_finalizeI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The factory is cleared at the end of a successful teardown, so a second finalize stops here
    // with ERROR and does not release the area or the globals twice.
    if (self->_factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "factory");
        return DDS_RETCODE_ERROR;
    }
    REDAWorker *worker = workerOrLog(METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (self->_presentation_wait_set != nullptr) {
        // When the core refuses, the function returns before any field has changed. The wait-set
        // keeps its core part, area and factory, so finalizing can be tried again later.
        if (PRESWaitSet_delete(self->_presentation_wait_set, worker) != PRES_RETCODE_OK) {
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "WaitSet delete");
            return DDS_RETCODE_ERROR;
        }
        self->_presentation_wait_set = nullptr;
    }
    // This must come after the core wait-set is deleted, because the core part was created with
    // this area.
    DDS_DomainParticipantFactory_destroy_EA(self->_factory, self->_ea);
    self->_ea = nullptr;
    self->_factory = nullptr;
    // By now the fields are cleared. If releasing the globals fails, the caller gets ERROR
    // although the wait-set itself is already taken apart, and another finalize would fail at the
    // factory check.
    return releaseGlobals(METHOD_NAME, takeGlobalLock) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_WaitSet_deleteI(DDS_WaitSet *self, DDS_Boolean takeGlobalLock) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_WaitSet_deleteI", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The result alone does not tell whether the structure may be freed. If only the release of
    // the globals failed, the core part is gone and the structure is freed, yet the caller still
    // receives ERROR. After an ERROR the pointer may therefore no longer be valid.
    const DDS_ReturnCode_t result = DDS_WaitSet_finalizeI(self, takeGlobalLock);
    // Keep a wait-set whose core part is still there (the core refused, for
    // example while another thread waits in it): freeing it would leave that
    // thread inside freed memory.
    if (self->_presentation_wait_set == nullptr) {
        OVXOsapiHeap_freeStructure(self);
    }
    return result;
}

extern "C" DDS_C_API DDS_WaitSet *DDS_WaitSet_new(void) {
    DDS_DomainParticipantFactory *factory = DDS_FactoryAccess_instanceI();
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_WaitSet_new", DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    // The default properties: a count of 1, the smallest that initialization accepts, and an
    // infinite delay. DDS_WaitSet_initialize uses the same pair, so change both together.
    return DDS_WaitSet_newI(factory, 1, &DDS_DURATION_INFINITE);
}

extern "C" DDS_C_API DDS_WaitSet *DDS_WaitSet_new_ex(const DDS_WaitSetProperty *property) {
    if (DDS_Argument_isMissingI(property, kSubmodule, "DDS_WaitSet_new_ex", "self")) {
        return nullptr;
    }
    DDS_DomainParticipantFactory *factory = DDS_FactoryAccess_instanceI();
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_WaitSet_new_ex", DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    // The count is not checked here. A property with count 0 reaches DDS_WaitSet_initializeI,
    // which refuses it; the new structure is then freed and the caller gets NULL.
    return DDS_WaitSet_newI(factory, property->max_event_count, &property->max_event_delay);
}

// The public delete always asks for the global lock; only the internal deleteI and finalizeI leave
// that choice to the caller.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_delete(DDS_WaitSet *self) {
    return DDS_WaitSet_deleteI(self, DDS_BOOLEAN_TRUE);
}

// Gives the size for a caller that provides the memory itself and then calls
// DDS_WaitSet_initialize.
extern "C" DDS_C_API DDS_Long DDS_WaitSet_sizeof(void) { return static_cast<DDS_Long>(sizeof(DDS_WaitSet)); }

// Sets up a wait-set in memory the caller provides. End such a wait-set with
// DDS_WaitSet_finalizeI: DDS_WaitSet_deleteI would also hand the memory to the heap's free
// function.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_initialize(DDS_WaitSet *self) {
    static const char *const METHOD_NAME = "DDS_WaitSet_initialize";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantFactory *factory = DDS_FactoryAccess_instanceI();
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "factory");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_WaitSet_initializeI(self, factory, 1, &DDS_DURATION_INFINITE)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s, "waitset");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Passes flag unchanged to the core; the public attach uses 0. Messages carry the public
// operation's name even when this internal form is called.
DDS_ReturnCode_t DDS_WaitSet_attach_conditionI(DDS_WaitSet *self, DDS_Condition *cond, int flag) {
    return onCondition(self, cond, "DDS_WaitSet_attach_condition", OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                       OVX_LOG_FAILED_TO_GET_TEMPLATE,
                       [flag](PRESWaitSet *waitSet, PRESCondition *condition, REDAWorker *worker) {
                           return PRESWaitSet_attach_condition(waitSet, condition, worker, flag);
                       });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_attach_condition(DDS_WaitSet *self, DDS_Condition *cond) {
    return DDS_WaitSet_attach_conditionI(self, cond, 0);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_detach_condition(DDS_WaitSet *self, DDS_Condition *cond) {
    // The core's detach function already has the parameter order that onCondition expects, so no
    // lambda is needed.
    return onCondition(self, cond, "DDS_WaitSet_detach_condition", DDS_LOG_BAD_PARAMETER_s, DDS_LOG_GET_FAILURE_s,
                       PRESWaitSet_detach_condition);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_mask_condition(DDS_WaitSet *self, DDS_Condition *cond,
                                                                 DDS_Boolean enabled) {
    return onCondition(self, cond, "DDS_WaitSet_mask_condition", DDS_LOG_BAD_PARAMETER_s, DDS_LOG_GET_FAILURE_s,
                       [enabled](PRESWaitSet *waitSet, PRESCondition *condition, REDAWorker *worker) {
                           // The comparison turns any nonzero DDS_Boolean into true, so a value of
                           // 2 enables the condition just as 1 does.
                           return PRESWaitSet_mask_condition(waitSet, condition, enabled != 0, worker);
                       });
}

namespace {

// The worker, the checks and the core wait shared by wait and waitI; the
// worker used is left in *worker (NULL when there was none).
DDS_ReturnCode_t checkedWait(DDS_WaitSet *self, DDS_ConditionSeq *activeConditions, const DDS_Duration_t *timeout,
                             const char *method, REDAWorker **worker) {
    *worker = workerOrLog(method);
    // This return comes before checkWait, which is why a missing worker leaves the sequence
    // untouched while a bad argument empties it.
    if (*worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t check = checkWait(self, activeConditions, timeout, method);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    // The conversion has to follow the checks: only now is timeout known to be non-NULL with
    // seconds that are not negative.
    OVXNtpTime coreTimeout;
    DDS_Duration_to_ntp_time(timeout, &coreTimeout);
    return DDS_ReturnCode_from_presentation_return_codeI(
        PRESWaitSet_wait(self->_presentation_wait_set, &coreTimeout, *worker));
}

}  // namespace

// Waits without collecting the conditions, and leaves the wait open on success. The caller reads
// the active conditions and then calls DDS_WaitSet_end_waitI. If the core wait itself fails, for
// example by timing out, the sequence keeps its contents, unlike in DDS_WaitSet_wait.
DDS_ReturnCode_t DDS_WaitSet_waitI(DDS_WaitSet *self, DDS_ConditionSeq *activeConditions,
                                   const DDS_Duration_t *timeout) {
    REDAWorker *worker = nullptr;
    return checkedWait(self, activeConditions, timeout, "DDS_WaitSet_waitI", &worker);
}

// Closes a wait that DDS_WaitSet_waitI left open. It returns nothing and logs nothing: with a NULL
// self or no worker for this thread, the core is not called.
void DDS_WaitSet_end_waitI(DDS_WaitSet *self) {
    REDAWorker *worker = currentWorker();
    if (self != nullptr && worker != nullptr) {
        PRESWaitSet_end_wait(self->_presentation_wait_set, worker);
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_wait(DDS_WaitSet *self, DDS_ConditionSeq *active_conditions,
                                                       const DDS_Duration_t *timeout) {
    REDAWorker *worker = nullptr;
    // The worker comes back through the last argument for two uses: the same one serves the
    // collecting and the end of the wait, and NULL tells the failure path that no worker was
    // found.
    const DDS_ReturnCode_t result = checkedWait(self, active_conditions, timeout, "DDS_WaitSet_wait", &worker);
    if (result != DDS_RETCODE_OK) {
        // Without a worker the sequence is not touched.
        if (worker != nullptr && active_conditions != nullptr) {
            // checkWait has emptied the sequence for bad arguments already; this also covers a
            // failed core wait, so after a timeout the caller does not find conditions from an
            // earlier call.
            DDS_ConditionSeq_set_length(active_conditions, 0);
        }
        return result;
    }
    // The active conditions are collected while the wait is still open, so this call has to stay
    // before the end of the wait.
    const DDS_ReturnCode_t collected = DDS_WaitSet_get_conditionsI(self, active_conditions, DDS_BOOLEAN_TRUE, worker);
    // Runs whatever the collecting returned, so a sequence that is too small does not leave the
    // wait open. The caller then gets the collecting result, not the OK of the wait.
    PRESWaitSet_end_wait(self->_presentation_wait_set, worker);
    return collected;
}

// Copies the attached conditions, or only the active ones, into seq by walking the core's
// iterator. The caller supplies the worker, so DDS_WaitSet_wait can use the one it waited with.
DDS_ReturnCode_t DDS_WaitSet_get_conditionsI(DDS_WaitSet *self, DDS_ConditionSeq *seq, DDS_Boolean activeOnly,
                                             REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_WaitSet_get_conditionsI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(seq, kSubmodule, METHOD_NAME, "attached_conditions")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Ownership decides what happens when space is short. An owned sequence with maximum 2 grows
    // to 3 for three conditions. A loaned one with maximum 2 keeps its buffer, receives two
    // conditions and ends with OUT_OF_RESOURCES.
    const bool owned = DDS_ConditionSeq_has_ownership(seq) != 0;
    const DDS_Long maximum = DDS_ConditionSeq_get_maximum(seq);
    // Opens the core's iterator and returns the number of conditions to expect. From here on every
    // way out must end the iterator, including the early return below.
    const DDS_Long count = PRESWaitSet_start_conditions_iterator(self->_presentation_wait_set, activeOnly != 0, worker);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_Long capacity = maximum;
    if (owned && maximum < count) {
        if (!DDS_ConditionSeq_set_maximum(seq, count)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "maximum");
            PRESWaitSet_end_conditions_iterator(self->_presentation_wait_set, worker);
            return DDS_RETCODE_ERROR;
        }
        capacity = count;
    }
    // Restarts the sequence at zero entries. In the loop its length grows together with the local
    // counter, so after a break it covers just the conditions stored so far.
    DDS_ConditionSeq_set_length(seq, 0);
    DDS_Long length = 0;
    // The core yields its own condition objects until NULL. The DDS condition that belongs to each
    // is kept as its user object, and that pointer goes into the sequence.
    while (PRESCondition *core = PRESWaitSet_get_next_condition(self->_presentation_wait_set, worker)) {
        // Tested before storing, so exactly capacity entries fit. A loaned sequence gets here when
        // it is too small; an owned one only if the core yields more conditions than it announced.
        if (length >= capacity) {
            if (!owned) {
                DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
            } else {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "length inconsistent with max_length");
                result = DDS_RETCODE_ERROR;
            }
            break;
        }
        // The length is raised before the slot is written, so that index length lies inside the
        // sequence: the first pass sets length 1 and fills slot 0.
        if (!DDS_ConditionSeq_set_length(seq, length + 1)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
            result = DDS_RETCODE_ERROR;
            break;
        }
        *DDS_ConditionSeq_get_reference(seq, length) = static_cast<DDS_Condition *>(PRESCondition_getUserObject(core));
        ++length;
    }
    // Reached both when the conditions run out and after a break, so partial results also end the
    // iterator.
    PRESWaitSet_end_conditions_iterator(self->_presentation_wait_set, worker);
    return result;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_get_conditions(DDS_WaitSet *self,
                                                                 DDS_ConditionSeq *attached_conditions) {
    static const char *const METHOD_NAME = "DDS_WaitSet_get_conditions";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(attached_conditions, kSubmodule, METHOD_NAME, "attached_conditions")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = workerOrLog(METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // DDS_BOOLEAN_FALSE asks for all attached conditions, active or not; DDS_WaitSet_wait passes
    // TRUE to the same function.
    return DDS_WaitSet_get_conditionsI(self, attached_conditions, DDS_BOOLEAN_FALSE, worker);
}

// Lets a caller walk the conditions without a sequence: start, next until done, end, all in one
// thread, because each step looks up the calling thread's worker. A result of 0 can also mean a
// NULL self or no worker, in which case no iterator was started.
DDS_Long DDS_WaitSet_start_conditions_iteratorI(DDS_WaitSet *self, DDS_Boolean activeOnly) {
    REDAWorker *worker = currentWorker();
    if (self == nullptr || worker == nullptr) {
        return 0;
    }
    return PRESWaitSet_start_conditions_iterator(self->_presentation_wait_set, activeOnly != 0, worker);
}

// The unnamed flag is ignored: whether only active conditions are visited was fixed when the
// iterator was started.
DDS_Condition *DDS_WaitSet_get_next_conditionI(DDS_WaitSet *self, DDS_Boolean) {
    REDAWorker *worker = currentWorker();
    if (self == nullptr || worker == nullptr) {
        return nullptr;
    }
    return static_cast<DDS_Condition *>(
        PRESCondition_getUserObject(PRESWaitSet_get_next_condition(self->_presentation_wait_set, worker)));
}

void DDS_WaitSet_end_conditions_iteratorI(DDS_WaitSet *self) {
    REDAWorker *worker = currentWorker();
    if (self != nullptr && worker != nullptr) {
        PRESWaitSet_end_conditions_iterator(self->_presentation_wait_set, worker);
    }
}

// Reads the field directly, so self must not be NULL; the same holds for the setter. The pointer
// is only stored: finalizing and deleting the wait-set do not release the object.
void *DDS_WaitSet_get_user_objectI(DDS_WaitSet *self) { return self->_user_object; }

void DDS_WaitSet_set_user_objectI(DDS_WaitSet *self, void *userObject) { self->_user_object = userObject; }

extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_set_property(DDS_WaitSet *self, const DDS_WaitSetProperty *property) {
    static const char *const METHOD_NAME = "DDS_WaitSet_set_property";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(property, kSubmodule, METHOD_NAME, "property")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The same lower limit as in DDS_WaitSet_initializeI. Keep the two equal, or a wait-set could
    // be given a count later that it could not be created with.
    if (property->max_event_count < 1) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "property.max_event_count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = workerOrLog(METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXNtpTime delay;
    DDS_Duration_to_ntp_time(&property->max_event_delay, &delay);
    return DDS_ReturnCode_from_presentation_return_codeI(
        PRESWaitSet_setWakeupOptions(self->_presentation_wait_set, property->max_event_count, &delay, worker));
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_WaitSet_get_property(DDS_WaitSet *self, DDS_WaitSetProperty *property) {
    static const char *const METHOD_NAME = "DDS_WaitSet_get_property";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(property, kSubmodule, METHOD_NAME, "property")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = workerOrLog(METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The core fills locals first, so the caller's property stays unchanged when the core reports
    // an error.
    std::int32_t count = 0;
    OVXNtpTime delay{};
    const std::uint32_t coreResult = PRESWaitSet_getWakeupOptions(self->_presentation_wait_set, &count, &delay, worker);
    if (coreResult != PRES_RETCODE_OK) {
        return DDS_ReturnCode_from_presentation_return_codeI(coreResult);
    }
    property->max_event_count = count;
    DDS_Duration_from_ntp_time(&property->max_event_delay, &delay);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_Boolean DDS_WaitSetProperty_is_equal(const DDS_WaitSetProperty *left,
                                                              const DDS_WaitSetProperty *right) {
    // Two NULL properties are equal; NULL and a real property are not.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (left->max_event_count != right->max_event_count) {
        return DDS_BOOLEAN_FALSE;
    }
    // Infinite delays are compared by meaning, not by field, because isInfinite accepts several
    // forms. A delay with infinite seconds and nanosec 0 equals one with sec 5 and nanosec
    // 0xffffffff, while an infinite delay never equals a finite one.
    const bool leftInfinite = isInfinite(left->max_event_delay);
    const bool rightInfinite = isInfinite(right->max_event_delay);
    if (leftInfinite || rightInfinite) {
        return leftInfinite == rightInfinite ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->max_event_delay.sec == right->max_event_delay.sec &&
                   left->max_event_delay.nanosec == right->max_event_delay.nanosec
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// Writes the property as a wait_set block that holds only what differs from base. Without a base
// both fields are written.
extern "C" DDS_C_API void DDS_WaitSetProperty_save(const DDS_WaitSetProperty *self, const DDS_WaitSetProperty *base,
                                                   OVXXMLSaveContext *context) {
    if (self == nullptr || context == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_WaitSetProperty_save", DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "context");
        return;
    }
    // Returning before the opening tag avoids an empty wait_set block when nothing differs.
    if (base != nullptr && DDS_WaitSetProperty_is_equal(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag("wait_set", DDS_XMLHELPER_OPEN_BLOCK, context);
    // With base count 1 and own count 5 but the same delay, the block contains max_event_count
    // alone.
    if (base == nullptr || base->max_event_count != self->max_event_count) {
        DDS_XMLHelper_save_long("max_event_count", self->max_event_count, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    // The context carries the error state between the save calls, so the delay is skipped once an
    // earlier write has failed.
    if (!context->error && (base == nullptr || base->max_event_delay.sec != self->max_event_delay.sec ||
                            base->max_event_delay.nanosec != self->max_event_delay.nanosec)) {
        DDS_Duration_save("max_event_delay", &self->max_event_delay, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_tag("wait_set", DDS_XMLHELPER_CLOSE_BLOCK, context);
}
