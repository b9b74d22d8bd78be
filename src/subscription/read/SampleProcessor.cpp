// The sample processor: one reader state per attached reader, reachable
// only as the handler of a read condition of the reader that is attached to
// the processor's asynchronous wait-set.
//
// A state is made by the last run of an attach-reader request and freed by
// the last run of a detach-reader request, so no dispatch of it runs then.
// Between the two, dispatches take the reader's samples as one loan and hand
// them out one per dispatch; the reader's entity lock guards the current
// loan and its counters and is given back around the application's handler.
// A pool thread unlocks the condition before it calls the handler, so other
// threads hand out the next samples of the same loan meanwhile; the loan
// goes back to the reader when the last handler of it returns.
//
// Application threads that look states up (lookup, get_datareaders) do it
// inside the wait-set's critical section; a detach-reader request enters
// and leaves that section after the condition left the wait-set and before
// the state is freed, so a look-up never reads a freed state.
#include "dds_c/dds_c_sample_processor.h"

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockGuard.h"
#include "core/reda/LockOrder.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/FactoryAccess.h"
#include "src/subscription/read/DataReaderSampleCondition.h"

struct DDS_SampleProcessorImpl {
    DDS_AsyncWaitSet *aws;
    // Set when the processor made the wait-set and deletes it.
    DDS_UnsignedLong ownsAws;
    DDS_SampleProcessorListener listener;
};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_AWS_SUBMODULE;

// The samples of one take, lent by the reader.
struct LoanInfo {
    void **data;
    DDS_SampleInfoSeq infos;
    DDS_Long count;
    // The next sample to hand out.
    DDS_Long next;
    // Handed out, handler not returned yet.
    DDS_Long inUse;
};

struct ReaderState {
    DDS_ConditionHandler handler;
    DDS_DataReader *reader;
    DDS_ReadCondition *readCondition;
    DDS_SampleHandler sampleHandler;
    REDAFastBufferPool *loanPool;
    // Guarded by the reader's entity lock.
    LoanInfo *current;
    // Guards the read condition's handler, as a guard condition's area
    // does: above every asynchronous wait-set's level.
    REDAExclusiveArea *area;
    DDS_DomainParticipantFactory *factory;
};

// The argument of an attach-reader and a detach-reader request; freed by
// the request's last run.
struct ReaderTaskParams {
    DDS_SampleProcessor *processor;
    DDS_DataReader *reader;
    DDS_SampleHandler handler;
};

DDS_Condition *conditionOf(DDS_ReadCondition *condition) { return reinterpret_cast<DDS_Condition *>(condition); }

void onConditionTriggered(void *handlerData, DDS_Condition *condition);

// The state whose handler this is, or NULL.
ReaderState *stateOf(const DDS_ConditionHandler &handler) {
    if (handler.handler_data == nullptr || handler.on_condition_triggered != onConditionTriggered) {
        return nullptr;
    }
    return static_cast<ReaderState *>(handler.handler_data);
}

// For the last run of a request, which no dispatch runs beside.
ReaderState *findStateI(DDS_AsyncWaitSet *aws, const DDS_DataReader *reader) {
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&aws->conditions); n != nullptr; n = n->next) {
        ReaderState *state = stateOf(DDS_Condition_get_handler(DDS_AsyncWaitSet_conditionOf(n)->condition));
        if (state != nullptr && state->reader == reader) {
            return state;
        }
    }
    return nullptr;
}

// Returns the loan to the reader; false (logged) keeps it.
bool returnLoan(ReaderState *state, LoanInfo *loan, const char *method) {
    if (DDS_DataReader_return_loan_untypedI(state->reader, loan->data, &loan->infos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "return loan");
        return false;
    }
    REDAFastBufferPool_returnBuffer(state->loanPool, loan);
    return true;
}

