// How a participant reaches the network: the configurator that holds its
// transports and discovery plug-ins, its record of its core participant
// (locators, entry ports, well-known ports), the listener of its network
// interfaces and the receiver of its datagrams.
//
// Locks: DP_TABLE_EA guards the configurator, the presentation record and
// the interface-change settings after creation; the receive threads run at
// NETIO_RECEIVER level and reach only `rtps_receiver`, which is made at
// enable and deleted once they are joined. `participant_id` is fixed at
// creation.
#pragma once

#include "core/disc/PluginManager.h"
#include "core/event/ActiveDatabase.h"
#include "core/netio/Configurator.h"
#include "core/pres/participant/Participant.h"
#include "core/rtps/MessageReceiver.h"
#include "dds_c/dds_c_domain.h"
#include "src/domain/ParticipantAccess.h"
#include "src/domain/participant/lifecycle/Threads.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

inline constexpr int kEntryPortSetMax = 16;
inline constexpr int kThreadParticipantIdSize = 6;
inline constexpr int kBuiltinTransportCount = 4;
inline constexpr int kCustomTransportMax = 8;

// A transport loaded from a property: its plug-in and the library it came
// from (NULL for a create function given as a pointer).
struct DDS_DomainParticipantCustomTransport {
    OVXNetioTransportPlugin *plugin;
    void *library;
};

// What a builtin transport's parsed properties point to (lists, strings),
// kept until the transport is deleted.
struct DDS_TransportPropertyStorage;

// A discovery plug-in loaded from the properties: the application's record,
// its registration with the plug-in manager and its library (NULL for a
// create function given by address).
inline constexpr int kDiscoveryPluginMax = 8;
struct DDS_DomainParticipantDiscoveryPluginSlot {
    void *plugin;
    DISCDiscoveryPlugin *registration;
    void *library;
};

struct DDS_DomainParticipantConfigurator {
    bool enabled;  // its transports and event thread run
    OVXNetioConfigurator *netio_configurator;
    OVXEventActiveDatabase *database;
    DDS_Duration_t shutdown_timeout;
    // What enabling uses, fixed at creation.
    DDS_UnsignedLong transport_builtin_mask;
    DDS_Long receiver_buffer_size;
    DDS_Long remote_participant_incremental_count;
    // shmem, UDPv4, UDPv4-WAN, UDPv6.
    OVXNetioTransportPlugin *builtin[kBuiltinTransportCount];
    DDS_TransportPropertyStorage *builtin_storage[kBuiltinTransportCount];
    DDS_DomainParticipantCustomTransport custom[kCustomTransportMax];
    DDS_Long custom_count;
    // Whether the transports carry the participant's interface listener.
    DDS_Boolean listeners_installed;
    REDAExclusiveArea *table_ea;
    // Slot i holds entry i of the load list.
    DDS_DomainParticipantDiscoveryPluginSlot endpoint_discovery[kDiscoveryPluginMax];
    DDS_DomainParticipantDiscoveryPluginSlot participant_discovery[kDiscoveryPluginMax];
    // The manager the slots are registered with.
    DISCPluginManager *discovery_plugin_manager;
};

struct DDS_DomainParticipantEntryPortSet {
    DDS_Long count;
    PRESEntryPort ports[kEntryPortSetMax];
};

// The participant's record of its core participant: the values fixed at
// creation, the locators and the entry ports reserved for them.
struct DDS_DomainParticipantPresentation {
    PRESParticipant *participant;
    DDS_Long domain_id;
    char thread_participant_id[kThreadParticipantIdSize];
    DDS_Long participant_id_given;
    DDS_TransportUnicastSettingsSeq default_unicast;
    DDS_TransportMulticastMappingSeq multicast_mapping;
    DDS_DiscoveryQosPolicy discovery_qos;
    DDS_RtpsWellKnownPorts_t rtps_well_known_ports;
    DDS_UnsignedLong rtps_reserved_port_mask;
    PRESLocatorQosPolicy default_unicast_locators;
    PRESLocatorQosPolicy metatraffic_unicast_locators;
    PRESLocatorQosPolicy default_multicast_locators;
    PRESLocatorQosPolicy metatraffic_multicast_locators;
    PRESEntryPort metatraffic_multicast_entryport;
    PRESEntryPort default_multicast_entryport;
    DDS_DomainParticipantEntryPortSet metatraffic_unicast_entryports;
    DDS_DomainParticipantEntryPortSet default_unicast_entryports;
    OVXNetioConfigurator *netio_configurator;
    DDS_Long participant_index_ports_reserved;
    DDS_Long max_announced_locator_list_size;
    DDS_Long locator_reachability_disabled;
};

