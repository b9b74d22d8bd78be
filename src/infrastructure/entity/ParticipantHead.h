// The participant head: what the entities inside a participant may know of
// it. A participant record starts with this head (its first base), so the
// areas below the domain reach the values fixed at creation without the
// participant's own declaration, and the few operations they need of the
// participant through its operations table.
//
// Every field is written while the participant is made, before it is
// returned, and not again before it is torn down, so it is read without a
// lock; the QoS in force is read through DDS_ParticipantHead_qosI, whose
// record set_qos replaces whole and never changes in place.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

#include "core/osapi/thread/Thread.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/topic/TypePlugin.h"
#include "core/pres/topic/TypeRegistry.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/CallbackGuard.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/QosKind.h"

struct PRESParticipant;
struct PRESPsService;
struct PRESTypeRegistry;
struct PRESTopicTable;
struct PRESContentFilterTypeTable;
struct DISCPluginManager;
struct DDS_GroupProfileNames;
struct DDS_BuiltinReaderBinding;
struct DDS_ParticipantOps;
struct DDS_ContentFilterRegistry;
struct DDS_ParticipantSecurity;

// The QoS in force: an immutable record that set_qos replaces whole. A
// reader keeps the record it took for as long as it uses it, so a change
// made on another thread never frees or rewrites what it reads.
using DDS_ParticipantQosSnapshot = std::shared_ptr<const DDS_DomainParticipantQos>;
struct DDS_ParticipantQosCell {
    // A leaf lock: guards `current` alone, for a copy of the pointer.
    std::mutex mutex;
    DDS_ParticipantQosSnapshot current;
    // Held across a whole change (set_qos; set_property's read, change and
    // write), so that two changes never lose one another.
    std::mutex changing;
};

struct DDS_ParticipantHead {
    // First: a participant is its own entity.
    DDS_Entity entity;
    DDS_DomainParticipantGlobals *globals;
    // The participant's entity lock.
    REDAExclusiveArea *table_ea;
    PRESParticipant *core;
    PRESPsService *ps_service;
    // The registered types and the topics, made with the participant.
    PRESTypeRegistry *type_registry;
    PRESTopicTable *topic_table;
    // The registered content-filter classes.
    PRESContentFilterTypeTable *content_filter_types;
    DISCPluginManager *disc_manager;
    MIGRtpsGuid guid;
    DDS_Long domain_id;
    DDS_Long rtps_overhead;
    DDS_Boolean vendor_specific_entity;
    DDS_UnsignedLong enabled_builtin_channels;
    DDS_UserObjectQosPolicy user_object_qos;
    // The builtin data types' bounds its properties give (unbounded when
    // absent): the registration data of the builtin data types.
    PRESTypePluginParticipantInfo builtin_type_info;
    // Points into the participant.
    DDS_ContentFilterRegistry *content_filters;
    // The security state (plug-ins, secure channel, local state); points
    // into the participant and only the security code reads through it.
    DDS_ParticipantSecurity *security;
    const DDS_ParticipantOps *ops;
    // The QoS in force: the creation QoS with every change applied since.
    DDS_ParticipantQosCell *qos_cell;
};

