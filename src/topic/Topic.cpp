// The topic entity: creation in the core topic's user object, enabling
// (which announces the topic in its domain), QoS, listener, the
// inconsistent-topic status and the finalizer the core runs.
#include <atomic>
#include <cstring>
#include <new>

#include "core/log/CommonTemplates.h"
#include "core/pres/condition/Condition.h"
#include "core/pres/condition/StatusKind.h"
#include "core/reda/LockOrder.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/topic/EndpointAnnouncement.h"
#include "src/topic/TopicImpl.h"
#include "src/topic/TopicQos.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;
// The low byte of a topic's object id: the RTPS kind of a topic.
constexpr DDS_UnsignedLong kTopicEntityKind = 0x0au;
// One counter for the process: an object id is never handed out twice while
// the process lives, whichever participant the topic joins.
std::atomic<DDS_UnsignedLong> g_nextTopicKey{1};

// Takes the topic's mutex itself, so the callers in this file end their own locked block before
// they call it. The value is a snapshot and may be out of date once the lock is gone.
DDS_StatusMask statusChanges(DDS_Entity *entity) {
    auto *topic = reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_TopicImpl, _entity));
    REDALeafLock lock(topic->_mutex);
    return topic->_status_changes;
}

// Steps back from the embedded entity to the topic that contains it. Nothing is checked: the
// entity must be the _entity member of a DDS_TopicImpl, which is why DDS_Topic_narrow_from_entity
// tests the kind first.
DDS_Topic *topicOfEntity(DDS_Entity *entity) {
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_TopicImpl, _entity));
}

