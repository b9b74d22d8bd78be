// A data reader's read, query and index conditions: creation over the core
// reader's conditions, deletion, listing, the query's expression and
// parameters, which the participant's SQL filter class compiles, and the
// named indexes that index conditions select by.
#include <cstring>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_string.h"
#include "src/subscription/topicquery/TopicQueryImpl.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/asyncwaitset/HeldConditions.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/read/ReadConditionImpl.h"
#include "src/topic/ContentFilterRegistry.h"
#include "src/topic/TopicImpl.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/entity/Entity.h"

// Creates, lists and deletes the conditions that select a reader's samples, and manages the
// indexes some of them use. Read, query and index conditions share one record type and go through
// createCondition, which builds the record, then the core condition, and links the two so that
// either leads to the other. Deletion runs the other way: core condition first, record last, and
// not while an asynchronous wait-set holds the condition. A query also owns a compiled filter and
// a reference on the participant's SQL filter class, which must be given up together.
DDS_SEQUENCE_DEFINE(DDS_ReadConditionSeq, DDS_ReadCondition *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

extern "C" DDS_C_API const DDS_ReadConditionParams DDS_READCONDITIONPARAMS_DEFAULT = {
    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_ANY_STREAM};
// The expression is NULL here, so these defaults alone do not make a query condition: creation
// refuses a missing expression.
extern "C" DDS_C_API const DDS_QueryConditionParams DDS_QUERYCONDITIONPARAMS_DEFAULT = {
    DDS_ANY_SAMPLE_STATE,    DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_ANY_STREAM, nullptr,
    DDS_SEQUENCE_INITIALIZER};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
// Enough for the parameters %0 to %99 of a DDS filter expression. The message below repeats the
// limit in words and has to change with it.
constexpr DDS_Long kMaxQueryParameters = 100;
const char *const kRangeMessage = "query_parameters seq length not in range [0,100]";

// The worker of a creation or deletion that the callback guard allows.
REDAWorker *legalWorker(DDS_DataReader *reader, const char *method) {
    DDS_DomainParticipant *participant = reader->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, method);
    // Creating and deleting conditions is checked against the participant's table area, not the
    // reader's own area as for reads, because it changes more than the reader's samples.
    if (worker == nullptr || !DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant),
                                                         DDS_ParticipantHead_of(participant)->table_ea, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    return worker;
}

// The parameters as the filter class takes them; false (logged when out of
// range) for a count above 100 or a NULL parameter.
bool checkParameters(const DDS_StringSeq *parameters, const char *method) {
    // A NULL sequence counts as having no parameters.
    const DDS_Long n = parameters != nullptr ? DDS_StringSeq_get_length(parameters) : 0;
    if (n < 0 || n > kMaxQueryParameters) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, kRangeMessage);
        return false;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        // The cast only satisfies an accessor that wants a non-const sequence; nothing is written.
        // A NULL element must be caught here because the filter class receives the raw string
        // pointers.
        if (*DDS_StringSeq_get_reference(const_cast<DDS_StringSeq *>(parameters), i) == nullptr) {
            return false;
        }
    }
    return true;
}

// The core calls this to test a sample against a query. The data pointer is the filter object
// given to the core at creation, or its replacement after a parameter change, so that object must
// live as long as the core may use it.
bool evaluateQuery(void *data, const void *sample, const PRESFilterSampleInfo *info) {
    const auto *query = static_cast<const DDS_QueryConditionFilterI *>(data);
    return DDS_ContentFilter_evaluate_wrapperI(nullptr, query->filter, query->compiled, sample, info) != 0;
}