// The QoS in force now (NULL only while the participant is made or torn
// down).
inline DDS_ParticipantQosSnapshot DDS_ParticipantHead_qosI(const DDS_ParticipantHead *head) {
    if (head->qos_cell == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(head->qos_cell->mutex);
    return head->qos_cell->current;
}

// What the entities inside a participant ask of it beyond the head's
// values. Only creation, deletion, profile and discovery-data paths use
// it, never a write or a read. The qos arguments point at a record of the
// kind given.
struct DDS_ParticipantOps {
    // Profiles (the names resolve as every operation with a profile
    // resolves them; own: a group's names, taken first, or NULL).
    DDS_ReturnCode_t (*qosFromProfile)(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *library,
                                       const char *profile, const char *topic, const char *method,
                                       const DDS_GroupProfileNames *own);
    bool (*topicDefault)(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *topic,
                         const DDS_GroupProfileNames *own);
    DDS_ReturnCode_t (*qosFromDefaultProfile)(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *topic,
                                              bool *fromProfile, const char *method, DDS_GroupProfileNames *inherit);
    void (*logProfileRefused)(DDS_DomainParticipant *p, const DDS_GroupProfileNames *own, const char *library,
                              const char *profile, const char *method);
    void (*defaultNames)(DDS_DomainParticipant *p, const char **library, const char **profile,
                         const char **profileLibrary);
    DDS_ReturnCode_t (*setDefaultLibraryName)(DDS_DomainParticipant *p, char **slot, const char *library,
                                              const char *method);
    DDS_ReturnCode_t (*setDefaultProfileNames)(DDS_DomainParticipant *p, char **librarySlot, char **profileSlot,
                                               const char *library, const char *profile,
                                               const DDS_GroupProfileNames *own, const char *method);
    // The participant's default QoS of a group or topic kind (topic: the
    // topic's name, for a default that goes by it; may be NULL).
    DDS_ReturnCode_t (*defaultQos)(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *topic);

    // Flow controllers.
    DDS_FlowControllerLookupI (*flowControllerLookup)(DDS_DomainParticipant *p);
    DDS_ReturnCode_t (*defaultFlowControllerProperty)(DDS_DomainParticipant *p, DDS_FlowControllerProperty_t *out);

    // What an endpoint's own locators are computed with: only once the
    // participant's transports run (false before it is enabled).
    bool (*endpointTransports)(DDS_DomainParticipant *p, REDAWorker *worker, DDS_EndpointTransportContextI *out);

    // Matched endpoints, as the participant's discovery knows them.
    DDS_ReturnCode_t (*matchedData)(DDS_Entity *entity, void *coreEndpoint, bool publication, void *data,
                                    const DDS_InstanceHandle_t *handle, DDS_UnsignedLong submodule, const char *method);
    DDS_ReturnCode_t (*matchedParticipantData)(DDS_Entity *entity, DDS_ParticipantBuiltinTopicData *data,
                                               const DDS_InstanceHandle_t *handle, const char *handleName,
                                               DDS_UnsignedLong submodule, const char *method);
    REDAWorker *(*checkMatchedRelated)(DDS_Entity *entity, const char *kind, DDS_UnsignedLong submodule,
                                       const char *method);

    // The builtin subscriber's discovery readers.
    DDS_DataReader *(*lookupDiscoveryReader)(DDS_Subscriber *subscriber, const char *topic);
    DDS_BuiltinReaderBinding *(*unbindReader)(DDS_DataReader *reader);
    void (*endUnbind)(DDS_BuiltinReaderBinding *binding, bool readerDeleted);
    // The instance-state channel's endpoints of a group.
    bool (*assertInstanceStateWriter)(DDS_Publisher *publisher, bool secure, REDAWorker *worker);
    bool (*assertInstanceStateReader)(DDS_Subscriber *subscriber, bool secure, REDAWorker *worker);

    // Topics and types.
    DDS_Topic *(*assertInternalTopic)(DDS_DomainParticipant *p, const char *topic, const char *type,
                                      DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *),
                                      REDAWorker *worker, const char *method);
    DDS_TopicDescription *(*lookupTopicDescription)(DDS_DomainParticipant *p, const char *name);
    DDS_ReturnCode_t (*deleteTopic)(DDS_DomainParticipant *p, DDS_Topic *topic);
    DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *p, const char *name, const struct PRESTypePlugin *plugin,
                                     void *support);
    DDS_ReturnCode_t (*unregisterType)(DDS_DomainParticipant *p, const char *name);
    const DDS_TypeCode *(*typeCode)(DDS_DomainParticipant *p, const char *name);

    // Gives back the area a contained entity was made with (the
    // participant's entity lock stays).
    void (*returnExclusiveArea)(DDS_DomainParticipant *p, REDAExclusiveArea *area);

    // A copy of the factory's entity hooks as they stand: one operation
    // runs with one set even when the application replaces them meanwhile.
    DDS_FactoryEntityListener (*entityHooks)(DDS_DomainParticipant *p);
};