// Releases what a state holds; stops at the first failure (logged) and
// answers false, the state then unusable but not freed.
bool finalizeState(ReaderState *state) {
    static const char *const METHOD_NAME = "DDS_SampleProcessorReaderState_finalize";
    if (state->readCondition != nullptr) {
        if (DDS_Condition_set_handler(conditionOf(state->readCondition), nullptr) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "remove handler from Condition");
            return false;
        }
        if (state->current != nullptr) {
            // Samples of the loan that were not handed out are dropped.
            if (!returnLoan(state, state->current, METHOD_NAME)) {
                return false;
            }
            state->current = nullptr;
        }
        if (DDS_DataReader_delete_readcondition(state->reader, state->readCondition) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "delete ReadCondition");
            return false;
        }
        state->readCondition = nullptr;
    }
    REDAFastBufferPool_delete(state->loanPool);
    state->loanPool = nullptr;
    DDS_DomainParticipantFactory_destroy_EA(state->factory, state->area);
    state->area = nullptr;
    return true;
}

void freeState(ReaderState *state) {
    if (finalizeState(state)) {
        OVXOsapiHeap_delete(state);
    }
}

// A complete state for the reader, or NULL (logged).
ReaderState *newState(DDS_AsyncWaitSet *aws, DDS_DataReader *reader, const DDS_SampleHandler &handler) {
    static const char *const METHOD_NAME = "DDS_SampleProcessorTask_attachReader";
    auto *state = OVXOsapiHeap_new<ReaderState>("struct DDS_SampleProcessorReaderState");
    if (state == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(ReaderState)));
        return nullptr;
    }
    *state =
        ReaderState{{state, onConditionTriggered}, reader, nullptr, handler, nullptr, nullptr, nullptr, aws->factory};
    state->area = DDS_DomainParticipantFactory_create_EA(aws->factory, REDA_EA_LEVEL_CONDITION, "DDS_CONDITION_EA");
    if (state->area != nullptr) {
        state->readCondition = DDS_DataReader_create_sample_conditionI(reader, state->area);
    }
    const char *failed = nullptr;
    if (state->area == nullptr) {
        failed = "DDS_CONDITION_EA";
    } else if (state->readCondition == nullptr) {
        failed = "sample-available ReadCondition";
    } else if (DDS_Condition_set_handler(conditionOf(state->readCondition), &state->handler) != DDS_RETCODE_OK) {
        failed = "set handle in StatusCondition";
    } else {
        const REDAFastBufferPoolGrowthProperty growth = {2, -1, -1};
        state->loanPool = REDAFastBufferPool_newWithParams(sizeof(LoanInfo), 16, &growth, "LoanInfo");
        if (state->loanPool == nullptr) {
            failed = "LoanInfo pool";
        }
    }
    if (failed != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, failed);
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "DDS_SampleProcessorReaderState");
        freeState(state);
        return nullptr;
    }
    return state;
}

// ---- Requests ----

void attachReaderTask(DDS_AsyncWaitSet *aws, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *, bool last) {
    if (!last) {
        return;
    }
    auto *params = static_cast<ReaderTaskParams *>(request->argument);
    const DDS_SampleProcessorListener &listener = params->processor->listener;
    request->result = DDS_RETCODE_OK;
    if (ReaderState *state = findStateI(aws, params->reader)) {
        if (listener.on_reader_already_attached != nullptr) {
            listener.on_reader_already_attached(listener.listener_data, state->readCondition, &params->handler);
        }
    } else if (ReaderState *state = newState(aws, params->reader, params->handler)) {
        request->result = DDS_AsyncWaitSet_attachConditionI(aws, conditionOf(state->readCondition));
        if (request->result != DDS_RETCODE_OK) {
            freeState(state);
        } else if (listener.on_reader_attached != nullptr) {
            listener.on_reader_attached(listener.listener_data, state->readCondition);
        }
    } else {
        request->result = DDS_RETCODE_ERROR;
    }
    OVXOsapiHeap_delete(params);
}

void detachReaderTask(DDS_AsyncWaitSet *aws, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *, bool last) {
    static const char *const METHOD_NAME = "DDS_SampleProcessorTask_detachReader";
    if (!last) {
        return;
    }
    auto *params = static_cast<ReaderTaskParams *>(request->argument);
    const DDS_SampleProcessorListener &listener = params->processor->listener;
    request->result = DDS_RETCODE_OK;
    if (ReaderState *state = findStateI(aws, params->reader)) {
        // A reader whose condition stays attached keeps its state: its
        // handler may still run.
        request->result = DDS_AsyncWaitSet_detachConditionI(aws, conditionOf(state->readCondition));
        if (request->result == DDS_RETCODE_OK) {
            if (listener.on_reader_detached != nullptr) {
                listener.on_reader_detached(listener.listener_data, state->readCondition);
            }
            // Wait out the look-ups that may have seen the condition.
            REDALockGuard area(DDS_AsyncWaitSet_callerWorkerI(aws, METHOD_NAME), aws->criticalSection);
            if (!area.held() || !area.release()) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enter");
            }
            freeState(state);
        }
    }
    OVXOsapiHeap_delete(params);
}