// Compiles expression with parameters for the reader's type; NULL (logged)
// when the class refuses them.
DDS_QueryConditionFilterI *compileQuery(DDS_DataReader *reader, DDS_ContentFilterInternal *filter,
                                        const char *expression, const DDS_StringSeq *parameters, const char *method) {
    const DDS_Long n = parameters != nullptr ? DDS_StringSeq_get_length(parameters) : 0;
    // The filter class wants a plain array of strings. An empty sequence gives NULL together with
    // a count of 0.
    const char *const *pointers =
        n > 0 ? DDS_StringSeq_get_contiguous_buffer(const_cast<DDS_StringSeq *>(parameters)) : nullptr;
    // Starts as a failure, so a compile that never reports a status is not mistaken for a success.
    DDS_Long status = 1;
    void *compiled =
        DDS_ContentFilter_compile_wrapperI(nullptr, filter, expression, pointers, n, reader->_plugin->typeCode,
                                           DDS_TopicDescription_get_type_name(reader->_topic), nullptr, &status);
    if (status != 0) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "compile query expression");
        return nullptr;
    }
    // From here on the compiled filter exists, so a failed allocation must finalize it before
    // returning: there is no object yet that owns it. The returned object belongs to the caller
    // and is released with freeQuery.
    auto *query = OVXOsapiHeap_new<DDS_QueryConditionFilterI>("DDS_QueryCondition");
    if (query == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "query filter");
        DDS_ContentFilter_finalize_wrapperI(nullptr, filter, compiled);
        return nullptr;
    }
    *query = DDS_QueryConditionFilterI{filter, compiled};
    return query;
}

// Accepts NULL. The compiled form is finalized first, since the object being deleted holds the
// only pointers to it and its class.
void freeQuery(DDS_QueryConditionFilterI *query) {
    if (query != nullptr) {
        DDS_ContentFilter_finalize_wrapperI(nullptr, query->filter, query->compiled);
        OVXOsapiHeap_delete(query);
    }
}

// Frees a record and what it owns. The core condition must already be gone or never have been
// made, because its filter data is freed here. The reader must still be set, as the participant is
// reached through it.
void releaseRecord(DDS_ReadCondition *self) {
    // A record without a compiled filter holds no reference on the filter class. The order
    // matters: finalizing needs the class, so the reference is dropped afterwards.
    if (self->_query != nullptr) {
        freeQuery(self->_query);
        DDS_DomainParticipant_release_contentfilterI(self->_head._reader->_entity._participant, DDS_SQLFILTER_NAME);
    }
    DDS_String_free(self->_query_expression);
    DDS_StringSeq_finalize(&self->_query_parameters);
    OVXOsapiHeap_delete(self);
}

// What an index condition selects by.
struct IndexSelection {
    // Name and key are borrowed from the caller of the index condition; createCondition passes
    // them on and does not store them in the record.
    const char *name;
    // A sample info that stands for the wanted index value; which of its fields matter depends on
    // the index's compare function.
    const DDS_SampleInfo *key;
};

// One creation path for read, query and index conditions (query false and
// index NULL: a read condition).
DDS_ReadCondition *createCondition(DDS_DataReader *reader, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
                                   DDS_UnsignedLong instanceStates, const char *expression,
                                   const DDS_StringSeq *parameters, bool query, const char *method,
                                   const IndexSelection *index = nullptr) {
    // Appears in messages only. The kind itself follows from query and index further down.
    const char *const label = query              ? "DDS_QueryCondition"
                              : index != nullptr ? "DDS_IndexCondition"
                                                 : "DDS_ReadCondition";
    REDAWorker *worker = legalWorker(reader, method);
    if (worker == nullptr) {
        return nullptr;
    }
    // Checked before anything is allocated or acquired, so a refusal here has nothing to undo.
    if (query && (DDS_Argument_isMissingI(expression, kSubmodule, method, "query_expression") ||
                  !checkParameters(parameters, method))) {
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<DDS_ReadConditionImpl>("DDS_ReadCondition");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, label);
        return nullptr;
    }
    *self = DDS_ReadConditionImpl{};
    // Set before the first possible releaseRecord, which reaches the participant through it. The
    // record was cleared just above, so the fields not yet filled are empty when it is released
    // early.
    self->_head._reader = reader;
    DDS_DomainParticipant *participant = reader->_entity._participant;
    if (query) {
        // Takes a reference on the SQL filter class. Each path from here must drop it once, unless
        // the finished condition keeps it.
        DDS_ContentFilterInternal *filter =
            DDS_DomainParticipant_acquire_contentfilterI(participant, DDS_SQLFILTER_NAME);
        if (filter == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "SQL filter");
            // Nothing but the reader has been set yet, so the bare record is deleted without
            // releaseRecord.
            OVXOsapiHeap_delete(self);
            return nullptr;
        }
        self->_query = compileQuery(reader, filter, expression, parameters, method);
        self->_query_expression = DDS_String_dup(expression);
        // Gathers three failures in one place: compiling, duplicating the expression and copying
        // the parameters. The condition keeps its own copies, so the caller may free its arguments
        // afterwards.
        if (self->_query == nullptr || self->_query_expression == nullptr ||
            (parameters != nullptr && DDS_StringSeq_copy(&self->_query_parameters, parameters) == nullptr)) {
            // Without a compiled filter releaseRecord would not drop the class reference, so it is
            // dropped here; with one, releaseRecord does it. Either way it happens once. A failed
            // compile has already been logged, which is why only the other case logs.
            if (self->_query == nullptr) {
                DDS_DomainParticipant_release_contentfilterI(participant, DDS_SQLFILTER_NAME);
            } else {
                DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "query expression and parameters");
            }
            releaseRecord(self);
            return nullptr;
        }
    }
    const std::uint32_t sampleMask = DDS_StateMask_to_coreI(sampleStates, 0x3u);
    const std::uint32_t viewMask = DDS_StateMask_to_coreI(viewStates, 0x3u);
    const std::uint32_t instanceMask = DDS_StateMask_to_coreI(instanceStates, 0x7u);
    // An index condition gets the index's name and key and no filter. For a plain read condition
    // both the filter function and its data are NULL, and the masks alone select.
    self->_core = index != nullptr
                      ? PRESPsReader_createIndexCondition(reader->_reader, index->name, index->key, sampleMask,
                                                          viewMask, instanceMask, worker)
                      : PRESPsReader_createReadCondition(reader->_reader, sampleMask, viewMask, instanceMask,
                                                         query ? evaluateQuery : nullptr, self->_query, worker);
    // The core holds nothing after a failure, so the record can be released at once, together with
    // a query's filter and class reference.
    if (self->_core == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, label);
        releaseRecord(self);
        return nullptr;
    }
    PRESCondition *core = PRESPsReaderCondition_getCondition(self->_core);
    // The way back from a core condition to its record. Listing, deletion and the wait-set tests
    // start from core conditions and rely on it.
    PRESCondition_setUserObject(core, self);
    self->_head._as_condition._presentation_condition = core;
    self->_head._as_condition._factory = reader->_entity._factory;
    self->_vendor_specific = DDS_Entity_is_vendor_specific(&reader->_entity);
    return self;
}

