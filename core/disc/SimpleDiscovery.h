// The simple discovery plug-ins of a participant: participant discovery
// (SPDP, and its successor SPDP2, which share one base plug-in) and
// endpoint discovery (SEDP). Each is created from a property record that
// the library fills from the participant QoS; the records are kept and
// returned as given.
//
// Within one process the domain bus of the plug-in manager carries the
// announcements; the base plug-in sets their period and keeps the peer
// destinations (initial peers, the domain broadcast destination) as the
// announcements' destinations for the wire. Shutting the base plug-in down
// ends its part in the announcements; the manager's shutdown takes the
// participant off the bus.
//
// Locks: each plug-in's mutex is a leaf lock.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/disc/PluginManager.h"
#include "core/pres/qos/QosPolicy.h"

// How a builtin reader keeps fragmented samples.
// Whether two locators name one destination (kind, address and port; what
// they carry is no part of where they lead).
inline bool DISCLocator_equals(const OVXNetioLocator &a, const OVXNetioLocator &b) {
    return a.kind == b.kind && a.port == b.port && std::memcmp(a.address, b.address, sizeof a.address) == 0;
}

struct DISCFragmentationSettings {
    DDS_Long disableFragmentationSupport;
    DDS_Long initialFragmentedSamples;
    DDS_Long maxFragmentedSamples;
    DDS_Long maxFragmentedSamplesPerRemoteWriter;
    DDS_Long maxFragmentsPerSample;
    DDS_Long dynamicallyAllocateFragmentedSamples;
};

struct DISCDataLifecycle {
    DDS_Long autodisposeUnregisteredInstances;
    OVXNtpTime autopurgeUnregisteredInstancesDelay;
    OVXNtpTime autopurgeDisposedInstancesDelay;
};

// A builtin writer of a discovery plug-in.
struct DISCBuiltinWriterProperty {
    PRESReliableWriterProperty protocol;
    DDS_Long transportPriority;
    char aliasList[PRES_ALIAS_LIST_MAX_LENGTH + 1];
    OVXNtpTime latencyBudget;
    PRESPublishModeProperty publishMode;  // NULL flow controller: synchronous
    DISCDataLifecycle dataLifecycle;
    PRESAllocationSettings pool;
};

// A builtin reader of a discovery plug-in.
struct DISCBuiltinReaderProperty {
    PRESSrReaderProperty protocol;
    DDS_Long transportPriority;
    char aliasList[PRES_ALIAS_LIST_MAX_LENGTH + 1];
    DISCFragmentationSettings fragmentation;
    PRESAllocationSettings remoteParticipantPool;
    PRESAllocationSettings samplePool;
    DDS_Long maxSamplesPerRemoteParticipant;  // -1 unlimited
};

// What SPDP and SPDP2 share.
struct DISCSimpleParticipantDiscoveryBasePluginProperty {
    DDS_Long metatrafficTransportPriority;
    char enabledTransports[PRES_ALIAS_LIST_MAX_LENGTH + 1];
    DDS_Long acceptUnknownPeers;
    DDS_Long initialAnnouncements;
    DDS_Long announcementsOnEnable;
    DDS_Long newRemoteParticipantAnnouncements;
    OVXNtpTime announcementPeriod;
    OVXNtpTime minInitialAnnouncementPeriod;
    OVXNtpTime maxInitialAnnouncementPeriod;
    // 0: the defaults; 1: participantReaderFragmentation applies.
    DDS_Long participantReaderFragmentationSet;
    DISCFragmentationSettings participantReaderFragmentation;
    // Zero: no domain announcements.
    OVXNtpTime defaultDomainAnnouncementPeriod;
    DDS_Long purgeNoWritersInstancesExpirationSet;
    DDS_LongLong purgeNoWritersInstancesExpirationSec;
    OVXNtpTime participantLivelinessAssertPeriod;
    OVXNtpTime participantLivelinessLeaseDuration;
    DDS_Long broadcastParticipantAnnouncementOnDiscovery;
    OVXNtpTime dnsTrackerPollingPeriod;  // infinite: no tracker
    DDS_Long participantPropertyListMaxLength;
    DDS_Long participantPropertyStringMaxLength;
    DDS_Long transportInfoListMaxLength;
    PRESAllocationSettings remoteParticipantPool;
    PRESAllocationSettings remoteParticipantDoublePool;
    PRESParticipantDiscoveryLimits limits;
    DDS_Long cdrPaddingKind;
    DDS_Long rtpsDiscoveryOptimization;
};

