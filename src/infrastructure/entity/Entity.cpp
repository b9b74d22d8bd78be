// The entity head every entity kind begins with: enable, status changes,
// the status condition, identity, and the lock of the entity's area.
#include "src/infrastructure/entity/Entity.h"

#include <cstring>

#include "core/rtps/WireIds.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/FactoryAccess.h"

extern "C" {
// Both templates take no arguments, so callers pass 0. The lock message comes on top of the
// specific cause, which DDS_EntityLock has already logged while it was constructed.
const OVXLogMessageTemplate DDS_LOG_LOCK_ENTITY_FAILURE = {0x0f0210, "ERROR: failed to lock entity\n"};
const OVXLogMessageTemplate DDS_LOG_UNLOCK_ENTITY_FAILURE = {0x0f0211, "ERROR: failed to unlock entity\n"};
}

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

// An entity inside a participant points to it, while a participant's own head is filled with no
// participant, so a null pointer is the mark. It reads through self, so self must not be null.
bool isParticipant(const DDS_Entity *self) { return self->_participant == nullptr; }

// The entity id: the last four octets of the GUID, big-endian.
DDS_UnsignedLong entityIdOf(const DDS_InstanceHandle_t &handle) {
    // Each octet is widened before its shift, so v[12] << 24 cannot run into the sign bit of an
    // int. For example, the octets 00 00 01 c1 give 0x000001c1, whose low byte c1 is the kind.
    const DDS_Octet *v = handle.key_hash.value;
    return (DDS_UnsignedLong{v[12]} << 24) | (DDS_UnsignedLong{v[13]} << 16) | (DDS_UnsignedLong{v[14]} << 8) |
           DDS_UnsignedLong{v[15]};
}

// These four kinds lie below 0x40 and would pass a plain user test. Callers that want only what
// the application itself created must exclude them with this check.
bool isBuiltinKindOfUser(DDS_UnsignedLong kindByte) { return kindByte >= 0x3c && kindByte <= 0x3f; }

// The kind byte of the entity's GUID; false (logged) when the entity or its
// get-instance-handle slot is missing.
bool kindByteOf(DDS_Entity *self, const char *method, DDS_UnsignedLong *kindByte) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    // A head without the slot has no GUID to read. It is reported as a failed get, and kindByte
    // stays unwritten, so callers must look at the return value before using it.
    if (self->_get_instance_handle == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "instance_handle");
        return false;
    }
    *kindByte = entityIdOf(self->_get_instance_handle(self)) & 0xffu;
    return true;
}

// An entity whose head has no is-enabled slot counts as not enabled, and nothing is logged.
bool isEnabled(DDS_Entity *self) { return self->_is_enabled != nullptr && self->_is_enabled(self); }

// The area to enter (or leave) for the entity's lock and the calling
// thread's worker; NULL area: the entity has none, nothing to do.
DDS_ReturnCode_t lockTarget(DDS_Entity *self, bool lock, const char *method, REDAWorker **worker,
                            REDAExclusiveArea **area) {
    *worker = nullptr;
    *area = nullptr;
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAExclusiveArea *ea = self->_ea;
    // This success comes before the worker lookup, so an entity without an area can be locked and
    // unlocked even when the thread has no worker.
    if (ea == nullptr) {
        return DDS_RETCODE_OK;
    }
    *worker = DDS_DomainEntity_get_workerI(self);
    if (*worker == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, "NULL worker");
        return DDS_RETCODE_ERROR;
    }
    // Only entering has to be checked against what this worker may do at the moment; leaving skips
    // the test. A refusal returns before the area is handed out, so on every error the caller sees
    // a null area.
    if (lock && !DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals_get_instanceI(), ea,
                                                                  nullptr, *worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    *area = ea;
    return DDS_RETCODE_OK;
}

