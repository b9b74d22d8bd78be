// The domain participant: the DDS participant record, which lives in the
// user-object area of its core participant (the two are one allocation and
// each is found from the other), with the records it holds by value and the
// internal operations the participant's source files share.
//
// Locks, in the order a thread may take them: DP_TABLE_EA (10, the
// participant's entity lock; it also guards the configurator, discovery and
// liveliness), DP_RECORD_EA, DP_REMOTE_EA and DP_BLOCKING_EA (40),
// NETIO_RECEIVER_EA (45), DP_DB_EA (50). The enable mutex and condition are
// leaf locks held only to read or change `_enabledStatus`.
#pragma once

#include "src/infrastructure/entity/GroupProfileNames.h"
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <type_traits>
#include <vector>

#include "core/disc/PluginManager.h"
#include "core/disc/SimpleDiscovery.h"
#include "core/event/ActiveDatabase.h"
#include "core/netio/Configurator.h"
#include "core/netio/DnsTracker.h"
#include "core/pres/InterParticipant.h"
#include "core/pres/LocatorPing.h"
#include "core/pres/topic/ContentFilterType.h"
#include "core/pres/FlowController.h"
#include "core/pres/Participant.h"
#include "core/pres/PsService.h"
#include "core/pres/topic/TypePlugin.h"
#include "core/reda/InlineList.h"
#include "core/rtps/MessageReceiver.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_domain_services.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/ThreadFactory.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/topic/ContentFilterRegistry.h"
#include "src/security/ParticipantSecurity.h"
#include "src/runtime/DomainParticipantGlobals.h"

struct DDS_DomainParticipantPeers;
struct DDS_DomainParticipantMonitoring;
inline constexpr int DDS_ENTRY_PORT_SET_MAX = 16;
inline constexpr int DDS_THREAD_PARTICIPANT_ID_SIZE = 6;
inline constexpr int DDS_BUILTIN_TRANSPORT_COUNT = 4;
inline constexpr int DDS_CUSTOM_TRANSPORT_MAX = 8;

// _enabledStatus values.
enum : DDS_Long {
    DDS_PARTICIPANT_DISABLED = 0,
    DDS_PARTICIPANT_ENABLED = 1,
    DDS_PARTICIPANT_ENABLING = 2,
};

struct DDS_DomainParticipantConcurrency {
    REDAExclusiveArea *table_ea;
    REDAExclusiveArea *record_ea;
    REDAExclusiveArea *remote_ea;
    REDAExclusiveArea *blocking_ea;
    REDAExclusiveArea *database_ea;
    // table, table again, receiver.
    REDAExclusiveArea *netio_concurrency[3];
};

struct DDS_DomainParticipantDatabaseListener {
    OVXEventActiveDatabaseListener core;
    PRESParticipant *participant;
    DDS_DomainParticipantFactoryThreadListener *thread_listener;
    OVXOsapiSemaphore *semaphore;
};

struct DDS_DomainParticipantDatabase {
    OVXEventSmartTimer *timer;
    // Given once the database thread has stopped.
    OVXOsapiSemaphore *semaphore;
    OVXEventActiveDatabase *active_database;
    DDS_DomainParticipantFactoryThreadListener *thread_listener;
    DDS_DomainParticipantDatabaseListener *listener;
    DDS_Duration_t shutdown_timeout;
};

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
inline constexpr int DDS_DISCOVERY_PLUGIN_MAX = 8;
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
    OVXNetioTransportPlugin *builtin[DDS_BUILTIN_TRANSPORT_COUNT];
    DDS_TransportPropertyStorage *builtin_storage[DDS_BUILTIN_TRANSPORT_COUNT];
    DDS_DomainParticipantCustomTransport custom[DDS_CUSTOM_TRANSPORT_MAX];
    DDS_Long custom_count;
    // Whether the transports carry the participant's interface listener.
    DDS_Boolean listeners_installed;
    REDAExclusiveArea *table_ea;
    // Slot i holds entry i of the load list.
    DDS_DomainParticipantDiscoveryPluginSlot endpoint_discovery[DDS_DISCOVERY_PLUGIN_MAX];
    DDS_DomainParticipantDiscoveryPluginSlot participant_discovery[DDS_DISCOVERY_PLUGIN_MAX];
    // The manager the slots are registered with.
    DISCPluginManager *discovery_plugin_manager;
};

