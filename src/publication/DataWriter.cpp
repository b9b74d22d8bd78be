// The data writer's record beside the core writer: its creation, enabling,
// deletion and lookup through the publisher, the publisher's default writer
// QoS, and what a writer answers about itself (entity, publisher, topic,
// QoS). What a running writer does lives in DataWriterOperations.cpp.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/topic/Topic.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/builtin/BuiltinObjectId.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/asyncwaitset/HeldConditions.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/topic/EndpointAnnouncement.h"
#include "src/infrastructure/entity/FactoryHooks.h"
#include "src/infrastructure/entity/EndpointSnapshot.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/infrastructure/value/WriteParams.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/FlowController.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/SequenceFill.h"
#include "src/runtime/CallbackGuard.h"
#include "src/topic/ContentFilterRegistry.h"
#include "src/topic/TopicImpl.h"
#include "core/reda/IntrusiveList.h"

// Manages data writer records, each wrapping one core writer and standing in its publisher's
// intrusive list. Creation resolves the QoS, builds the record and core writer, links the record,
// and enables it when the publisher is enabled and autoenables. Deletion runs the other way: core
// writer first, then the list, then the memory. The publisher's entity lock guards the list and
// the default QoS, while the writer's own lock guards enabling and the copying of its QoS. A
// pointer to itself in each record marks it as live, and the public calls check it before using
// the record.
DDS_SEQUENCE_DEFINE(DDS_PublisherSeq, DDS_Publisher *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_DataWriterSeq, DDS_DataWriter *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_VirtualWriterInfoSeq, DDS_VirtualWriterInfo, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// The low byte of a writer's object id: the RTPS kinds of user writers.
constexpr DDS_UnsignedLong kWriterNoKey = 0x03u;
constexpr DDS_UnsignedLong kWriterWithKey = 0x02u;
// One counter for the process: an object id is never handed out twice while
// the process lives, whichever participant the writer joins.
std::atomic<DDS_UnsignedLong> g_nextWriterKey{1};

// The inverse of &writer->_entity. It holds only for an entity embedded in a writer record, so a
// caller with an entity of unknown kind must establish that first, as DDS_DataWriter_narrow does.
DDS_DataWriter *writerOfEntity(DDS_Entity *entity) {
    return reinterpret_cast<DDS_DataWriter *>(reinterpret_cast<char *>(entity) - offsetof(DDS_DataWriterImpl, _entity));
}

// A writer made before its participant was enabled takes its own locators
// as it is enabled (the core writer, still disabled, takes them).
DDS_ReturnCode_t takeOwnLocators(DDS_DataWriter *self, REDAWorker *worker) {
    if (!self->_locators_pending) {
        return DDS_RETCODE_OK;
    }
    // The views are built afresh because those used at creation had no transport configurator.
    DDS_DataWriterViewsI views;
    DDS_DataWriter_fill_viewsI(views, self->_entity._participant, self->_topic, self->_plugin, worker);
    // The transports are still not running, so the pending flag stays set and the writer keeps the
    // locators it has.
    if (views.participant.configurator == nullptr) {
        return DDS_RETCODE_OK;
    }
    PRESPsWriterQos core{};
    std::uint32_t reason = PRES_RETCODE_OK;
    // Converts the stored QoS again under the same object id, this time with a configurator in the
    // view so that the writer's own locators are worked out.
    DDS_ReturnCode_t result =
        DDS_DataWriterQos_to_presentation_qosI(&self->_qos, &core, &views.participant, self->_object_id, &views.topic);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_DataWriter_enableI", OVX_LOG_ANY_FAILURE_s, "writer qos conversion");
    } else if (PRESPsWriter_setQos(self->_writer, &reason, &core, worker)) {
        // Cleared only once the core writer has accepted the new QoS. After a failure a later
        // enable tries again.
        self->_locators_pending = false;
    } else {
        DDSLog_exception(kSubmodule, "DDS_DataWriter_enableI", DDS_LOG_SET_FAILURE_s, "writer locators");
        result = ddsparticipant::coreReason(reason);
    }
    DDS_DataWriterQos_free_presentation_qosI(&core);
    return result;
}

