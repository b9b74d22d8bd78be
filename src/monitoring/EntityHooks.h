// What the entity operations call to keep monitoring informed. Each is one
// call at its site; with monitoring off each costs a test of one word.
#pragma once

#include "dds_c/dds_c_monitoring.h"
#include "src/monitoring/ParticipantMonitoring.h"

// Created or QoS changed: the per-participant library hears of it.
inline void DDS_Monitoring_onEntityEventI(DDS_Entity *entity, unsigned slot) {
    DDS_DomainParticipantMonitoring_onEntityEventI(entity, slot);
}
// A set_qos finished with result: on success the per-participant library
// hears of it. Gives result back.
inline DDS_ReturnCode_t DDS_Monitoring_onQosChangedI(DDS_Entity *entity, unsigned slot, DDS_ReturnCode_t result) {
    if (result == DDS_RETCODE_OK) {
        DDS_DomainParticipantMonitoring_onEntityEventI(entity, slot);
    }
    return result;
}
// Enabled: the per-participant library hears of it and the monitoring host
// registers it.
void DDS_Monitoring_onEntityEnabledI(DDS_Entity *entity, unsigned slot);
// About to be deleted: reported and paused; saved receives its handle. The
// deletion goes ahead only when this answers true.
bool DDS_Monitoring_onEntityDeleteI(DDS_Entity *entity, unsigned slot, OVX_MonitoringResourceHandle *saved);
// Deleted: its resource goes too.
void DDS_Monitoring_onEntityDeletedI(const OVX_MonitoringResourceHandle &saved);
// Before a delete_contained_entities of a participant or group: reported
// (with the walk over the contained entities) and the children paused.
void DDS_Monitoring_onDeleteContainedI(DDS_Entity *parent, bool publisher);
// After it: the children's resources go when it succeeded (a participant
// keeps its types), and collect again when it failed. Gives result back.
DDS_ReturnCode_t DDS_Monitoring_onContainedDeletedI(DDS_Entity *parent, DDS_ReturnCode_t result);
// Registers the type of a topic when it is not yet registered.
void DDS_Monitoring_assertTypeOfTopicI(DDS_Entity *topicEntity, DDS_Boolean alreadyLocked);

// Around a deletion: reports and pauses the entity when made; the deletion
// goes ahead only when allowed().
class DDS_MonitoringDeletion {
public:
    DDS_MonitoringDeletion(DDS_Entity *entity, unsigned slot)
        : allowed_(DDS_Monitoring_onEntityDeleteI(entity, slot, &handle_)) {}
    bool allowed() const { return allowed_; }
    // The deletion's result, passed on: a deleted entity's resource goes, a
    // refused deletion's resource collects again.
    DDS_ReturnCode_t finish(DDS_ReturnCode_t result) const {
        if (result == DDS_RETCODE_OK) {
            DDS_Monitoring_onEntityDeletedI(handle_);
        } else {
            OVX_Monitoring_resume_resource_metrics(handle_);
        }
        return result;
    }

private:
    OVX_MonitoringResourceHandle handle_{};
    bool allowed_;
};