struct DDS_DomainParticipantEntryPortSet {
    DDS_Long count;
    PRESEntryPort ports[DDS_ENTRY_PORT_SET_MAX];
};

// The participant's record of its core participant: the values fixed at
// creation, the locators and the entry ports reserved for them.
struct DDS_DomainParticipantPresentation {
    PRESParticipant *participant;
    DDS_Long domain_id;
    char thread_participant_id[DDS_THREAD_PARTICIPANT_ID_SIZE];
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


// The factory's list node: the inline-list node, then the participant and
// its domain id.
struct DDS_DomainParticipantFactoryListNode {
    REDAInlineListNode node;
    DDS_DomainParticipant *participant;
    DDS_Long domain_id;
};

struct DDS_ProfileReference {
    char *library;
    char *profile;
};

// The head first: the entities inside the participant know it by its head
// (src/infrastructure/entity/ParticipantHead.h), the rest is the domain's.
struct DDS_DomainParticipantImpl : DDS_ParticipantHead {
    DDS_TopicQos default_topic_qos;
    DDS_PublisherQos default_publisher_qos;
    DDS_SubscriberQos default_subscriber_qos;
    DDS_DataWriterQos default_datawriter_qos;
    DDS_DataReaderQos default_datareader_qos;
    DDS_Publisher *implicit_publisher;
    DDS_Subscriber *implicit_subscriber;
    DDS_DomainParticipantDiscovery discovery;
    DDS_DomainParticipantLiveliness liveliness;
    PRESLocatorPingChannel *locator_ping_channel;
    // The head's `security` points here.
    DDS_ParticipantSecurity security_state;
    // The monitoring service's state of this participant, made when the
    // participant is created and freed once its core participant is gone.
    DDS_DomainParticipantMonitoring *monitoring;
    // Resource limits fixed at creation.
    DDS_Long participant_user_data_max_length;
    DDS_Long topic_data_max_length;
    DDS_Long publisher_group_data_max_length;
    DDS_Long subscriber_group_data_max_length;
    DDS_Long writer_user_data_max_length;
    DDS_Long reader_user_data_max_length;
    DDS_Long max_endpoint_groups;
    DDS_Long max_endpoint_group_cumulative_characters;
    DDS_Long max_partitions;
    DDS_Long max_partition_cumulative_characters;
    DDS_Long channel_seq_max_length;
    DDS_Long channel_filter_expression_max_length;
    DDS_Long participant_property_string_max_length;
    DDS_Long participant_property_list_max_length;
    DDS_Long transport_info_list_max_length;
    DDS_Long writer_property_string_max_length;
    DDS_Long writer_property_list_max_length;
    DDS_Long reader_property_string_max_length;
    DDS_Long reader_property_list_max_length;
    DDS_Long writer_data_tag_string_max_length;
    DDS_Long writer_data_tag_list_max_length;
    DDS_Long reader_data_tag_string_max_length;
    DDS_Long reader_data_tag_list_max_length;
    DDS_UnsignedLong network_interface_event_notification_delay;  // milliseconds
    DDS_Boolean force_endpoint_announcement_on_ip_mobility_event;
    DDS_Long property_validation_action;
    char *participant_name;
    DDS_DomainParticipantConcurrency concurrency;
    DDS_DomainParticipantDatabase database;
    DDS_DomainParticipantConfigurator configurator;
    DDS_DomainParticipantPresentation presentation;
    // The application's listener and its mask, guarded by listener_mutex
    // (a leaf lock) so that forwarders on other threads copy it whole.
    DDS_DomainParticipantListener listener;
    DDS_StatusMask listener_mask;
    std::mutex *listener_mutex;
    void *remote_endpoint_config_listener[3];
    void *remote_endpoint_config_listener_user_data;
    OVXNetioTransportListener network_interface_listener;
    // Decodes and dispatches every datagram the receive threads read: made
    // at enable, deleted at teardown once those threads are joined.
    MIGRtpsMessageReceiver *rtps_receiver;
    // The builtin subscriber's and publisher's state, made on first need
    // and owned by the builtin channels (NULL until then).
    struct DDS_BuiltinState *builtin;
    DDS_Long participant_id;
    DDS_DomainParticipantFactoryListNode factory_list_node;
    DDS_ContentFilterRegistry content_filter_registry;
    // The flow controllers, and the property a new one takes by default
    // (guarded by flowcontroller_mutex, a leaf lock).
    PRESFlowControllerTable *flow_controllers;
    DDS_FlowControllerProperty_t default_flowcontroller_property;
    std::mutex *flowcontroller_mutex;
    char *default_library;
    char *default_profile_library;
    char *default_profile;
    DDS_ProfileReference default_topic_qos_profile;
    DDS_Long default_topic_qos_profile_set;
    DDS_ProfileReference default_datawriter_qos_profile;
    DDS_Boolean default_datawriter_qos_profile_set;
    DDS_Boolean default_datareader_qos_profile_set;
    DDS_ProfileReference default_datareader_qos_profile;
    DDS_DomainParticipantProtocolQosPolicy protocol;
    DDS_ThreadFactoryAdapter *thread_factory_adapter;
    DDS_Long destroying;
    // Guarded by enable_mutex; a second enable waits on enable_changed while
    // it is DDS_PARTICIPANT_ENABLING.
    DDS_Long _enabledStatus;
    std::mutex *enable_mutex;
    std::condition_variable *enable_changed;
    // The activity-context parameters: GUID, name, domain id.
    void *activity_parameters[3];
    // The subscribers, newest first (guarded by the entity lock).
    struct DDS_SubscriberImpl *subscribers;
    // The publishers, newest first (guarded by the entity lock).
    DDS_Publisher *publisher_list;
};

// The entity head comes first: a participant is its own DDS_Entity, and
// its head (the first base) shares its address.
static_assert(offsetof(DDS_ParticipantHead, entity) == 0, "the entity head starts the participant");

// ---- Shared helpers ----------------------------------------------------------------------

namespace ddsparticipant {

inline constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

bool isEnabled(const DDS_DomainParticipant *self);
// The first checks of a public operation that needs an enabled participant
// and the participant's area: OK, DDS_RETCODE_NOT_ENABLED or
// DDS_RETCODE_ILLEGAL_OPERATION (logged).
DDS_ReturnCode_t checkEnabledAndLegal(DDS_DomainParticipant *self, REDAWorker *worker, const char *method);
// Reads a 32-bit integer property: true with *value when present and
// numeric, true without touching *value when absent, false when it is not a
// number.
bool longProperty(const DDS_PropertyQosPolicy *policy, const char *name, DDS_Long *value, bool *present);
// The enabled transports as an alias list (empty when they do not fit).
void aliasListOf(char *out, const DDS_StringSeq *aliases);
// What an endpoint's own locators are computed with: only once the
// participant's transports run (false before it is enabled).
inline bool endpointTransports(DDS_DomainParticipant *self, REDAWorker *worker, DDS_EndpointTransportContextI *out) {
    if (!self->configurator.enabled) {
        return false;
    }
    *out = DDS_EndpointTransportContextI{self->configurator.netio_configurator, self->presentation.domain_id,
                                         self->participant_id, &self->presentation.rtps_well_known_ports, worker};
    return true;
}
// The participant-discovery base plug-in (SPDP's, else SPDP2's), or NULL.
DISCSimpleParticipantDiscoveryBasePlugin *baseOf(const DDS_DomainParticipantDiscovery *d);

}  // namespace ddsparticipant

// ---- Creation and destruction -------------------------------------------------------------

// The builtin data types' bounds of the participant (a
// PRESTypePluginParticipantInfo), the registration data their plug-ins take.
void *DDS_DomainParticipant_get_builtin_type_infoI(DDS_DomainParticipant *self);
// Registers the types every new participant carries (the builtin-topic
// types only withBuiltins, the builtin data types unless its QoS turns
// their automatic registration off); false (logged) on the first failure.
bool DDS_DomainParticipant_register_creation_typesI(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos,
                                                    bool withBuiltins);

DDS_DomainParticipant *DDS_DomainParticipant_createI(DDS_DomainParticipantFactory *factory, DDS_DomainId_t domainId,
                                                    const DDS_DomainParticipantQos *qos,
                                                    const DDS_DomainParticipantListener *listener,
                                                    DDS_StatusMask mask, DDS_DomainParticipantGlobals *globals,
                                                    DDS_DomainParticipantFactoryThreadListener *threadListener);
// Checks first, refusing with DDS_RETCODE_PRECONDITION_NOT_MET and nothing
// changed while the application's entities remain; then tears down.
DDS_ReturnCode_t DDS_DomainParticipant_destroyI(DDS_DomainParticipant *self, DDS_DomainParticipantFactory *factory);
DDS_ReturnCode_t DDS_DomainParticipant_enableI(DDS_Entity *self);

// Identity.
bool DDS_DomainParticipant_computeGuidPrefixI(const DDS_WireProtocolQosPolicy *wire, DDS_RtpsAppIdGenerator *generator,
                                              MIGRtpsGuid *guid);
bool DDS_DomainParticipant_populateThreadParticipantId(char id[DDS_THREAD_PARTICIPANT_ID_SIZE],
                                                       const DDS_DomainParticipantQos *qos, DDS_Long domainId,
                                                       DDS_UnsignedLong instanceId);

// Exclusive areas and database.
bool DDS_DomainParticipantConcurrency_initialize(DDS_DomainParticipantConcurrency *self, REDAWorkerFactory *factory);
void DDS_DomainParticipantConcurrency_finalize(DDS_DomainParticipantConcurrency *self, REDAWorkerFactory *factory);
bool DDS_DomainParticipantDatabase_initialize(DDS_DomainParticipantDatabase *self, const DDS_DomainParticipantQos *qos,
                                              REDAWorkerFactory *workers, REDAExclusiveArea *databaseEA,
                                              const char *threadParticipantId,
                                              DDS_DomainParticipantFactoryThreadListener *threadListener,
                                              OVXOsapiThreadFactory *threadFactory, REDAWorker *worker);
void DDS_DomainParticipantDatabase_setParticipant(DDS_DomainParticipantDatabase *self, PRESParticipant *participant);
// Asks the thread to stop and waits (up to the shutdown timeout) for it.
bool DDS_DomainParticipantDatabase_prefinalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker);
bool DDS_DomainParticipantDatabase_finalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker);

