// The sample processor's condition over a reader, made from an ordinary
// read condition; apart so that the processor depends on these three
// calls and not on the read conditions' internals.
#include "src/subscription/read/DataReaderSampleCondition.h"

#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/read/ReadConditionImpl.h"

DDS_ReadCondition *DDS_DataReader_create_sample_conditionI(DDS_DataReader *reader, REDAExclusiveArea *area) {
    DDS_ReadCondition *self =
        DDS_DataReader_create_readcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    if (self == nullptr) {
        return nullptr;
    }
    PRESCondition *core = self->_head._as_condition._presentation_condition;
    // No other thread knows the condition's handler yet.
    if (core->exclusiveArea == nullptr) {
        core->exclusiveArea = area;
    }
    return self;
}

void DDS_DataReader_raise_sample_conditionI(DDS_ReadCondition *condition) {
    PRESCondition_setTriggerValueI(condition->_head._as_condition._presentation_condition, true);
}

void DDS_DataReader_lower_sample_conditionI(DDS_ReadCondition *condition) {
    PRESCondition *core = condition->_head._as_condition._presentation_condition;
    PRESCondition_setTriggerValueI(core, false);
    // A delivery counts its sample before it raises the trigger: one counted
    // before this look raises it here, one counted after raises it itself.
    if (PRESPsReader_getSampleCount(condition->_head._reader->_reader) > 0) {
        PRESCondition_setTriggerValueI(core, true);
    }
}