// Submits an attach-reader or detach-reader request and waits for it.
DDS_ReturnCode_t submitReaderTask(DDS_SampleProcessor *self, DDS_AsyncWaitSetTaskFunction task, DDS_DataReader *reader,
                                  const DDS_SampleHandler *handler, const char *method, const char *failure) {
    auto *params = OVXOsapiHeap_new<ReaderTaskParams>("struct DDS_SPAttachReaderTaskParams");
    if (params == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "task user data");
        return DDS_RETCODE_ERROR;
    }
    *params = ReaderTaskParams{self, reader, handler != nullptr ? *handler : DDS_SampleHandler{nullptr, nullptr}};
    bool queued = false;
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_submit_task(
        self->aws, task, params, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT, method, &queued);
    if (!queued) {
        OVXOsapiHeap_delete(params);
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, failure);
    }
    return result;
}

// ---- Dispatch ----

void lockReader(ReaderState *state, const char *method) {
    if (DDS_Entity_lock(DDS_DataReader_as_entity(state->reader)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
    }
}

void unlockReader(ReaderState *state, const char *method) {
    if (DDS_Entity_unlock(DDS_DataReader_as_entity(state->reader)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
    }
}

// Takes every available sample as a new current loan; NULL when there is
// none, the trigger then lowered. The caller holds the reader's lock.
LoanInfo *takeLoan(ReaderState *state, const char *method) {
    auto *loan = static_cast<LoanInfo *>(REDAFastBufferPool_getBufferWithSize(state->loanPool, -1));
    if (loan == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "LoanInfo from pool");
        return nullptr;
    }
    *loan = LoanInfo{};
    DDS_SampleInfoSeq_initialize(&loan->infos);
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
        state->reader, &isLoan, &loan->data, &loan->count, &loan->infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
        static_cast<DDS_UnsignedLong>(-1), DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
        DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_NO_DATA) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "take");
    }
    if (result != DDS_RETCODE_OK || loan->count == 0) {
        DDS_DataReader_lower_sample_conditionI(state->readCondition);
        REDAFastBufferPool_returnBuffer(state->loanPool, loan);
        return nullptr;
    }
    // The take found the cache empty and lowered the trigger: keep being
    // dispatched until every sample of the loan is handed out.
    DDS_DataReader_raise_sample_conditionI(state->readCondition);
    state->current = loan;
    return loan;
}

void onConditionTriggered(void *handlerData, DDS_Condition *condition) {
    static const char *const METHOD_NAME = "DDS_SampleProcessorReaderState_onConditionTriggered";
    auto *state = static_cast<ReaderState *>(handlerData);
    lockReader(state, METHOD_NAME);
    LoanInfo *loan = state->current != nullptr ? state->current : takeLoan(state, METHOD_NAME);
    if (loan == nullptr) {
        unlockReader(state, METHOD_NAME);
        return;
    }
    const DDS_Long index = loan->next++;
    // A loan is current only while it has samples not yet handed out.
    OVX_ASSERT(index >= 0 && index < loan->count);
    ++loan->inUse;
    if (loan->next == loan->count) {
        state->current = nullptr;
    }
    if (DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSet_currentThreadI()) {
        // Without the unlock the sample is still delivered, only not beside
        // the next ones.
        if (DDS_AsyncWaitSet_unlock_condition(thread->owner, condition) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock condition in AWS");
        }
    }
    unlockReader(state, METHOD_NAME);
    state->sampleHandler.on_new_sample(state->sampleHandler.handler_data, loan->data[index],
                                       DDS_SampleInfoSeq_get_reference(&loan->infos, index));
    lockReader(state, METHOD_NAME);
    OVX_ASSERT(loan->inUse > 0);
    if (--loan->inUse == 0 && loan->next == loan->count) {
        returnLoan(state, loan, METHOD_NAME);
    }
    unlockReader(state, METHOD_NAME);
}