// Configurator and transports.
bool DDS_DomainParticipantConfigurator_initialize(DDS_DomainParticipantConfigurator *self,
                                                  const DDS_DomainParticipantQos *qos,
                                                  DDS_DomainParticipantDatabase *database,
                                                  DDS_DomainParticipantConcurrency *concurrency,
                                                  OVXOsapiThreadFactory *threadFactory,
                                                  const char *threadParticipantId, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_enable(DDS_DomainParticipantConfigurator *self,
                                                          DDS_DomainParticipant *participant,
                                                          const DDS_PropertyQosPolicy *transportProperties,
                                                          const DDS_PropertyQosPolicy *discoveryProperties,
                                                          REDAWorker *worker);
// Reads the properties under prefix (ignoring case) into a builtin
// transport's record: the number applied, or -1 (logged under method) when
// one does not read. What the record points to goes to *storage (made when
// needed; NULL while nothing is kept).
DDS_Long DDS_TransportProperty_parse_udpI(KLUV_Transport_UDPProperty *record, DDS_TransportPropertyStorage **storage,
                                          const DDS_PropertyQosPolicy *properties, const char *prefix,
                                          const char *method);
DDS_Long DDS_TransportProperty_parse_shmemI(KLUV_Transport_ShmemProperty *record,
                                            DDS_TransportPropertyStorage **storage,
                                            const DDS_PropertyQosPolicy *properties, const char *prefix,
                                            const char *method);
char *DDS_TransportPropertyStorage_keepI(DDS_TransportPropertyStorage **storage, const char *text);
void DDS_TransportPropertyStorage_delete(DDS_TransportPropertyStorage *storage);
// Whether the transport a locator string names takes no participant index
// (the WAN transport): its peers are reached at index 0. A locator naming no
// installed transport is logged and answers false.
DDS_Boolean DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(OVXNetioConfigurator *netio,
                                                                                   const char *locator,
                                                                                   REDAWorker *worker);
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
                                                         const DDS_DomainParticipantQos *qos,
                                                         const MIGRtpsGuid *guid, REDAWorker *worker);
