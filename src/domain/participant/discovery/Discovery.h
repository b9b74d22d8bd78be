// How a participant finds the others and is found: its discovery plug-ins
// and peers, its liveliness, its locator ping, and the listeners the
// factory gave for the configuration of remote endpoints.
//
// Locks: DP_TABLE_EA guards the discovery record after creation; the peers
// keep their own mutex (taken under DP_TABLE_EA, or alone by add_peer,
// remove_peer and the DNS tracker's callback). The liveliness record, the
// locator-ping channel and the remote-endpoint listeners are fixed at
// creation.
#pragma once

#include <vector>

#include "core/disc/PluginManager.h"
#include "core/disc/SimpleDiscovery.h"
#include "core/netio/DnsTracker.h"
#include "core/event/ActiveDatabase.h"
#include "core/pres/participant/InterParticipant.h"
#include "core/pres/participant/LocatorPing.h"
#include "core/pres/participant/Participant.h"
#include "dds_c/dds_c_domain.h"

struct DDS_DomainParticipantPeers;

struct DDS_DomainParticipantDiscovery {
    DDS_Boolean spdp_enabled;
    DDS_Boolean spdp2_enabled;
    DDS_Boolean sedp_enabled;
    DDS_Boolean pa_client_enabled;
    DDS_Boolean shut_down;
    DISCPluginManager *plugin_manager;
    DISCSimpleParticipantDiscoveryPlugin *spdp_plugin;
    DISCSimpleParticipantDiscoveryPlugin2 *spdp2_plugin;
    DISCSimpleEndpointDiscoveryPlugin *sedp_plugin;
    DDS_DiscoveryConfigQosPolicy discovery_config;
    // The peers the participant announces itself to, as the application
    // named them, with the destinations each gave and the DNS tracker that
    // follows the host names among them.
    DDS_StringSeq peers;
    struct DDS_DomainParticipantPeers *peer_state;
    // Discovery with other processes, from enable to teardown.
    struct DISCRtpsDiscovery *wire;
};

struct DDS_DomainParticipantLiveliness {
    PRESInterParticipant *inter_participant;
    DDS_Long data_max_length;
};

// The discovery record with what the participant keeps beside it; the
// record alone is what creation builds and teardown takes apart.
struct DDS_ParticipantDiscovery : DDS_DomainParticipantDiscovery {
    DDS_DomainParticipantLiveliness liveliness;
    PRESLocatorPingChannel *locator_ping_channel;
    void *remote_endpoint_config_listener[3];
    void *remote_endpoint_config_listener_user_data;
};

// Discovery, liveliness, locator ping.
bool DDS_DomainParticipantDiscovery_initialize(DDS_DomainParticipantDiscovery *self, DDS_DomainId_t domainId,
                                               DDS_DomainParticipant *participant, const DDS_DomainParticipantQos *qos,
                                               PRESParticipant *core, REDAExclusiveArea *tableEA, OVXEvent *event,
                                               REDAWorker *worker);
bool DDS_DomainParticipantDiscovery_enableI(DDS_DomainParticipant *participant, REDAWorker *worker);
bool DDS_DomainParticipantDiscovery_shutdownI(DDS_DomainParticipantDiscovery *self, REDAWorker *worker);
void DDS_DomainParticipantDiscovery_finalizeI(DDS_DomainParticipantDiscovery *self, REDAWorker *worker);
// The peer record of the discovery record: made at creation, its tracker
// stopped at discovery shutdown (holding nothing the tracker's callback
// takes), deleted at finalization.
DDS_DomainParticipantPeers *DDS_DomainParticipantPeers_new();
void DDS_DomainParticipantPeers_stopTracker(DDS_DomainParticipantPeers *self);
void DDS_DomainParticipantPeers_delete(DDS_DomainParticipantPeers *self);
bool DDS_DomainParticipantLiveliness_initialize(DDS_DomainParticipantLiveliness *self,
                                                const DDS_DomainParticipantQos *qos, PRESParticipant *core,
                                                REDAExclusiveArea *tableEA, REDAWorker *worker);
bool DDS_DomainParticipantLocatorPing_initialize(PRESLocatorPingChannel **channel, const DDS_DomainParticipantQos *qos,
                                                 PRESParticipant *core, REDAExclusiveArea *tableEA, REDAWorker *worker);

// The GUIDs of the remote participants the plug-in manager knows now (none
// without a manager).
std::vector<MIGRtpsGuid> DDS_DomainParticipantDiscovery_remoteParticipantGuidsI(DISCPluginManager *manager);
// The remote participants discovery knows, as handles.
DDS_ReturnCode_t DDS_DomainParticipant_getDiscoveredParticipantsWithParams(DDS_DomainParticipant *self,
                                                                           DDS_InstanceHandleSeq *participant_handles,
                                                                           DDS_Boolean fromSubjectName,
                                                                           const char *subjectName,
                                                                           DDS_Boolean partial);