// Calls visit(state) for every reader state of the processor, inside the
// wait-set's critical section; false (logged) when they cannot be listed.
template <typename Visit>
bool forEachState(DDS_SampleProcessor *self, const char *method, Visit visit) {
    DDS_AsyncWaitSet *aws = self->aws;
    REDALockGuard area(DDS_AsyncWaitSet_callerWorkerI(aws, method), aws->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "enter");
        return false;
    }
    DDS_ConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    const bool listed = DDS_AsyncWaitSet_get_conditions(aws, &conditions) == DDS_RETCODE_OK;
    if (!listed) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "attached conditions from AsyncWaitSet");
    }
    const DDS_Long count = DDS_ConditionSeq_get_length(&conditions);
    bool ok = listed;
    for (DDS_Long i = 0; ok && i < count; ++i) {
        if (ReaderState *state = stateOf(DDS_Condition_get_handler(*DDS_ConditionSeq_get_reference(&conditions, i)))) {
            ok = visit(state);
        }
    }
    DDS_ConditionSeq_finalize(&conditions);
    if (!area.release()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "leave");
        return false;
    }
    return ok;
}

bool isOwnPoolThread(DDS_SampleProcessor *self) {
    const DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSet_currentThreadI();
    return thread != nullptr && thread->owner == self->aws;
}

// Detaches every reader, stops and deletes an own wait-set; stops at the
// first failure (logged) with its code.
DDS_ReturnCode_t finalizeProcessor(DDS_SampleProcessor *self) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_finalize";
    if (self->aws == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->ownsAws && (result = DDS_AsyncWaitSet_stop(self->aws)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "stop DDS_AsyncWaitSet");
        return result;
    }
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    result = DDS_SampleProcessor_get_datareaders(self, &readers);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "attached conditions from AsyncWaitSet");
    }
    for (DDS_Long i = 0; result == DDS_RETCODE_OK && i < DDS_DataReaderSeq_get_length(&readers); ++i) {
        result = DDS_SampleProcessor_detach_reader(self, *DDS_DataReaderSeq_get_reference(&readers, i));
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "detach reader");
        }
    }
    DDS_DataReaderSeq_finalize(&readers);
    if (result == DDS_RETCODE_OK && self->ownsAws) {
        result = DDS_AsyncWaitSet_delete(self->aws);
        if (result == DDS_RETCODE_OK) {
            self->aws = nullptr;
        }
    }
    return result;
}

}  // namespace

// ---- Creation and deletion ----------------------------------------------------------------------

extern "C" DDS_C_API DDS_SampleProcessor *DDS_SampleProcessor_new_with_params(
    const DDS_AsyncWaitSetProperty_t *aws_property, DDS_AsyncWaitSet *aws,
    const DDS_SampleProcessorListener *listener) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_new_with_params";
    if (aws_property == nullptr && aws == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "aws_property and aws");
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<DDS_SampleProcessor>("DDS_SampleProcessor");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_SampleProcessor)));
        return nullptr;
    }
    *self = DDS_SampleProcessor{aws, 0, DDS_SampleProcessorListener_INITIALIZER};
    if (listener != nullptr) {
        self->listener = *listener;
    }
    if (aws != nullptr) {
        return self;
    }
    DDS_DomainParticipantFactory *factory = DDS_FactoryAccess_instanceI();
    self->ownsAws = 1;
    self->aws = factory != nullptr ? DDS_AsyncWaitSet_newI(factory, aws_property, nullptr,
                                                           &DDS_THREAD_FACTORY_USE_DEFAULT, nullptr, nullptr)
                                   : nullptr;
    const char *failed = nullptr;
    if (self->aws == nullptr) {
        failed = "DDS_AsyncWaitSet";
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, failed);
    } else if (DDS_AsyncWaitSet_start(self->aws) != DDS_RETCODE_OK) {
        failed = "start DDS_AsyncWaitSet";
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, failed);
    }
    if (failed != nullptr) {
        if (finalizeProcessor(self) != DDS_RETCODE_OK) {
            // The wait-set could not be deleted: it stays, not the record.
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "DDS_AsyncWaitSet");
        }
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    return self;
}

