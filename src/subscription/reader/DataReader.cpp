// Data readers: creation on a subscriber, enabling, deletion and lookup.
// A subscriber keeps its readers in a list guarded by its entity lock.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/topic/TypeRegistry.h"
#include "dds_c/dds_c_string.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/subscription/reader/DataReaderRequest.h"
#include "src/subscription/topicquery/TopicQueryImpl.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/asyncwaitset/HeldConditions.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/FactoryHooks.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/runtime/SequenceFill.h"
#include "core/pres/PsWriterQueue.h"
#include "src/builtin/BuiltinObjectId.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/reader/DataReaderMatched.h"
#include "src/subscription/read/ReadConditionImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicImpl.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

namespace {

// Builds the application-facing record of a data reader around a core presentation reader and
// keeps both in step through enabling, lookup and deletion. Creation resolves and checks the QoS,
// makes the record and its core reader, then links the record at the head of the subscriber's
// list. From there DDS_Entity_enable comes back here through callbacks installed in the record.
// Deletion runs the other way: find the record in the list, destroy the core reader, free the
// record, unlink it. The subscriber's entity lock guards the list and is taken again by nested
// calls, so it must allow re-entry by the thread that holds it.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
// The RTPS entity kinds of user readers with and without a key.
constexpr DDS_UnsignedLong kKeyedReaderKind = 0x07u;
constexpr DDS_UnsignedLong kUnkeyedReaderKind = 0x04u;

// Process-wide, so that the entity ids of the process's readers (part of
// their GUIDs on the wire) never repeat, whichever participant holds them.
std::atomic<DDS_UnsignedLong> g_nextReaderKey{1};

// The cast holds only while the entity sits at the very start of the reader record, so that both
// have the same address. The callbacks below receive a DDS_Entity and depend on this layout.
DDS_DataReaderImpl *recordOf(DDS_Entity *entity) { return reinterpret_cast<DDS_DataReaderImpl *>(entity); }

// A NULL result means failure; the callers here turn it into an error return before they touch the
// core reader.
REDAWorker *workerOf(DDS_DataReader *self, const char *method) {
    return ddsparticipant::workerOf(self->_entity._participant, method);
}

DDS_ReturnCode_t takeOwnLocators(DDS_DataReaderImpl *self, REDAWorker *worker);

// Installed as the entity's enable callback by DDS_DataReader_createI. The order is fixed:
// locators and announcement extras are settled while the core reader is still disabled, then the
// flag and the core reader are switched under the reader's own lock, and topic queries and
// monitoring follow once it is released. A failure at any step up to the core's enabling leaves
// the reader disabled, so the call can be repeated.
DDS_ReturnCode_t enable(DDS_Entity *entity) {
    static const char *const METHOD_NAME = "DDS_DataReader_enableI";
    DDS_DataReaderImpl *self = recordOf(entity);
    // Enabling twice is a success without effect, so the monitoring hook at the end does not fire
    // again for a reader already enabled.
    if (self->_enabled) {
        return DDS_RETCODE_OK;
    }
    // A reader cannot be enabled ahead of its subscriber. DDS_Subscriber_enable_readersI picks up
    // the readers that were left waiting for this.
    if (!DDS_Entity_is_enabled(&self->_subscriber->_entity)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "subscriber not enabled\n");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = workerOf(self, METHOD_NAME);
    std::uint32_t reason = 0;
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t located = takeOwnLocators(self, worker);
    if (located != DDS_RETCODE_OK) {
        return located;
    }
    // Done before PRESPsReader_enable, so the extras are in place by the time the core reader goes
    // live.
    DDS_DataReader_set_announcement_extrasI(self);
    // Its listeners may run as soon as the core reader is enabled (matched
    // writers, their data): under the reader's area, which a listener
    // enters, and with the reader already showing itself enabled to the
    // operations they call.
    DDS_EntityLock locked(entity);
    if (!locked.held()) {
        return DDS_RETCODE_ERROR;
    }
    // Written through an atomic reference because isEnabled reads the flag without taking the
    // lock. The release store pairs with the acquire load there.
    std::atomic_ref<bool>(self->_enabled).store(true, std::memory_order_release);
    if (!PRESPsReader_enable(self->_reader, &reason, worker)) {
        // The flag was raised early for the listeners' sake, so a refusal by the core has to take
        // it back before the lock is let go.
        std::atomic_ref<bool>(self->_enabled).store(false, std::memory_order_release);
        locked.release();
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ENABLE_FAILURE_s, "presentation reader");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    locked.release();
    DDS_DataReader_enable_topic_queriesI(self, worker);
    DDS_Monitoring_onEntityEnabledI(entity, DDS_MONITORING_SLOT_READER_ENABLE);
    return DDS_RETCODE_OK;
}

// The status bits are not kept in the record: they are read from the core reader on request and
// translated from the core's mask to the DDS one.
DDS_StatusMask statusChanges(DDS_Entity *entity) {
    return DDS_StatusMask_from_presentation_maskI(PRESPsReader_getStatusChange(recordOf(entity)->_reader));
}

// Lock-free, so a listener or another thread may ask while enable still holds the reader's lock.
// It can see true slightly before PRESPsReader_enable has returned.
DDS_Boolean isEnabled(DDS_Entity *entity) {
    return std::atomic_ref<bool>(recordOf(entity)->_enabled).load(std::memory_order_acquire) ? DDS_BOOLEAN_TRUE
                                                                                             : DDS_BOOLEAN_FALSE;
}

// The handle is computed on request from the participant's GUID with the object id replaced by the
// reader's own. Two readers of one participant therefore differ in the object id alone, and the
// handle does not depend on the reader being enabled.
DDS_InstanceHandle_t instanceHandle(DDS_Entity *entity) {
    DDS_DataReaderImpl *self = recordOf(entity);
    MIGRtpsGuid guid = DDS_Entity_participantHeadI(&self->_entity)->guid;
    guid.objectId = self->_object_id;
    return ddsparticipant::handleFromGuid(guid);
}

// The content-filtered topic a reader stands on, or NULL.
DDS_ContentFilteredTopic *filteredTopicOf(DDS_TopicDescription *description) {
    // The kind is tested before narrowing, so a plain topic or a NULL description gives NULL,
    // which callers read as "no filter".
    return description != nullptr && description->_kind == DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC
               ? DDS_ContentFilteredTopic_narrow(description)
               : nullptr;
}

// The topic whose writers a reader matches: the topic itself or the
// content-filtered topic's related topic (NULL for other descriptions).
DDS_Topic *matchedTopicOf(DDS_TopicDescription *description) {
    // For a filtered topic F over a topic T this gives T. The core topic, the topic name and the
    // topic QoS taken for a reader on F are thus those of T.
    if (DDS_ContentFilteredTopic *cft = filteredTopicOf(description)) {
        return cft->_related_topic;
    }
    return description != nullptr ? DDS_Topic_narrow(description) : nullptr;
}

PRESTopic *coreTopicOf(DDS_TopicDescription *description) {
    DDS_Topic *topic = matchedTopicOf(description);
    return topic != nullptr ? DDS_Topic_get_presentation_topicI(topic) : nullptr;
}

// NULL for a reader without a filter; creation and release both test for it, so the use count of
// the filtered topic goes up and down in pairs.
PRESContentFilteredTopic *coreFilteredTopicOf(DDS_TopicDescription *description) {
    DDS_ContentFilteredTopic *cft = filteredTopicOf(description);
    return cft != nullptr ? static_cast<PRESContentFilteredTopic *>(cft->_description._presentation_object) : nullptr;
}

// Undoes what DDS_DataReader_createI put in the record and frees it. It does not touch the core
// reader, which must be destroyed already or never have been made. It also serves half-built
// records: the topic name may be NULL and the participant data empty, but the topic, its added use
// and the initialized QoS must be there.
void release(DDS_DataReaderImpl *self, REDAWorker *) {
    // The uses are dropped through self->_topic, so this has to come before the record is freed.
    // Once they are gone the topics may be deleted, which is why the core reader must not outlive
    // this point.
    PRESTopic_removeUse(coreTopicOf(self->_topic));
    if (PRESContentFilteredTopic *cft = coreFilteredTopicOf(self->_topic)) {
        PRESContentFilteredTopic_removeUse(cft);
    }
    self->_participant_data.reset();
    DDS_DataReaderQos_finalize(&self->_qos);
    DDS_String_free(self->_topic_name);
    self->_self = nullptr;
    OVXOsapiHeap_delete(self);
}

// Makes the core reader from the record's QoS; false (logged) on failure.
bool createCoreReader(DDS_DataReaderImpl *self, const char *typeName, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DataReader_createI";
    PRESPsReaderQos core;
    PRESPsReaderQos_initialize(&core);
    DDS_TransportMulticastQosPolicy multicast;
    DDS_TransportMulticastQosPolicy_initialize(&multicast);
    // Both QoS structures are initialized before anything can fail, so the single cleanup at the
    // end is valid on the failure paths as well.
    bool withLocators = false;
    bool ok = DDS_DataReader_to_presentation_qosI(self, &self->_qos, &multicast, &core, &withLocators, worker) ==
              DDS_RETCODE_OK;
    if (ok) {
        // Remembers that the core reader was made without transport locators, so that
        // takeOwnLocators fills them in when the reader is enabled.
        self->_locators_pending = !withLocators;
        const PRESPsEndpointTopic topic{self->_topic_name, typeName, self->_plugin, self->_participant_data.get()};
        REDAExclusiveArea *area = DDS_ParticipantHead_of(self->_subscriber->_entity._participant)->table_ea;
        self->_reader = PRESPsReaderGroup_createReader(self->_subscriber->_group, &topic, self->_object_id, &core,
                                                       nullptr, area, worker);
        ok = self->_reader != nullptr;
        // Logged here because only this step failed; a QoS that cannot be translated was logged by
        // DDS_DataReader_to_presentation_qosI.
        if (!ok) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "presentation reader");
        }
    }
    // Released after the creation call has returned, since that call is given the core QoS by
    // pointer.
    DDS_DataReaderQos_release_presentation_qosI(&core);
    DDS_TransportMulticastQosPolicy_finalize(&multicast);
    return ok;
}