// ---- The head of a participant ------------------------------------------------------------------

// A participant's head is the participant's own address.
inline DDS_ParticipantHead *DDS_ParticipantHead_of(DDS_DomainParticipant *p) {
    return reinterpret_cast<DDS_ParticipantHead *>(p);
}
inline const DDS_ParticipantHead *DDS_ParticipantHead_of(const DDS_DomainParticipant *p) {
    return reinterpret_cast<const DDS_ParticipantHead *>(p);
}
inline DDS_DomainParticipant *DDS_ParticipantHead_participant(DDS_ParticipantHead *h) {
    return reinterpret_cast<DDS_DomainParticipant *>(h);
}
// The head of the participant an entity lives in.
inline DDS_ParticipantHead *DDS_Entity_participantHeadI(const DDS_Entity *entity) {
    return DDS_ParticipantHead_of(entity->_participant);
}

// The calling thread's worker (NULL logged under method).
inline REDAWorker *DDS_ParticipantHead_workerI(const DDS_ParticipantHead *h, const char *method) {
    // Every call of a thread after its first finds the worker in the
    // thread's slot: only the first goes the long way, which makes it.
    auto *worker =
        h->globals != nullptr ? static_cast<REDAWorker *>(OVXOsapiThread_getTss(h->globals->workerTssKey)) : nullptr;
    if (worker == nullptr) {
        worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(h->globals);
    }
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, method, DDS_LOG_GET_FAILURE_s, "worker");
    }
    return worker;
}
// May the calling worker, perhaps inside a listener callback, enter area?
inline bool DDS_ParticipantHead_legalI(const DDS_ParticipantHead *h, REDAExclusiveArea *area, REDAWorker *worker) {
    // Outside every callback (the usual case) anything is: no need to ask.
    if (DDS_DomainParticipantGlobals_running_callbackI(h->globals, worker) == nullptr) {
        return true;
    }
    return DDS_DomainParticipantGlobals_is_operation_legalI(h->globals, area, nullptr, worker) != DDS_BOOLEAN_FALSE;
}
// The stored plug-in of a registered type, or NULL; no checks.
inline const PRESTypePlugin *DDS_ParticipantHead_typePluginI(const DDS_ParticipantHead *h, const char *typeName) {
    return PRESTypeRegistry_lookupTypePlugin(h->type_registry, typeName);
}

namespace ddsparticipant {
// The participant of a public call: NULL logged as a bad "self"; a pointer
// that is no live participant's answers NULL too (logged).
inline DDS_DomainParticipant *checkSelf(DDS_DomainParticipant *self, const char *method) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The participant lives in its core participant's user-object area.
    if (PRESParticipant_getParticipantFromUserObject(self) == nullptr ||
        DDS_ParticipantHead_of(self)->globals == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, method, DDS_LOG_BAD_PARAMETER_s, "self (not a participant)");
        return nullptr;
    }
    return self;
}
// The calling thread's worker (NULL logged).
inline REDAWorker *workerOf(DDS_DomainParticipant *self, const char *method) {
    return DDS_ParticipantHead_workerI(DDS_ParticipantHead_of(self), method);
}
// A core failure reason as a return code (0: OK).
inline DDS_ReturnCode_t coreReason(std::uint32_t reason) {
    return reason == 0 ? DDS_RETCODE_OK : DDS_ReturnCode_from_presentation_return_codeI(reason);
}
}  // namespace ddsparticipant

// ---- Profiles, through the operations table ------------------------------------------------------