DDS_Boolean isEnabled(DDS_Entity *entity) {
    DDS_Topic *topic = topicOfEntity(entity);
    REDALeafLock lock(topic->_mutex);
    return topic->_enabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The handle is worked out at each call: the participant's GUID with its object id replaced by the
// topic's. It is therefore meaningful only after DDS_Topic_createI has set both the participant
// and _object_id.
DDS_InstanceHandle_t instanceHandle(DDS_Entity *entity) {
    DDS_Topic *topic = topicOfEntity(entity);
    MIGRtpsGuid guid = DDS_ParticipantHead_of(topic->_description._participant)->guid;
    guid.objectId = topic->_object_id;
    return ddsparticipant::handleFromGuid(guid);
}

// Copies the topic's status bits to the core's status condition, translated to the core's mask.
// The whole mask is handed over, so the same call raises or lowers a status. Callers change
// _status_changes first and then pass its current value.
void setStatusChanges(DDS_Topic *topic, DDS_StatusMask changes, REDAWorker *worker) {
    PRESStatusCondition *condition = PRESEntity_getStatusCondition(
        PRESTopic_getEntity(static_cast<PRESTopic *>(topic->_description._presentation_object)));
    if (condition != nullptr) {
        PRESStatusCondition_set_status_changes(condition, DDS_StatusMask_get_presentation_maskI(changes), worker);
    }
}

// The participant's forwarder, when its mask takes the status.
bool forwardToParticipant(DDS_Topic *topic, DDS_DomainParticipant *participant,
                          const DDS_InconsistentTopicStatus &status, REDAWorker *worker) {
    // The participant must both have the status in its mask and supply a callback. A false result
    // tells notifyInconsistentTopic that nobody was called, so the status must stay raised.
    PRESParticipantListener table{};
    std::uint32_t mask = 0;
    PRESParticipant_getListener(DDS_ParticipantHead_of(participant)->core, &table, &mask);
    if ((mask & PRES_STATUS_INCONSISTENT_TOPIC) == 0 || table.onInconsistentTopic == nullptr) {
        return false;
    }
    // The status came by value, so the callback gets the counts as they stood when the
    // notification began, and no topic lock is held while it runs.
    const PRESInconsistentTopicStatus core{status.total_count, status.total_count_change};
    table.onInconsistentTopic(DDS_Topic_get_presentation_topicI(topic), &core, worker);
    return true;
}

// Calls the topic's listener, else the participant's, when its mask takes
// the inconsistent-topic status, with the status as it stands.
void notifyInconsistentTopic(DDS_Topic *topic, REDAWorker *worker) {
    // The status, listener and mask are copied under one lock and used after it is released. The
    // callback may then call operations such as DDS_Topic_get_inconsistent_topic_status, which
    // take the same mutex, and a concurrent DDS_Topic_set_listener cannot mix an old callback with
    // a new mask.
    DDS_InconsistentTopicStatus status{};
    DDS_TopicListener listener{};
    DDS_StatusMask mask = 0;
    {
        REDALeafLock lock(topic->_mutex);
        status = topic->_inconsistent;
        listener = topic->_listener;
        mask = topic->_mask;
    }
    DDS_Entity *entity = &topic->_entity;
    DDS_DomainParticipant *participant = topic->_description._participant;
    // The topic's own listener comes first; the participant is tried only when the topic's mask
    // lacks the bit or its callback is null. The lambda refers to locals of this function, and the
    // listener's status pointer is good only during the call.
    if ((mask & DDS_INCONSISTENT_TOPIC_STATUS) != 0 && listener.on_inconsistent_topic != nullptr) {
        DDS_Entity_forwardCallbackI(entity, DDS_INCONSISTENT_TOPIC_STATUS, DDS_BOOLEAN_FALSE, worker,
                                    [&] { listener.on_inconsistent_topic(listener.listener_data, topic, &status); });
    } else if (!forwardToParticipant(topic, participant, status, worker)) {
        // Nobody took the status: the change count and the bit stay, so the application can still
        // find them by reading the status or through the condition.
        return;
    }
    // A listener that ran has consumed the change.
    {
        REDALeafLock lock(topic->_mutex);
        // Only the change is reset; the total keeps growing. Two reports without a listener leave
        // total 2 and change 2. If a listener is then set, the third report shows it 3 and 3, and
        // afterwards the record holds 3 and 0.
        topic->_inconsistent.total_count_change = 0;
        topic->_status_changes &= ~DDS_INCONSISTENT_TOPIC_STATUS;
    }
    // The condition was raised before the listener ran; it is now brought in line with the lowered
    // bit.
    setStatusChanges(topic, statusChanges(&topic->_entity), worker);
}

// A participant of the domain has this topic name with another type: count
// it, raise the status and call the listener that takes it.
void onInconsistentTopic(void *data, REDAWorker *worker) {
    // The pointer is the topic that DDS_Topic_enableI put into the announcement listener. The
    // counts are changed first, then the condition is raised, and the listener comes last, so it
    // finds both already up to date.
    auto *topic = static_cast<DDS_Topic *>(data);
    {
        REDALeafLock lock(topic->_mutex);
        ++topic->_inconsistent.total_count;
        ++topic->_inconsistent.total_count_change;
        topic->_status_changes |= DDS_INCONSISTENT_TOPIC_STATUS;
    }
    setStatusChanges(topic, statusChanges(&topic->_entity), worker);
    notifyInconsistentTopic(topic, worker);
}

// The policies a topic may change after its creation.
bool sameImmutablePolicies(const DDS_TopicQos &a, const DDS_TopicQos &b) {
    // True when none of the compared policies differs. These are the ones DDS_Topic_set_qos
    // refuses to change; a policy missing from this chain can be changed on a living topic, so a
    // new fixed policy has to be added here.
    return DDS_DurabilityQosPolicy_equals(&a.durability, &b.durability) &&
           DDS_DurabilityServiceQosPolicy_equals(&a.durability_service, &b.durability_service) &&
           DDS_LivelinessQosPolicy_equals(&a.liveliness, &b.liveliness) &&
           DDS_ReliabilityQosPolicy_equals(&a.reliability, &b.reliability) &&
           DDS_DestinationOrderQosPolicy_equals(&a.destination_order, &b.destination_order) &&
           DDS_HistoryQosPolicy_equals(&a.history, &b.history) &&
           DDS_ResourceLimitsQosPolicy_equals(&a.resource_limits, &b.resource_limits) &&
           DDS_OwnershipQosPolicy_equals(&a.ownership, &b.ownership) &&
           DDS_DataRepresentationQosPolicy_equals(&a.representation, &b.representation) &&
           DDS_TopicProtocolQosPolicy_equals(&a.protocol, &b.protocol);
}

}  // namespace