// A reader made before its participant was enabled takes its own locators
// as it is enabled (the core reader, still disabled, takes the whole QoS).
DDS_ReturnCode_t takeOwnLocators(DDS_DataReaderImpl *self, REDAWorker *worker) {
    // Readers created with locators at hand leave here at once, and so does a repeated enable
    // after the locators were taken.
    if (!self->_locators_pending) {
        return DDS_RETCODE_OK;
    }
    PRESPsReaderQos core;
    PRESPsReaderQos_initialize(&core);
    DDS_TransportMulticastQosPolicy multicast;
    DDS_TransportMulticastQosPolicy_initialize(&multicast);
    bool withLocators = false;
    std::uint32_t reason = PRES_RETCODE_OK;
    DDS_ReturnCode_t result =
        DDS_DataReader_to_presentation_qosI(self, &self->_qos, &multicast, &core, &withLocators, worker);
    // If the participant still supplies no transports, nothing is set, the flag stays raised and
    // the result is still OK. The flag is cleared only after the core has accepted the QoS, so a
    // failed attempt is tried again on the next enable.
    if (result == DDS_RETCODE_OK && withLocators) {
        if (PRESPsReader_setQos(self->_reader, &reason, &core, worker)) {
            self->_locators_pending = false;
        } else {
            DDSLog_exception(kSubmodule, "DDS_DataReader_enableI", DDS_LOG_SET_FAILURE_s, "reader locators");
            result = DDS_ReturnCode_from_presentation_return_codeI(reason);
        }
    }
    DDS_DataReaderQos_release_presentation_qosI(&core);
    DDS_TransportMulticastQosPolicy_finalize(&multicast);
    return result;
}

}  // namespace