// Enters (lock) or leaves the entity's area with the calling thread's
// worker.
DDS_ReturnCode_t lockOrUnlock(DDS_Entity *self, bool lock, const char *method) {
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *area = nullptr;
    const DDS_ReturnCode_t result = lockTarget(self, lock, method, &worker, &area);
    // A null area with an OK result means there is nothing to enter or leave, and both lock and
    // unlock then report success.
    if (result != DDS_RETCODE_OK || area == nullptr) {
        return result;
    }
    // A failed leave is returned as an error without a log entry, while a failed enter is logged
    // below.
    if (!lock) {
        return REDAWorker_leaveExclusiveArea(worker, area) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    if (!REDAWorker_enterExclusiveArea(worker, area)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

void DDS_Entity_initializeI(DDS_Entity *self, DDS_DomainParticipantFactory *factory, DDS_DomainParticipant *participant,
                            DDS_Entity_EnableFunction enable, DDS_Entity_GetStatusChangesFunction getStatusChanges,
                            DDS_Entity_IsEnabledFunction isEnabledSlot,
                            DDS_Entity_GetInstanceHandleFunction getInstanceHandle, PRESEntity *coreEntity,
                            void *userData, REDAExclusiveArea *exclusiveArea) {
    self->_user_data = userData;
    self->_ea = exclusiveArea;
    self->_enable = enable;
    self->_get_status_changes = getStatusChanges;
    self->_is_enabled = isEnabledSlot;
    self->_get_instance_handle = getInstanceHandle;
    self->_factory = factory;
    // The head has no participant while its status condition is being set up, so isParticipant
    // answers true for it during that time. The real pointer is stored only after the condition
    // block.
    self->_participant = nullptr;
    PRESStatusCondition *coreCondition = PRESEntity_getStatusCondition(coreEntity);
    // Without a core condition the status condition part is not written, but the rest of the head
    // is still filled. The function returns nothing, so the log is the only sign of this.
    if (coreCondition != nullptr) {
        DDS_StatusCondition *statusCondition = &self->_as_status_condition;
        DDS_Condition *condition = &statusCondition->_as_condition;
        statusCondition->_entity = self;
        // The link goes both ways: the status condition points to its entity, and the core
        // condition carries the entity as its user object.
        PRESStatusCondition_setUserObject(coreCondition, self);
        condition->_presentation_condition = coreCondition;
        condition->_factory = factory;
        // The core condition and the factory are stored in the condition before this call, so the
        // handler is set on a condition that already has both. The initial mask is set only if
        // this succeeds.
        if (DDS_Condition_set_handler(condition, nullptr) == DDS_RETCODE_OK) {
            condition->_user_object = nullptr;
            // A new entity starts with every status enabled. The entity lock is left out because
            // the head is still being filled, and the core is then given 0 as the current changes.
            DDS_StatusCondition_set_enabled_statusesI(statusCondition, DDS_STATUS_MASK_ALL, DDS_BOOLEAN_FALSE);
        } else {
            // Both entries carry the name of the status condition's initialization, so search the
            // log for that name and not for DDS_Entity_initializeI.
            DDSLog_exception(kSubmodule, "DDS_StatusCondition_initializeI", OVX_LOG_SET_FAILURE_s, "handler to NULL");
            DDSLog_exception(kSubmodule, "DDS_StatusCondition_initializeI", OVX_LOG_INIT_FAILURE_s, "Condition");
        }
    } else {
        DDSLog_exception(kSubmodule, "DDS_StatusCondition_initializeI", DDS_LOG_BAD_PARAMETER_s, "self");
    }
    self->_participant = participant;
    self->_activity_context.kind = 0;
    self->_monitoring_handle = PRESMonitoringResourceHandle{};
}

void DDS_DomainEntity_initializeI(DDS_Entity *self, DDS_DomainParticipant *participant,
                                  DDS_Entity_EnableFunction enable,
                                  DDS_Entity_GetStatusChangesFunction getStatusChanges,
                                  DDS_Entity_IsEnabledFunction isEnabledSlot,
                                  DDS_Entity_GetInstanceHandleFunction getInstanceHandle, PRESEntity *coreEntity,
                                  void *userData, REDAExclusiveArea *exclusiveArea) {
    DDS_DomainParticipantFactory *factory = nullptr;
    if (participant != nullptr) {
        // A participant begins with its own head, whose factory it is.
        auto *participantHead = reinterpret_cast<DDS_Entity *>(participant);
        factory = participantHead->_factory;
        // The factory found here is written back into the participant's head, so entities created
        // later in the same participant take the same one without another lookup.
        if (factory == nullptr) {
            factory = DDS_FactoryAccess_instanceI();
            participantHead->_factory = factory;
        }
    } else {
        // Initialization goes on with a null factory and a null participant. Such a head runs no
        // enable hooks, and isParticipant takes it for a participant.
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_get_participant_factoryI", DDS_LOG_BAD_PARAMETER_s, "self");
    }
    DDS_Entity_initializeI(self, factory, participant, enable, getStatusChanges, isEnabledSlot, getInstanceHandle,
                           coreEntity, userData, exclusiveArea);
}

void DDS_Entity_set_user_dataI(DDS_Entity *self, void *data) { self->_user_data = data; }

void *DDS_Entity_get_user_dataI(DDS_Entity *self) { return self->_user_data; }

DDS_ReturnCode_t DDS_Entity_set_reserved_dataI(DDS_Entity *self, void *data) {
    self->_reserved_data = data;
    return DDS_RETCODE_OK;
}

void *DDS_Entity_get_reserved_dataI(DDS_Entity *self) { return self->_reserved_data; }

DDS_ReturnCode_t DDS_Entity_set_reserved_cxx_dataI(DDS_Entity *self, void *data) {
    self->_reserved_cxx_data = data;
    return DDS_RETCODE_OK;
}

void *DDS_Entity_get_reserved_cxx_dataI(DDS_Entity *self) { return self->_reserved_cxx_data; }

DDS_DomainParticipantFactory *DDS_Entity_get_participant_factoryI(DDS_Entity *self) { return self->_factory; }

// The entity argument is ignored: the worker belongs to the calling thread, so the same thread
// gets its worker whichever entity it passes.
REDAWorker *DDS_DomainEntity_get_workerI(DDS_Entity *) {
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
}

REDAWorker *DDS_DomainEntity_create_worker_with_nameI(DDS_Entity *, const char *name) {
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // A thread that already has a worker keeps it, and name is then ignored. The name counts only
    // when this call creates the worker.
    auto *worker = static_cast<REDAWorker *>(OVXOsapiThread_getTss(globals->workerTssKey));
    if (worker != nullptr) {
        return worker;
    }
    // The result is null when there is no worker factory, so callers must check it.
    REDAWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    return workerFactory != nullptr
               ? REDAWorkerFactory_createWorkerPerThread(workerFactory, globals->workerTssKey, name)
               : nullptr;
}

int DDS_Entity_get_entity_kind_by_builtin_topic_keyI(const DDS_BuiltinTopicKey_t *key) {
    const DDS_UnsignedLong e = key->value[3];
    const DDS_UnsignedLong k = e & 0xffu;
    // Dropping the top two bits removes the user, vendor and builtin distinction: 0x02, 0x42 and
    // 0xc2 all become 0x02 and are classed as writers.
    const DDS_UnsignedLong k6 = e & 0x3fu;
    // The participant is matched by its whole id and not by its kind byte, so another id that ends
    // in c1 falls through to unknown.
    if (e == MIG_RTPS_ENTITYID_PARTICIPANT) {
        return DDS_PARTICIPANT_ENTITY_KIND;
    }
    // 0x3f is compared with the whole byte, not the masked one. So 0x3f is a topic, but 0xff,
    // which has the same low six bits, is not. The 0x3e test for subscribers works the same way.
    if (k6 == 0x0a || k == 0x3f) {
        return DDS_TOPIC_ENTITY_KIND;
    }
    if (k6 == 0x02 || k6 == 0x03 || k6 == 0x0c) {
        return DDS_DATAWRITER_ENTITY_KIND;
    }
    // 0x3c and 0x3d are compared after masking, so their vendor and builtin forms, such as 0x7c
    // and 0xfd, are readers too.
    if (k6 == 0x04 || k6 == 0x07 || k6 == 0x0d || k6 == 0x3c || k6 == 0x3d) {
        return DDS_DATAREADER_ENTITY_KIND;
    }
    if ((k & 0x3fu) == 0x08) {
        return DDS_PUBLISHER_ENTITY_KIND;
    }
    if ((k & 0x3fu) == 0x09 || k == 0x3e) {
        return DDS_SUBSCRIBER_ENTITY_KIND;
    }
    return DDS_UNKNOWN_ENTITY_KIND;
}

bool DDS_Entity_is_keyed_endpoint_keyI(const DDS_BuiltinTopicKey_t *key, int endpointKind) {
    // The key must first be of the kind asked for, so a reader's key never passes as a keyed
    // writer. A null key is simply answered with false and not logged.
    if (key == nullptr || DDS_Entity_get_entity_kind_by_builtin_topic_keyI(key) != endpointKind) {
        return false;
    }
    // The low six bits of the entity kind: a keyed user writer, a keyed
    // user reader, or a keyed isolated reader.
    const DDS_UnsignedLong kind = key->value[3] & 0x3fu;
    switch (endpointKind) {
        case DDS_DATAWRITER_ENTITY_KIND:
            // The classifier accepts 0x02, 0x03 and 0x0c as writers, but only 0x02 is keyed here.
            // For example, 0xc2 masks to 0x02 and gives true, while 0x03 gives false.
            return kind == 0x02u;
        case DDS_DATAREADER_ENTITY_KIND:
            // Of the five reader kinds, 0x04, 0x0d and 0x3c give false.
            return kind == 0x07u || kind == 0x3du;
        // Publishers, subscribers, topics and participants are not endpoints, so the answer is
        // false even when the kind matched above.
        default:
            return false;
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Entity_enable(DDS_Entity *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_Entity_enable", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Without a factory there are no hooks to run.
    const DDS_FactoryEntityListener *hooks =
        self->_factory != nullptr ? DDS_FactoryAccess_entityListenerI(self->_factory) : nullptr;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (hooks != nullptr && hooks->on_before_enable != nullptr) {
        // The before-hook can veto by writing a code other than OK into result. Its return value
        // is kept only to be handed to the after-hook.
        cookie = hooks->on_before_enable(self, &result, hooks->listener_data);
    }
    // After a veto the enable slot is not called, and the veto code becomes the result. A head
    // without an enable slot reports OK.
    if (result == DDS_RETCODE_OK && self->_enable != nullptr) {
        result = self->_enable(self);
    }
    if (hooks != nullptr && hooks->on_after_enable != nullptr) {
        // The after-hook also runs after a veto or a failed enable, and it learns which from
        // result. It cannot change the result, which is passed by value.
        hooks->on_after_enable(self, result, cookie, hooks->listener_data);
    }
    return result;
}

extern "C" DDS_C_API DDS_Boolean DDS_Entity_is_enabled(DDS_Entity *self) {
    // A null entity is answered as not enabled, without a log entry, unlike in the getters below.
    return self != nullptr && isEnabled(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_StatusMask DDS_Entity_get_status_changes(DDS_Entity *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_Entity_get_status_changes", DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    return self->_get_status_changes != nullptr ? self->_get_status_changes(self) : 0;
}

extern "C" DDS_C_API DDS_StatusCondition *DDS_Entity_get_statuscondition(DDS_Entity *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_Entity_get_statuscondition", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The condition is embedded in the entity's head, so the pointer is valid only as long as the
    // entity is.
    return &self->_as_status_condition;
}

extern "C" DDS_C_API DDS_InstanceHandle_t DDS_Entity_get_instance_handle(DDS_Entity *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_Entity_get_instance_handle", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_HANDLE_NIL;
    }
    return self->_get_instance_handle != nullptr ? self->_get_instance_handle(self) : DDS_HANDLE_NIL;
}

extern "C" DDS_C_API void DDS_Entity_get_guid(DDS_Entity *self, DDS_GUID_t *guid) {
    if (guid == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_Entity_get_guid", DDS_LOG_BAD_PARAMETER_s, "guid");
        return;
    }
    // A null self is logged by the getter, which then returns the nil handle. The caller's guid is
    // therefore overwritten in that case too.
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
    std::memcpy(guid->value, handle.key_hash.value, sizeof(guid->value));
}

extern "C" DDS_C_API int DDS_Entity_get_entity_kind(DDS_Entity *self) {
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
    // The nil handle stands for both a null self and a missing handle slot. With a null self, the
    // getter's own entry comes before this one in the log.
    if (DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL)) {
        DDSLog_exception(kSubmodule, "DDS_Entity_get_entity_kind", DDS_LOG_GET_FAILURE_s, "instance_handle");
        return DDS_UNKNOWN_ENTITY_KIND;
    }
    DDS_BuiltinTopicKey_t key{};
    // The classifier reads only the last word of the key, so the other words can stay zero.
    key.value[3] = entityIdOf(handle);
    return DDS_Entity_get_entity_kind_by_builtin_topic_keyI(&key);
}

extern "C" DDS_C_API DDS_Boolean DDS_Entity_is_vendor_specific(DDS_Entity *self) {
    static const char *const METHOD_NAME = "DDS_Entity_is_vendor_specific";
    if (self != nullptr && isParticipant(self)) {
        // A participant carries its flag in its head; a record that is no
        // live participant's has none to show.
        const DDS_ParticipantHead *head = reinterpret_cast<const DDS_ParticipantHead *>(self);
        return PRESParticipant_getParticipantFromUserObject(self) != nullptr && head->globals != nullptr &&
                       head->vendor_specific_entity
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong k = 0;
    if (!kindByteOf(self, METHOD_NAME, &k)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The range covers the kind bytes whose top two bits are 01 or 10. So 0x42 and 0x82 are vendor
    // specific, while 0x02 (user) and 0xc2 (builtin) are not.
    return k >= 0x40 && k <= 0xbf ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean DDS_Entity_is_user(DDS_Entity *self) {
    // The participant is answered before the kind byte is looked at, because its kind c1 is above
    // 0x40 and would fail the test below.
    if (self != nullptr && isParticipant(self)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_UnsignedLong k = 0;
    if (!kindByteOf(self, "DDS_Entity_is_user", &k)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The kinds 0x3c to 0x3f count as user here, but DDS_Entity_is_user_created leaves them out.
    return k < 0x40 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean DDS_Entity_is_user_created(DDS_Entity *self) {
    if (isParticipant(self)) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_UnsignedLong k = entityIdOf(DDS_Entity_get_instance_handle(self)) & 0xffu;
    // Kind 0x02 gives true. 0x3d gives false although it is below 0x40, and 0xc2 gives false
    // because it is not.
    return k < 0x40 && !isBuiltinKindOfUser(k) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean DDS_Entity_canBeMonitored(DDS_Entity *self) {
    // The handle slot is tested here because it is called directly below. An entity that is not
    // enabled is turned away before its GUID is read.
    if (self == nullptr || !isEnabled(self) || DDS_Entity_is_vendor_specific(self) ||
        self->_get_instance_handle == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_UnsignedLong e = entityIdOf(self->_get_instance_handle(self));
    const DDS_UnsignedLong k = e & 0xffu;
    // The participant is matched by its whole id, since its kind c1 fails the user range. Builtin
    // endpoints, and the kinds 0x3c to 0x3f, cannot be monitored.
    return e == MIG_RTPS_ENTITYID_PARTICIPANT || (k < 0x40 && !isBuiltinKindOfUser(k)) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
}

DDS_EntityLock::DDS_EntityLock(DDS_Entity *entity) {
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *area = nullptr;
    result_ = lockTarget(entity, true, "DDS_Entity_lock", &worker, &area);
    // With no area, result_ stays OK and area_ stays empty, so held() is true and release() has
    // nothing to leave. On an error area_ is empty as well.
    if (result_ == DDS_RETCODE_OK && area != nullptr) {
        area_.emplace(worker, area);
        // lockTarget only finds the area and checks that entering is legal; the guard does the
        // entering. If that fails, result_ must change, because held() looks at nothing else.
        if (!area_->held()) {
            DDSLog_exception(kSubmodule, "DDS_Entity_lock", OVX_LOG_ANY_FAILURE_s, "lock");
            result_ = DDS_RETCODE_ERROR;
        }
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Entity_lock(DDS_Entity *self) {
    // The area is entered with the calling thread's worker, so the matching DDS_Entity_unlock has
    // to come from the same thread.
    return lockOrUnlock(self, true, "DDS_Entity_lock");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Entity_unlock(DDS_Entity *self) {
    // Unlike DDS_EntityLock, this looks up the entity's area again. The entity must still exist
    // and have the same area as when it was locked.
    return lockOrUnlock(self, false, "DDS_Entity_unlock");
}

extern "C" DDS_C_API struct REDAExclusiveArea *DDS_Entity_get_exclusive_area(DDS_Entity *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_Entity_get_exclusive_area", OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "self");
        return nullptr;
    }
    // Null can mean a null self, which is logged, or an entity without an area, which is not.
    return self->_ea;
}

extern "C" DDS_C_API PRESMonitoringResourceHandle DDS_Entity_get_monitoring_resource_handle(DDS_Entity *self) {
    return self->_monitoring_handle;
}

extern "C" DDS_C_API void DDS_Entity_instance_handle_to_participant_instance_handle(const DDS_InstanceHandle_t *in,
                                                                                    DDS_InstanceHandle_t *out) {
    if (in == nullptr || out == nullptr) {
        // When both pointers are null, only "in" is named in the log.
        DDSLog_exception(kSubmodule, "DDS_Entity_instance_handle_to_participant_instance_handle",
                         DDS_LOG_BAD_PARAMETER_s, in == nullptr ? "in" : "out");
        return;
    }
    *out = *in;
    // Only the last four octets change; the first twelve, which all entities of a participant
    // share, are kept. A handle ending in 00 00 01 02 becomes one ending in 00 00 01 c1. Passing
    // the same object as in and out works, since the copy comes first.
    out->key_hash.value[12] = 0x00;
    out->key_hash.value[13] = 0x00;
    out->key_hash.value[14] = 0x01;
    out->key_hash.value[15] = 0xc1;
}

extern "C" DDS_C_API DDS_Entity *DDS_StatusCondition_get_entity(DDS_StatusCondition *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_StatusCondition_get_entity", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_entity;
}

extern "C" DDS_C_API DDS_StatusMask DDS_StatusCondition_get_enabled_statuses(DDS_StatusCondition *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_StatusCondition_get_enabled_statuses", DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    // The mask is read from the core condition each time and translated back to DDS bits; the
    // record here keeps no copy of its own.
    return DDS_StatusMask_from_presentation_maskI(PRESStatusCondition_get_enabled_statuses(
        static_cast<PRESStatusCondition *>(self->_as_condition._presentation_condition)));
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statuses(DDS_StatusCondition *self,
                                                                               DDS_StatusMask mask) {
    // Callers of the public function get the entity lock, while DDS_Entity_initializeI calls the
    // inner function without it.
    return DDS_StatusCondition_set_enabled_statusesI(self, mask, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statusesI(DDS_StatusCondition *self, DDS_StatusMask mask,
                                                           DDS_Boolean useEntityLock) {
    static const char *const METHOD_NAME = "DDS_StatusCondition_set_enabled_statusesI";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_Condition_get_workerI(&self->_as_condition);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    auto *core = static_cast<PRESStatusCondition *>(self->_as_condition._presentation_condition);
    // The core has its own status bits, so masks are translated on the way in, both the enabled
    // mask and the changes below.
    const std::uint32_t coreMask = DDS_StatusMask_get_presentation_maskI(mask);
    DDS_Entity *entity = self->_entity;
    std::uint32_t coreResult;
    // Changes are read only from an enabled entity. Otherwise, or when the caller asks for no
    // lock, the mask is stored with no changes.
    if (useEntityLock && entity != nullptr && isEnabled(entity)) {
        // The changes read and the mask set belong together.
        DDS_EntityLock lock(entity);
        // Without the lock nothing is stored, so the earlier mask stays in force.
        if (!lock.held()) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
            return DDS_RETCODE_ERROR;
        }
        // With no status slot the answer is 0 every time, so the loop below stops in its first
        // round.
        const auto changesNow = [entity] {
            return entity->_get_status_changes != nullptr ? entity->_get_status_changes(entity) : 0;
        };
        DDS_StatusMask changes = changesNow();
        coreResult = PRESStatusCondition_set_enabled_statuses(core, coreMask,
                                                              DDS_StatusMask_get_presentation_maskI(changes), worker);
        // The entity files its changes into the condition without this lock:
        // one filed between our read and our store was just overwritten by
        // the older value, and the wake it owed lost. Store again until what
        // we stored is what the entity holds; a filing after that stores its
        // own, newer value. Bounded: a storm of filings stores for itself.
        for (int round = 0; round < 8 && coreResult == PRES_RETCODE_OK; ++round) {
            // Say 0x1 was stored and the entity now holds 0x5: the values differ, so 0x5 is stored
            // and the next round reads again. If that also gives 0x5, the loop ends.
            const DDS_StatusMask latest = changesNow();
            if (latest == changes) {
                break;
            }
            // This remembers the value about to be stored, so the next round compares with what
            // the condition holds and not with the first read.
            changes = latest;
            coreResult =
                PRESStatusCondition_set_status_changes(core, DDS_StatusMask_get_presentation_maskI(latest), worker);
        }
        // A failed unlock is only logged. The mask is already stored by then, so the caller still
        // gets the core's result.
        if (!lock.release()) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
        }
    } else {
        coreResult = PRESStatusCondition_set_enabled_statuses(core, coreMask, 0, worker);
    }
    // Both branches set coreResult before this point, and the early returns above never reach it.
    // The core's code is translated because callers expect a DDS return code.
    return DDS_ReturnCode_from_presentation_return_codeI(coreResult);
}
