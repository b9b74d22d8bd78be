// The subscriber as an entity: its creation and destruction, its entity
// operations, and its QoS and listener. What it contains (its readers) and
// the QoS taken from profiles are in files of their own.
#include <atomic>
#include <utility>
#include <new>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/pres/service/PsService.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/CallbackGuard.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/subscription/qos/SubscriptionQos.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
// The RTPS entity kind of a user reader group.
constexpr DDS_UnsignedLong kSubscriberEntityKind = 0x09u;

// Process-wide, so that the entity ids of the process's subscribers (part of
// their GUIDs on the wire) never repeat, whichever participant holds them.
std::atomic<DDS_UnsignedLong> g_nextSubscriberKey{1};

// This relies on the entity being at the very start of the subscriber record. The four entity
// operations below receive a DDS_Entity and reach their subscriber this way.
DDS_SubscriberImpl *recordOf(DDS_Entity *entity) { return reinterpret_cast<DDS_SubscriberImpl *>(entity); }

// Installed as the entity's enable operation by DDS_Subscriber_createI. The participant must be
// enabled first, and that is tested even for a subscriber that is already enabled.
DDS_ReturnCode_t enable(DDS_Entity *entity) {
    DDS_SubscriberImpl *self = recordOf(entity);
    if (!DDS_Entity_is_enabled(&DDS_Entity_participantHeadI(&self->_entity)->entity)) {
        DDSLog_exception(kSubmodule, "DDS_Subscriber_enableI", OVX_LOG_ANY_s, "participant not enabled\n");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Enabling twice is a success that neither reports to monitoring nor goes through the readers
    // again.
    if (self->_enabled) {
        return DDS_RETCODE_OK;
    }
    self->_enabled = true;
    DDS_Monitoring_onEntityEnabledI(entity, DDS_MONITORING_SLOT_SUBSCRIBER_ENABLE);
    // With autoenable off the readers are left as they are. With it on, the subscriber's own flag
    // and its monitoring report come before the readers are enabled.
    if (self->_qos.entity_factory.autoenable_created_entities && !DDS_Subscriber_enable_readersI(self)) {
        DDSLog_exception(kSubmodule, "DDS_Subscriber_enableI", OVX_LOG_ENABLE_FAILURE_s, "data readers");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Data on readers stands while one of the subscriber's readers has data
// available that no read or take has answered yet.
DDS_StatusMask statusChanges(DDS_Entity *entity) {
    DDS_SubscriberImpl *self = recordOf(entity);
    // The lock covers the walk along the linked list of readers, and it is released when the
    // function returns.
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, "DDS_Subscriber_get_status_changesI", DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        // A failed lock gives the same 0 as a subscriber without changes; only the log tells them
        // apart.
        return 0;
    }
    DDS_StatusMask changes = 0;
    // One reader with data is enough, so the loop ends as soon as the mask is set. An empty list
    // gives 0.
    for (DDS_DataReaderImpl *r = self->_readers; r != nullptr && changes == 0; r = r->_next) {
        if ((PRESPsReader_getStatusChange(r->_reader) & PRES_STATUS_DATA_AVAILABLE) != 0) {
            changes = DDS_DATA_ON_READERS_STATUS;
        }
    }
    return changes;
}

DDS_Boolean isEnabled(DDS_Entity *entity) { return recordOf(entity)->_enabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// The handle is the participant's GUID with the object id replaced by the subscriber's own. The
// guid is a local copy, so the participant's stays unchanged.
DDS_InstanceHandle_t instanceHandle(DDS_Entity *entity) {
    DDS_SubscriberImpl *self = recordOf(entity);
    MIGRtpsGuid guid = DDS_Entity_participantHeadI(&self->_entity)->guid;
    guid.objectId = self->_object_id;
    return ddsparticipant::handleFromGuid(guid);
}

// Frees a finished subscriber as well as one whose creation stopped halfway, which is why the
// status condition may be null. Both QoS values must have been initialized. The core group is not
// touched here, so it must be gone already or never have been made.
void release(DDS_SubscriberImpl *self, REDAWorker *worker) {
    DDS_SubscriberQos_finalize(&self->_qos);
    DDS_DataReaderQos_finalize(&self->_default_reader_qos);
    if (self->_core_entity.statusCondition != nullptr) {
        PRESStatusCondition_delete(self->_core_entity.statusCondition, worker);
    }
    self->_self = nullptr;
    OVXOsapiHeap_delete(self);
}

}  // namespace

// A record counts as live while _self holds its own address, which creation sets near its end and
// release clears. A null participant skips the ownership test; otherwise the subscriber must
// belong to that participant.
bool DDS_Subscriber_is_validI(const DDS_Subscriber *self, const DDS_DomainParticipant *participant) {
    return self != nullptr && self->_self == self &&
           (participant == nullptr || self->_entity._participant == participant);
}

// Builds the record in the order QoS, default reader QoS, status condition, core group, entity and
// object id, and enables it last if asked. A failure up to the making of the group is undone by
// release alone; after that the group must go too, through DDS_Subscriber_destroyI. Returns null
// on failure, with nothing left behind for the caller to free.
DDS_Subscriber *DDS_Subscriber_createI(DDS_DomainParticipant *participant, const DDS_SubscriberQos *qos,
                                       const DDS_DataReaderQos *participantDefault, DDS_StatusMask mask, bool enableNow,
                                       REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Subscriber_createI";
    auto *self = OVXOsapiHeap_new<DDS_SubscriberImpl>("DDS_Subscriber");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MALLOC_FAILURE_d,
                         static_cast<int>(sizeof(DDS_SubscriberImpl)));
        return nullptr;
    }
    // Both values are initialized before the first step that can fail, because release finalizes
    // both.
    DDS_SubscriberQos_initialize(&self->_qos);
    DDS_DataReaderQos_initialize(&self->_default_reader_qos);
    self->_mask = mask;
    if (DDS_SubscriberQos_copy(&self->_qos, qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DDS_SubscriberQos");
        release(self, worker);
        return nullptr;
    }
    // The participant's default, and the profile it refers to if any: the
    // subscriber's default then goes by topic name in that profile.
    bool fromProfile = false;
    // A default found in the profile wins, and participantDefault is copied only when fromProfile
    // stays false. The profile names are kept in the record for later lookups by topic name.
    if (DDS_DomainParticipant_get_qos_from_default_profileI(participant, &self->_default_reader_qos, nullptr,
                                                            &fromProfile, METHOD_NAME,
                                                            &self->_profile_names) != DDS_RETCODE_OK ||
        (!fromProfile && DDS_DataReaderQos_copy(&self->_default_reader_qos, participantDefault) != DDS_RETCODE_OK)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "default DataReader QoS");
        release(self, worker);
        return nullptr;
    }
    self->_core_entity.statusCondition =
        PRESStatusCondition_new(self, DDS_ParticipantHead_of(participant)->table_ea, worker);
    PRESPsSubscriberGroupQos core{};
    // A missing status condition skips the conversion, and both failures share one way out.
    // Release copes with the null condition.
    if (self->_core_entity.statusCondition == nullptr ||
        DDS_SubscriberQos_to_presentation_qos(&self->_qos, DDS_BOOLEAN_FALSE, &core) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "subscriber");
        release(self, worker);
        return nullptr;
    }
    self->_group =
        PRESPsService_createReaderGroup(DDS_ParticipantHead_of(participant)->ps_service, &core, nullptr, worker);
    // This is the last failure that release can undo alone, since no group exists yet.
    if (self->_group == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "presentation reader group");
        release(self, worker);
        return nullptr;
    }
    // The participant's and the subscriber's forwarders find the subscriber
    // through its core group.
    *static_cast<DDS_Subscriber **>(PRESPsReaderGroup_getUserObject(self->_group)) = self;
    // Hooks the functions above into the entity, so that generic entity calls such as
    // DDS_Entity_enable reach this subscriber. It has to come before the enabling below.
    DDS_DomainEntity_initializeI(&self->_entity, participant, enable, statusChanges, isEnabled, instanceHandle,
                                 &self->_core_entity, nullptr, DDS_ParticipantHead_of(participant)->table_ea);
    // The key sits above the low byte, which holds the entity kind. The first subscriber takes key
    // 1 and gets 0x109, the next takes 2 and gets 0x209. The atomic add gives two threads creating
    // at once different keys.
    self->_object_id = (g_nextSubscriberKey.fetch_add(1) << 8) | kSubscriberEntityKind;
    // From here DDS_Subscriber_is_validI accepts the record, so the group, the entity operations
    // and the object id must be set before it.
    self->_self = self;
    // Reported here: a subscriber made enabled is enabled before its maker returns.
    DDS_Monitoring_onEntityEventI(&self->_entity, DDS_MONITORING_SLOT_SUBSCRIBER_CREATE);
    if (enableNow && DDS_Entity_enable(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enable subscriber");
        // The core group exists by now, so release alone would leave it in the service.
        DDS_Subscriber_destroyI(self, worker);
        return nullptr;
    }
    return self;
}