// Translates a reader's QoS for the core, adding the participant's transports when it has them and
// passing NULL when it does not. The answer comes back in with_locators, from which callers decide
// whether locators are still owed. The record's subscriber, topic name and object id are read here
// and must be set first. A failure is logged here, so the callers only pass it on or clean up;
// they initialize and release both output structures themselves.
DDS_ReturnCode_t DDS_DataReader_to_presentation_qosI(DDS_DataReaderImpl *self, const DDS_DataReaderQos *qos,
                                                     DDS_TransportMulticastQosPolicy *multicast_out,
                                                     PRESPsReaderQos *core, bool *with_locators, REDAWorker *worker) {
    DDS_DomainParticipant *participant = self->_subscriber->_entity._participant;
    DDS_ReaderTransportContextI transports{};
    *with_locators = DDS_ParticipantHead_of(participant)->ops->endpointTransports(participant, worker, &transports);
    const DDS_ReturnCode_t result =
        DDS_DataReaderQos_to_presentation_qos(qos, multicast_out, core, self->_topic_name,
                                              DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant)).get(),
                                              self->_object_id, nullptr, *with_locators ? &transports : nullptr);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_DataReader_to_presentation_qosI", OVX_LOG_ANY_FAILURE_s,
                         "interpret reader QoS");
    }
    return result;
}

