/*
 * Keeps one record per condition that joins the DDS head applications hold, the core read
 * condition that carries the trigger, and the exclusive area given to that core condition.
 * Creation makes the area, then the core condition, and fills the head last, undoing the earlier
 * steps when a later one fails. Deletion starts with the core condition, and the area and the
 * record go only once the core has let go. Raising and lowering reach the core condition through
 * the record and set its trigger.
 */
#include "src/subscription/DataReaderSampleCondition.h"

#include "core/osapi/Heap.h"
#include "core/reda/LockOrder.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/subscription/DataReaderImpl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// The head must stay the first member: the record is handed out as a DDS_ReadCondition pointer and
// cast back.
struct SampleCondition {
    DDS_ReadConditionHead head;
    PRESPsReaderCondition *core;
    // Guards the handler, as a guard condition's area does: a level above
    // every asynchronous wait-set's, which reads handlers inside its own.
    REDAExclusiveArea *area;
};

SampleCondition *recordOf(DDS_ReadCondition *condition) {
    // The cast checks nothing, so the pointer must come from the create function here.
    return reinterpret_cast<SampleCondition *>(condition);
}

}  // namespace

DDS_ReadCondition *DDS_DataReader_create_sample_conditionI(DDS_DataReader *reader) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_sample_conditionI";
    if (!DDS_DataReader_is_validI(reader, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "reader");
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(reader->_entity._participant, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<SampleCondition>("DDS_ReadCondition");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(SampleCondition)));
        return nullptr;
    }
    self->area = DDS_DomainParticipantFactory_create_EA(reader->_entity._factory, REDA_EA_LEVEL_CONDITION,
                                                        "DDS_CONDITION_EA");
    if (self->area == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "DDS_CONDITION_EA");
        // Only the record exists at this point, so it alone is freed.
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    self->core = PRESPsReader_createReadCondition(reader->_reader, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ANY_STATE,
                                                  nullptr, nullptr, worker);
    if (self->core == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "presentation read condition");
        // The area goes before the record, which holds the only pointer to it.
        DDS_DomainParticipantFactory_destroy_EA(reader->_entity._factory, self->area);
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    PRESCondition *core = PRESPsReaderCondition_getCondition(self->core);
    // No other thread knows the condition yet.
    core->exclusiveArea = self->area;
    PRESCondition_setUserObject(core, self);
    // The handler slot starts with a function that does nothing, so it holds something callable
    // before a handler is set.
    self->head._as_condition = DDS_Condition{core, nullptr,
                                             DDS_ConditionHandler{nullptr, DDS_NoOpConditionHandler_onConditionTriggered},
                                             reader->_entity._factory};
    self->head._reader = reader;
    return reinterpret_cast<DDS_ReadCondition *>(self);
}

DDS_ReturnCode_t DDS_DataReader_delete_sample_conditionI(DDS_DataReader *reader, DDS_ReadCondition *condition) {
    static const char *const METHOD_NAME = "DDS_DataReader_delete_sample_conditionI";
    // The null test must precede the read of the head. Comparing readers keeps a condition from
    // being deleted through another reader.
    if (!DDS_DataReader_is_validI(reader, nullptr) || condition == nullptr ||
        recordOf(condition)->head._reader != reader) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(reader->_entity._participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // When the core refuses, the area and the record stay whole and the condition can still be
    // used.
    if (!PRESPsReader_deleteReadCondition(reader->_reader, recordOf(condition)->core, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "presentation read condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantFactory_destroy_EA(reader->_entity._factory, recordOf(condition)->area);
    OVXOsapiHeap_delete(recordOf(condition));
    return DDS_RETCODE_OK;
}

void DDS_DataReader_raise_sample_conditionI(DDS_ReadCondition *condition) {
    // The cache is not consulted, so the trigger goes true even with no sample in it.
    PRESCondition_setTriggerValueI(PRESPsReaderCondition_getCondition(recordOf(condition)->core), true);
}

void DDS_DataReader_lower_sample_conditionI(DDS_ReadCondition *condition) {
    SampleCondition *self = recordOf(condition);
    PRESCondition *core = PRESPsReaderCondition_getCondition(self->core);
    // Clearing must come before counting. In the other order a count of 0, then a delivery that
    // makes it 1 and raises the trigger, then the clear, would leave one sample waiting under a
    // false trigger.
    PRESCondition_setTriggerValueI(core, false);
    // A delivery counts its sample before it raises the trigger: one counted
    // before this look raises it here, one counted after raises it itself.
    if (PRESPsReader_getSampleCount(self->head._reader->_reader) > 0) {
        PRESCondition_setTriggerValueI(core, true);
    }
}