// Frees what translate_qos allocated into the property.
void DDS_DomainParticipantPresentation_release_property(PRESParticipantProperty *property);
DDS_Long DDS_DomainParticipantPresentation_cache_irreversible_qos(DDS_DomainParticipantPresentation *self,
                                                                  const DDS_DomainParticipantQos *qos);
DDS_Long DDS_DomainParticipantPresentation_get_qos(DDS_DomainParticipantPresentation *self,
                                                   DDS_DomainParticipant *participant, DDS_DomainParticipantQos *qos,
                                                   REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantPresentation_wakeup(DDS_DomainParticipantPresentation *self,
                                                          REDAWorker *worker);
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
// A user-object setting as the core sizes it: base rounded up to the
// setting's alignment plus its size, alignment at least 8. False for a
// negative setting or a sum above 2147483647.
bool DDS_UserObjectSettings_to_core_sizeI(const DDS_UserObjectSettings_t *setting, std::size_t base,
                                          std::int64_t *size, std::int64_t *alignment);
// Recomputes the locators for the index in use, moves the entry ports to
// them and has the core participant announce them; false when it failed.
bool DDS_DomainParticipantPresentation_update_participant_locatorsI(DDS_DomainParticipantPresentation *self,
                                                                    DDS_DomainParticipant *participant,
                                                                    DDS_Long participantIndex,
                                                                    REDAWorker *worker);
// Plugs the network configurator's real reservations into the core participant.
void DDS_DomainParticipantPresentation_install_entryport_reserverI(DDS_DomainParticipantPresentation *self);
// Installs the receiver of the participant's datagrams (NULL removes it):
// one receive thread per receive resource of its entry ports calls it
// (core/netio/Configurator.h). False when the configurator refuses.
DDS_Boolean DDS_DomainParticipant_set_receive_listenerI(DDS_DomainParticipant *self,
                                                        const OVXNetioReceiveListener *listener);

// Discovery, liveliness, locator ping.
bool DDS_DomainParticipantDiscovery_initialize(DDS_DomainParticipantDiscovery *self, DDS_DomainId_t domainId,
                                               DDS_DomainParticipant *participant,
                                               const DDS_DomainParticipantQos *qos, PRESParticipant *core,
                                               REDAExclusiveArea *tableEA, OVXEvent *event, REDAWorker *worker);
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
                                                 PRESParticipant *core, REDAExclusiveArea *tableEA,
                                                 REDAWorker *worker);