// Makes the record and its core reader but does not link them into the subscriber's list, install
// a listener or enable anything; createLinked and the public call do that. The topic must have
// passed the checks of DDS_Subscriber_create_datareader, because its matched topic is used here
// without a test. On failure everything taken so far is given back and NULL is returned.
DDS_DataReader *DDS_DataReader_createI(DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                       const DDS_DataReaderQos *qos, DDS_StatusMask mask, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DataReader_createI";
    DDS_DomainParticipant *participant = subscriber->_entity._participant;
    const char *typeName = DDS_TopicDescription_get_type_name(topic);
    const PRESTypePlugin *plugin =
        typeName != nullptr ? DDS_ParticipantHead_typePluginI(DDS_ParticipantHead_of(participant), typeName) : nullptr;
    // The type is looked up before the record is allocated, so a type that was never registered
    // leaves nothing to undo.
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "type not registered\n");
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<DDS_DataReaderImpl>("DDS_DataReader");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MALLOC_FAILURE_d,
                         static_cast<int>(sizeof(DDS_DataReaderImpl)));
        return nullptr;
    }
    // Comes first because every later failure goes through release, which finalizes this QoS.
    DDS_DataReaderQos_initialize(&self->_qos);
    self->_subscriber = subscriber;
    self->_topic = topic;
    // Neither the topic nor the content-filtered topic can be deleted while
    // a reader stands on it.
    PRESTopic_addUse(coreTopicOf(topic));
    if (PRESContentFilteredTopic *cft = coreFilteredTopicOf(topic)) {
        PRESContentFilteredTopic_addUse(cft);
    }
    self->_plugin = plugin;
    self->_mask = mask;
    // The name is that of the matched topic: a reader on a filtered topic F over T stores "T".
    // DDS_Subscriber_lookup_datareader compares against this copy, so such a reader is found under
    // "T".
    self->_topic_name =
        DDS_String_dup(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(matchedTopicOf(topic))));
    const DDS_UnsignedLong keyBits = topic->_key_kind != 0 ? kKeyedReaderKind : kUnkeyedReaderKind;
    // The object id is taken from the first source that yields a non-zero value: the builtin id
    // for this topic, then an id derived from the protocol QoS, then the process-wide counter.
    // Zero means that a source has no id to give.
    self->_object_id = DDS_Entity_generateExternalBuiltinObjectId(1, topic, 0);
    if (self->_object_id == 0) {
        self->_object_id = DDS_Builtin_fixedObjectIdI(
            qos->protocol.rtps_object_id, qos->protocol.vendor_specific_entity, qos->protocol.meta_entity, keyBits);
    }
    if (self->_object_id == 0) {
        // The counter goes above the low byte, which holds the entity kind. The first id drawn has
        // counter 1 and so is 0x100 combined with the kind; the second is 0x200 combined with it.
        // Builtin and QoS-derived ids do not use up counter values.
        self->_object_id =
            (g_nextReaderKey.fetch_add(1) << 8) |
            DDS_Builtin_entityKindI(keyBits, qos->protocol.vendor_specific_entity, qos->protocol.meta_entity);
    }
    // Also catches a failed copy of the topic name made above, so both allocation failures share
    // one message and one cleanup. No core reader exists yet, so release alone is enough.
    if (self->_topic_name == nullptr || DDS_DataReaderQos_copy(&self->_qos, qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DDS_DataReaderQos");
        release(self, worker);
        return nullptr;
    }
    // The writers and readers of the type share one participant data,
    // attached with the registration data: both ends agree on the type's
    // bounds.
    if (plugin->onParticipantAttached != nullptr) {
        // Asked for only when the plug-in has an attach callback. Without one the pointer stays
        // empty, which is a normal state and not a failure.
        self->_participant_data =
            PRESTypeRegistry_shareParticipantData(DDS_ParticipantHead_of(participant)->type_registry, typeName, plugin);
        if (self->_participant_data == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "attach the type plug-in");
            release(self, worker);
            return nullptr;
        }
    }
    if (!createCoreReader(self, typeName, worker)) {
        release(self, worker);
        return nullptr;
    }
    // The forwarders find the reader through its core reader.
    *static_cast<DDS_DataReader **>(PRESPsReader_getUserObject(self->_reader)) = self;
    // The core reader is given the evaluation function with the filtered topic as its argument, so
    // it filters through that object for as long as it lives. The use added to the filtered topic
    // above is what keeps the object there.
    DDS_ContentFilteredTopic *cft = filteredTopicOf(topic);
    if (cft != nullptr && !PRESPsReader_setContentFilter(self->_reader, DDS_ContentFilteredTopic_evaluateI, cft)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "associate the reader with its content filtered topic");
        std::uint32_t reason = 0;
        // From here on a core reader exists, and it must go before release drops the topics and
        // type data it was made with. The reason is not looked at because creation has already
        // failed.
        PRESPsReaderGroup_destroyReader(subscriber->_group, self->_reader, &reason, worker);
        release(self, worker);
        return nullptr;
    }
    // The entity's status condition is the core reader's own, which the core
    // raises as data arrives and statuses change; the core deletes it with
    // the reader.
    self->_core_entity.statusCondition = static_cast<PRESPsEndpointBase *>(self->_reader)->statusCondition;
    // These four callbacks are how the generic entity operations reach a reader:
    // DDS_Entity_enable, for one, arrives at enable above. The core status condition must be
    // stored in _core_entity before this call, which takes that structure.
    DDS_DomainEntity_initializeI(&self->_entity, participant, enable, statusChanges, isEnabled, instanceHandle,
                                 &self->_core_entity, nullptr, DDS_ParticipantHead_of(participant)->table_ea);
    // Set last, when the record is complete; release clears it again before the memory goes.
    self->_self = self;
    return self;
}

// Destroys the core reader and frees the record. After OK the pointer is dead, so the callers that
// walk the list read _next beforehand and unlink with the saved value; this function does not
// unlink. After any other result the record still exists and must stay in the list.
DDS_ReturnCode_t DDS_DataReader_destroyI(DDS_DataReader *self, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DataReader_destroyI";
    std::uint32_t reason = 0;
    DDS_DataReader_delete_topic_queriesI(self, worker);
    // An asynchronous wait-set's threads would still use the status
    // condition that lives in the reader.
    if (DDS_AsyncWaitSet_holdsStatusConditionOfI(&self->_entity)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "data reader (status condition attached to an asynchronous wait-set)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The content-filtered topic tells its readers of new expressions under
    // the same lock: it never sees a reader that is gone.
    DDS_Entity *lockEntity = &self->_subscriber->_entity;
    // A builtin discovery reader stops being fed first; it is fed again
    // when it stays.
    const DDS_ParticipantOps *ops = DDS_Entity_participantHeadI(lockEntity)->ops;
    // Unbinding comes before the lock is taken here. Every path after it must call endUnbind,
    // whose second argument tells whether the reader is really gone or has to be fed again.
    DDS_BuiltinReaderBinding *binding = ops->unbindReader(self);
    // Both DDS_Subscriber_delete_datareader and DDS_Subscriber_delete_readersI already hold this
    // lock when they call, so this is a nested entry. Failed creations in createLinked come here
    // without it.
    DDS_EntityLock locked(lockEntity);
    if (!locked.held()) {
        ops->endUnbind(binding, false);
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // The core refuses while samples are on loan or conditions remain. The record is then left as
    // it was, and the caller can try again once they are returned.
    const bool destroyed = PRESPsReaderGroup_destroyReader(self->_subscriber->_group, self->_reader, &reason, worker);
    ops->endUnbind(binding, destroyed);
    if (destroyed) {
        if (DDS_ContentFilteredTopic *cft = filteredTopicOf(self->_topic)) {
            DDS_ContentFilteredTopic_detach_readerI(cft, self->_reader);
        }
    }
    locked.release();
    if (!destroyed) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "data reader (loans or conditions remain)");
        // Only a failed precondition is passed on as such, telling the application that it can
        // clear the cause and retry; other core reasons become a general error.
        return reason == PRES_RETCODE_PRECONDITION_NOT_MET ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_ERROR;
    }
    self->_reader = nullptr;
    release(self, worker);
    return DDS_RETCODE_OK;
}