// True means refused and logged. A record without a core condition is refused like a NULL one.
bool badCondition(const DDS_ReadCondition *self, const char *method) {
    if (self != nullptr && self->_core != nullptr) {
        return false;
    }
    DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
    return true;
}

// The core call that deletes the condition: index conditions have their own.
bool deleteCore(DDS_DataReader *reader, PRESPsReaderCondition *core, REDAWorker *worker) {
    // The core condition is asked what it is, so callers need not know the kind of the condition
    // they delete.
    return PRESCondition_is_index_condition(PRESPsReaderCondition_getCondition(core))
               ? PRESPsReader_deleteIndexCondition(reader->_reader, core, worker)
               : PRESPsReader_deleteReadCondition(reader->_reader, core, worker);
}

// An asynchronous wait-set dispatches its conditions with no lock of the
// reader: a condition it holds is not deleted. (Deleting a condition
// detaches it from plain wait-sets.)
bool isAttached(PRESPsReaderCondition *core) {
    const auto *condition =
        static_cast<const DDS_ReadCondition *>(PRESCondition_getUserObject(PRESPsReaderCondition_getCondition(core)));
    // A core condition without a record counts as not held, since a wait-set could only hold it
    // through the record.
    return condition != nullptr && DDS_AsyncWaitSet_holdsConditionI(&condition->_head._as_condition);
}

// Whether any wait-set, plain or asynchronous, holds the condition.
bool isInWaitSet(PRESPsReaderCondition *core) {
    return isAttached(core) || PRESCondition_isAttached(PRESPsReaderCondition_getCondition(core));
}

// Whether one of the reader's conditions is held as `held` says; true also
// when the conditions cannot be listed: nothing is deleted then.
bool anyHeld(DDS_DataReader *self, bool (*held)(PRESPsReaderCondition *)) {
    // Lists in two steps, first the number and then the conditions. The test is passed in as a
    // function, so one walk serves both the asynchronous and the general question.
    DDS_Long count = 0;
    std::vector<PRESPsReaderCondition *> cores;
    try {
        if (!PRESPsReader_getConditions(self->_reader, nullptr, 0, &count)) {
            return true;
        }
        // Growing the vector may throw. The exception is caught here because callers include C
        // entry points, which no exception may leave.
        cores.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc &) {
        return true;
    }
    PRESPsReader_getConditions(self->_reader, cores.data(), count, &count);
    // Bounded by both numbers: if the second listing reports 5 where the vector was sized for 3,
    // three entries are looked at and no memory past the end is read.
    for (DDS_Long i = 0; i < count && i < static_cast<DDS_Long>(cores.size()); ++i) {
        if (held(cores[static_cast<std::size_t>(i)])) {
            return true;
        }
    }
    return false;
}