// The elements are pointers, so copying one copies an address and not a topic.
DDS_SEQUENCE_DEFINE(DDS_TopicSeq, DDS_Topic *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE,
                    DDS_SEQUENCE_PLAIN_COPY)

DDS_Boolean DDS_Topic_check_listener_maskI(const DDS_TopicListener *listener, DDS_StatusMask mask, const char *method) {
    // An empty mask is only warned about: the listener is accepted, but notifyInconsistentTopic
    // will not call it because the bit is missing. A null listener passes with any mask.
    if (listener != nullptr && mask == 0) {
        DDSLog_warn(kSubmodule, method, OVX_LOG_ANY_s, "listener given with an empty status mask\n");
        return DDS_BOOLEAN_TRUE;
    }
    // Asking for the status without a callback for it is refused here, before anything is stored.
    // A missing callback is accepted as long as the mask leaves the status out.
    if (listener != nullptr && (mask & DDS_INCONSISTENT_TOPIC_STATUS) != 0 &&
        listener->on_inconsistent_topic == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

PRESTopic *DDS_Topic_get_presentation_topicI(const DDS_Topic *self) {
    return self != nullptr ? static_cast<PRESTopic *>(self->_description._presentation_object) : nullptr;
}

// The _self test comes before the other fields are read: it holds only for a record at the address
// where DDS_Topic_createI built it, so a byte copy made elsewhere fails. _is_valid turns true only
// at the end of creation.
bool DDS_Topic_is_validI(const DDS_Topic *self) {
    return self != nullptr && self->_self == self && self->_is_valid &&
           self->_description._kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC;
}

// Builds the topic inside memory that belongs to the core topic, in an order that lets any failure
// be undone. The topic is returned not yet enabled; *needsEnable tells the caller whether to
// enable it now. The listener and QoS are copied, so the caller keeps its own.
DDS_Topic *DDS_Topic_createI(bool *needsEnable, DDS_DomainParticipant *participant, PRESTopicTable *table,
                             const char *topicName, const char *typeName, const DDS_TopicQos *qos,
                             const DDS_TopicListener *listener, DDS_StatusMask mask, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Topic_createI";
    *needsEnable = false;
    // Looked up before anything is created, so an unregistered type fails with nothing to undo.
    const PRESTypePlugin *plugin = DDS_ParticipantHead_typePluginI(DDS_ParticipantHead_of(participant), typeName);
    if (plugin == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                  "type \"%s\" is not registered with the participant", typeName);
        return nullptr;
    }
    // One block holds the DDS_TopicImpl and, if the participant's QoS asks for it, the
    // application's user object behind it. The size and alignment given to the core must cover
    // both.
    const DDS_UserAreaLayout layout =
        DDS_Topic_user_area_layoutI(sizeof(DDS_TopicImpl), alignof(DDS_TopicImpl),
                                    DDS_ParticipantHead_of(participant)->user_object_qos.topic_user_object);
    std::uint32_t reason = 0;
    PRESTopic *core =
        PRESTopicTable_createTopic(table, &reason, topicName, typeName, layout.size, layout.alignment, worker);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                         reason == PRES_RETCODE_NOT_UNIQUE ? "presentation topic (name in use)" : "presentation topic");
        return nullptr;
    }
    // Built in place in the core's memory: the record must not be deleted, and its destructor is
    // called by hand in DDS_Topic_finalizeI. The pointers to its own parts set next also mean that
    // it cannot be moved.
    auto *topic = new (PRESTopic_getUserObject(core)) DDS_TopicImpl();
    topic->_as_entity = &topic->_entity;
    topic->_as_topic_description = &topic->_description;
    // Set before the first step that can fail, because the finalizer skips a record whose _self
    // does not match. The QoS is initialized next, before the copy, so the finalizer has a proper
    // value to release even when the copy fails.
    topic->_self = topic;
    DDS_TopicQos_initialize(&topic->_qos);
    if (DDS_TopicQos_copy(&topic->_qos, qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DDS_TopicQos");
        // The finalizer releases what the record holds.
        PRESTopicTable_destroyTopic(table, &reason, core, worker);
        return nullptr;
    }
    // The record itself starts at offset 0, so that offset can stand for "no user object".
    void *userArea = layout.offset != 0 ? reinterpret_cast<char *>(topic) + layout.offset : nullptr;
    DDS_TopicDescription_initializeI(&topic->_description, participant, DDS_TOPIC_DESCRIPTION_KIND_TOPIC, plugin, core,
                                     userArea);
    // The entity keeps these functions as callbacks. Each gets back to the topic through
    // topicOfEntity or the same offset, and instanceHandle also reads the participant from the
    // description, which is initialized just above.
    DDS_DomainEntity_initializeI(&topic->_entity, participant, DDS_Topic_enableI, statusChanges, isEnabled,
                                 instanceHandle, PRESTopic_getEntity(core), userArea,
                                 DDS_ParticipantHead_of(participant)->table_ea);
    topic->_entity._participant = participant;
    // The counter fills the upper bits and the kind the low byte: the first topic of the process
    // gets (1 << 8) | 0x0a = 0x10a, the second 0x20a.
    topic->_object_id = (g_nextTopicKey.fetch_add(1) << 8) | kTopicEntityKind;
    if (listener != nullptr) {
        topic->_listener = *listener;
        topic->_mask = mask;
    }
    // Enabled at once only in an enabled participant that enables what it
    // creates; otherwise the application (or the participant's enabling)
    // enables it.
    *needsEnable =
        DDS_Entity_is_enabled(&DDS_ParticipantHead_of(participant)->entity) &&
        DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant))->entity_factory.autoenable_created_entities;
    // The record is marked valid once all its fields are set, and only then is the core told that
    // the topic is complete.
    topic->_is_valid = true;
    PRESTopicTable_completeTopic(table, core);
    return topic;
}