// The core decides whether the group may go. If it refuses, nothing of the record is released and
// the subscriber remains as it was, so the caller can delete the readers and try again. The
// subscriber is not validated here; the caller must pass a live one.
DDS_ReturnCode_t DDS_Subscriber_destroyI(DDS_Subscriber *self, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Subscriber_destroyI";
    std::uint32_t reason = 0;
    if (!PRESPsService_destroyReaderGroup(DDS_Entity_participantHeadI(&self->_entity)->ps_service, self->_group,
                                          &reason, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "subscriber (readers remain)");
        // Only an unmet precondition keeps its own code; whatever else the core reports becomes
        // ERROR.
        return reason == PRES_RETCODE_PRECONDITION_NOT_MET ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_ERROR;
    }
    self->_group = nullptr;
    release(self, worker);
    return DDS_RETCODE_OK;
}

// ---- Public operations -------------------------------------------------------------------------

extern "C" DDS_C_API DDS_Entity *DDS_Subscriber_as_entity(DDS_Subscriber *self) {
    // The result points into the subscriber itself and is good only as long as the subscriber
    // lives. Only null is tested, not validity.
    return self != nullptr ? &self->_entity : nullptr;
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_Subscriber_get_participant(DDS_Subscriber *self) {
    if (!DDS_Subscriber_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, "DDS_Subscriber_get_participant", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_entity._participant;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_qos(DDS_Subscriber *self, DDS_SubscriberQos *qos) {
    static const char *const METHOD_NAME = "DDS_Subscriber_get_qos";
    if (!DDS_Subscriber_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // set_qos swaps the stored QoS under this same lock, so the copy cannot mix old and new
    // policies.
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_SubscriberQos_copy(qos, &self->_qos);
    return result;
}

namespace {

// Decides whether a change touches presentation, field by field. A field added to the policy has
// to be added here as well, or its change would pass unnoticed on an enabled subscriber.
bool samePresentation(const DDS_PresentationQosPolicy &a, const DDS_PresentationQosPolicy &b) {
    return a.access_scope == b.access_scope && a.coherent_access == b.coherent_access &&
           a.ordered_access == b.ordered_access && a.drop_incomplete_coherent_set == b.drop_incomplete_coherent_set;
}

// The checks and the core change of set_qos, with qos resolved.
DDS_ReturnCode_t setQos(DDS_Subscriber *self, const DDS_SubscriberQos *qos, const char *method) {
    DDS_DomainParticipant *participant = self->_entity._participant;
    // Fixed from creation on: unlike presentation below, it is refused even before the subscriber
    // is enabled.
    if (qos->protocol.vendor_specific_entity != self->_qos.protocol.vendor_specific_entity) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_IMMUTABLE_POLICY_s, "vendor_specific_entity");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    // The participant's QoS is a temporary snapshot that lives until the end of this condition,
    // long enough for the check to use its pointer.
    if (!DDS_SubscriberQos_is_consistentI(qos, DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant)).get())) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_INCONSISTENT_QOS, 0);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // Presentation may still change until the subscriber is enabled. Setting the same four values
    // again is accepted afterwards.
    if (self->_enabled && !samePresentation(qos->presentation, self->_qos.presentation)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_IMMUTABLE_POLICY_s, "presentation");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, method);
    // The null test guards the legality check, which needs the worker. Both cases are answered
    // with ILLEGAL_OPERATION.
    if (worker == nullptr || !DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), nullptr, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    PRESPsSubscriberGroupQos core{};
    DDS_ReturnCode_t result = DDS_SubscriberQos_to_presentation_qos(qos, qos->protocol.vendor_specific_entity, &core);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "interpret subscriber QoS");
        return result;
    }
    // The old QoS stays in the record and the core group when either
    // refuses. New partitions match the readers again, which calls
    // listeners: the core changes with no area held, the record then under
    // the subscriber's.
    DDS_SubscriberQos next;
    DDS_SubscriberQos_initialize(&next);
    // The copy is made before the core is changed, so running out of memory here leaves both the
    // core and the record on the old QoS.
    result = DDS_SubscriberQos_copy(&next, qos);
    std::uint32_t reason = 0;
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, "DDS_SubscriberQos");
    } else if (!PRESPsReaderGroup_setQos(self->_group, &core, &reason, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, "subscriber QoS");
        // The core's reason is translated for the caller, and the record has not been touched.
        result = DDS_ReturnCode_from_presentation_return_codeI(reason);
    } else if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        result = DDS_RETCODE_ERROR;
    } else {
        // After the swap the record holds the new QoS and next the old one, which monitoring takes
        // below together with the new.
        std::swap(next, self->_qos);
        // The lock is given back before monitoring is called, so that call runs without the
        // subscriber's area.
        DDS_Entity_unlock(&self->_entity);
        DDS_Monitoring_pushQosChangesI(&self->_entity, next, *qos);
    }
    // Frees the old QoS after a successful swap, or the unused copy after a failure.
    DDS_SubscriberQos_finalize(&next);
    return result;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_qos(DDS_Subscriber *self, const DDS_SubscriberQos *qos) {
    static const char *const METHOD_NAME = "DDS_Subscriber_set_qos";
    if (!DDS_Subscriber_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_SubscriberQos resolved;
    // Initialized even when the caller brings a QoS of its own, because the finalize at the end
    // runs on both paths.
    DDS_SubscriberQos_initialize(&resolved);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The default is recognized by its address, not its contents: a copy of
    // DDS_SUBSCRIBER_QOS_DEFAULT is taken as an ordinary QoS. The participant then supplies the
    // values through its operations table.
    if (qos == &DDS_SUBSCRIBER_QOS_DEFAULT) {
        result = DDS_Entity_participantHeadI(&self->_entity)
                     ->ops->defaultQos(self->_entity._participant, DDS_QOS_KIND_SUBSCRIBER, &resolved, nullptr);
        qos = &resolved;
    }
    if (result == DDS_RETCODE_OK) {
        result = setQos(self, qos, METHOD_NAME);
    }
    DDS_SubscriberQos_finalize(&resolved);
    // Failures pass through monitoring as well as successes, except for the bad arguments turned
    // away above.
    return DDS_Monitoring_onQosChangedI(&self->_entity, DDS_MONITORING_SLOT_SUBSCRIBER_QOS, result);
}

// ---- Default reader QoS ------------------------------------------------------------------------

namespace {

// Serves both directions: the getter copies from the record to the caller, the setter from the
// caller to the record. The record's side is what the lock protects.
DDS_ReturnCode_t copyUnderLock(DDS_Subscriber *self, DDS_DataReaderQos *out, const DDS_DataReaderQos *in,
                               const char *method) {
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DataReaderQos_copy(out, in);
    return result;
}

// True means the call must be refused. The qos is looked at only when self has passed.
bool badSelfOrQos(DDS_Subscriber *self, const void *qos, const char *method) {
    return DDS_Subscriber_is_bad_selfI(self, method) || DDS_Argument_isMissingI(qos, kSubmodule, method, "qos");
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos_w_topic_name(DDS_Subscriber *self,
                                                                                             DDS_DataReaderQos *qos,
                                                                                             const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_Subscriber_get_default_datareader_qos_w_topic_name";
    if (badSelfOrQos(self, qos, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The profile is asked first, with the names kept since creation. Only when it yields no
    // default for the topic does the stored one answer.
    if (DDS_DomainParticipant_get_topic_defaultI(self->_entity._participant, qos, topic_name, &self->_profile_names)) {
        return DDS_RETCODE_OK;
    }
    return copyUnderLock(self, qos, &self->_default_reader_qos, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos(DDS_Subscriber *self,
                                                                                DDS_DataReaderQos *qos) {
    // A null topic name takes the same path, so both getters use the same order of sources.
    return DDS_Subscriber_get_default_datareader_qos_w_topic_name(self, qos, nullptr);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos(DDS_Subscriber *self,
                                                                                const DDS_DataReaderQos *qos) {
    static const char *const METHOD_NAME = "DDS_Subscriber_set_default_datareader_qos";
    if (badSelfOrQos(self, qos, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DataReaderQos initial;
    DDS_DataReaderQos_initialize(&initial);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Again the address decides, so only the constant itself asks for the library's default.
    if (qos == &DDS_DATAREADER_QOS_DEFAULT) {
        // The library default, not the participant's.
        result = DDS_DataReaderQos_get_defaultI(&initial);
        qos = &initial;
    }
    if (result == DDS_RETCODE_OK) {
        DDS_DataReaderQosCheckI check{};
        // The snapshot is kept in a named variable because check holds a bare pointer into it,
        // which must stay good until the consistency check is done.
        const DDS_ParticipantQosSnapshot participantQos =
            DDS_ParticipantHead_qosI(DDS_Entity_participantHeadI(&self->_entity));
        check.participant = participantQos.get();
        // The check comes before the store, so an inconsistent QoS leaves the previous default in
        // place.
        if (!DDS_DataReaderQos_is_consistentI(qos, check)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
            result = DDS_RETCODE_INCONSISTENT_POLICY;
        } else {
            result = copyUnderLock(self, &self->_default_reader_qos, qos, METHOD_NAME);
            // The flag travels with the profile names, which the getter above hands to the topic
            // lookup.
            self->_profile_names.endpointDefaultSet = result == DDS_RETCODE_OK;
        }
    }
    // Reached on every path after the initialize, whether or not the library default was loaded.
    DDS_DataReaderQos_finalize(&initial);
    return result;
}