// Asks about asynchronous wait-sets alone, because only those prevent a deletion.
bool anyAttached(DDS_DataReader *self) { return anyHeld(self, isAttached); }

}  // namespace

// Also counts plain wait-sets, unlike the test made before deletion. True can also mean that the
// conditions could not be listed, so it says "perhaps held" and only false is certain.
bool DDS_DataReader_has_condition_in_waitsetI(DDS_DataReader *self) { return anyHeld(self, isInWaitSet); }

// Deletes the reader's conditions, index conditions included. All are tested for an asynchronous
// wait-set first, so that a held one stops the call before any other has been deleted.
bool DDS_DataReader_delete_conditionsI(DDS_DataReader *self, REDAWorker *worker) {
    if (anyAttached(self)) {
        return false;
    }
    bool all = true;
    for (;;) {
        PRESPsReaderCondition *core = nullptr;
        DDS_Long count = 0;
        // Asks for one condition at a time. Each deletion shortens the core's list, so the first
        // entry is a new one on every round and a count of 0 ends the loop.
        if (!PRESPsReader_getConditions(self->_reader, &core, 1, &count) || count == 0) {
            return all;
        }
        // Fetched before the core condition is deleted, because the link to the record goes with
        // it.
        auto *condition =
            static_cast<DDS_ReadCondition *>(PRESCondition_getUserObject(PRESPsReaderCondition_getCondition(core)));
        // Stops at the first failure and keeps that condition's record, as the core may still
        // refer to it. Conditions deleted before it stay deleted.
        if (!deleteCore(self, core, worker)) {
            return false;
        }
        releaseRecord(condition);
    }
}

// Creates a condition that selects by states alone. The record belongs to the reader and is
// released by the delete call, never by the caller directly.
extern "C" DDS_C_API DDS_ReadCondition *DDS_DataReader_create_readcondition(DDS_DataReader *self,
                                                                            DDS_SampleStateMask sample_states,
                                                                            DDS_ViewStateMask view_states,
                                                                            DDS_InstanceStateMask instance_states) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_readcondition";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return nullptr;
    }
    return createCondition(self, sample_states, view_states, instance_states, nullptr, nullptr, false, METHOD_NAME);
}

// Takes the masks from a structure, which is read during the call and not kept.
extern "C" DDS_C_API DDS_ReadCondition *DDS_DataReader_create_readcondition_w_params(
    DDS_DataReader *self, const DDS_ReadConditionParams *params) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_readcondition_w_params";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(params, kSubmodule, METHOD_NAME, "params")) {
        return nullptr;
    }
    return createCondition(self, params->sample_states, params->view_states, params->instance_states, nullptr, nullptr,
                           false, METHOD_NAME);
}

// Creates a condition that also tests sample contents. The parameters may be NULL when the
// expression needs none. The result is the same record type as a read condition, so the delete
// call for read conditions takes it too.
extern "C" DDS_C_API DDS_QueryCondition *DDS_DataReader_create_querycondition(
    DDS_DataReader *self, DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
    DDS_InstanceStateMask instance_states, const char *query_expression, const DDS_StringSeq *query_parameters) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_querycondition";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return nullptr;
    }
    return createCondition(self, sample_states, view_states, instance_states, query_expression, query_parameters, true,
                           METHOD_NAME);
}

// The address of the structure's own sequence is passed, so here the parameters may be empty but
// are never NULL.
extern "C" DDS_C_API DDS_QueryCondition *DDS_DataReader_create_querycondition_w_params(
    DDS_DataReader *self, const DDS_QueryConditionParams *params) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_querycondition_w_params";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(params, kSubmodule, METHOD_NAME, "params")) {
        return nullptr;
    }
    return createCondition(self, params->sample_states, params->view_states, params->instance_states,
                           params->query_expression, &params->query_parameters, true, METHOD_NAME);
}