// Undoes DDS_Topic_createI and DDS_Topic_enableI within the core's memory. It also serves the
// failed QoS copy during creation, so it must cope with a record that has no description, entity
// or announcement yet.
void DDS_Topic_finalizeI(void *, void *userObject, REDAWorker *) {
    auto *topic = static_cast<DDS_Topic *>(userObject);
    if (topic->_self != topic) {
        return;  // the core area was never filled
    }
    // Withdrawn before anything is released, because the announcement's listener holds a bare
    // pointer to this topic and its callback uses the mutex and the listener fields.
    PRESTopicAnnouncement_withdraw(topic->_announcement);
    topic->_announcement = nullptr;
    topic->_is_valid = false;
    DDS_TopicQos_finalize(&topic->_qos);
    topic->_self = nullptr;
    // Ends the object built by placement new. The memory itself is left to the core, which owns
    // it.
    topic->~DDS_TopicImpl();
}

// Enables the topic once: a repeated call succeeds without a second announcement. The checks come
// first, so a refusal leaves the topic as it was; a failed announcement is rolled back.
DDS_ReturnCode_t DDS_Topic_enableI(DDS_Entity *entity) {
    static const char *const METHOD_NAME = "DDS_Topic_enableI";
    DDS_Topic *topic = topicOfEntity(entity);
    DDS_DomainParticipant *participant = topic->_description._participant;
    if (isEnabled(entity)) {
        return DDS_RETCODE_OK;
    }
    // The parent has to be enabled first. The topic stays disabled and can be enabled later.
    if (!DDS_Entity_is_enabled(&DDS_ParticipantHead_of(participant)->entity)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "parent participant not enabled\n");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Enabled before it is announced: a listener called by the announcement
    // sees an enabled topic.
    {
        REDALeafLock lock(topic->_mutex);
        topic->_enabled = true;
    }
    PRESTopic *core = DDS_Topic_get_presentation_topicI(topic);
    // Pairs the callback with a bare topic pointer, so the topic must outlive its announcement;
    // DDS_Topic_finalizeI withdraws it for that reason.
    const PRESTopicAnnouncementListener listener{topic, onInconsistentTopic};
    // Weighed against other topics of its name, and against the endpoints
    // of other processes, with what its own endpoints announce.
    const std::shared_ptr<const DDS_TopicTypeDescriptionI> description = DDS_Topic_typeDescriptionI(topic);
    // The view only points into the buffers of the type description. The local shared pointer
    // keeps those alive until the announcement call has returned, so it must not be replaced by a
    // temporary.
    const PRESTypeView type{PRESTopic_getTypeName(core), description->information.data(),
                            description->information.size(), description->object.data(), description->object.size()};
    topic->_announcement =
        PRESTopicAnnouncement_announce(DDS_ParticipantHead_of(participant)->domain_id, nullptr, participant,
                                       PRESTopic_getName(core), PRESTopic_getTypeName(core), &listener, worker, &type);
    if (topic->_announcement == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "announce topic");
        // Takes back the early enabling. If the flag stayed set, the next attempt would return at
        // the isEnabled test with success although the topic was never announced.
        REDALeafLock lock(topic->_mutex);
        topic->_enabled = false;
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Endpoints of other processes discovered before the topic existed.
    PRESPsService_weighRemoteTypes(DDS_ParticipantHead_of(participant)->ps_service, worker);
    // Reached only when this call did the enabling; a repeated or failed call does not report to
    // monitoring.
    DDS_Monitoring_onEntityEnabledI(entity, DDS_MONITORING_SLOT_TOPIC_ENABLE);
    return DDS_RETCODE_OK;
}