struct DDS_ParticipantTransports {
    DDS_DomainParticipantConfigurator configurator;
    DDS_DomainParticipantPresentation presentation;
    OVXNetioTransportListener network_interface_listener;
    DDS_UnsignedLong network_interface_event_notification_delay;  // milliseconds
    DDS_Boolean force_endpoint_announcement_on_ip_mobility_event;
    // Decodes and dispatches every datagram the receive threads read: made
    // at enable, deleted at teardown once those threads are joined.
    MIGRtpsMessageReceiver *rtps_receiver;
    DDS_Long participant_id;
};

// Configurator and transports.
bool DDS_DomainParticipantConfigurator_initialize(DDS_DomainParticipantConfigurator *self,
                                                  const DDS_DomainParticipantQos *qos,
                                                  DDS_DomainParticipantDatabase *database,
                                                  DDS_DomainParticipantConcurrency *concurrency,
                                                  OVXOsapiThreadFactory *threadFactory, const char *threadParticipantId,
                                                  REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_enable(DDS_DomainParticipantConfigurator *self,
                                                          DDS_DomainParticipant *participant,
                                                          const DDS_PropertyQosPolicy *transportProperties,
                                                          const DDS_PropertyQosPolicy *discoveryProperties,
                                                          REDAWorker *worker);
// The builtin transports' property readers are declared with the faces
// (src/domain/ParticipantAccess.h), which the application's transport
// operations use as the participant does.
// Whether the transport a locator string names takes no participant index
// (the WAN transport): its peers are reached at index 0. A locator naming no
// installed transport is logged and answers false.
DDS_Boolean DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(OVXNetioConfigurator *netio,
                                                                                    const char *locator,
                                                                                    REDAWorker *worker);
// Takes one transport out of the participant's slots (and the network
// configurator), wherever it was installed from.
void DDS_DomainParticipantConfigurator_removeTransportI(DDS_DomainParticipantConfigurator *self,
                                                        OVXNetioTransportPlugin *plugin, REDAWorker *worker);
// Removes the interface listeners (before any lock the callback takes),
// uninstalls and deletes the transports.
bool DDS_DomainParticipantConfigurator_disable(DDS_DomainParticipantConfigurator *self, REDAWorker *worker);
// Discovery plug-ins named in the discovery properties ("dds.discovery.*",
// names whole): 0, or 1 (logged) at the first that cannot be loaded; what
// was loaded stays for the cleanup.
DDS_Long DDS_DomainParticipantConfigurator_load_endpoint_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                           DDS_DomainParticipant *participant,
                                                                           const DDS_PropertyQosPolicy *properties);
DDS_Long DDS_DomainParticipantConfigurator_load_participant_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                              DDS_DomainParticipant *participant,
                                                                              const DDS_PropertyQosPolicy *properties);
// Unregisters, deletes and closes every loaded plug-in, last slot first.
void DDS_DomainParticipantConfigurator_cleanup_discovery_plugins(DDS_DomainParticipantConfigurator *self);
bool DDS_DomainParticipantConfigurator_finalize(DDS_DomainParticipantConfigurator *self, REDAWorker *worker);
// Registers listener (NULL: none) with every transport that takes one;
// false when a transport refused it (its interface tracking did not start).
bool DDS_DomainParticipantConfigurator_installListenersI(DDS_DomainParticipantConfigurator *self,
                                                         const OVXNetioTransportListener *listener, REDAWorker *worker);