// The entity's enable callback, and also the mark by which DDS_DataWriter_narrow recognizes a
// writer. It brings the locators up to date, hands over the announcement extras, enables the core
// writer and only then publishes the flag. Enabling an enabled writer returns OK and reports no
// event.
DDS_ReturnCode_t enable(DDS_Entity *entity) {
    DDS_DataWriter *self = writerOfEntity(entity);
    // A writer cannot be enabled ahead of its publisher. This is checked before the writer's lock
    // is taken.
    if (!DDS_Entity_is_enabled(&self->_publisher->_entity)) {
        DDSLog_exception(kSubmodule, "DDS_DataWriter_enableI", OVX_LOG_ANY_FAILURE_s, "publisher not enabled");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    bool becameEnabled = false;
    // The short circuit matters: locators are taken only for a writer not yet enabled, and if that
    // fails the core writer is not enabled and the failure code is returned.
    if (!self->_enabled && (result = takeOwnLocators(self, DDS_DomainEntity_get_workerI(entity))) == DDS_RETCODE_OK) {
        std::uint32_t reason = PRES_RETCODE_OK;
        // Holding the shared pointer keeps the type description alive while the extras are built
        // from it.
        const std::shared_ptr<const DDS_TopicTypeDescriptionI> type = DDS_Topic_typeDescriptionI(self->_topic);
        const PRESPsAnnouncementExtras extras =
            DDS_Endpoint_announcementExtrasI(ddsparticipant::guidFromHandle(self->_publisher->_handle).objectId,
                                             self->_publisher->_qos.group_data, self->_topic, nullptr, *type);
        // The extras are handed over while the core writer is still disabled, so they are in place
        // when it is enabled.
        PRESPsWriter_setAnnouncementExtras(self->_writer, &extras);
        if (PRESPsWriter_enable(self->_writer, &reason, DDS_DomainEntity_get_workerI(entity))) {
            // The release store pairs with the acquire load in isEnabled, so a thread that sees
            // true also sees the setup done before it.
            std::atomic_ref<bool>(self->_enabled).store(true, std::memory_order_release);
            becameEnabled = true;
        } else {
            DDSLog_exception(kSubmodule, "DDS_DataWriter_enableI", OVX_LOG_ENABLE_FAILURE_s, "PRESPsWriter");
            result = ddsparticipant::coreReason(reason);
        }
    }
    // The lock is given up before the monitoring hook runs, so the hook is not called with this
    // writer's lock held by this function.
    locked.release();
    if (becameEnabled) {
        DDS_Monitoring_onEntityEnabledI(entity, DDS_MONITORING_SLOT_WRITER_ENABLE);
    }
    return result;
}

// Every write asks: the flag is read without the entity's area, as the
// reader's is; it only ever goes from false to true.
DDS_Boolean isEnabled(DDS_Entity *entity) {
    DDS_DataWriter *self = writerOfEntity(entity);
    return std::atomic_ref<bool>(self->_enabled).load(std::memory_order_acquire) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Status changes are read from the core writer and translated into the DDS mask. The record keeps
// no copy of its own.
DDS_StatusMask statusChanges(DDS_Entity *entity) {
    return DDS_StatusMask_from_presentation_maskI(PRESPsWriter_getStatusChange(writerOfEntity(entity)->_writer));
}

// A writer's handle is its participant's GUID with the object id replaced by the writer's. Both
// are known from creation, so the handle does not depend on the writer being enabled.
DDS_InstanceHandle_t instanceHandle(DDS_Entity *entity) {
    DDS_DataWriter *self = writerOfEntity(entity);
    MIGRtpsGuid guid = DDS_Entity_participantHeadI(&self->_entity)->guid;
    guid.objectId = self->_object_id;
    return ddsparticipant::handleFromGuid(guid);
}

// Gives back self, or NULL after logging under the caller's method name. A missing pointer is
// tested first because the validity test is made on the object.
DDS_Publisher *checkPublisher(DDS_Publisher *self, const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return nullptr;
    }
    if (!DDS_Publisher_is_validI(self)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self;
}

DDS_DataWriter *checkWriter(DDS_DataWriter *self, const char *method) { return DDS_DataWriter_checkI(self, method); }

// Serves both directions: reading a stored QoS out and storing a new default. The entity passed
// must be the one that owns the stored side, since its lock is what keeps readers from seeing a
// half-copied QoS.
DDS_ReturnCode_t copyUnderArea(DDS_Entity *entity, DDS_DataWriterQos *out, const DDS_DataWriterQos *in) {
    DDS_EntityLock locked(entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, "DDS_Publisher_copy_datawriter_qosI", DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DataWriterQos_copy(out, in);
    return result;
}

using WriterViews = DDS_DataWriterViewsI;

}  // namespace

// Gathers what QoS checking and conversion need to know about the participant and the topic. The
// view holds pointers into v itself, so v must stay in place and outlive each use of the views.
void DDS_DataWriter_fill_viewsI(DDS_DataWriterViewsI &v, DDS_DomainParticipant *participant, DDS_Topic *topic,
                                const PRESTypePlugin *plugin, REDAWorker *worker) {
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    v.lookup = head->ops->flowControllerLookup(participant);
    // The snapshot is kept in v because the view below carries only the raw pointer taken from it.
    v.participantQos = DDS_ParticipantHead_qosI(head);
    v.participant.qos = v.participantQos.get();
    v.participant.flow_controllers = &v.lookup;
    // DDS_Publisher_set_default_datawriter_qos uses the same two limits, so a default accepted
    // there is judged by equal limits when a writer is created. Change them together.
    v.participant.max_locators_per_channel = 16;
    v.participant.max_unicast_locators = 16;
    v.participant.domain_id = head->domain_id;
    v.participant.worker = worker;
    // Once the transports run, the writer's own locators are computed too.
    DDS_EndpointTransportContextI transports{};
    // When the transports are not running the configurator is left unset. createWriter reads that
    // as locators still pending, and takeOwnLocators as a reason to wait.
    if (head->ops->endpointTransports(participant, worker, &transports)) {
        v.participant.configurator = transports.configurator;
        v.participant.participant_index = transports.participant_index;
    }
    PRESTopic *core = DDS_Topic_get_presentation_topicI(topic);
    v.topic.topic_name = PRESTopic_getName(core);
    v.topic.type_name = PRESTopic_getTypeName(core);
    // A plug-in that offers no key-kind function counts as keyless.
    v.topic.keyed = plugin->getKeyKind != nullptr && plugin->getKeyKind() != PRES_TYPEPLUGIN_NO_KEY;
    v.topic.allowed_representations = DDS_DATA_REPRESENTATION_MASK_XCDR | DDS_DATA_REPRESENTATION_MASK_XCDR2;
}

namespace {

// Adds at the front, so the list runs from newest to oldest. Lookup and listing both depend on
// that order. The caller holds the publisher's lock.
void link(DDS_Publisher *publisher, DDS_DataWriter *writer) {
    REDAIntrusiveList_pushFront(publisher->_writers, writer);
}

void unlink(DDS_Publisher *publisher, DDS_DataWriter *writer) { REDAIntrusiveList_remove(publisher->_writers, writer); }

// Undoes what createWriter did to the record itself. The core writer must be gone already, since
// it was given the plug-in's participant data that is dropped here, and the record must no longer
// be in the publisher's list.
void release(DDS_DataWriter *writer) {
    // Clearing the mark first makes DDS_DataWriter_is_validI fail for the record during the rest
    // of the teardown.
    writer->_self = nullptr;
    // Gives back the use taken with PRESTopic_addUse in createWriter. Without it the topic would
    // go on counting this writer.
    PRESTopic_removeUse(DDS_Topic_get_presentation_topicI(writer->_topic));
    writer->_plugin_participant.reset();
    DDS_DataWriterQos_finalize(&writer->_qos);
    // The record was built by placement new in heap storage, so its destructor is called by hand
    // before the storage is freed.
    writer->~DDS_DataWriterImpl();
    OVXOsapiHeap_freeStructure(writer);
}

// A new writer of a consistent QoS, not yet enabled; NULL (logged).
DDS_DataWriter *createWriter(DDS_Publisher *publisher, DDS_Topic *topic, const PRESTypePlugin *plugin,
                             const DDS_DataWriterQos *qos, const DDS_DataWriterListener *listener, DDS_StatusMask mask,
                             WriterViews &views, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DataWriter_createI";
    auto *writer = OVXOsapiHeap_allocateStructure<DDS_DataWriterImpl>("DDS_DataWriterImpl");
    if (writer == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "data writer");
        return nullptr;
    }
    // The allocation gives only storage. Constructing the object here gives its C++ members, such
    // as the shared plug-in data, a proper start.
    new (writer) DDS_DataWriterImpl();
    writer->_self = writer;
    writer->_publisher = publisher;
    writer->_topic = topic;
    // The topic cannot be deleted while a writer stands on it.
    PRESTopic_addUse(DDS_Topic_get_presentation_topicI(topic));
    writer->_plugin = plugin;
    const DDS_UnsignedLong keyBits = views.topic.keyed ? kWriterWithKey : kWriterNoKey;
    // The object id comes from the first source that gives a nonzero one: a builtin id derived
    // from the topic, then the id fixed by the QoS, then the process counter. Zero means that the
    // source has none.
    writer->_object_id = DDS_Entity_generateExternalBuiltinObjectId(2, DDS_Topic_as_topicdescription(topic), 0);
    if (writer->_object_id == 0) {
        writer->_object_id = DDS_Builtin_fixedObjectIdI(
            qos->protocol.rtps_object_id, qos->protocol.vendor_specific_entity, qos->protocol.meta_entity, keyBits);
    }
    if (writer->_object_id == 0) {
        // The counter fills the bits above the low byte, which holds the entity kind. A count of 5
        // contributes 0x500, and a kind of 0x02 makes it 0x502.
        writer->_object_id =
            (g_nextWriterKey.fetch_add(1) << 8) |
            DDS_Builtin_entityKindI(keyBits, qos->protocol.vendor_specific_entity, qos->protocol.meta_entity);
    }
    writer->_keyed = views.topic.keyed;
    writer->_protection_kind = 0;  // no data protection without a security plug-in
    // Done before the first step that can fail, because release finalizes this QoS on each failure
    // path.
    DDS_DataWriterQos_initialize(&writer->_qos);
    PRESPsWriterQos coreQos{};
    // Two flags steer the cleanup after the block: converted says that the core QoS must be freed,
    // made says that the record survives. A new step that can fail should log and break so that
    // both are honoured.
    bool converted = false;
    bool made = false;
    do {
        if (DDS_DataWriterQos_copy(&writer->_qos, qos) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DDS_DataWriterQos");
            break;
        }
        writer->_initialize_writer_loaned_sample =
            writer->_qos.writer_resource_limits.initialize_writer_loaned_sample != 0;
        // Converts the record's own copy, not the caller's QoS, so what the core writer gets
        // matches what DDS_DataWriter_get_qos later reads.
        if (DDS_DataWriterQos_to_presentation_qosI(&writer->_qos, &coreQos, &views.participant, writer->_object_id,
                                                   &views.topic) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "writer qos conversion");
            break;
        }
        converted = true;
        // Without a configurator the conversion could not work out the writer's own locators, so
        // enabling has to do it.
        writer->_locators_pending = views.participant.configurator == nullptr;
        // The representation the core writer encodes with (automatic
        // resolved by the types the topic allows).
        writer->_xcdr2 =
            coreQos.representation.length > 0 && coreQos.representation.value[0] == DDS_XCDR2_DATA_REPRESENTATION;
        // Only a plug-in with an attach function has per-participant data. The record holds a
        // share of it, and the core writer gets the bare pointer, so the share must last as long
        // as the core writer.
        if (plugin->onParticipantAttached != nullptr) {
            writer->_plugin_participant = PRESTypeRegistry_shareParticipantData(
                DDS_Entity_participantHeadI(&publisher->_entity)->type_registry, views.topic.type_name, plugin);
            if (writer->_plugin_participant == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "type plug-in attach");
                break;
            }
        }
        const PRESPsEndpointTopic endpointTopic{views.topic.topic_name, views.topic.type_name, plugin,
                                                writer->_plugin_participant.get()};
        // The core writer is made in the publisher's group and on the publisher's entity area, the
        // same area the DDS entity is given below.
        writer->_writer = PRESPsWriterGroup_createWriter(publisher->_group, &endpointTopic, writer->_object_id,
                                                         &coreQos, nullptr, publisher->_entity._ea, worker);
        if (writer->_writer == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "PRESPsWriter");
            break;
        }
        *static_cast<DDS_DataWriter **>(PRESPsWriter_getUserObject(writer->_writer)) = writer;
        // Readers on content-filtered topics have their filters applied
        // here too, with this participant's filter classes.
        PRESPsWriter_setContentFilterTypes(
            writer->_writer, DDS_DomainParticipant_get_contentfilter_typesI(publisher->_entity._participant));
        // The entity's status condition is the core writer's: it follows
        // the core's status changes.
        writer->_core_entity.statusCondition = PRESPsWriter_getStatusCondition(writer->_writer);
        // The listener goes in after the user object is set, so the core writer already leads back
        // to this record.
        if (listener != nullptr && !DDS_DataWriter_install_listenerI(writer, listener, mask)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "listener");
            // The core writer is destroyed here because release deals only with the record and
            // would leave it behind in the group.
            PRESPsWriterGroup_destroyWriter(publisher->_group, writer->_writer, nullptr, worker);
            writer->_writer = nullptr;
            break;
        }
        // The record keeps its own copy of the listener. Without a listener the mask is stored as
        // 0, whatever the caller passed.
        writer->_listener = listener != nullptr ? *listener : DDS_DataWriterListener{};
        writer->_mask = listener != nullptr ? mask : 0;
        made = true;
    } while (false);
    // The core QoS is only needed until the core writer exists, so it is freed on success as well
    // as on failure.
    if (converted) {
        DDS_DataWriterQos_free_presentation_qosI(&coreQos);
    }
    if (!made) {
        release(writer);
        return nullptr;
    }
    DDS_DomainParticipant *participant = publisher->_entity._participant;
    // The entity is set up last, once nothing can fail any more, so the failure path has no entity
    // to undo. The callbacks given here are how the generic entity calls reach a writer.
    DDS_DomainEntity_initializeI(&writer->_entity, participant, enable, statusChanges, isEnabled, instanceHandle,
                                 &writer->_core_entity, nullptr, publisher->_entity._ea);
    writer->_entity._participant = participant;
    return writer;
}