// ---- Public operations ------------------------------------------------------------------------

extern "C" DDS_C_API DDS_Entity *DDS_Topic_as_entity(DDS_Topic *self) {
    // The result points into the topic itself, so it must not be used after the topic is gone.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_Topic_as_entity", "self") ? nullptr : &self->_entity;
}

extern "C" DDS_C_API DDS_TopicDescription *DDS_Topic_as_topicdescription(DDS_Topic *self) {
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_Topic_as_topicdescription", "self") ? nullptr
                                                                                              : &self->_description;
}

extern "C" DDS_C_API DDS_Topic *DDS_Topic_narrow(DDS_TopicDescription *self) {
    // The step back by the offset is right only for a description embedded in a DDS_TopicImpl. The
    // kind is therefore tested first, and a description of another kind gives null without a
    // message from here.
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_Topic_narrow", "self") ||
        self->_kind != DDS_TOPIC_DESCRIPTION_KIND_TOPIC) {
        return nullptr;
    }
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(self) - offsetof(DDS_TopicImpl, _description));
}

extern "C" DDS_C_API DDS_Topic *DDS_Topic_narrow_from_entity(DDS_Entity *self) {
    // The same rule for entities: topicOfEntity may be used only once the kind shows that a topic
    // contains this one.
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_Topic_narrow_from_entity", "self") ||
        DDS_Entity_get_entity_kind(self) != DDS_TOPIC_ENTITY_KIND) {
        return nullptr;
    }
    return topicOfEntity(self);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_get_qos(DDS_Topic *self, DDS_TopicQos *qos) {
    static const char *const METHOD_NAME = "DDS_Topic_get_qos";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Held during the whole copy, so a concurrent DDS_Topic_set_qos is seen either completely or
    // not at all.
    REDALeafLock lock(self->_mutex);
    return DDS_TopicQos_copy(qos, &self->_qos);
}