namespace {

// What would make a reader refuse to go with its conditions: loans out, a
// condition a wait-set holds (the application still waits on it), or its
// status condition in an asynchronous wait-set.
bool deletableWithConditions(DDS_DataReaderImpl *reader) {
    return PRESPsReader_getOutstandingLoanCount(reader->_reader) == 0 &&
           !DDS_DataReader_has_condition_in_waitsetI(reader) &&
           !DDS_AsyncWaitSet_holdsStatusConditionOfI(&reader->_entity);
}

}  // namespace

// A dry run for deleting all readers: it stops at the first one that would refuse. An empty list
// gives true; a lock that cannot be taken gives false.
bool DDS_Subscriber_readers_deletableI(DDS_Subscriber *self) {
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        return false;
    }
    bool all = true;
    for (DDS_DataReaderImpl *reader = self->_readers; reader != nullptr && all; reader = reader->_next) {
        all = deletableWithConditions(reader);
    }
    return all;
}

// Deletes as many readers as it can and does not stop at one that refuses. True means that the
// list is empty afterwards.
bool DDS_Subscriber_delete_readersI(DDS_Subscriber *self, REDAWorker *worker) {
    bool all = true;
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        return false;
    }
    // link points at the pointer that leads to the current reader, so the head needs no special
    // case. With C, B, A in the list and B refusing, C is removed through the head, link moves to
    // B's _next, and A is removed through that. B alone remains and the result is false.
    DDS_DataReaderImpl **link = &self->_readers;
    while (*link != nullptr) {
        DDS_DataReaderImpl *const reader = *link;
        // Read before the reader is destroyed, since DDS_DataReader_destroyI frees the record that
        // holds the link.
        DDS_DataReaderImpl *const next = reader->_next;
        // A reader that would refuse keeps its conditions too.
        if (deletableWithConditions(reader) && DDS_DataReader_delete_conditionsI(reader, worker) &&
            DDS_DataReader_destroyI(reader, worker) == DDS_RETCODE_OK) {
            *link = next;
        } else {
            all = false;
            link = &reader->_next;
        }
    }
    return all;
}

// Carries on after a failure, so one bad reader does not keep the others disabled; the result then
// is false. Readers already enabled are passed over.
bool DDS_Subscriber_enable_readersI(DDS_Subscriber *self) {
    bool all = true;
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        return false;
    }
    for (DDS_DataReaderImpl *reader = self->_readers; reader != nullptr; reader = reader->_next) {
        if (!reader->_enabled && DDS_Entity_enable(&reader->_entity) != DDS_RETCODE_OK) {
            all = false;
        }
    }
    return all;
}

DDS_SEQUENCE_DEFINE(DDS_DataReaderSeq, DDS_DataReader *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

// ---- Public operations -------------------------------------------------------------------------

namespace {

// A new reader with its listener, on its writers' filter list and in its
// subscriber's list: whole when the after-create hook sees it.
DDS_DataReader *createLinked(DDS_Subscriber *self, DDS_TopicDescription *topic, const DDS_DataReaderQos *qos,
                             const DDS_DataReaderListener *listener, DDS_StatusMask mask, bool *enableNow,
                             REDAWorker *worker) {
    // Done before the subscriber's lock is taken; until it is linked below, the new reader cannot
    // be found through the list.
    DDS_DataReader *reader = DDS_DataReader_createI(self, topic, qos, mask, worker);
    if (reader == nullptr) {
        return nullptr;
    }
    DDS_DurabilityQosPolicy_warnServedAsTransientLocalI(&qos->durability, kSubmodule,
                                                        "DDS_Subscriber_create_datareader", "DataReader");
    // Held from installing the listener to linking, so lookups see either no reader or one that is
    // fully set up. The failure paths below let it go before destroying the reader, which was
    // never linked and so needs no unlinking.
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, "DDS_Subscriber_create_datareader", DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        DDS_DataReader_destroyI(reader, worker);
        return nullptr;
    }
    // The listener is in place before the reader can be enabled, so no early callback is missed.
    if (!DDS_DataReader_install_listenerI(reader, listener, mask)) {
        DDSLog_exception(kSubmodule, "DDS_Subscriber_create_datareader", DDS_LOG_SET_FAILURE_s, "listener");
        locked.release();
        DDS_DataReader_destroyI(reader, worker);
        return nullptr;
    }
    // Its writers learn the reader's filter, to spare it what it would drop.
    DDS_ContentFilteredTopic *cft = filteredTopicOf(topic);
    if (cft != nullptr && !DDS_ContentFilteredTopic_attach_readerI(cft, reader->_reader)) {
        DDSLog_exception(kSubmodule, "DDS_Subscriber_create_datareader", OVX_LOG_ANY_s,
                         "ERROR: Failed to associate reader and content filtered topic\n");
        locked.release();
        DDS_DataReader_destroyI(reader, worker);
        return nullptr;
    }
    // New readers go to the head, which keeps the list newest first. findReader and listReaders
    // both rely on that order to give the oldest first. Attaching the filter was the last step
    // that could fail, so nothing has to be unlinked here.
    reader->_next = self->_readers;
    self->_readers = reader;
    *enableNow = self->_enabled && self->_qos.entity_factory.autoenable_created_entities;
    return reader;
}

}  // namespace