// A new writer, already in its publisher's list when the after-create
// hook sees it.
DDS_DataWriter *createLinked(DDS_Publisher *publisher, DDS_Topic *topic, const PRESTypePlugin *plugin,
                             const DDS_DataWriterQos *qos, const DDS_DataWriterListener *listener, DDS_StatusMask mask,
                             WriterViews &views, REDAWorker *worker) {
    // On failure nothing has been linked and createWriter has already cleaned up, so there is
    // nothing to undo here.
    DDS_DataWriter *writer = createWriter(publisher, topic, plugin, qos, listener, mask, views, worker);
    if (writer == nullptr) {
        return nullptr;
    }
    DDS_DurabilityQosPolicy_warnServedAsTransientLocalI(&qos->durability, kSubmodule, "DDS_Publisher_create_datawriter",
                                                        "DataWriter");
    // The lock covers only the list change, not the longer creation of the core writer before it.
    if (const DDS_EntityLock locked(&publisher->_entity); locked.held()) {
        link(publisher, writer);
    }
    return writer;
}

// Deletes a writer in an order that keeps a refusal harmless: the checks and the core's own
// refusal come before the list or the record is touched, so a writer that could not be deleted
// stays linked and usable. The caller must not hold the publisher's lock, which is taken here for
// the unlinking.
DDS_ReturnCode_t destroyWriter(DDS_DataWriter *writer, REDAWorker *worker) {
    DDS_Publisher *publisher = writer->_publisher;
    std::uint32_t reason = PRES_RETCODE_OK;
    // An asynchronous wait-set's threads would still use the status
    // condition that lives in the writer.
    if (DDS_AsyncWaitSet_holdsStatusConditionOfI(&writer->_entity)) {
        DDSLog_exception(kSubmodule, "DDS_DataWriter_destroyI", OVX_LOG_DESTRUCTION_FAILURE_s,
                         "data writer (status condition attached to an asynchronous wait-set)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The core may refuse and gives its reason, which is turned into a DDS return code for the
    // caller.
    if (!PRESPsWriterGroup_destroyWriter(publisher->_group, writer->_writer, &reason, worker)) {
        DDSLog_exception(kSubmodule, "DDS_DataWriter_destroyI", OVX_LOG_DESTRUCTION_FAILURE_s, "PRESPsWriter");
        return ddsparticipant::coreReason(reason);
    }
    if (const DDS_EntityLock locked(&publisher->_entity); locked.held()) {
        unlink(publisher, writer);
    }
    // Comes last: the list links through the record, so freeing it before the unlinking would
    // leave the list pointing at freed memory.
    release(writer);
    return DDS_RETCODE_OK;
}

}  // namespace

// A live record points at itself. createWriter sets the mark and release clears it.
bool DDS_DataWriter_is_validI(const DDS_DataWriter *self) { return self != nullptr && self->_self == self; }

DDS_DataWriter *DDS_DataWriter_checkI(DDS_DataWriter *self, const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return nullptr;
    }
    if (!DDS_DataWriter_is_validI(self)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self;
}

// Tells beforehand whether an asynchronous wait-set would block the deletion, by the same test
// destroyWriter makes. The walk stops at the first writer held. An empty list gives true, and a
// lock that cannot be taken gives false.
bool DDS_Publisher_writers_deletableI(DDS_Publisher *self) {
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        return false;
    }
    bool all = true;
    for (DDS_DataWriter *w = self->_writers; w != nullptr && all; w = w->_next) {
        all = !DDS_AsyncWaitSet_holdsStatusConditionOfI(&w->_entity);
    }
    return all;
}