// Works on a private copy: the wanted value is resolved and checked before the stored QoS is
// touched. The first failure stays in result and makes the later steps pass by, so that every path
// after the argument checks reaches the common clean-up and the report to monitoring.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_set_qos(DDS_Topic *self, const DDS_TopicQos *qos) {
    static const char *const METHOD_NAME = "DDS_Topic_set_qos";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->_description._participant;
    DDS_TopicQos wanted;
    DDS_TopicQos_initialize(&wanted);
    // The default is recognized by the address of DDS_TOPIC_QOS_DEFAULT, not by its contents. For
    // it the participant supplies the value, given the topic's name; a copy of that object is
    // treated as an ordinary QoS.
    DDS_ReturnCode_t result = qos == &DDS_TOPIC_QOS_DEFAULT
                                  ? DDS_ParticipantHead_of(participant)
                                        ->ops->defaultQos(participant, DDS_QOS_KIND_TOPIC, &wanted,
                                                          DDS_TopicDescription_get_name(&self->_description))
                                  : DDS_TopicQos_copy(&wanted, qos);
    // Consistency is judged together with the participant's QoS and with whether the type has a
    // key, and before the topic's mutex is taken.
    if (result == DDS_RETCODE_OK &&
        !DDS_TopicQos_is_consistentI(&wanted, DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant)).get(),
                                     self->_description._key_kind != 0)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // The old value is kept for the monitoring library.
    DDS_TopicQos before;
    // Initialized even if an earlier step failed, since the clean-up below finalizes it on every
    // path.
    DDS_TopicQos_initialize(&before);
    bool changed = false;
    if (result == DDS_RETCODE_OK) {
        // Comparing, saving the old value and storing the new one happen under one lock, so two
        // concurrent calls cannot slip between each other's steps. A history depth changed from 1
        // to 5, for example, fails the comparison and the stored QoS stays as it was.
        REDALeafLock lock(self->_mutex);
        if (!sameImmutablePolicies(self->_qos, wanted)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_IMMUTABLE_POLICY_s, "topic QoS");
            result = DDS_RETCODE_IMMUTABLE_POLICY;
        } else if ((result = DDS_TopicQos_copy(&before, &self->_qos)) == DDS_RETCODE_OK) {
            result = DDS_TopicQos_copy(&self->_qos, &wanted);
            changed = result == DDS_RETCODE_OK;
        }
    }
    if (changed) {
        // Sent after the mutex is released, from the two private copies, and only when the new
        // value was really stored.
        DDS_Monitoring_pushQosChangesI(&self->_entity, before, wanted);
    }
    DDS_TopicQos_finalize(&before);
    DDS_TopicQos_finalize(&wanted);
    // Failures are reported too, and the caller receives the code that this call returns.
    return DDS_Monitoring_onQosChangedI(&self->_entity, DDS_MONITORING_SLOT_TOPIC_QOS, result);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_set_listener(DDS_Topic *self, const DDS_TopicListener *listener,
                                                             DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_Topic_set_listener";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Topic_check_listener_maskI(listener, mask, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDALeafLock lock(self->_mutex);
    // The structure is copied, so the caller's may go away, but what listener_data points to must
    // live on. A null listener clears the mask as well, whatever was passed. A notification
    // already under way uses its own copies, so the former listener may still be running when this
    // returns.
    self->_listener = listener != nullptr ? *listener : DDS_TopicListener{};
    self->_mask = listener != nullptr ? mask : 0;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_get_listenerX(DDS_Topic *self, DDS_TopicListener *listener) {
    static const char *const METHOD_NAME = "DDS_Topic_get_listenerX";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(listener, kSubmodule, METHOD_NAME, "listener")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDALeafLock lock(self->_mutex);
    *listener = self->_listener;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_TopicListener DDS_Topic_get_listener(DDS_Topic *self) {
    DDS_TopicListener listener{};
    // The result is ignored on purpose of the signature: with a null topic the caller gets the
    // empty listener prepared above.
    DDS_Topic_get_listenerX(self, &listener);
    return listener;
}

// Copying the status and clearing the change share one lock, so a report arriving in between
// cannot be lost. After three reports with no listener, a clearing call returns total 3 and change
// 3, and the next one 3 and 0.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status_ex(DDS_Topic *self,
                                                                                 DDS_InconsistentTopicStatus *status,
                                                                                 DDS_Boolean clear_change) {
    static const char *const METHOD_NAME = "DDS_Topic_get_inconsistent_topic_status_ex";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(status, kSubmodule, METHOD_NAME, "status")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_description._participant, METHOD_NAME);
    {
        REDALeafLock lock(self->_mutex);
        *status = self->_inconsistent;
        // A mere look leaves the change count, the status bit and the condition untouched.
        if (!clear_change) {
            return DDS_RETCODE_OK;
        }
        self->_inconsistent.total_count_change = 0;
        self->_status_changes &= ~DDS_INCONSISTENT_TOPIC_STATUS;
    }
    // The condition follows the lowered bit, after the lock is released because statusChanges
    // takes it again.
    setStatusChanges(self, statusChanges(&self->_entity), worker);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status(DDS_Topic *self,
                                                                              DDS_InconsistentTopicStatus *status) {
    // The plain read always consumes the change; a caller that only wants to look uses the _ex
    // form.
    return DDS_Topic_get_inconsistent_topic_status_ex(self, status, DDS_BOOLEAN_TRUE);
}

// Overwrites the status with given counts and moves the condition to match, but calls no listener;
// DDS_Topic_call_listenerT does that separately.
extern "C" DDS_C_API DDS_ReturnCode_t
DDS_Topic_set_inconsistent_topic_statusT(DDS_Topic *self, const DDS_InconsistentTopicStatus *status) {
    static const char *const METHOD_NAME = "DDS_Topic_set_inconsistent_topic_statusT";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(status, kSubmodule, METHOD_NAME, "status")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isEnabled(&self->_entity)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_ERROR;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_description._participant, METHOD_NAME);
    {
        REDALeafLock lock(self->_mutex);
        self->_inconsistent = *status;
        // The bit follows the change, not the total: 5 and 2 raises the status, while 5 and 0
        // lowers it.
        if (status->total_count_change != 0) {
            self->_status_changes |= DDS_INCONSISTENT_TOPIC_STATUS;
        } else {
            self->_status_changes &= ~DDS_INCONSISTENT_TOPIC_STATUS;
        }
    }
    setStatusChanges(self, statusChanges(&self->_entity), worker);
    return DDS_RETCODE_OK;
}