// Checks the arguments, resolves the default QoS, creates the reader between the hooks and then
// enables it if the subscriber's factory policy says so. Enabling waits until the create hooks are
// through and the subscriber's lock is released. NULL is returned on failure, and no reader is
// left in the list by the later steps, which delete what they created.
extern "C" DDS_C_API DDS_DataReader *DDS_Subscriber_create_datareader(DDS_Subscriber *self, DDS_TopicDescription *topic,
                                                                      const DDS_DataReaderQos *qos,
                                                                      const struct DDS_DataReaderListener *listener,
                                                                      DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_Subscriber_create_datareader";
    if (DDS_Subscriber_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(topic, kSubmodule, METHOD_NAME, "topic") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return nullptr;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    // A topic of another participant is refused, and so is a description that is neither a topic
    // nor a filtered topic, for which matchedTopicOf gives NULL. The creation code below counts on
    // a matched topic being there.
    if (topic->_participant != participant || matchedTopicOf(topic) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");
        return nullptr;
    }
    if (!DDS_DataReader_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener");
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    DDS_DataReaderQos resolved;
    DDS_DataReaderQos_initialize(&resolved);
    DDS_DataReader *reader = nullptr;
    // Set inside the creation lambda, under the subscriber's lock, and acted on only after the
    // hooks have run.
    bool enableNow = false;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The two constants are recognized by their address and not by their content. A caller who
    // passes a copy of the default QoS has that copy used as ordinary QoS.
    if (qos == &DDS_DATAREADER_QOS_DEFAULT || qos == &DDS_DATAREADER_QOS_USE_TOPIC_QOS) {
        // The default is looked up under the name of the description itself, so a reader on a
        // filtered topic asks with the filtered topic's name, while the topic QoS laid over it
        // comes from the related topic.
        result = DDS_Subscriber_get_default_datareader_qos_w_topic_name(self, &resolved,
                                                                        DDS_TopicDescription_get_name(topic));
        // The topic's QoS over the default (a filtered topic's related topic).
        if (result == DDS_RETCODE_OK && qos == &DDS_DATAREADER_QOS_USE_TOPIC_QOS) {
            result = DDS_DataReaderQos_copy_from_topic_qosI(&resolved, &matchedTopicOf(topic)->_qos);
        }
        qos = &resolved;
    }
    DDS_DataReaderQosCheckI check{};
    // Held in a local so that the participant QoS that check points to stays valid while the
    // consistency check runs.
    const DDS_ParticipantQosSnapshot participantQos = DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant));
    check.participant = participantQos.get();
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "default reader QoS");
    } else if (!DDS_DataReaderQos_is_consistentI(qos, check)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
    } else {
        reader = ddshooks::createWithHooks<ddshooks::ReaderKind>(
            ddshooks::hooksOf(participant), qos, listener, mask, DDS_DataReaderListener{},
            [&](const DDS_DataReaderQos *q, const DDS_DataReaderListener *l, DDS_StatusMask m) {
                // Creates from the QoS, listener and mask handed to the lambda, not from the outer
                // arguments, so whatever createWithHooks passes in is what the reader gets.
                return createLinked(self, topic, q, l, m, &enableNow, worker);
            },
            self, matchedTopicOf(topic));
    }
    // Reached on success and failure alike. The reader keeps its own copy of the QoS, so the
    // resolved one can go now; qos may point at it and must not be used below.
    DDS_DataReaderQos_finalize(&resolved);
    if (reader == nullptr) {
        return nullptr;
    }
    // A keyed reader that recovers its instance states needs its
    // subscriber's reader of the answers.
    if (reader->_reader->keyed && !reader->_qos.protocol.meta_entity &&
        reader->_qos.reliability.instance_state_consistency_kind == DDS_RECOVER_INSTANCE_STATE_CONSISTENCY &&
        !DDS_Entity_participantHeadI(&self->_entity)->ops->assertInstanceStateReader(self, false, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                         "Instance state consistency reader in subscriber");
        // The reader is linked by now and the create hooks have run, so it has to leave through
        // the public delete, which unlinks it, and not through DDS_DataReader_destroyI alone.
        DDS_Subscriber_delete_datareader(self, reader);
        return nullptr;
    }
    if (enableNow && DDS_Entity_enable(&reader->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enable data reader");
        DDS_Subscriber_delete_datareader(self, reader);
        return nullptr;
    }
    return reader;
}

