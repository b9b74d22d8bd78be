// Monitoring's hooks into the participant's life: the host follows the
// factory, and each participant gets its own state, which outlives the
// participant's record until its core participant is gone (the core's pair
// callbacks read it until then).
#include <new>

#include "src/domain/DomainService.h"
#include "src/domain/ParticipantAccess.h"
#include "src/monitoring/MonitoringHost.h"
#include "src/monitoring/ParticipantMonitoring.h"

namespace {

// The DDS boolean becomes a plain bool here: whatever differs from DDS_BOOLEAN_FALSE counts as
// success.
bool configure(DDS_DomainParticipantFactory *factory, const DDS_MonitoringQosPolicy *policy) {
    return OVX_Monitoring_configureFromQosPolicy(factory, policy) != DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t participantCreated(DDS_DomainParticipantFactory *factory, DDS_DomainParticipant *participant,
                                    const DDS_DomainParticipantQos *qos) {
    // The nothrow form makes a failed allocation come back as null, so it leaves as a return code
    // instead of an exception.
    auto *record = new (std::nothrow) DDS_DomainParticipantMonitoring{};
    if (record == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_DomainParticipantMonitoring_clearI(record);
    // The record is hung on the participant before it is initialized, so later hooks can still
    // find it there when initialization returns an error.
    DDS_DomainParticipant_set_monitoringI(participant, record);
    return DDS_DomainParticipantMonitoring_initializeI(record, DDS_DomainParticipantFactory_get_registry(factory),
                                                       participant, qos);
}

// Turns the 0-for-success result of enableI into true; a participant without a monitoring library
// also gives true.
bool participantMade(DDS_DomainParticipant *participant) {
    return DDS_DomainParticipantMonitoring_enableI(participant) == 0;
}

void participantEnabled(DDS_DomainParticipant *participant) {
    DDS_Monitoring_onEntityEnabledI(&DDS_ParticipantHead_of(participant)->entity,
                                    DDS_MONITORING_SLOT_PARTICIPANT_ENABLE);
}

DDS_ReturnCode_t participantShutdown(DDS_DomainParticipant *participant) {
    DDS_DomainParticipantMonitoring *record = DDS_DomainParticipant_monitoringI(participant);
    return record != nullptr ? DDS_DomainParticipantMonitoring_shutdownI(record, participant) : DDS_RETCODE_OK;
}

// Shuts monitoring down again in case the shutdown hook did not run or failed, then hands the
// record out for participantDeleted. A repeated shutdown after a successful one does nothing.
void *participantReleased(DDS_DomainParticipant *participant) {
    participantShutdown(participant);
    return DDS_DomainParticipant_monitoringI(participant);
}

// The record is finalized before it is deleted because finalizeI still reads the library and
// factory kept in it.
void participantDeleted(void *released) {
    auto *record = static_cast<DDS_DomainParticipantMonitoring *>(released);
    if (record != nullptr) {
        DDS_DomainParticipantMonitoring_finalizeI(record);
        delete record;
    }
}

constexpr DDS_DomainService kService = {
    "monitoring",
    20,
    "Monitoring globals",
    "Monitoring Library 2.0.",
    OVX_Monitoring_attachI,
    configure,
    OVX_Monitoring_disableI,
    participantCreated,
    participantMade,
    participantEnabled,
    participantShutdown,
    participantReleased,
    participantDeleted,
};

}  // namespace

// Registration happens during static initialization; kService is constexpr, so the table is
// already filled in by then.
static const bool registered = DDS_DomainService_registerI(&kService);
