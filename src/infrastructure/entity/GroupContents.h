// What a publisher or subscriber holds, as one body over a group kind's
// traits: finding an endpoint (by name, by builtin topic key), the group's
// own builtin topic key, and deleting all its endpoints.
//
// A Kind gives: Group and Endpoint types, kSubmodule, kCode ("DW" or "DR"),
// kEndpoint (the word logged for an endpoint), bool valid(const Group *),
// Endpoint *first(Group *) (its list, newest first, guarded by the group's
// entity lock), a before- and after-hook pointer of the factory's entity
// listener for deleting contained entities, bool endpointsDeletable(Group *)
// (whether none would refuse) and bool deleteEndpoints(Group *, REDAWorker *).
//
// Locks: lookups hold the group's entity lock (its area) while they walk
// the list; deletion takes what each endpoint's deletion takes.
#pragma once

#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/FactoryHooks.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/Guid.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/Entity.h"

namespace ddsgroup {

template <typename Kind>
bool badGroup(const typename Kind::Group *self, const char *method) {
    if (self == nullptr || !Kind::valid(self)) {
        DDSLog_exception(Kind::kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return true;
    }
    return false;
}

// The key of any entity: the GUID its instance handle carries.
inline DDS_BuiltinTopicKey_t keyOf(DDS_Entity *entity) {
    const MIGRtpsGuid guid = ddsparticipant::guidFromHandle(entity->_get_instance_handle(entity));
    DDS_BuiltinTopicKey_t key{};
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&key, &guid);
    return key;
}

// The oldest endpoint that matches, under the group's lock.
template <typename Kind, typename Match>
typename Kind::Endpoint *findEndpoint(typename Kind::Group *self, const char *method, Match &&match) {
    DDS_EntityLock locked(&self->_entity);
    if (!locked.held()) {
        DDSLog_exception(Kind::kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return nullptr;
    }
    typename Kind::Endpoint *found = nullptr;
    for (typename Kind::Endpoint *e = Kind::first(self); e != nullptr; e = e->_next) {
        if (match(e)) {
            found = e;
        }
    }
    return found;
}

template <typename Kind>
typename Kind::Endpoint *lookupByName(typename Kind::Group *self, const char *name, const char *nameArg,
                                      const char *method) {
    if (badGroup<Kind>(self, method) || DDS_Argument_isMissingI(name, Kind::kSubmodule, method, nameArg)) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP %s(%s)", Kind::kCode, name);
    return findEndpoint<Kind>(self, method, [&](typename Kind::Endpoint *e) {
        const char *own = Kind::nameOf(e);
        return own != nullptr && std::strcmp(own, name) == 0;
    });
}

template <typename Kind>
typename Kind::Endpoint *lookupByKey(typename Kind::Group *self, const DDS_BuiltinTopicKey_t *key, const char *method) {
    if (badGroup<Kind>(self, method) || DDS_Argument_isMissingI(key, Kind::kSubmodule, method, "key")) {
        return nullptr;
    }
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(self->_entity._participant);
    REDAWorker *worker = DDS_ParticipantHead_workerI(head, method);
    if (worker == nullptr) {
        return nullptr;
    }
    if (!DDS_ParticipantHead_legalI(head, self->_entity._ea, worker)) {
        DDSLog_exception(Kind::kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP %s(%s)", Kind::kCode, "builtin topic key");
    return findEndpoint<Kind>(self, method, [&](typename Kind::Endpoint *e) {
        const DDS_BuiltinTopicKey_t own = keyOf(&e->_entity);
        return std::memcmp(own.value, key->value, sizeof own.value) == 0;
    });
}

template <typename Kind>
DDS_ReturnCode_t builtinTopicKey(typename Kind::Group *self, DDS_BuiltinTopicKey_t *key, const char *method) {
    if (badGroup<Kind>(self, method) || DDS_Argument_isMissingI(key, Kind::kSubmodule, method, "key")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *key = keyOf(&self->_entity);
    return DDS_RETCODE_OK;
}

// An operation of the core group over all its endpoints, after the
// enabled check (before the activity label when checkFirst) and the
// callback guard with the group's area.
template <typename Kind>
DDS_ReturnCode_t callGroup(typename Kind::Group *self, const char *method, const char *label,
                           bool (*operation)(typename Kind::CoreGroup *, std::uint32_t *, REDAWorker *),
                           bool checkFirst) {
    if (badGroup<Kind>(self, method)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(self->_entity._participant);
    REDAWorker *worker = DDS_ParticipantHead_workerI(head, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (checkFirst && !Kind::enabled(self)) {
        DDSLog_exception(Kind::kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    OVXOsapiActivityGuard activity(0, label);
    if (!Kind::enabled(self)) {
        DDSLog_exception(Kind::kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!DDS_ParticipantHead_legalI(head, self->_entity._ea, worker)) {
        DDSLog_exception(Kind::kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    return operation(Kind::core(self), &reason, worker) ? DDS_RETCODE_OK : ddsparticipant::coreReason(reason);
}

// Whether one of the group's endpoints is the entity whose listener runs on
// the worker: deleting it there is refused, whichever call would delete it.
template <typename Kind>
bool holdsRunningCallback(typename Kind::Group *self, const DDS_ParticipantHead *head, REDAWorker *worker,
                          const char *method) {
    const DDS_CallbackInfo *info = DDS_DomainParticipantGlobals_running_callbackI(head->globals, worker);
    return info != nullptr && findEndpoint<Kind>(self, method, [&](typename Kind::Endpoint *e) {
                                  return &e->_entity == info->entity;
                              }) != nullptr;
}

// Deletes every endpoint the application made in the group, between the
// factory's hooks. When one would refuse (loans out, conditions attached to
// a wait-set) nothing is deleted: PRECONDITION_NOT_MET.
template <typename Kind>
DDS_ReturnCode_t deleteContained(typename Kind::Group *self, const char *method) {
    if (badGroup<Kind>(self, method)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    REDAWorker *worker = DDS_ParticipantHead_workerI(head, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "DELETE CONTAINED");
    if (!DDS_ParticipantHead_legalI(head, head->table_ea, worker)) {
        DDSLog_exception(Kind::kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (holdsRunningCallback<Kind>(self, head, worker, method)) {
        DDSLog_exception(Kind::kSubmodule, method, DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    const DDS_FactoryEntityListener hooks = ddshooks::hooksOf(participant);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (const auto before = hooks.*Kind::kBeforeHook; before != nullptr) {
        cookie = before(&self->_entity, &result, hooks.listener_data);
    }
    if (result == DDS_RETCODE_OK && !Kind::endpointsDeletable(self)) {
        DDSLog_exception(Kind::kSubmodule, method, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "contained entities (loans out or conditions attached to a wait-set)");
        result = DDS_RETCODE_PRECONDITION_NOT_MET;
    } else if (result == DDS_RETCODE_OK) {
        DDS_Monitoring_onDeleteContainedI(&self->_entity, Kind::kCode[1] == 'W');
    }
    if (result == DDS_RETCODE_OK && !Kind::deleteEndpoints(self, worker)) {
        DDSLog_exception(Kind::kSubmodule, method, OVX_LOG_DESTRUCTION_FAILURE_s, "contained entities");
        result = DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_Monitoring_onContainedDeletedI(&self->_entity, result);
    if (const auto after = hooks.*Kind::kAfterHook; after != nullptr) {
        after(&self->_entity, result, cookie, hooks.listener_data);
    }
    return result;
}

}  // namespace ddsgroup