// Runs the same notification as a real report but counts nothing. The status need not be raised,
// and if a listener takes it, the change is cleared as usual. Other bits in the mask are ignored
// and still give DDS_RETCODE_OK.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_call_listenerT(DDS_Topic *self, DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_Topic_call_listenerT";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_description._participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // A topic has one status of its own.
    if ((mask & DDS_INCONSISTENT_TOPIC_STATUS) != 0) {
        notifyInconsistentTopic(self, worker);
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_get_builtin_topic_key(DDS_Topic *self, DDS_BuiltinTopicKey_t *key) {
    static const char *const METHOD_NAME = "DDS_Topic_get_builtin_topic_key";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The key has the same four parts as the GUID behind instanceHandle: three from the
    // participant and the topic's own object id.
    const MIGRtpsGuid &participant = DDS_ParticipantHead_of(self->_description._participant)->guid;
    *key = DDS_BuiltinTopicKey_t{{participant.hostId, participant.appId, participant.instanceId, self->_object_id}};
    return DDS_RETCODE_OK;
}

// Does nothing, yet counts as a callback: with the status in the mask it passes the listener
// check, keeps the participant's listener from being called, and lets the change be cleared as
// consumed.
extern "C" DDS_C_API void DDS_TopicListener_on_inconsistent_topic_noop(void *, DDS_Topic *,
                                                                       const DDS_InconsistentTopicStatus *) {}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_InconsistentTopicStatus_initialize(DDS_InconsistentTopicStatus *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_InconsistentTopicStatus_initialize", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_InconsistentTopicStatus{};
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_InconsistentTopicStatus_finalize(DDS_InconsistentTopicStatus *self) {
    // Nothing is released; only the pointer is checked.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_InconsistentTopicStatus_finalize", "self")
               ? DDS_RETCODE_BAD_PARAMETER
               : DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_InconsistentTopicStatus_copy(DDS_InconsistentTopicStatus *self,
                                                                       const DDS_InconsistentTopicStatus *source) {
    static const char *const METHOD_NAME = "DDS_InconsistentTopicStatus_copy";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(source, kSubmodule, METHOD_NAME, "source")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = *source;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_Boolean DDS_InconsistentTopicStatus_equals(const DDS_InconsistentTopicStatus *left,
                                                                    const DDS_InconsistentTopicStatus *right) {
    // Null is allowed here, unlike in the operations above: two nulls are equal, and one null
    // differs from any status.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->total_count == right->total_count && left->total_count_change == right->total_count_change
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