// Deletes one reader of this subscriber. A NULL reader is a success without effect. The reader
// pointer is not read until it has been found in the list, so the legality check and the hooks are
// given just its address.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_delete_datareader(DDS_Subscriber *self, DDS_DataReader *reader) {
    static const char *const METHOD_NAME = "DDS_Subscriber_delete_datareader";
    if (DDS_Subscriber_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (reader == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return ddshooks::deleteWithHooks<ddshooks::ReaderKind>(
        ddshooks::hooksOf(participant), &self->_entity, &reader->_entity, [&] {
            // A reader's own callback may not delete it: the forwarder still uses
            // the reader when the callback returns. The guard only compares the
            // pointer, so a stale one is still refused below, untouched.
            if (!DDS_DomainParticipantGlobals_is_operation_legalI(DDS_ParticipantHead_of(participant)->globals,
                                                                  DDS_ParticipantHead_of(participant)->table_ea,
                                                                  &reader->_entity, worker)) {
                DDSLog_warn(kSubmodule, "DDS_Subscriber_get_delete_datareader_permissionI", DDS_LOG_ILLEGAL_OPERATION,
                            0);
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "reader");
                return DDS_RETCODE_ILLEGAL_OPERATION;
            }
            // Held across the search, the destruction and the unlinking, so no other thread can
            // walk the list while it still leads to the freed record.
            DDS_EntityLock locked(&self->_entity);
            if (!locked.held()) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
                return DDS_RETCODE_ERROR;
            }
            // Only a reader found in the list is read: a deleted or foreign
            // pointer is refused untouched.
            DDS_DataReaderImpl **link = &self->_readers;
            while (*link != nullptr && *link != reader) {
                link = &(*link)->_next;
            }
            DDS_ReturnCode_t result = DDS_RETCODE_BAD_PARAMETER;
            if (*link == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "reader");
            } else {
                // Saved now because DDS_DataReader_destroyI frees the reader; the unlinking after
                // it must not read from the record any more.
                DDS_DataReaderImpl *const next = reader->_next;
                const DDS_MonitoringDeletion monitored(&reader->_entity, DDS_MONITORING_SLOT_READER_DELETE);
                // Monitoring may veto the deletion, which gives an error with the reader left in
                // place. Otherwise it is told the outcome and its result decides whether the
                // reader is unlinked.
                result =
                    monitored.allowed() ? monitored.finish(DDS_DataReader_destroyI(reader, worker)) : DDS_RETCODE_ERROR;
                if (result == DDS_RETCODE_OK) {
                    *link = next;
                }
            }
            return result;
        });
}

namespace {

// The oldest reader that matches, under the subscriber's lock; NULL (logged)
// for bad arguments.
template <typename Match>
DDS_DataReader *findReader(DDS_Subscriber *self, const void *key, const char *keyName, const char *method,
                           Match &&match) {
    if (DDS_Subscriber_is_bad_selfI(self, method) || DDS_Argument_isMissingI(key, kSubmodule, method, keyName)) {
        return nullptr;
    }
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return nullptr;
    }
    // The list is newest first: the oldest match is the last one.
    DDS_DataReader *found = nullptr;
    // There is no early exit: later matches overwrite earlier ones. With C, B, A in the list and
    // both C and A matching, C is found first and then replaced by A, the oldest.
    for (DDS_DataReaderImpl *reader = self->_readers; reader != nullptr; reader = reader->_next) {
        if (match(reader)) {
            found = reader;
        }
    }
    return found;
}

}  // namespace

extern "C" DDS_C_API DDS_DataReader *DDS_Subscriber_lookup_datareader(DDS_Subscriber *self, const char *topic_name) {
    DDS_DataReader *found =
        findReader(self, topic_name, "topic_name", "DDS_Subscriber_lookup_datareader",
                   [&](const DDS_DataReaderImpl *r) { return std::strcmp(r->_topic_name, topic_name) == 0; });
    // The builtin subscriber makes its discovery readers on first lookup.
    DDS_DomainParticipant *participant = self != nullptr ? self->_entity._participant : nullptr;
    // The fallback is asked only when the list had no match and both the name and the subscriber
    // were given. findReader has released the lock by then, so the discovery reader is made
    // without it being held here.
    return found != nullptr || topic_name == nullptr || participant == nullptr
               ? found
               : DDS_ParticipantHead_of(participant)->ops->lookupDiscoveryReader(self, topic_name);
}