// Deletes from the head until the list is empty, so the newest writer goes first: with A, B, C
// created in that order, C is deleted, then B, then A. The first failure ends the loop, and the
// writers deleted before it stay deleted.
bool DDS_Publisher_delete_writersI(DDS_Publisher *self, REDAWorker *worker) {
    for (;;) {
        DDS_EntityLock locked(&self->_entity);
        if (!locked.held()) {
            return false;
        }
        // The head is read anew each round because the previous one has been freed, and its next
        // pointer with it.
        DDS_DataWriter *first = self->_writers;
        // Released before the deletion because destroyWriter takes the same lock to unlink the
        // writer.
        locked.release();
        if (first == nullptr) {
            return true;
        }
        if (destroyWriter(first, worker) != DDS_RETCODE_OK) {
            return false;
        }
    }
}

// ---- The publisher's writers ------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos(DDS_Publisher *self,
                                                                               DDS_DataWriterQos *qos) {
    static const char *const METHOD_NAME = "DDS_Publisher_get_default_datawriter_qos";
    if (checkPublisher(self, METHOD_NAME) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET_DEFAULT_QOS %s", "DW");
    return copyUnderArea(&self->_entity, qos, &self->_default_datawriter_qos);
}

// The participant's provider holds no profile, so the publisher's default
// DataWriter QoS is always its stored value, whatever the topic.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos_w_topic_name(DDS_Publisher *self,
                                                                                            DDS_DataWriterQos *qos,
                                                                                            const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_Publisher_get_default_datawriter_qos_w_topic_name";
    if (checkPublisher(self, METHOD_NAME) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET_DEFAULT_QOS %s", "DW");
    // A default found for the topic name is used first. Otherwise the publisher's stored default
    // is copied, as in the variant without a topic name.
    if (DDS_DomainParticipant_get_topic_defaultI(self->_entity._participant, qos, topic_name, &self->_profile_names)) {
        return DDS_RETCODE_OK;
    }
    return copyUnderArea(&self->_entity, qos, &self->_default_datawriter_qos);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_copy_from_topic_qos(DDS_Publisher *self,
                                                                        DDS_DataWriterQos *datawriter_qos,
                                                                        const DDS_TopicQos *topic_qos) {
    static const char *const METHOD_NAME = "DDS_Publisher_copy_from_topic_qos";
    if (checkPublisher(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(datawriter_qos, kSubmodule, METHOD_NAME, "datawriter_qos") ||
        DDS_Argument_isMissingI(topic_qos, kSubmodule, METHOD_NAME, "topic_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A failed copy of a policy is reported, not hidden behind OK.
    return DDS_DataWriterQos_copy_from_topic_qosI(datawriter_qos, topic_qos);
}

// Replaces the QoS that later writers get when they are created with the default marker. Writers
// that already exist keep theirs. A QoS that fails the check leaves the stored default as it was.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos(DDS_Publisher *self,
                                                                               const DDS_DataWriterQos *qos) {
    static const char *const METHOD_NAME = "DDS_Publisher_set_default_datawriter_qos";
    if (checkPublisher(self, METHOD_NAME) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", "DW");
    DDS_DataWriterQos initial;
    DDS_DataWriterQos_initialize(&initial);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    do {
        // The marker is recognized by its address, not its contents. It stands for the library's
        // default, which is fetched into a local copy that qos then points to.
        if (qos == &DDS_DATAWRITER_QOS_DEFAULT) {
            result = DDS_DataWriterQos_get_defaultI(&initial);
            if (result != DDS_RETCODE_OK) {
                break;
            }
            qos = &initial;
        }
        const DDS_ParticipantHead *head = DDS_Entity_participantHeadI(&self->_entity);
        const DDS_FlowControllerLookupI lookup = head->ops->flowControllerLookup(self->_entity._participant);
        // The view points at lookup and participantQos, so both locals must live until the check
        // below is done.
        DDS_DataWriterQosParticipantI view{};
        const DDS_ParticipantQosSnapshot participantQos = DDS_ParticipantHead_qosI(head);
        view.qos = participantQos.get();
        view.flow_controllers = &lookup;
        view.max_locators_per_channel = 16;
        view.max_unicast_locators = 16;
        // No topic is known yet, so none is passed. Creation checks the QoS again with the topic's
        // view.
        if (!DDS_DataWriterQos_is_consistentI(qos, &view, nullptr, nullptr)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
            result = DDS_RETCODE_INCONSISTENT_POLICY;
            break;
        }
        result = copyUnderArea(&self->_entity, &self->_default_datawriter_qos, qos);
        self->_profile_names.endpointDefaultSet = result == DDS_RETCODE_OK;
    } while (false);
    DDS_DataWriterQos_finalize(&initial);
    return result;
}

// Creates a writer in stages: arguments, plug-in, effective QoS, consistency, legality, then the
// creation itself inside the hooks. Up to that point a failure leaves no writer to undo. After it,
// the writer is already linked and has to be taken down with destroyWriter. Returns NULL on
// failure.
extern "C" DDS_C_API DDS_DataWriter *DDS_Publisher_create_datawriter(DDS_Publisher *self, DDS_Topic *topic,
                                                                     const DDS_DataWriterQos *qos,
                                                                     const DDS_DataWriterListener *listener,
                                                                     DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_Publisher_create_datawriter";
    if (checkPublisher(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(topic, kSubmodule, METHOD_NAME, "topic") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return nullptr;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    // The topic must come from the publisher's own participant. One from another participant is
    // rejected as a bad parameter.
    if (!DDS_Topic_is_validI(topic) || topic->_description._participant != participant) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");
        return nullptr;
    }
    if (!DDS_DataWriter_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    PRESTopic *coreTopic = DDS_Topic_get_presentation_topicI(topic);
    OVXOsapiActivityGuard activity(0, "CREATE %s WITH TOPIC %s", "DW", PRESTopic_getName(coreTopic));
    // The type plug-in is found by the topic's type name in this participant, so the type must be
    // registered there first.
    const PRESTypePlugin *plugin =
        DDS_ParticipantHead_typePluginI(DDS_ParticipantHead_of(participant), PRESTopic_getTypeName(coreTopic));
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "type not registered");
        return nullptr;
    }
    DDS_DataWriterQos effective;
    DDS_DataWriterQos_initialize(&effective);
    WriterViews views;
    DDS_DataWriter_fill_viewsI(views, participant, topic, plugin, worker);
    DDS_DataWriter *writer = nullptr;
    do {
        // Both markers are compared by address. An ordinary QoS skips this block and is used as
        // the caller gave it.
        if (qos == &DDS_DATAWRITER_QOS_DEFAULT || qos == &DDS_DATAWRITER_QOS_USE_TOPIC_QOS) {
            // A default for this topic name takes precedence. The publisher's stored default is
            // copied only when there is none.
            if (!DDS_DomainParticipant_get_topic_defaultI(participant, &effective, PRESTopic_getName(coreTopic),
                                                          &self->_profile_names) &&
                copyUnderArea(&self->_entity, &effective, &self->_default_datawriter_qos) != DDS_RETCODE_OK) {
                break;
            }
            // The topic's QoS is laid over the default, so policies that a topic does not have
            // keep the default's values.
            if (qos == &DDS_DATAWRITER_QOS_USE_TOPIC_QOS &&
                DDS_DataWriterQos_copy_from_topic_qosI(&effective, &topic->_qos) != DDS_RETCODE_OK) {
                break;
            }
            qos = &effective;
        }
        // Here the topic's view takes part, so a QoS accepted as a publisher default can still be
        // rejected for a particular topic.
        if (!DDS_DataWriterQos_is_consistentI(qos, &views.participant, nullptr, &views.topic)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
            break;
        }
        // A publisher without an asynchronous thread takes no asynchronous writer.
        if (self->_qos.asynchronous_publisher.disable_asynchronous_write &&
            qos->publish_mode.kind == DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, "publish_mode");
            break;
        }
        if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), self->_entity._ea, worker)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
            break;
        }
        // The lambda works with the QoS, listener and mask it is handed, not with the outer
        // variables, so whatever the hook layer passes on is what the writer gets.
        writer = ddshooks::createWithHooks<ddshooks::WriterKind>(
            ddshooks::hooksOf(participant), qos, listener, mask, DDS_DataWriterListener{},
            [&](const DDS_DataWriterQos *q, const DDS_DataWriterListener *l, DDS_StatusMask m) {
                return createLinked(self, topic, plugin, q, l, m, views, worker);
            },
            self, topic);
    } while (false);
    // Only now may the local QoS go, since qos may point to it during the creation above.
    DDS_DataWriterQos_finalize(&effective);
    if (writer == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "data writer");
        return nullptr;
    }
    // A keyed writer that answers recovering readers needs its publisher's
    // instance-state writer.
    if (writer->_keyed && !writer->_qos.protocol.meta_entity &&
        writer->_qos.reliability.instance_state_consistency_kind == DDS_RECOVER_INSTANCE_STATE_CONSISTENCY &&
        !DDS_Entity_participantHeadI(&self->_entity)->ops->assertInstanceStateWriter(self, false, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                         "Instance state consistency writer in publisher");
        // By now the writer is linked and has a core writer, so release alone would not be enough
        // to undo it.
        destroyWriter(writer, worker);
        return nullptr;
    }
    // Autoenabling needs both an enabled publisher and its entity factory policy. Otherwise the
    // writer is returned disabled and has to be enabled later, once its publisher is.
    if (DDS_Entity_is_enabled(&self->_entity) && self->_qos.entity_factory.autoenable_created_entities) {
        const DDS_ReturnCode_t enabled = DDS_Entity_enable(&writer->_entity);
        if (enabled != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ENABLE_FAILURE_s, "data writer");
            // A writer that should have come enabled but could not is removed, so the caller gets
            // either an enabled writer or NULL here.
            destroyWriter(writer, worker);
            return nullptr;
        }
    }
    return writer;
}