// The remote participants discovery knows, as handles.
DDS_ReturnCode_t DDS_DomainParticipant_getDiscoveredParticipantsWithParams(DDS_DomainParticipant *self,
                                                                         DDS_InstanceHandleSeq *participant_handles,
                                                                         DDS_Boolean fromSubjectName,
                                                                         const char *subjectName, DDS_Boolean partial);

// Locator updates on interface changes.
void DDS_DomainParticipant_onNetworkInterfaceChanged(void *listenerData, OVXNetioTransportPlugin *plugin,
                                                     const OVXNetioInterfaceEvent *event);

// Types and topics: the registry and the topic table, made at creation
// (false when they cannot be) and deleted with the participant record.
bool DDS_DomainParticipant_initialize_topicsI(DDS_DomainParticipant *self);
void DDS_DomainParticipant_finalize_topicsI(DDS_DomainParticipant *self, REDAWorker *worker);
// A topic made as create_topic makes it (the factory's hooks included) but
// not enabled; *needsEnable tells whether the caller should enable it.
DDS_Topic *DDS_DomainParticipant_create_topic_disabledI(bool *needsEnable, DDS_DomainParticipant *self,
                                                       const char *topic_name, const char *type_name,
                                                       const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                                       DDS_StatusMask mask);
// Enables the topics created while the participant was not enabled.
void DDS_DomainParticipant_enable_topicsI(DDS_DomainParticipant *self);
// A publisher made (DDS_Publisher_createI) and listed as the participant's.
DDS_Publisher *DDS_DomainParticipant_make_publisherI(bool *needsEnable, DDS_DomainParticipant *self,
                                                     const DDS_PublisherQos *qos, REDAExclusiveArea *ea,
                                                     REDAWorker *worker);