// Deletes one condition of any of the three kinds. On success the pointer is dead; with every
// other result the condition still exists and can be used.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_readcondition(DDS_DataReader *self,
                                                                          DDS_ReadCondition *condition) {
    static const char *const METHOD_NAME = "DDS_DataReader_delete_readcondition";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(condition, kSubmodule, METHOD_NAME, "condition")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Comes before any use of the core: a condition must be deleted through the reader that
    // created it, whose core reader owns it.
    if (condition->_head._reader != self) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (isAttached(condition->_core)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "delete a read condition attached to an asynchronous wait-set");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = legalWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The record stays intact if the core refuses, because the core condition still points to it.
    if (!deleteCore(self, condition->_core, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "read condition");
        return DDS_RETCODE_ERROR;
    }
    releaseRecord(condition);
    return DDS_RETCODE_OK;
}

// Fills the sequence with the records themselves, not copies, so the pointers are good only until
// their conditions are deleted. Index conditions are left out.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_all_read_conditions(DDS_DataReader *self,
                                                                             DDS_ReadConditionSeq *read_conditions) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_all_read_conditions";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(read_conditions, kSubmodule, METHOD_NAME, "read_conditions")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Held until the function returns, so counting and fetching happen under one lock.
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    std::vector<PRESPsReaderCondition *> cores;
    DDS_Long count = 0;
    try {
        PRESPsReader_getConditions(self->_reader, nullptr, 0, &count);
        // The allocation sits between the two listings; if it fails, the vector stays empty and
        // the steps below are skipped because of the result code.
        cores.resize(static_cast<std::size_t>(count));
        PRESPsReader_getConditions(self->_reader, cores.data(), count, &count);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MALLOC_FAILURE_d, static_cast<int>(count));
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The listing holds the read and query conditions.
    std::erase_if(cores, [](PRESPsReaderCondition *core) {
        return PRESCondition_is_index_condition(PRESPsReaderCondition_getCondition(core));
    });
    // Counted again after the index conditions were removed. With 5 conditions of which 2 are
    // index conditions, the caller's sequence needs room for 3.
    count = static_cast<DDS_Long>(cores.size());
    // A sequence that owns its memory may be enlarged; one over a caller's buffer must make do
    // with the room it has.
    const bool owns = DDS_ReadConditionSeq_has_ownership(read_conditions);
    if (result == DDS_RETCODE_OK && owns && DDS_ReadConditionSeq_get_maximum(read_conditions) < count &&
        !DDS_ReadConditionSeq_set_maximum(read_conditions, count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "sequence maximum");
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        DDS_ReadConditionSeq_set_length(read_conditions, 0);
        const DDS_Long room = DDS_ReadConditionSeq_get_maximum(read_conditions);
        // The length grows along with the index, so the element being written always exists and
        // the length is right whenever the loop stops. For 5 conditions and a caller's buffer of
        // 3, three are stored and the stop at index 3 returns OUT_OF_RESOURCES with a length of 3.
        for (DDS_Long i = 0; i < count; ++i) {
            if (i == room) {
                // A caller's buffer keeps what fit.
                if (owns) {
                    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                     "length inconsistent with max_length");
                    result = DDS_RETCODE_ERROR;
                } else {
                    DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
                    result = DDS_RETCODE_OUT_OF_RESOURCES;
                }
                break;
            }
            DDS_ReadConditionSeq_set_length(read_conditions, i + 1);
            *DDS_ReadConditionSeq_get_reference(read_conditions, i) = static_cast<DDS_ReadCondition *>(
                PRESCondition_getUserObject(PRESPsReaderCondition_getCondition(cores[static_cast<std::size_t>(i)])));
        }
    }
    return result;
}

// Returns the condition's own string: the caller must not free it, and it lasts until the
// condition is deleted. Changing the parameters does not touch it.
extern "C" DDS_C_API const char *DDS_QueryCondition_get_query_expression(DDS_QueryCondition *self) {
    return badCondition(self, "DDS_QueryCondition_get_query_expression") ? nullptr : self->_query_expression;
}