// Deletes one writer of this publisher. The lambda holds the real work and runs inside the
// deletion hooks. Legality is judged first, then ownership, then monitoring is asked, and only
// then is the writer destroyed.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_delete_datawriter(DDS_Publisher *self, DDS_DataWriter *writer) {
    static const char *const METHOD_NAME = "DDS_Publisher_delete_datawriter";
    if (checkPublisher(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(writer, kSubmodule, METHOD_NAME, "a_datawriter")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s", "DW");
    return ddshooks::deleteWithHooks<ddshooks::WriterKind>(
        ddshooks::hooksOf(participant), &self->_entity, &writer->_entity, [&] {
            // Evaluated once, before the writer's entity is used. An invalid writer is passed to
            // the legality check as NULL.
            const bool valid = DDS_DataWriter_is_validI(writer);
            if (!DDS_DomainParticipantGlobals_is_operation_legalI(DDS_ParticipantHead_of(participant)->globals,
                                                                  self->_entity._ea, valid ? &writer->_entity : nullptr,
                                                                  worker)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
                return DDS_RETCODE_ILLEGAL_OPERATION;
            }
            // A writer of another publisher is refused, because it stands in that publisher's list
            // and its core writer in that publisher's group.
            if (!valid || writer->_publisher != self) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "writer not of this publisher");
                return DDS_RETCODE_PRECONDITION_NOT_MET;
            }
            // Built while the writer still exists, as it is given the writer's entity. When it
            // does not allow the deletion the writer is left alone, and otherwise finish receives
            // the outcome of destroyWriter.
            const DDS_MonitoringDeletion monitored(&writer->_entity, DDS_MONITORING_SLOT_WRITER_DELETE);
            return monitored.allowed() ? monitored.finish(destroyWriter(writer, worker)) : DDS_RETCODE_ERROR;
        });
}