struct DISCSimpleParticipantDiscoveryPluginProperty {
    DISCSimpleParticipantDiscoveryBasePluginProperty base;
    DDS_Long announcesParticipantState;
    DDS_UnsignedLong hostId;
    DDS_UnsignedLong appId;
    DDS_UnsignedLong instanceId;
    DISCBuiltinWriterProperty participantStateWriter;
    DISCBuiltinReaderProperty participantProxyReader;
    PRESAllocationSettings remoteParticipantPool;
    PRESAllocationSettings remoteParticipantDoublePool;
    DDS_Long clientOnly;
    DDS_Long client;
};

struct DISCSimpleParticipantDiscoveryPlugin2Property {
    DISCSimpleParticipantDiscoveryBasePluginProperty base;
    DISCBuiltinWriterProperty participantConfigurationWriter;
    DISCBuiltinReaderProperty participantConfigurationReader;
    DDS_UnsignedLong hostId;
    DDS_UnsignedLong appId;
    DDS_UnsignedLong instanceId;
};

struct DISCSimpleEndpointDiscoveryPluginProperty {
    DDS_UnsignedLong hostId;
    DDS_UnsignedLong appId;
    DISCBuiltinReaderProperty publicationReader;
    DISCBuiltinReaderProperty subscriptionReader;
    DISCBuiltinWriterProperty publicationWriter;
    DISCBuiltinWriterProperty subscriptionWriter;
    DDS_Long relyOnSpdpOnly;
    PRESAsynchronousPublisherQosPolicy asynchronousPublisher;
    DDS_Long typeObjectLbSerializationThreshold;
    DDS_Long typeObjectLbSerializationAlgorithm;  // -1: the default
    PRESParticipantDiscoveryLimits limits;
    DDS_Long writerPropertyListMaxLength;    // at least 19
    DDS_Long writerPropertyStringMaxLength;  // at least 1070
    DDS_Long readerPropertyListMaxLength;
    DDS_Long readerPropertyStringMaxLength;
    DDS_Long writerDataTagListMaxLength;
    DDS_Long writerDataTagStringMaxLength;
    DDS_Long readerDataTagListMaxLength;
    DDS_Long readerDataTagStringMaxLength;
    DDS_Long cdrPaddingKind;
    DDS_Long rtpsDiscoveryOptimization;
};

// The defaults (initialize functions) of each property.
void DISCSimpleParticipantDiscoveryPluginProperty_initialize(DISCSimpleParticipantDiscoveryPluginProperty *self);
void DISCSimpleParticipantDiscoveryPlugin2Property_initialize(DISCSimpleParticipantDiscoveryPlugin2Property *self);
extern const DISCSimpleEndpointDiscoveryPluginProperty DISC_SIMPLE_ENDPOINT_DISCOVERY_PLUGIN_PROPERTY_DEFAULT;

struct DISCSimpleParticipantDiscoveryBasePlugin;

// Both participant plug-ins begin with their base plug-in.
struct DISCSimpleParticipantDiscoveryPlugin {
    DISCSimpleParticipantDiscoveryBasePlugin *base;
};
struct DISCSimpleParticipantDiscoveryPlugin2 {
    DISCSimpleParticipantDiscoveryBasePlugin *base;
};
struct DISCSimpleEndpointDiscoveryPlugin;