// Gives the caller a separate copy of the parameters, which it must finalize itself.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_QueryCondition_get_query_parameters(DDS_QueryCondition *self,
                                                                              DDS_StringSeq *query_parameters) {
    static const char *const METHOD_NAME = "DDS_QueryCondition_get_query_parameters";
    if (badCondition(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(query_parameters, kSubmodule, METHOD_NAME, "query_parameters")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Entity *reader = &self->_head._reader->_entity;
    // Changing the parameters swaps the stored sequence under this same lock; without it the copy
    // could read strings that are being freed.
    DDS_EntityLock locked(reader);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_StringSeq_copy(query_parameters, &self->_query_parameters) != nullptr
                                        ? DDS_RETCODE_OK
                                        : DDS_RETCODE_OUT_OF_RESOURCES;
    // The copy is finished, so the lock is dropped before anything is logged.
    locked.release();
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "query parameters");
    }
    return result;
}

// Saves copying the parameters to learn their number. A result of 0 may also mean a bad condition
// or a lock that could not be taken.
extern "C" DDS_C_API DDS_Long DDS_QueryCondition_get_query_parameters_length(DDS_QueryCondition *self) {
    static const char *const METHOD_NAME = "DDS_QueryCondition_get_query_parameters_length";
    if (badCondition(self, METHOD_NAME)) {
        return 0;
    }
    DDS_Entity *reader = &self->_head._reader->_entity;
    DDS_EntityLock locked(reader);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return 0;
    }
    const DDS_Long n = DDS_StringSeq_get_length(&self->_query_parameters);
    return n;
}

