// The publisher entity: its record beside the core writer group, its QoS
// and its place in the participant's list of publishers.
#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/entity/EnableChildren.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/publication/PublisherImpl.h"
#include "src/publication/PublisherQos.h"
#include "src/runtime/Arguments.h"
#include "core/reda/IntrusiveList.h"

namespace {

// Manages publisher records, each tied to a core writer group, from creation through enabling and
// QoS changes to release. Creation fills the record, makes the status condition and the group, and
// then installs the callbacks through which the generic entity code reaches the publisher.
// Destruction takes two calls: DDS_Publisher_destroy_groupI, then DDS_Publisher_releaseI once the
// group is gone. Public calls first test the record's pointer to itself, and QoS is read and
// replaced under the entity's lock.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// The low byte of a publisher's object id: the RTPS kind of a user writer group.
constexpr DDS_UnsignedLong kPublisherEntityKind = 0x08u;
// One counter for the process: an object id is never handed out twice while
// the process lives, whichever participant the publisher joins.
std::atomic<DDS_UnsignedLong> g_nextPublisherKey{1};

// Steps back from the embedded entity to the record around it. The result has meaning only for an
// entity that sits in a DDS_PublisherImpl, which callers must know beforehand.
DDS_Publisher *publisherOfEntity(DDS_Entity *entity) {
    return reinterpret_cast<DDS_Publisher *>(reinterpret_cast<char *>(entity) - offsetof(DDS_PublisherImpl, _entity));
}

// Guarded by the participant's entity lock.
DDS_ReturnCode_t enable(DDS_Entity *entity) {
    DDS_Publisher *self = publisherOfEntity(entity);
    DDS_DomainParticipant *participant = self->_entity._participant;
    // A publisher cannot be enabled ahead of its participant; the refusal leaves _enabled and the
    // writers unchanged.
    if (!DDS_Entity_is_enabled(&DDS_ParticipantHead_of(participant)->entity)) {
        DDSLog_exception(kSubmodule, "DDS_Publisher_enableI", OVX_LOG_ANY_FAILURE_s, "participant not enabled");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The exchange returns the former value, so the monitoring hook runs on the first enable and
    // not on repeated ones.
    if (!self->_enabled.exchange(true)) {
        DDS_Monitoring_onEntityEnabledI(entity, DDS_MONITORING_SLOT_PUBLISHER_ENABLE);
    }
    // The writers made while the publisher was disabled.
    if (self->_qos.entity_factory.autoenable_created_entities &&
        !DDS_Entity_enable_childrenI(&self->_entity, &self->_writers)) {
        // The publisher itself stays enabled after this failure. Since the writers' step does not
        // depend on the exchange above, running this callback again goes through the list once
        // more.
        DDSLog_exception(kSubmodule, "DDS_Publisher_enableI", OVX_LOG_ENABLE_FAILURE_s, "data writers");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Read without a lock: a writer's enable asks while it holds the
// publisher's area, below which the participant's lock may not be taken.
DDS_Boolean isEnabled(DDS_Entity *entity) {
    return publisherOfEntity(entity)->_enabled.load() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// A publisher's own statuses are its writers' events; none is its own.
DDS_StatusMask statusChanges(DDS_Entity *) { return 0; }

DDS_InstanceHandle_t instanceHandle(DDS_Entity *entity) { return publisherOfEntity(entity)->_handle; }

// Shared by failed creation and normal destruction. The participant is a parameter because
// creation can fail before _entity._participant is set. The writer group is not touched here, so
// it must be destroyed already or never have been made.
void release(DDS_Publisher *publisher, DDS_DomainParticipant *participant, REDAWorker *worker) {
    // Saved now, because the area is given back at the end, after the record that names it has
    // been freed.
    REDAExclusiveArea *ea = publisher->_entity._ea;
    // From here DDS_Publisher_is_validI refuses the record, before its parts are taken down.
    publisher->_self = nullptr;
    PRESStatusCondition_delete(publisher->_core_entity.statusCondition, worker);
    DDS_PublisherQos_finalize(&publisher->_qos);
    DDS_DataWriterQos_finalize(&publisher->_default_datawriter_qos);
    // The record was built with placement new, so its destructor is called by hand, after the QoS
    // members are finalized and before the memory is freed.
    publisher->~DDS_PublisherImpl();
    OVXOsapiHeap_freeStructure(publisher);
    // The area goes back last, once the status condition made with it has been deleted.
    DDS_ParticipantHead_of(participant)->ops->returnExclusiveArea(participant, ea);
}

}  // namespace

// A live record points to itself: DDS_Publisher_createI sets the mark and release clears it.
bool DDS_Publisher_is_validI(const DDS_Publisher *self) { return self != nullptr && self->_self == self; }

// Takes charge of ea whatever the outcome: a failure hands it back to the participant, so the
// caller must not return it again, and success keeps it until the record is released. The
// publisher comes back not yet enabled; needsEnable tells the caller whether to do that.
DDS_Publisher *DDS_Publisher_createI(bool *needsEnable, DDS_DomainParticipant *participant, const DDS_PublisherQos *qos,
                                     const DDS_DataWriterQos *participantDefault, REDAExclusiveArea *ea,
                                     REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Publisher_createI";
    DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    *needsEnable = false;
    auto *publisher = OVXOsapiHeap_allocateStructure<DDS_PublisherImpl>("DDS_PublisherImpl");
    if (publisher == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "publisher");
        // There is no record for release to work on yet, so the area is returned directly.
        head->ops->returnExclusiveArea(participant, ea);
        return nullptr;
    }
    // Constructs the members in the allocated storage. Everything from here to the block below
    // prepares what release relies on, namely the mark, the area and two initialized QoS
    // structures, so a failure at any later step can be undone by that one function.
    new (publisher) DDS_PublisherImpl();
    publisher->_self = publisher;
    publisher->_entity._ea = ea;
    DDS_PublisherQos_initialize(&publisher->_qos);
    DDS_DataWriterQos_initialize(&publisher->_default_datawriter_qos);
    PRESPsGroupQos coreQos{};
    bool made = false;
    // The block runs once; each break leads to the common exit, where coreQos is finalized and
    // made decides between undoing and going on.
    do {
        if (DDS_PublisherQos_copy(&publisher->_qos, qos) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DDS_PublisherQos");
            break;
        }
        // The participant's default, and the profile it refers to if any:
        // the publisher's default then goes by topic name in that profile.
        bool fromProfile = false;
        // participantDefault is copied only if the lookup succeeded without using a profile. When
        // a profile supplied the values, copying would overwrite them.
        if (DDS_DomainParticipant_get_qos_from_default_profileI(participant, &publisher->_default_datawriter_qos,
                                                                nullptr, &fromProfile, METHOD_NAME,
                                                                &publisher->_profile_names) != DDS_RETCODE_OK ||
            (!fromProfile &&
             DDS_DataWriterQos_copy(&publisher->_default_datawriter_qos, participantDefault) != DDS_RETCODE_OK)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "default DataWriter QoS");
            break;
        }
        if (DDS_PublisherQos_to_presentation_qos(qos, head->vendor_specific_entity, &coreQos) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "publisher qos conversion");
            break;
        }
        // The condition shares the publisher's exclusive area and is made before the group, so a
        // failure here leaves no group to destroy.
        publisher->_core_entity.statusCondition = PRESStatusCondition_new(publisher, ea, worker);
        if (publisher->_core_entity.statusCondition == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "status condition");
            break;
        }
        // The last step that can fail. Once it succeeds, the group's user object is pointed at the
        // record, which leads from the core group back to the publisher.
        publisher->_group = PRESPsService_createWriterGroup(head->ps_service, &coreQos, ea, worker);
        if (publisher->_group == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "PRESPsWriterGroup");
            break;
        }
        *static_cast<DDS_Publisher **>(PRESPsWriterGroup_getUserObject(publisher->_group)) = publisher;
        made = true;
    } while (false);
    PRESPsGroupQos_finalize(&coreQos);
    if (!made) {
        release(publisher, participant, worker);
        return nullptr;
    }
    // These callbacks give the generic entity its publisher behaviour. The enable function also
    // serves as the type mark that DDS_Publisher_narrow looks for, so it must stay unique to
    // publishers.
    DDS_DomainEntity_initializeI(&publisher->_entity, participant, enable, statusChanges, isEnabled, instanceHandle,
                                 &publisher->_core_entity, nullptr, ea);
    publisher->_entity._participant = participant;
    MIGRtpsGuid guid = head->guid;
    // The counter fills the bits above the low byte and the kind fills that byte: counter 1 gives
    // 0x108, counter 2 gives 0x208. The rest of the GUID stays the participant's. The atomic
    // increment keeps concurrent creations from drawing the same number.
    guid.objectId = (g_nextPublisherKey.fetch_add(1) << 8) | kPublisherEntityKind;
    publisher->_handle = ddsparticipant::handleFromGuid(guid);
    *needsEnable = DDS_Entity_is_enabled(&head->entity) &&
                   DDS_ParticipantHead_qosI(head)->entity_factory.autoenable_created_entities;
    return publisher;
}