// Deletes the core group and the record, which leaves the list (and is no
// longer the implicit publisher); PRECONDITION_NOT_MET while it holds
// writers.
DDS_ReturnCode_t DDS_DomainParticipant_destroy_publisherI(DDS_DomainParticipant *self, DDS_Publisher *publisher,
                                                          REDAWorker *worker);
// The participant's first publisher (the list's head), or NULL.
DDS_Publisher *DDS_DomainParticipant_first_publisherI(DDS_DomainParticipant *participant);
// Enables the publishers made while the participant was disabled (and, by
// their entity-factory policy, their writers).
void DDS_DomainParticipant_enable_publishersI(DDS_DomainParticipant *participant);
// Asserts the liveliness of every MANUAL_BY_PARTICIPANT writer of the
// participant's publishers.
void DDS_DomainParticipant_assert_writers_livelinessI(DDS_DomainParticipant *participant, REDAWorker *worker);
// Deletes every publisher of the participant; false when one refuses.
bool DDS_DomainParticipant_delete_publishersI(DDS_DomainParticipant *participant, REDAWorker *worker);
// Deletes the subscribers (only the implicit one with implicitOnly); false
// when one refused (it has readers) and stays.
bool DDS_DomainParticipant_delete_subscribersI(DDS_DomainParticipant *self, bool implicitOnly, REDAWorker *worker);
// The publisher, subscriber, writer or reader of the participant with that
// instance handle, or NULL.
DDS_Entity *DDS_DomainParticipant_find_group_entityI(DDS_DomainParticipant *self, const DDS_InstanceHandle_t &handle);
// The first clock of a ","-separated list that the globals have:
// "monotonic", or "realtime" and "system" for the system clock; spaces
// around names are ignored, other names skipped. NULL when none.
OVXClock *DDS_DomainParticipant_get_clock_from_stringI(DDS_DomainParticipantGlobals *globals, const char *clocks);
// Listener forwarding: the tables the core participant and the
// publish/subscribe service call when the participant has a listener.
extern const PRESParticipantListener DDS_DomainParticipant_g_presentationParticipantListener;
extern const PRESPsServiceListener DDS_DomainParticipant_g_presentationPsServiceListener;

// QoS. The properties in force, for the mutability rule of the QoS check.
const DDS_PropertyQosPolicy *DDS_DomainParticipant_get_current_propertiesI(DDS_DomainParticipant *self);
DDS_ReturnCode_t DDS_DomainParticipant_get_qosI(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                                REDAWorker *worker);

// The profile operations of the operations table (the documented forms,
// for every area, are in ParticipantHead.h).
namespace ddsprofile {
template <typename Qos>
DDS_ReturnCode_t fromProfile(DDS_DomainParticipant *self, Qos *qos, const char *library_name,
                             const char *profile_name, const char *topic_name, const char *method,
                             const DDS_GroupProfileNames *own);
void logRefused(DDS_DomainParticipant *self, const DDS_GroupProfileNames *own, const char *library_name,
                const char *profile_name, const char *method);
template <typename Qos>
bool topicDefault(DDS_DomainParticipant *self, Qos *qos, const char *topic_name, const DDS_GroupProfileNames *own);
DDS_ReturnCode_t setDefaultLibraryName(DDS_DomainParticipant *self, char **slot, const char *library_name,
                                       const char *method);
DDS_ReturnCode_t setDefaultProfileNames(DDS_DomainParticipant *self, char **profileLibrarySlot, char **profileSlot,
                                        const char *library_name, const char *profile_name,
                                        const DDS_GroupProfileNames *own, const char *method);
template <typename Qos>
DDS_ReturnCode_t fromDefaultProfile(DDS_DomainParticipant *self, Qos *qos, const char *topic_name, bool *fromProfile,
                                    const char *method, DDS_GroupProfileNames *inherit = nullptr);
}  // namespace ddsprofile
// At creation: the factory's default profile becomes the participant's
// default: the group QoS as values, the topic, writer and reader QoS as a
// reference to the profile, resolved for each topic name.
bool DDS_DomainParticipant_apply_default_profileI(DDS_DomainParticipant *self);
// The stored default of kind Qos is in force again (under the factory mutex).
template <typename Qos>
DDS_ReturnCode_t DDS_DomainParticipant_clear_default_qos_profileI(DDS_DomainParticipant *self, const char *method);