// Gives a query new parameters while keeping its expression. The order is copy, compile, exchange
// in the core, then store, so that a refusal in the first two steps changes nothing.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_QueryCondition_set_query_parameters(DDS_QueryCondition *self,
                                                                              const DDS_StringSeq *query_parameters) {
    static const char *const METHOD_NAME = "DDS_QueryCondition_set_query_parameters";
    if (badCondition(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(query_parameters, kSubmodule, METHOD_NAME, "query_parameters")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Only query conditions have a compiled filter; read and index conditions are refused here.
    if (self->_query == nullptr || !checkParameters(query_parameters, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DataReader *reader = self->_head._reader;
    DDS_StringSeq copy = DDS_SEQUENCE_INITIALIZER;
    // The copy is made first because it later becomes the stored sequence, and it is also what
    // gets compiled, so filter and stored parameters come from the same strings.
    if (DDS_StringSeq_copy(&copy, query_parameters) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "query parameters");
        DDS_StringSeq_finalize(&copy);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Compiled before anything changes: refused parameters leave the
    // condition as it was.
    DDS_QueryConditionFilterI *query =
        compileQuery(reader, self->_query->filter, self->_query_expression, &copy, METHOD_NAME);
    // The old filter is still in place in the core and in the record, so only the copy has to be
    // freed.
    if (query == nullptr) {
        DDS_StringSeq_finalize(&copy);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(reader->_entity._participant, METHOD_NAME);
    // The core hands back the filter it used until now. It is freed after the exchange, never
    // before, since the core evaluates samples with it.
    freeQuery(
        static_cast<DDS_QueryConditionFilterI *>(PRESPsReaderCondition_replaceFilterData(self->_core, query, worker)));
    // The record must follow at once: the object it pointed to has just been freed, and
    // releaseRecord frees whatever is stored here.
    self->_query = query;
    if (const DDS_EntityLock locked(&reader->_entity); locked.held()) {
        // The old strings are freed and the copy is moved in by plain assignment. Its memory then
        // belongs to the condition, so the copy must not be finalized on this path.
        DDS_StringSeq_finalize(&self->_query_parameters);
        self->_query_parameters = copy;
    } else {
        DDS_StringSeq_finalize(&copy);
    }
    return DDS_RETCODE_OK;
}

// Meant for fresh memory: whatever the structure held before is overwritten without being freed.
// Afterwards it can be passed to copy and finalize.
extern "C" DDS_C_API DDS_Boolean DDS_QueryConditionParams_initialize(DDS_QueryConditionParams *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_QueryConditionParams_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    *self = DDS_QUERYCONDITIONPARAMS_DEFAULT;
    // The assignment above copied the sequence of a shared constant byte by byte; this gives the
    // structure a properly set up sequence of its own.
    return DDS_StringSeq_initialize(&self->query_parameters);
}

// Makes a deep copy into a structure that must already be initialized, because its old expression
// is freed and its sequence is reused.
extern "C" DDS_C_API DDS_Boolean DDS_QueryConditionParams_copy(DDS_QueryConditionParams *self,
                                                               const DDS_QueryConditionParams *src) {
    static const char *const METHOD_NAME = "DDS_QueryConditionParams_copy";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, kSubmodule, METHOD_NAME, "src")) {
        return DDS_BOOLEAN_FALSE;
    }
    char *expression = nullptr;
    // The new string is made before the old one is touched, so a shortage leaves self unchanged. A
    // NULL expression is copied as NULL.
    if (src->query_expression != nullptr && (expression = DDS_String_dup(src->query_expression)) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The last step that can fail. On failure the duplicate is freed, while the masks and the
    // expression of self keep their old values.
    if (DDS_StringSeq_copy(&self->query_parameters, &src->query_parameters) == nullptr) {
        DDS_String_free(expression);
        return DDS_BOOLEAN_FALSE;
    }
    self->sample_states = src->sample_states;
    self->view_states = src->view_states;
    self->instance_states = src->instance_states;
    self->stream_kinds = src->stream_kinds;
    // Freed only now, when nothing can fail any more and the replacement is ready.
    DDS_String_free(self->query_expression);
    self->query_expression = expression;
    return DDS_BOOLEAN_TRUE;
}

// Frees the expression and the parameters but not the structure itself, which belongs to the
// caller.
extern "C" DDS_C_API void DDS_QueryConditionParams_finalize(DDS_QueryConditionParams *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_QueryConditionParams_finalize", "self")) {
        return;
    }
    DDS_String_free(self->query_expression);
    // Prevents a second finalize, or a later copy into the structure, from freeing the same string
    // again.
    self->query_expression = nullptr;
    DDS_StringSeq_finalize(&self->query_parameters);
}

// Removes what was created from the reader: first its conditions of all kinds, then its topic
// queries. The reader itself stays.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_contained_entities(DDS_DataReader *self) {
    static const char *const METHOD_NAME = "DDS_DataReader_delete_contained_entities";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = legalWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The deletion below makes the same test, but its false would come out as a plain ERROR.
    // Testing here as well gives the caller PRECONDITION_NOT_MET and a clear message.
    if (anyAttached(self)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "delete read conditions while one is attached to an asynchronous wait-set");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!DDS_DataReader_delete_conditionsI(self, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "read conditions");
        return DDS_RETCODE_ERROR;
    }
    // Reached only once the conditions are gone; if one could not be deleted, the topic queries
    // are left alone.
    DDS_DataReader_delete_topic_queriesI(self, worker);
    return DDS_RETCODE_OK;
}

// ---- Indexes and index conditions ----------------------------------------------------

namespace {

// memcmp promises only the sign of its result, not its size. This brings it to -1, 0 or 1, so -37
// becomes -1.
DDS_Long sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// The high part decides and the low part breaks ties: high 1, low 0 comes after high 0, low 5.
// Comparing avoids the overflow a subtraction could cause.
DDS_Long compareSequenceNumbers(const DDS_SequenceNumber_t &a, const DDS_SequenceNumber_t &b) {
    if (a.high != b.high) {
        return a.high < b.high ? -1 : 1;
    }
    return a.low < b.low ? -1 : a.low > b.low ? 1 : 0;
}

// NULL records sort first, and equal one another.
bool orderNull(const DDS_SampleInfo *left, const DDS_SampleInfo *right, DDS_Long *result) {
    // False means that both records exist and the caller must compare their fields; true means
    // that *result already holds the answer. With left NULL and right present the answer is -1.
    if (left != nullptr && right != nullptr) {
        return false;
    }
    *result = left == right ? 0 : left == nullptr ? -1 : 1;
    return true;
}

// The common path of the functions that create an index. They differ in the compare function and
// in the name used for logging.
DDS_ReturnCode_t createIndex(DDS_DataReader *self, const char *indexName, DDS_DataReaderIndexCompareFunction compare,
                             const char *method) {
    if (DDS_DataReader_is_bad_selfI(self, method)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A scope guard: the activity is named for everything the function does from here, the core
    // call included, and ends on each return.
    OVXOsapiActivityGuard activity(0, "CREATE INDEX");
    if (!self->_enabled) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    REDAWorker *worker = legalWorker(self, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Every refusal by the core comes back as ERROR, since no more detailed reason is asked for.
    if (!PRESPsReader_createIndex(self->_reader, indexName, compare, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_CREATE_FAILURE_s, "index");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// Orders by the sequence number of the related sample alone. Replies to number 5 of two different
// writers therefore compare as equal; use the identity index to keep them apart.
extern "C" DDS_C_API DDS_Long DDS_DataReader_correlation_index_compare(const DDS_SampleInfo *left,
                                                                       const DDS_SampleInfo *right) {
    DDS_Long result = 0;
    if (orderNull(left, right, &result)) {
        return result;
    }
    return compareSequenceNumbers(left->related_sample_identity.sequence_number,
                                  right->related_sample_identity.sequence_number);
}

// Orders by the related writer's GUID first and by sequence number second. For the same writer,
// number 4 comes before number 5; for different writers the numbers do not matter.
extern "C" DDS_C_API DDS_Long DDS_DataReader_related_sample_identity_index_compare(const DDS_SampleInfo *left,
                                                                                   const DDS_SampleInfo *right) {
    DDS_Long result = 0;
    if (orderNull(left, right, &result)) {
        return result;
    }
    // Compares the 16 GUID bytes as unsigned values from the first to the last, which is a
    // consistent order without any other meaning.
    result = sign(std::memcmp(left->related_sample_identity.writer_guid.value,
                              right->related_sample_identity.writer_guid.value, 16));
    // NULL records were dealt with above, so this call goes directly to the sequence numbers.
    return result != 0 ? result : DDS_DataReader_correlation_index_compare(left, right);
}

// Groups samples by the GUID of their related source: any two with the same 16 bytes are equal,
// whatever their sequence numbers.
extern "C" DDS_C_API DDS_Long DDS_DataReader_related_source_guid_index_compare(const DDS_SampleInfo *left,
                                                                               const DDS_SampleInfo *right) {
    DDS_Long result = 0;
    if (orderNull(left, right, &result)) {
        return result;
    }
    return sign(std::memcmp(left->related_source_guid.value, right->related_source_guid.value, 16));
}

// Creates an index with the caller's own order. The function is handed to the core unchanged and
// must remain callable while the index exists.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_index(DDS_DataReader *self, const char *index_name,
                                                                  DDS_DataReaderIndexCompareFunction compare) {
    return createIndex(self, index_name, compare, "DDS_DataReader_create_index");
}

// Suits a requester that looks for the reply to one request number. The caller picks the name, and
// index conditions and the delete call refer to the index by it.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_correlation_index(DDS_DataReader *self,
                                                                              const char *index_name) {
    return createIndex(self, index_name, DDS_DataReader_correlation_index_compare,
                       "DDS_DataReader_create_correlation_index");
}

// The finer choice when several writers' requests are answered on one topic, as the writer is part
// of the order.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_related_sample_identity_index(DDS_DataReader *self,
                                                                                          const char *index_name) {
    return createIndex(self, index_name, DDS_DataReader_related_sample_identity_index_compare,
                       "DDS_DataReader_create_related_sample_identity_index");
}

// Groups samples by related source and does not tell single requests apart.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_related_source_guid_index(DDS_DataReader *self,
                                                                                      const char *index_name) {
    return createIndex(self, index_name, DDS_DataReader_related_source_guid_index_compare,
                       "DDS_DataReader_create_related_source_guid_index");
}

// Removes the named index. Unlike creation it does not ask whether the reader is enabled.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_index(DDS_DataReader *self, const char *index_name) {
    static const char *const METHOD_NAME = "DDS_DataReader_delete_index";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "DELETE INDEX");
    REDAWorker *worker = legalWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // A refusal by the core is returned as ERROR without a log entry from this function.
    return PRESPsReader_deleteIndex(self->_reader, index_name, worker) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// Creates a condition that selects by a key in a named index as well as by states. It is deleted
// like a read condition but does not show up in the reader's list of them.
extern "C" DDS_C_API DDS_ReadCondition *DDS_DataReader_create_indexcondition(
    DDS_DataReader *self, DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
    DDS_InstanceStateMask instance_states, const char *index_name, const DDS_SampleInfo *index_key) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_indexcondition";
    // A NULL key is refused here, although the compare functions above could order one, because it
    // would name no value to look for.
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(index_name, kSubmodule, METHOD_NAME, "index_name") ||
        DDS_Argument_isMissingI(index_key, kSubmodule, METHOD_NAME, "index_key")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "CREATE READ CONDITION");
    // Lives on the stack, which is enough because createCondition reads it during the call and
    // keeps no pointer to it.
    const IndexSelection index{index_name, index_key};
    return createCondition(self, sample_states, view_states, instance_states, nullptr, nullptr, false, METHOD_NAME,
                           &index);
}