// Finds a writer by exact topic name. With several writers on one topic the newest is returned,
// because the list starts with it. Having none is not logged and gives NULL.
extern "C" DDS_C_API DDS_DataWriter *DDS_Publisher_lookup_datawriter(DDS_Publisher *self, const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_Publisher_lookup_datawriter";
    if (checkPublisher(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(topic_name, kSubmodule, METHOD_NAME, "topic_name")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP %s", "DW");
    // Held during the walk, so that no writer is linked or unlinked under it. It no longer
    // protects the writer once the pointer has been returned.
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return nullptr;
    }
    DDS_DataWriter *found = nullptr;
    for (DDS_DataWriter *w = self->_writers; w != nullptr && found == nullptr; w = w->_next) {
        if (std::strcmp(PRESTopic_getName(DDS_Topic_get_presentation_topicI(w->_topic)), topic_name) == 0) {
            found = w;
        }
    }
    return found;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_all_datawriters(DDS_Publisher *self,
                                                                        DDS_DataWriterSeq *writers) {
    static const char *const METHOD_NAME = "DDS_Publisher_get_all_datawriters";
    if (checkPublisher(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(writers, kSubmodule, METHOD_NAME, "writer")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET ALL WRITERS");
    DDS_DomainParticipant *participant = self->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), self->_entity._ea, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Growing the vector may throw, and the exception must not leave a function with C linkage, so
    // it is turned into a return code.
    try {
        // In the order of creation: the list holds the newest first.
        std::vector<DDS_DataWriter *> all;
        // Inserting at the front reverses the list: walking C, B, A gives [C], then [B, C], then
        // [A, B, C].
        for (DDS_DataWriter *w = self->_writers; w != nullptr; w = w->_next) {
            all.insert(all.begin(), w);
        }
        result = DDS_Sequence_fillI(writers, DDS_SEQUENCE_FILL_OPS(DDS_DataWriterSeq), all, kSubmodule,
                                    "writerCount inconsistent with sequenceMaxLength", METHOD_NAME);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "writer list");
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return result;
}

// ---- The writer ----------------------------------------------------------------------------

extern "C" DDS_C_API DDS_Entity *DDS_DataWriter_as_entity(DDS_DataWriter *self) {
    return checkWriter(self, "DDS_DataWriter_as_entity") != nullptr ? &self->_entity : nullptr;
}

// Turns an entity back into its writer, or gives NULL when it is something else. The file's own
// enable function acts as the type tag, and it is compared before the offset arithmetic, which
// would be meaningless for another kind of entity. A different kind is not logged, only a missing
// entity.
extern "C" DDS_C_API DDS_DataWriter *DDS_DataWriter_narrow(DDS_Entity *entity) {
    if (DDS_Argument_isMissingI(entity, kSubmodule, "DDS_DataWriter_narrow", "entity") || entity->_enable != enable) {
        return nullptr;
    }
    DDS_DataWriter *writer = writerOfEntity(entity);
    return DDS_DataWriter_is_validI(writer) ? writer : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_enable(DDS_DataWriter *self) {
    if (checkWriter(self, "DDS_DataWriter_enable") == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_Entity_enable(&self->_entity);
}

// Goes straight to the function that also serves as the entity's callback, so both routes give the
// same handle. An invalid writer gives DDS_HANDLE_NIL.
extern "C" DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_get_instance_handle(DDS_DataWriter *self) {
    return checkWriter(self, "DDS_DataWriter_get_instance_handle") != nullptr ? instanceHandle(&self->_entity)
                                                                              : DDS_HANDLE_NIL;
}

extern "C" DDS_C_API DDS_Publisher *DDS_DataWriter_get_publisher(DDS_DataWriter *self) {
    return checkWriter(self, "DDS_DataWriter_get_publisher") != nullptr ? self->_publisher : nullptr;
}

extern "C" DDS_C_API DDS_Topic *DDS_DataWriter_get_topic(DDS_DataWriter *self) {
    return checkWriter(self, "DDS_DataWriter_get_topic") != nullptr ? self->_topic : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_qos(DDS_DataWriter *self, DDS_DataWriterQos *qos) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_qos";
    if (checkWriter(self, METHOD_NAME) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET QOS");
    const DDS_ReturnCode_t result = copyUnderArea(&self->_entity, qos, &self->_qos);
    // The QoS field holds the id without its kind byte, so the low byte is shifted away: object id
    // 0x502 is reported as 5. Only the caller's copy is changed, and the stored QoS keeps what was
    // asked for.
    if (result == DDS_RETCODE_OK) {
        // The object id creation chose, also when the QoS asked for none.
        qos->protocol.rtps_object_id = self->_object_id >> 8;
    }
    return result;
}