extern "C" DDS_C_API DDS_DataReader *DDS_Subscriber_lookup_datareader_by_name(DDS_Subscriber *self, const char *name) {
    return findReader(self, name, "name", "DDS_Subscriber_lookup_datareader_by_name", [&](const DDS_DataReaderImpl *r) {
        // Readers without a subscription name are passed over, since strcmp must not be given a
        // NULL string.
        return r->_qos.subscription_name.name != nullptr && std::strcmp(r->_qos.subscription_name.name, name) == 0;
    });
}

namespace {

// The subscriber's readers, oldest first, that have samples in the masks
// (all of them without masks), into the caller's sequence.
DDS_ReturnCode_t listReaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers, const std::uint32_t *masks,
                             const char *method) {
    std::vector<DDS_DataReader *> found;
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Growing the vector or filling the sequence may throw. The exception is turned into a return
    // code here, because the callers are C functions and it must not leave them.
    try {
        for (DDS_DataReaderImpl *reader = self->_readers; reader != nullptr; reader = reader->_next) {
            // Readers marked as meta entities are left out with or without masks. The masks are
            // given in the order sample, view and instance states.
            if (!reader->_qos.protocol.meta_entity &&
                (masks == nullptr || PRESPsReader_hasSamples(reader->_reader, masks[0], masks[1], masks[2]))) {
                found.push_back(reader);
            }
        }
        // The list is newest first, so readers created as A, B, C were gathered as C, B, A and are
        // turned back into creation order.
        std::reverse(found.begin(), found.end());
        result = DDS_Sequence_fillI(readers, DDS_SEQUENCE_FILL_OPS(DDS_DataReaderSeq), found, kSubmodule,
                                    "readerCount inconsistent with sequenceMaxLength", method);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "reader list");
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return result;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_all_datareaders(DDS_Subscriber *self,
                                                                         DDS_DataReaderSeq *readers) {
    static const char *const METHOD_NAME = "DDS_Subscriber_get_all_datareaders";
    if (DDS_Subscriber_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(readers, kSubmodule, METHOD_NAME, "readers")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Without masks no reader is asked for its samples, and unlike DDS_Subscriber_get_datareaders
    // this call does not require an enabled subscriber.
    return listReaders(self, readers, nullptr, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers,
                                                                     DDS_SampleStateMask sample_states,
                                                                     DDS_ViewStateMask view_states,
                                                                     DDS_InstanceStateMask instance_states) {
    static const char *const METHOD_NAME = "DDS_Subscriber_get_datareaders";
    if (DDS_Subscriber_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(readers, kSubmodule, METHOD_NAME, "reader")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET READERS");
    if (!self->_enabled) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    // DDS defines two sample states, two view states and three instance states, hence two, two and
    // three bits. The order of the array is the one listReaders passes on to
    // PRESPsReader_hasSamples.
    const std::uint32_t masks[3] = {DDS_StateMask_to_coreI(sample_states, 0x3u),
                                    DDS_StateMask_to_coreI(view_states, 0x3u),
                                    DDS_StateMask_to_coreI(instance_states, 0x7u)};
    return listReaders(self, readers, masks, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DataReader_get_matched_publications(DDS_DataReader *self, DDS_InstanceHandleSeq *publication_handles) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_matched_publications";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(publication_handles, kSubmodule, METHOD_NAME, "publication_handles")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "GET MATCHED %s", "Pubs");
    // Asks whether this worker may call into the reader now, for instance from inside a callback,
    // and whether the reader is enabled; a refusal is returned to the application unchanged.
    if (const DDS_ReturnCode_t refused = ddsreader::callable(&self->_entity, self->_enabled, METHOD_NAME, worker);
        refused != DDS_RETCODE_OK) {
        return refused;
    }
    try {
        // The handles are gathered into a temporary list first and then copied to the caller's
        // sequence, so an allocation failure while gathering leaves that sequence untouched.
        return DDS_Sequence_fillI(publication_handles, DDS_SEQUENCE_FILL_OPS(DDS_InstanceHandleSeq),
                                  ddsparticipant::listHandles(PRESPsReader_getMatchedWriters, self->_reader, worker),
                                  kSubmodule, "matchingPsWritersCount inconsistent with sequenceMaxLength",
                                  METHOD_NAME);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "handle list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
}

extern "C" DDS_C_API DDS_Entity *DDS_DataReader_as_entity(DDS_DataReader *self) {
    // NULL in gives NULL out, without a log entry. The result points into the reader's record and
    // ends with it.
    return self != nullptr ? &self->_entity : nullptr;
}

extern "C" DDS_C_API DDS_Subscriber *DDS_DataReader_get_subscriber(DDS_DataReader *self) {
    // Returns the subscriber the reader was created on, which stays the same for the reader's
    // whole life.
    return DDS_DataReader_is_bad_selfI(self, "DDS_DataReader_get_subscriber") ? nullptr : self->_subscriber;
}

extern "C" DDS_C_API DDS_TopicDescription *DDS_DataReader_get_topicdescription(DDS_DataReader *self) {
    // Gives the description passed at creation, so a reader on a filtered topic gets that filtered
    // topic back and not the related topic whose writers it matches.
    return DDS_DataReader_is_bad_selfI(self, "DDS_DataReader_get_topicdescription") ? nullptr : self->_topic;
}