// The operations table every participant's head points to.
extern const DDS_ParticipantOps DDS_DomainParticipant_g_ops;

// Binds a worker the core handed over to the calling thread.
DDS_ReturnCode_t DDS_DomainParticipant_set_workerI(DDS_DomainParticipant *self, REDAWorker *worker);

// The limits cached at creation, read by the contained entities.
#define DDS_PARTICIPANT_CACHED_LIMITS(X)                                                                   \
    X(participant_user_data_max_length)                                                                  \
    X(topic_data_max_length)                                                                             \
    X(publisher_group_data_max_length)                                                                   \
    X(subscriber_group_data_max_length)                                                                  \
    X(writer_user_data_max_length)                                                                       \
    X(reader_user_data_max_length)                                                                       \
    X(max_partitions)                                                                                    \
    X(max_partition_cumulative_characters)                                                               \
    X(channel_seq_max_length)                                                                            \
    X(channel_filter_expression_max_length)                                                              \
    X(participant_property_string_max_length)                                                            \
    X(participant_property_list_max_length)                                                              \
    X(transport_info_list_max_length)                                                                    \
    X(writer_property_string_max_length)                                                                 \
    X(writer_property_list_max_length)                                                                   \
    X(reader_property_string_max_length)                                                                 \
    X(reader_property_list_max_length)

DISCPluginManager *DDS_DomainParticipant_get_discovery_plugin_managerI(const DDS_DomainParticipant *self);
PRESParticipant *DDS_DomainParticipant_get_presentation_participantI(const DDS_DomainParticipant *self);
OVXEventActiveDatabase *DDS_DomainParticipant_get_active_databaseI(const DDS_DomainParticipant *self);
OVXNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(const DDS_DomainParticipant *self);
// NULL until the participant is enabled.
MIGRtpsMessageReceiver *DDS_DomainParticipant_get_rtps_receiverI(const DDS_DomainParticipant *self);
PRESPsService *DDS_DomainParticipant_get_ps_serviceI(const DDS_DomainParticipant *self);
REDAWorker *DDS_DomainParticipant_get_workerI(const DDS_DomainParticipant *self);
DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factoryI(DDS_DomainParticipant *self);
// The area a contained entity uses: the participant's table area
// (useTable), else a new area of level and name; given back with return,
// which keeps the table area.
REDAExclusiveArea *DDS_DomainParticipant_get_ref_counting_exclusive_area(DDS_DomainParticipant *self, int level,
                                                                         const char *name, bool useTable);
void DDS_DomainParticipant_return_ref_counting_exclusive_area(DDS_DomainParticipant *self, REDAExclusiveArea *area);

// Entity-head operations.
DDS_StatusMask DDS_DomainParticipant_get_status_changesI(DDS_Entity *self);
DDS_Boolean DDS_DomainParticipant_is_enabledI(DDS_Entity *self);
DDS_InstanceHandle_t DDS_DomainParticipant_get_instance_handleI(DDS_Entity *self);

// What a participant is built of, gathered out of the participant so that
// it can be torn down after the participant's own storage is gone. Creation
// fills it as it builds (a failed creation tears down what it holds) and
// destruction copies it out of the participant.
struct DDS_DomainParticipantParts {
    REDAWorkerFactory *workers;
    DDS_ThreadFactoryAdapter *adapter;
    bool concurrencyMade;
    DDS_DomainParticipantConcurrency concurrency;
    bool databaseMade;
    DDS_DomainParticipantDatabase database;
    bool configuratorMade;
    DDS_DomainParticipantConfigurator configurator;
    DDS_DomainParticipantPresentation presentation;  // participant NULL: none
    // The DDS record inside the core participant; NULL before it is filled.
    DDS_DomainParticipant *participant;
    PRESPsService *service;
    bool discoveryMade;
    DDS_DomainParticipantDiscovery discovery;
    DDS_DomainParticipantLiveliness liveliness;
    PRESLocatorPingChannel *locatorPing;
    MIGRtpsMessageReceiver *rtpsReceiver;
    DDS_DomainParticipantSecurityParts security;
};
// Shuts down and deletes everything parts holds, in the one fixed order;
// logs each failing step and goes on.
void DDS_DomainParticipant_teardownI(DDS_DomainParticipantParts *parts, REDAWorker *worker);
