// The per-participant monitoring library: loaded (or shared) when the
// participant is created, given one instance per participant, told of every
// entity's life-cycle events, released when the participant goes.
#pragma once

#include "core/osapi/Library.h"
#include "core/pres/service/PsService.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_monitoring.h"
#include "src/runtime/EntityMonitoringHooks.h"

// One per loaded library, shared through the factory's registry.
struct DDS_DomainParticipantMonitoringValue {
    char *library_name;
    DDS_MonitoringClass *monitoring_class;
    OVXOsapiLibrary *library_handle;  // NULL when the create function came as a pointer
};

// What a participant keeps of its monitoring library.
struct DDS_DomainParticipantMonitoring {
    DDS_DomainParticipantMonitoringValue *library;
    void *instance;
    DDS_DomainParticipantFactory *factory;
    DDS_MonitoringListener listener;
    // Written on the creating and destroying threads only; the core's pair
    // callbacks read it, so it is atomic.
    std::atomic<bool> listenerInstalled;
    PRESPsServiceStatusListener *statusListener;
    bool detached;  // the instance was deleted
    // The last reading of each transport utilization group (participant
    // groups 57 to 78, in steps of 3); zero before the first. Read and
    // written by the monitoring library's collection only.
    OVX_MonitoringTransportReading transportReadings[8];
};

void DDS_DomainParticipantMonitoring_clearI(DDS_DomainParticipantMonitoring *self);

// Loads or shares the library the participant's properties name. OK also
// when none is named.
DDS_ReturnCode_t DDS_DomainParticipantMonitoring_initializeI(DDS_DomainParticipantMonitoring *self,
                                                             DDS_Registry *registry, DDS_DomainParticipant *participant,
                                                             const DDS_DomainParticipantQos *qos);
// Creates the participant's instance and installs the listeners; 0 on
// success or when there is nothing to monitor, 1 on failure.
int DDS_DomainParticipantMonitoring_enableI(DDS_DomainParticipant *participant);
// Removes the listeners and deletes the instance. Runs at most once.
DDS_ReturnCode_t DDS_DomainParticipantMonitoring_shutdownI(DDS_DomainParticipantMonitoring *self,
                                                           DDS_DomainParticipant *participant);
// Releases the participant's use of the library.
void DDS_DomainParticipantMonitoring_finalizeI(DDS_DomainParticipantMonitoring *self);

// The hook of the entity operations: reports the event of slot for entity
// (a participant, or an entity whose head names its participant) when the
// participant has a monitoring listener installed.
void DDS_DomainParticipantMonitoring_onEntityEventI(DDS_Entity *entity, unsigned slot);
// While one lives on a thread, the entities that thread creates, enables or
// deletes are the library's own (builtin channel endpoints), which the
// application's monitoring listener does not hear of.
struct DDS_DomainParticipantMonitoringInternalScope {
    DDS_DomainParticipantMonitoringInternalScope();
    ~DDS_DomainParticipantMonitoringInternalScope();
    DDS_DomainParticipantMonitoringInternalScope(const DDS_DomainParticipantMonitoringInternalScope &) = delete;
    DDS_DomainParticipantMonitoringInternalScope &operator=(const DDS_DomainParticipantMonitoringInternalScope &) =
        delete;
};
// The walks of a delete_contained_entities, before anything is deleted.
// Each call is paired with endDeleteContainedI once the deletions are done.
void DDS_DomainParticipantMonitoring_onDeleteContainedI(DDS_DomainParticipant *participant);
void DDS_DomainParticipantMonitoring_endDeleteContainedI();
void DDS_DomainParticipantMonitoring_onGroupDeleteContainedI(DDS_Entity *group, bool publisher);

// The DDS writer or reader behind a core endpoint's user object (which
// holds it), NULL when it has none.
DDS_Entity *DDS_Monitoring_endpointOfUserObjectI(void *userObject, bool isWriter);