// Fills qos with the QoS of its kind that a profile gives (for the topic
// name, when not NULL). The names are resolved as every operation with a
// profile resolves them: a NULL profile is the participant's default
// profile in its library, a NULL library the default library, each falling
// back on the factory's. Loads the documents first; runs under the factory
// mutex. Not found (logged under method): DDS_RETCODE_ERROR, qos untouched.
// own: a group's names, taken before the participant's (NULL: none).
template <typename Qos>
DDS_ReturnCode_t DDS_DomainParticipant_get_qos_from_profileI(DDS_DomainParticipant *self, Qos *qos,
                                                             const char *library_name, const char *profile_name,
                                                             const char *topic_name, const char *method,
                                                             const DDS_GroupProfileNames *own) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_ParticipantHead_of(self)->ops->qosFromProfile(self, DDS_QosKindOf<Qos>, qos, library_name, profile_name,
                                                             topic_name, method, own);
}
// A profile's values are judged only when an entity takes them, and the
// reason logged then names no profile: when result tells of a refusal (a
// NULL entity or a code other than OK) this logs which profile it was.
// Answers result.
template <typename Result>
Result DDS_DomainParticipant_profile_resultI(Result result, DDS_DomainParticipant *self,
                                             const DDS_GroupProfileNames *own, const char *library_name,
                                             const char *profile_name, const char *method) {
    bool refused = false;
    if constexpr (std::is_pointer_v<Result>) {
        refused = result == nullptr;
    } else {
        refused = result != DDS_RETCODE_OK;
    }
    if (refused && self != nullptr) {
        DDS_ParticipantHead_of(self)->ops->logProfileRefused(self, own, library_name, profile_name, method);
    }
    return result;
}
// The endpoint QoS of a group's profile for a topic (the group's own names,
// else the participant's, else the factory's default profile), while the
// group's default endpoint QoS was not set explicitly; false, with nothing
// logged, when no profile applies and the stored default stands.
template <typename Qos>
bool DDS_DomainParticipant_get_topic_defaultI(DDS_DomainParticipant *self, Qos *qos, const char *topic_name,
                                              const DDS_GroupProfileNames *own) {
    return self != nullptr &&
           DDS_ParticipantHead_of(self)->ops->topicDefault(self, DDS_QosKindOf<Qos>, qos, topic_name, own);
}
// Set the default library name in *slot, or the default profile's library
// and name (a NULL library: the entity's default library, own names first);
// the names must resolve in the documents. NULL clears. Under the factory
// mutex.
inline DDS_ReturnCode_t DDS_DomainParticipant_set_default_library_nameI(DDS_DomainParticipant *self, char **slot,
                                                                        const char *library_name, const char *method) {
    return DDS_ParticipantHead_of(self)->ops->setDefaultLibraryName(self, slot, library_name, method);
}
inline DDS_ReturnCode_t DDS_DomainParticipant_set_default_profile_namesI(
    DDS_DomainParticipant *self, char **profileLibrarySlot, char **profileSlot, const char *library_name,
    const char *profile_name, const DDS_GroupProfileNames *own, const char *method) {
    return DDS_ParticipantHead_of(self)->ops->setDefaultProfileNames(self, profileLibrarySlot, profileSlot,
                                                                     library_name, profile_name, own, method);
}
// For the topic, writer and reader QoS: while the participant's default is
// a profile's, fills qos with the profile's QoS for topic_name (NULL: the
// unfiltered one) and sets *fromProfile (a failure is logged); otherwise
// leaves qos alone and answers DDS_RETCODE_OK. inherit (may be NULL): a
// new group's names, given the profile's so that the group's default also
// goes by topic name. The profile's names are read under the factory mutex,
// which also serializes the changes of the default's origin; no participant
// lock is taken, so a caller may hold the participant's entity lock (that
// lock comes before the factory mutex, never after it).
template <typename Qos>
DDS_ReturnCode_t DDS_DomainParticipant_get_qos_from_default_profileI(DDS_DomainParticipant *self, Qos *qos,
                                                                     const char *topic_name, bool *fromProfile,
                                                                     const char *method,
                                                                     DDS_GroupProfileNames *inherit = nullptr) {
    return DDS_ParticipantHead_of(self)->ops->qosFromDefaultProfile(self, DDS_QosKindOf<Qos>, qos, topic_name,
                                                                    fromProfile, method, inherit);
}