// The first half of destruction. If the core refuses, the record is unchanged and still valid, and
// the core's reason is returned as a DDS code; DDS_Publisher_releaseI must then not follow.
DDS_ReturnCode_t DDS_Publisher_destroy_groupI(DDS_Publisher *self, REDAWorker *worker) {
    std::uint32_t reason = PRES_RETCODE_OK;
    if (!PRESPsService_destroyWriterGroup(DDS_Entity_participantHeadI(&self->_entity)->ps_service, self->_group,
                                          &reason, worker)) {
        DDSLog_exception(kSubmodule, "DDS_Publisher_destroyI", OVX_LOG_DESTRUCTION_FAILURE_s, "PRESPsWriterGroup");
        return ddsparticipant::coreReason(reason);
    }
    return DDS_RETCODE_OK;
}

// The second half of destruction, with no way to fail. It frees the record the group's user object
// points to, so the group has to be destroyed before this call.
void DDS_Publisher_releaseI(DDS_Publisher *self, REDAWorker *worker) {
    release(self, self->_entity._participant, worker);
}

// ---- Public operations -------------------------------------------------------------------

namespace {

// Logs under the public method's name and returns NULL for a missing or unmarked publisher, so
// callers only choose their own failure value.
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

}  // namespace

extern "C" DDS_C_API DDS_Entity *DDS_Publisher_as_entity(DDS_Publisher *self) {
    return checkPublisher(self, "DDS_Publisher_as_entity") != nullptr ? &self->_entity : nullptr;
}