void DDS_DomainParticipantConfigurator_removeListenersI(DDS_DomainParticipantConfigurator *self, REDAWorker *worker);

// Presentation bridge.
DDS_Long DDS_DomainParticipantPresentation_initialize(
    DDS_DomainParticipantPresentation *self, DDS_DomainId_t domainId, const DDS_DomainParticipantQos *qos,
    const MIGRtpsGuid *guid, const char *threadParticipantId, DDS_Boolean participantIdGiven,
    const PRESParticipantListener *listener, DDS_StatusMask mask, DDS_DomainParticipantDatabase *database,
    DDS_DomainParticipantConcurrency *concurrency, OVXClock *internalClock, OVXClock *externalClock,
    OVXNetioConfigurator *configurator, REDAWorkerFactory *workers, const PRESThreadListener *threadListener,
    const PRESParticipantFinalizerTable *finalizers, OVXOsapiThreadFactory *threadFactory, REDAWorker *worker);
DDS_Long DDS_DomainParticipantPresentation_translate_qos(DDS_DomainParticipantPresentation *self,
                                                         PRESParticipantProperty *property,
                                                         const DDS_DomainParticipantQos *qos, const MIGRtpsGuid *guid,
                                                         REDAWorker *worker);
// Frees what translate_qos allocated into the property.
void DDS_DomainParticipantPresentation_release_property(PRESParticipantProperty *property);
DDS_Long DDS_DomainParticipantPresentation_cache_irreversible_qos(DDS_DomainParticipantPresentation *self,
                                                                  const DDS_DomainParticipantQos *qos);
DDS_Long DDS_DomainParticipantPresentation_get_qos(DDS_DomainParticipantPresentation *self,
                                                   DDS_DomainParticipant *participant, DDS_DomainParticipantQos *qos,
                                                   REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantPresentation_wakeup(DDS_DomainParticipantPresentation *self, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantPresentation_prefinalize(DDS_DomainParticipantPresentation *self,
                                                               REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantPresentation_finalize(DDS_DomainParticipantPresentation *self,
                                                            REDAWorker *worker);
void DDS_DomainParticipantPresentation_release_all_entryportsI(DDS_DomainParticipantPresentation *self,
                                                               bool multicastToo, REDAWorker *worker);
DDS_Long DDS_DomainParticipantPresentation_get_max_participant_indexI(const DDS_RtpsWellKnownPorts_t *ports);
// What reserving an index's entry ports came to: no locator at all is told
// apart from a failure, since another index cannot help it.
enum class DDS_PortReservation { RESERVED, FAILED, NO_LOCATOR };
DDS_PortReservation DDS_DomainParticipantPresentation_reserve_participant_index_entryports(
    DDS_DomainParticipantPresentation *self, DDS_Long *participantIndex, REDAWorker *worker);
// Recomputes the locators for the index in use, moves the entry ports to
// them and has the core participant announce them; false when it failed.
bool DDS_DomainParticipantPresentation_update_participant_locatorsI(DDS_DomainParticipantPresentation *self,
                                                                    DDS_DomainParticipant *participant,
                                                                    DDS_Long participantIndex, REDAWorker *worker);
// Plugs the network configurator's real reservations into the core participant.
void DDS_DomainParticipantPresentation_install_entryport_reserverI(DDS_DomainParticipantPresentation *self);
// Installs the receiver of the participant's datagrams (NULL removes it):
// one receive thread per receive resource of its entry ports calls it
// (core/netio/Configurator.h). False when the configurator refuses.
DDS_Boolean DDS_DomainParticipant_set_receive_listenerI(DDS_DomainParticipant *self,
                                                        const OVXNetioReceiveListener *listener);

// Locator updates on interface changes.
void DDS_DomainParticipant_onNetworkInterfaceChanged(void *listenerData, OVXNetioTransportPlugin *plugin,
                                                     const OVXNetioInterfaceEvent *event);