extern "C" DDS_C_API DDS_SampleProcessor *DDS_SampleProcessor_new(const DDS_AsyncWaitSetProperty_t *aws_property) {
    if (DDS_Argument_isMissingI(aws_property, kSubmodule, "DDS_SampleProcessor_new", "aws_property")) {
        return nullptr;
    }
    return DDS_SampleProcessor_new_with_params(aws_property, nullptr, nullptr);
}

extern "C" DDS_C_API DDS_SampleProcessor *DDS_SampleProcessor_new_with_aws(DDS_AsyncWaitSet *aws) {
    if (DDS_Argument_isMissingI(aws, kSubmodule, "DDS_SampleProcessor_new_with_aws", "aws")) {
        return nullptr;
    }
    return DDS_SampleProcessor_new_with_params(nullptr, aws, nullptr);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_delete(DDS_SampleProcessor *self) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_delete";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Deletion waits for the dispatch threads: refused from one of them
    // before anything changes.
    if (isOwnPoolThread(self)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "SampleProcessor cannot be deleted from one of its dispatch threads");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t result = finalizeProcessor(self);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    OVXOsapiHeap_delete(self);
    return DDS_RETCODE_OK;
}

// ---- Readers ------------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_attach_reader(DDS_SampleProcessor *self,
                                                                        DDS_DataReader *reader,
                                                                        const DDS_SampleHandler *listener) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_attach_reader";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(reader, kSubmodule, METHOD_NAME, "reader")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (listener == nullptr || listener->on_new_sample == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return submitReaderTask(self, attachReaderTask, reader, listener, METHOD_NAME, "submit attach reader task");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_detach_reader(DDS_SampleProcessor *self,
                                                                        DDS_DataReader *reader) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_detach_reader";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(reader, kSubmodule, METHOD_NAME, "reader")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return submitReaderTask(self, detachReaderTask, reader, nullptr, METHOD_NAME, "submit detach reader task");
}

// ---- Accessors ----------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_AsyncWaitSet *DDS_SampleProcessor_get_aws(DDS_SampleProcessor *self) {
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_SampleProcessor_get_aws", "self") ? nullptr : self->aws;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_get_datareaders(DDS_SampleProcessor *self,
                                                                          DDS_DataReaderSeq *attached_readers) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_get_datareaders";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(attached_readers, kSubmodule, METHOD_NAME, "attached_readers")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DataReaderSeq_set_length(attached_readers, 0)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "ensure length in attached_readers sequence");
        return DDS_RETCODE_ERROR;
    }
    const bool ok = forEachState(self, METHOD_NAME, [&](ReaderState *state) {
        const DDS_Long length = DDS_DataReaderSeq_get_length(attached_readers);
        if (!DDS_DataReaderSeq_ensure_length(attached_readers, length + 1, length + 1)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "ensure length in attached_readers sequence");
            return false;
        }
        *DDS_DataReaderSeq_get_reference(attached_readers, length) = state->reader;
        return true;
    });
    return ok ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_lookup_sample_handler(DDS_SampleProcessor *self,
                                                                                DDS_SampleHandler *handler_out,
                                                                                DDS_DataReader *reader) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_lookup_sample_handler";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(handler_out, kSubmodule, METHOD_NAME, "handler_out") ||
        DDS_Argument_isMissingI(reader, kSubmodule, METHOD_NAME, "reader")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    bool found = false;
    const bool ok = forEachState(self, METHOD_NAME, [&](ReaderState *state) {
        if (state->reader == reader) {
            *handler_out = state->sampleHandler;
            found = true;
        }
        return !found;
    });
    if (found) {
        return DDS_RETCODE_OK;
    }
    return ok ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_ERROR;
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_SampleProcessor_get_sample_handler_from_conditionI(DDS_SampleHandler *handler_out, DDS_Condition *condition) {
    static const char *const METHOD_NAME = "DDS_SampleProcessor_get_sample_handler_from_conditionI";
    if (DDS_Argument_isMissingI(handler_out, kSubmodule, METHOD_NAME, "handler_out") ||
        DDS_Argument_isMissingI(condition, kSubmodule, METHOD_NAME, "condition")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ReaderState *state = stateOf(DDS_Condition_get_handler(condition));
    if (state == nullptr) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    *handler_out = state->sampleHandler;
    return DDS_RETCODE_OK;
}