extern "C" DDS_C_API DDS_Publisher *DDS_Publisher_narrow(DDS_Entity *entity) {
    if (DDS_Argument_isMissingI(entity, kSubmodule, "DDS_Publisher_narrow", "entity")) {
        return nullptr;
    }
    // The callback identifies the entity's kind and must be compared before publisherOfEntity,
    // whose subtraction would give a meaningless address for another kind. A mismatch is an
    // ordinary answer and is not logged.
    if (entity->_enable != enable) {
        return nullptr;
    }
    DDS_Publisher *publisher = publisherOfEntity(entity);
    return DDS_Publisher_is_validI(publisher) ? publisher : nullptr;
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_Publisher_get_participant(DDS_Publisher *self) {
    return checkPublisher(self, "DDS_Publisher_get_participant") != nullptr ? self->_entity._participant : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_enable(DDS_Publisher *self) {
    if (checkPublisher(self, "DDS_Publisher_enable") == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The enable callback above counts on the participant's entity lock, so it is not called
    // directly from here.
    return DDS_Entity_enable(&self->_entity);
}

extern "C" DDS_C_API DDS_InstanceHandle_t DDS_Publisher_get_instance_handle(DDS_Publisher *self) {
    // An invalid publisher yields the nil handle, since this signature has no return code.
    return checkPublisher(self, "DDS_Publisher_get_instance_handle") != nullptr ? self->_handle : DDS_HANDLE_NIL;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_qos(DDS_Publisher *self, DDS_PublisherQos *qos) {
    static const char *const METHOD_NAME = "DDS_Publisher_get_qos";
    if (checkPublisher(self, METHOD_NAME) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET QOS");
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // Copied under the lock, so the caller gets one complete QoS and not a mix of old and new
    // while another thread swaps it.
    const DDS_ReturnCode_t result = DDS_PublisherQos_copy(qos, &self->_qos);
    locked.release();
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DDS_PublisherQos");
    }
    return result;
}

namespace {

// The checks of what may not change, then the core group (its writers
// matched again for new partitions) and the record. Matching calls
// listeners, so the core is changed with no area held; the record follows
// under the publisher's.
DDS_ReturnCode_t applyQos(DDS_Publisher *self, const DDS_PublisherQos *qos, const char *method) {
    DDS_DomainParticipant *participant = self->_entity._participant;
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // Presentation is what the writers' coherent sets stand on, batching
    // what the core group was made with.
    const DDS_PublisherQos &current = self->_qos;
    const bool enabled = self->_enabled;
    // The asynchronous publisher policy is fixed from creation, the other two from enabling.
    // Renaming a disabled publisher is accepted, while the same call after enabling returns
    // DDS_RETCODE_IMMUTABLE_POLICY.
    const bool immutable =
        (enabled && !DDS_PresentationQosPolicy_equals(&current.presentation, &qos->presentation)) ||
        !DDS_AsynchronousPublisherQosPolicy_equals(&current.asynchronous_publisher, &qos->asynchronous_publisher) ||
        (enabled && !DDS_EntityNameQosPolicy_equals(&current.publisher_name, &qos->publisher_name));
    // The comparison is finished, so current, which refers to the live record, must not be read
    // past this point.
    locked.release();
    if (immutable) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "immutable policy");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    DDS_PublisherQos next;
    DDS_PublisherQos_initialize(&next);
    PRESPsGroupQos core{};
    // The record's future value is copied before the core is changed. A failed copy thus stops the
    // whole change, and once the core has accepted, a swap is enough to update the record.
    DDS_ReturnCode_t result = DDS_PublisherQos_copy(&next, qos);
    REDAWorker *worker = nullptr;
    std::uint32_t reason = PRES_RETCODE_OK;
    // Each branch runs only if the ones before it succeeded. All of them meet at the two finalize
    // calls below, so no branch may return early.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, "DDS_PublisherQos");
    } else if ((result = DDS_PublisherQos_to_presentation_qos(
                    qos, DDS_ParticipantHead_of(participant)->vendor_specific_entity, &core)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "interpret publisher QoS");
    } else if ((worker = ddsparticipant::workerOf(participant, method)) == nullptr) {
        result = DDS_RETCODE_ERROR;
    } else if (!PRESPsWriterGroup_setQos(self->_group, &core, &reason, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, "publisher QoS");
        // The core turned the change down, so the record keeps its former QoS and the core's
        // reason becomes the return code.
        result = ddsparticipant::coreReason(reason);
    } else if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        result = DDS_RETCODE_ERROR;
    } else {
        // After the swap next holds the former QoS. Monitoring receives it as the counterpart of
        // the new one, and the finalize below then releases the old contents, not those now in the
        // record.
        std::swap(next, self->_qos);
        DDS_Entity_unlock(&self->_entity);
        // Called after the unlock and given next and qos, so it does not need to read the record's
        // QoS without the lock.
        DDS_Monitoring_pushQosChangesI(&self->_entity, next, *qos);
    }
    PRESPsGroupQos_finalize(&core);
    DDS_PublisherQos_finalize(&next);
    return result;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_qos(DDS_Publisher *self, const DDS_PublisherQos *qos) {
    static const char *const METHOD_NAME = "DDS_Publisher_set_qos";
    if (checkPublisher(self, METHOD_NAME) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    DDS_DomainParticipant *participant = self->_entity._participant;
    DDS_PublisherQos initial;
    // Initialized even when the default is not asked for, because the finalize at the end runs on
    // every path through the block.
    DDS_PublisherQos_initialize(&initial);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    do {
        // The default is recognised by its address, not by its contents. qos is then redirected to
        // initial, and the checks below apply to the participant's default as to any other value.
        if (qos == &DDS_PUBLISHER_QOS_DEFAULT) {
            result = DDS_ParticipantHead_of(participant)
                         ->ops->defaultQos(participant, DDS_QOS_KIND_PUBLISHER, &initial, nullptr);
            if (result != DDS_RETCODE_OK) {
                break;
            }
            qos = &initial;
        }
        // Consistency is judged together with the participant's QoS. The temporary that get() is
        // called on lasts until the end of this condition, so the pointer must not be kept beyond
        // it.
        if (!DDS_PublisherQos_is_consistentI(qos,
                                             DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant)).get())) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
            result = DDS_RETCODE_INCONSISTENT_POLICY;
            break;
        }
        result = applyQos(self, qos, METHOD_NAME);
    } while (false);
    // qos may point to initial, so this has to wait until applyQos is done with it.
    DDS_PublisherQos_finalize(&initial);
    // Failures pass through the monitoring hook too, and its answer is what the caller sees. Only
    // the argument errors at the top return without it.
    return DDS_Monitoring_onQosChangedI(&self->_entity, DDS_MONITORING_SLOT_PUBLISHER_QOS, result);
}
