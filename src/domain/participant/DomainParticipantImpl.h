// The domain participant: the DDS participant record, which lives in the
// user-object area of its core participant (the two are one allocation and
// each is found from the other), made of the head the contained entities
// know and the parts below it, each with one job and the lock its header
// names, and the internal operations that work on the participant whole.
//
// Locks, in the order a thread may take them: DP_TABLE_EA (10, the
// participant's entity lock), DP_RECORD_EA, DP_REMOTE_EA and DP_BLOCKING_EA
// (40), NETIO_RECEIVER_EA (45), DP_DB_EA (50); then the parts' leaf locks.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"
#include "core/pres/topic/ContentFilterType.h"
#include "core/pres/topic/TypePlugin.h"
#include "core/rtps/MessageReceiver.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_domain_services.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/ParticipantAccess.h"
#include "src/domain/participant/contents/Contents.h"
#include "src/domain/participant/discovery/Discovery.h"
#include "src/domain/participant/contents/FlowControllers.h"
#include "src/domain/participant/Lifecycle.h"
#include "src/domain/participant/Limits.h"
#include "src/domain/participant/Profiles.h"
#include "src/domain/participant/lifecycle/Threads.h"
#include "src/domain/participant/lifecycle/Transports.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/security/ParticipantSecurity.h"
#include "src/runtime/DomainParticipantGlobals.h"

struct DDS_DomainParticipantMonitoring;
struct DDS_BuiltinState;

// The head first: the entities inside the participant know it by its head
// (src/infrastructure/entity/ParticipantHead.h), the rest is the domain's.
struct DDS_DomainParticipantImpl : DDS_ParticipantHead {
    DDS_ParticipantThreads threads;
    DDS_ParticipantTransports transports;
    DDS_ParticipantDiscovery discovery;
    // The head's `security` points here.
    DDS_ParticipantSecurity security_state;
    DDS_ParticipantContents contents;
    DDS_ParticipantFlowControllers flow;
    DDS_ParticipantProfiles profiles;
    // The builtin subscriber's and publisher's state, made on first need,
    // owned by the builtin channels and freed with the record (NULL until
    // then).
    DDS_BuiltinState *builtin;
    // The monitoring service's state of this participant, made when the
    // participant is created and freed once its core participant is gone.
    DDS_DomainParticipantMonitoring *monitoring;
    DDS_ParticipantLifecycle life;
    DDS_ParticipantLimits limits;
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
    if (!self->transports.configurator.enabled) {
        return false;
    }
    *out = DDS_EndpointTransportContextI{self->transports.configurator.netio_configurator,
                                         self->transports.presentation.domain_id, self->transports.participant_id,
                                         &self->transports.presentation.rtps_well_known_ports, worker};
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
                                                     const DDS_DomainParticipantListener *listener, DDS_StatusMask mask,
                                                     DDS_DomainParticipantGlobals *globals,
                                                     DDS_DomainParticipantFactoryThreadListener *threadListener);
// Checks first, refusing with DDS_RETCODE_PRECONDITION_NOT_MET and nothing
// changed while the application's entities remain; then tears down.
DDS_ReturnCode_t DDS_DomainParticipant_destroyI(DDS_DomainParticipant *self, DDS_DomainParticipantFactory *factory);
DDS_ReturnCode_t DDS_DomainParticipant_enableI(DDS_Entity *self);

// Identity.
bool DDS_DomainParticipant_computeGuidPrefixI(const DDS_WireProtocolQosPolicy *wire, DDS_RtpsAppIdGenerator *generator,
                                              MIGRtpsGuid *guid);
bool DDS_DomainParticipant_populateThreadParticipantId(char id[kThreadParticipantIdSize],
                                                       const DDS_DomainParticipantQos *qos, DDS_Long domainId,
                                                       DDS_UnsignedLong instanceId);

// A user-object setting as the core sizes it: base rounded up to the
// setting's alignment plus its size, alignment at least 8. False for a
// negative setting or a sum above 2147483647.
bool DDS_UserObjectSettings_to_core_sizeI(const DDS_UserObjectSettings_t *setting, std::size_t base, std::int64_t *size,
                                          std::int64_t *alignment);
// The first clock of a ","-separated list that the globals have:
// "monotonic", or "realtime" and "system" for the system clock; spaces
// around names are ignored, other names skipped. NULL when none.
OVXClock *DDS_DomainParticipant_get_clock_from_stringI(DDS_DomainParticipantGlobals *globals, const char *clocks);

// QoS. Makes qos the QoS in force (a copy of it); false (nothing changed)
// when the copy cannot be made.
bool DDS_DomainParticipant_publish_qosI(DDS_DomainParticipant *self, const DDS_DomainParticipantQos &qos);
DDS_ReturnCode_t DDS_DomainParticipant_get_qosI(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                                REDAWorker *worker);

// The operations table every participant's head points to.
extern const DDS_ParticipantOps DDS_DomainParticipant_g_ops;

// Binds a worker the core handed over to the calling thread.
DDS_ReturnCode_t DDS_DomainParticipant_set_workerI(DDS_DomainParticipant *self, REDAWorker *worker);

DISCPluginManager *DDS_DomainParticipant_get_discovery_plugin_managerI(const DDS_DomainParticipant *self);
PRESParticipant *DDS_DomainParticipant_get_presentation_participantI(const DDS_DomainParticipant *self);
OVXEventActiveDatabase *DDS_DomainParticipant_get_active_databaseI(const DDS_DomainParticipant *self);
// NULL until the participant is enabled.
MIGRtpsMessageReceiver *DDS_DomainParticipant_get_rtps_receiverI(const DDS_DomainParticipant *self);
PRESPsService *DDS_DomainParticipant_get_ps_serviceI(const DDS_DomainParticipant *self);
REDAWorker *DDS_DomainParticipant_get_workerI(const DDS_DomainParticipant *self);
// The area a contained entity uses: the participant's table area
// (useTable), else a new area of level and name; given back with return,
// which keeps the table area.
REDAExclusiveArea *DDS_DomainParticipant_get_ref_counting_exclusive_area(DDS_DomainParticipant *self, int level,
                                                                         const char *name, bool useTable);
void DDS_DomainParticipant_return_ref_counting_exclusive_area(DDS_DomainParticipant *self, REDAExclusiveArea *area);

// Entity-head operations.
DDS_StatusMask DDS_DomainParticipant_get_status_changesI(DDS_Entity *self);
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