// base: the base plug-in to share (that of the other participant plug-in),
// or NULL for a new one made from the property's base part. NULL (logged)
// without a participant, manager or property, or for an exhausted heap.
DISCSimpleParticipantDiscoveryPlugin *DISCSimpleParticipantDiscoveryPlugin_new(
    DISCSimpleParticipantDiscoveryBasePlugin *base, PRESParticipant *participant, DISCPluginManager *manager,
    DDS_Long reserved1, DDS_Long reserved2, REDAExclusiveArea *ea1, REDAExclusiveArea *ea2,
    const DISCSimpleParticipantDiscoveryPluginProperty *property, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryPlugin_delete(DISCSimpleParticipantDiscoveryPlugin *self, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryPlugin_getProperty(const DISCSimpleParticipantDiscoveryPlugin *self,
                                                      DISCSimpleParticipantDiscoveryPluginProperty *property);

DISCSimpleParticipantDiscoveryPlugin2 *DISCSimpleParticipantDiscoveryPlugin2_new(
    DISCSimpleParticipantDiscoveryBasePlugin *base, PRESParticipant *participant, DISCPluginManager *manager,
    DDS_Long reserved1, DDS_Long reserved2, REDAExclusiveArea *ea1, REDAExclusiveArea *ea2,
    const DISCSimpleParticipantDiscoveryPlugin2Property *property, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryPlugin2_delete(DISCSimpleParticipantDiscoveryPlugin2 *self, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryPlugin2_getProperty(const DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                       DISCSimpleParticipantDiscoveryPlugin2Property *property);
bool DISCSimpleParticipantDiscoveryPlugin2_assertRTPSPeer(DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                          const OVXNetioLocator *locators, DDS_Long count,
                                                          REDAWorker *worker);
DDS_Long DISCSimpleParticipantDiscoveryPlugin2_getRTPSPeerCount(const DISCSimpleParticipantDiscoveryPlugin2 *self);
bool DISCSimpleParticipantDiscoveryPlugin2_getConfigReaderListener(const DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                                   const void **listener, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryPlugin2_setConfigReaderListener(DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                                   const void *listener, REDAWorker *worker);

// The base plug-in.
const DISCSimpleParticipantDiscoveryBasePluginProperty *DISCSimpleParticipantDiscoveryBasePlugin_getProperty(
    const DISCSimpleParticipantDiscoveryBasePlugin *self);
// Ends the plug-in's part; true also when already shut down.
bool DISCSimpleParticipantDiscoveryBasePlugin_shutdown(DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                       REDAWorker *worker, DDS_Long reserved);
bool DISCSimpleParticipantDiscoveryBasePlugin_assertDomainBroadcastDestination(
    DISCSimpleParticipantDiscoveryBasePlugin *self, const OVXNetioLocator *locator, REDAWorker *worker);
// Peer destinations: adding a known one or removing an unknown one changes
// nothing.
bool DISCSimpleParticipantDiscoveryBasePlugin_assertInitialDestinations(DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                        const OVXNetioLocator *locators, DDS_Long count,
                                                                        REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryBasePlugin_removeDestinations(DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                 const OVXNetioLocator *locators, DDS_Long count,
                                                                 REDAWorker *worker);
// Peers and the domain broadcast destination.
DDS_Long DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementChannelDestinationCount(
    const DISCSimpleParticipantDiscoveryBasePlugin *self, REDAWorker *worker);
// A copy of the peer destinations (the announcements' destinations on the
// wire).
bool DISCSimpleParticipantDiscoveryBasePlugin_getDestinations(const DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                              std::vector<OVXNetioLocator> *destinations);
// Whether locator is among the peer destinations.
bool DISCSimpleParticipantDiscoveryBasePlugin_hasDestination(const DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                             const OVXNetioLocator *locator);
DDS_Long DISCSimpleParticipantDiscoveryBasePlugin_getRemainingParticipantWriterResendCount(
    const DISCSimpleParticipantDiscoveryBasePlugin *self, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryBasePlugin_getDnsTrackerPeriod(const DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                  OVXNtpTime *period, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryBasePlugin_setDnsTrackerPeriod(DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                  const OVXNtpTime *period, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementReaderListener(
    const DISCSimpleParticipantDiscoveryBasePlugin *self, const void **listener, REDAWorker *worker);
bool DISCSimpleParticipantDiscoveryBasePlugin_setAnnouncementReaderListener(
    DISCSimpleParticipantDiscoveryBasePlugin *self, const void *listener, REDAWorker *worker);

DISCSimpleEndpointDiscoveryPlugin *DISCSimpleEndpointDiscoveryPlugin_new(
    PRESParticipant *participant, REDAExclusiveArea *ea1, REDAExclusiveArea *ea2,
    const DISCSimpleEndpointDiscoveryPluginProperty *property, DISCPluginManager *manager, REDAWorker *worker);
bool DISCSimpleEndpointDiscoveryPlugin_enable(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);
bool DISCSimpleEndpointDiscoveryPlugin_isEnabled(const DISCSimpleEndpointDiscoveryPlugin *self);
bool DISCSimpleEndpointDiscoveryPlugin_shutdown(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);
bool DISCSimpleEndpointDiscoveryPlugin_delete(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);
bool DISCSimpleEndpointDiscoveryPlugin_getProperty(const DISCSimpleEndpointDiscoveryPlugin *self,
                                                   DISCSimpleEndpointDiscoveryPluginProperty *property);
