// What the entity operations call to keep monitoring informed. The
// monitoring host lives above the entities and registers these functions
// together with DDS_MonitoringHooks; until it does, every one does nothing
// and a deletion goes ahead. Only creation, enabling, set_qos and deletion
// call through here, never the write or read paths.
#pragma once

#include <atomic>

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_monitoring.h"
#include "src/runtime/QosKind.h"

// Slots of DDS_MonitoringListener, in order.
enum DDS_MonitoringListenerSlot : unsigned {
    DDS_MONITORING_SLOT_PARTICIPANT_ENABLE,
    DDS_MONITORING_SLOT_PARTICIPANT_QOS,
    DDS_MONITORING_SLOT_PARTICIPANT_DELETE_CONTAINED,
    DDS_MONITORING_SLOT_TOPIC_CREATE,
    DDS_MONITORING_SLOT_TOPIC_ENABLE,
    DDS_MONITORING_SLOT_TOPIC_QOS,
    DDS_MONITORING_SLOT_TOPIC_DELETE,
    DDS_MONITORING_SLOT_PUBLISHER_CREATE,
    DDS_MONITORING_SLOT_PUBLISHER_ENABLE,
    DDS_MONITORING_SLOT_PUBLISHER_QOS,
    DDS_MONITORING_SLOT_PUBLISHER_DELETE,
    DDS_MONITORING_SLOT_PUBLISHER_DELETE_CONTAINED,
    DDS_MONITORING_SLOT_SUBSCRIBER_CREATE,
    DDS_MONITORING_SLOT_SUBSCRIBER_ENABLE,
    DDS_MONITORING_SLOT_SUBSCRIBER_QOS,
    DDS_MONITORING_SLOT_SUBSCRIBER_DELETE,
    DDS_MONITORING_SLOT_SUBSCRIBER_DELETE_CONTAINED,
    DDS_MONITORING_SLOT_WRITER_CREATE,
    DDS_MONITORING_SLOT_WRITER_ENABLE,
    DDS_MONITORING_SLOT_WRITER_QOS,
    DDS_MONITORING_SLOT_WRITER_DELETE,
    DDS_MONITORING_SLOT_READER_CREATE,
    DDS_MONITORING_SLOT_READER_ENABLE,
    DDS_MONITORING_SLOT_READER_QOS,
    DDS_MONITORING_SLOT_READER_DELETE,
    DDS_MONITORING_SLOT_COUNT
};

struct DDS_EntityMonitoringHooks {
    // Created or QoS changed: the per-participant library hears of it.
    void (*onEvent)(DDS_Entity *entity, unsigned slot);
    // Enabled: the per-participant library hears of it and the host
    // registers it.
    void (*onEnabled)(DDS_Entity *entity, unsigned slot);
    // About to be deleted: reported and paused; saved receives its handle.
    // The deletion goes ahead only when this answers true.
    bool (*onDelete)(DDS_Entity *entity, unsigned slot, OVX_MonitoringResourceHandle *saved);
    // Deleted: its resource goes too.
    void (*onDeleted)(const OVX_MonitoringResourceHandle *saved);
    // A refused deletion: the resource collects again.
    void (*resume)(const OVX_MonitoringResourceHandle *saved);
    // Before a delete_contained_entities of a participant or group: reported
    // (with the walk over the contained entities) and the children paused.
    void (*onDeleteContained)(DDS_Entity *parent, bool publisher);
    // After it: the children's resources go when it succeeded (a participant
    // keeps its types), and collect again when it failed. Gives result back.
    DDS_ReturnCode_t (*onContainedDeleted)(DDS_Entity *parent, DDS_ReturnCode_t result);
    // Registers the type of a topic when it is not yet registered.
    void (*assertTypeOfTopic)(DDS_Entity *topicEntity, DDS_Boolean alreadyLocked);
    // A successful set_qos: each mutable policy that changed between before
    // and after (records of kind) is pushed as the event metric of the group
    // that carries it.
    void (*pushQosChanges)(DDS_Entity *entity, DDS_QosKind kind, const void *before, const void *after);
};

// The host installs its functions once, for the life of the process; NULL
// puts the ones that do nothing back.
void DDS_EntityMonitoringHooks_setI(const DDS_EntityMonitoringHooks *hooks);
// Never NULL. Inline: with monitoring off an entity operation pays one load
// and one call of a function that does nothing.
extern std::atomic<const DDS_EntityMonitoringHooks *> DDS_EntityMonitoringHooks_g_installed;
inline const DDS_EntityMonitoringHooks *DDS_EntityMonitoringHooks_getI() {
    return DDS_EntityMonitoringHooks_g_installed.load(std::memory_order_acquire);
}

// The names the entity operations call.
inline void DDS_Monitoring_onEntityEventI(DDS_Entity *entity, unsigned slot) {
    DDS_EntityMonitoringHooks_getI()->onEvent(entity, slot);
}
// A set_qos finished with result: on success the per-participant library
// hears of it. Gives result back.
inline DDS_ReturnCode_t DDS_Monitoring_onQosChangedI(DDS_Entity *entity, unsigned slot, DDS_ReturnCode_t result) {
    if (result == DDS_RETCODE_OK) {
        DDS_Monitoring_onEntityEventI(entity, slot);
    }
    return result;
}
inline void DDS_Monitoring_onEntityEnabledI(DDS_Entity *entity, unsigned slot) {
    DDS_EntityMonitoringHooks_getI()->onEnabled(entity, slot);
}
inline void DDS_Monitoring_onDeleteContainedI(DDS_Entity *parent, bool publisher) {
    DDS_EntityMonitoringHooks_getI()->onDeleteContained(parent, publisher);
}
inline DDS_ReturnCode_t DDS_Monitoring_onContainedDeletedI(DDS_Entity *parent, DDS_ReturnCode_t result) {
    return DDS_EntityMonitoringHooks_getI()->onContainedDeleted(parent, result);
}
inline void DDS_Monitoring_assertTypeOfTopicI(DDS_Entity *topicEntity, DDS_Boolean alreadyLocked) {
    DDS_EntityMonitoringHooks_getI()->assertTypeOfTopic(topicEntity, alreadyLocked);
}
template <typename Qos>
inline void DDS_Monitoring_pushQosChangesI(DDS_Entity *entity, const Qos &before, const Qos &after) {
    DDS_EntityMonitoringHooks_getI()->pushQosChanges(entity, DDS_QosKindOf<Qos>, &before, &after);
}

// Around a deletion: reports and pauses the entity when made; the deletion
// goes ahead only when allowed().
class DDS_MonitoringDeletion {
public:
    DDS_MonitoringDeletion(DDS_Entity *entity, unsigned slot)
        : allowed_(DDS_EntityMonitoringHooks_getI()->onDelete(entity, slot, &handle_)) {}
    bool allowed() const { return allowed_; }
    // The deletion's result, passed on: a deleted entity's resource goes, a
    // refused deletion's resource collects again.
    DDS_ReturnCode_t finish(DDS_ReturnCode_t result) const {
        const DDS_EntityMonitoringHooks *hooks = DDS_EntityMonitoringHooks_getI();
        if (result == DDS_RETCODE_OK) {
            hooks->onDeleted(&handle_);
        } else {
            hooks->resume(&handle_);
        }
        return result;
    }

private:
    OVX_MonitoringResourceHandle handle_{};
    bool allowed_;
};
