// The entity head: what the code of each entity kind uses of it.
#pragma once

#include <optional>

#include "core/pres/condition/Condition.h"
#include "core/reda/LockGuard.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_entity.h"

// The entity's lock (DDS_Entity_lock) for a scope: the area the entity has
// when it is taken, entered with the calling thread's worker, and that very
// area left on every way out, whatever becomes of the entity meanwhile (a
// helper of a refused deletion may run while another thread deletes what it
// looks at). result() is what DDS_Entity_lock answers, logged the same way;
// an entity without an area is locked with nothing held.
class DDS_EntityLock {
public:
    explicit DDS_EntityLock(DDS_Entity *entity);
    DDS_EntityLock(const DDS_EntityLock &) = delete;
    DDS_EntityLock &operator=(const DDS_EntityLock &) = delete;
    ~DDS_EntityLock() { release(); }

    DDS_ReturnCode_t result() const { return result_; }
    bool held() const { return result_ == DDS_RETCODE_OK; }
    // Gives the area back now; true when nothing was held any more.
    bool release() { return !area_.has_value() || area_->release(); }

private:
    DDS_ReturnCode_t result_;
    std::optional<REDALockGuard> area_;
};

// Fills the head of an entity that lives inside a participant: the
// factory is the participant's (the process-wide one is stored in the
// participant when it has none yet). coreEntity carries the core status
// condition that becomes the head's; NULL leaves the status condition
// empty (logged).
void DDS_DomainEntity_initializeI(DDS_Entity *self, DDS_DomainParticipant *participant,
                                  DDS_Entity_EnableFunction enable,
                                  DDS_Entity_GetStatusChangesFunction getStatusChanges,
                                  DDS_Entity_IsEnabledFunction isEnabled,
                                  DDS_Entity_GetInstanceHandleFunction getInstanceHandle, PRESEntity *coreEntity,
                                  void *userData, REDAExclusiveArea *exclusiveArea);
// The same with the factory given; a participant fills its own head with
// this and no participant.
void DDS_Entity_initializeI(DDS_Entity *self, DDS_DomainParticipantFactory *factory, DDS_DomainParticipant *participant,
                            DDS_Entity_EnableFunction enable, DDS_Entity_GetStatusChangesFunction getStatusChanges,
                            DDS_Entity_IsEnabledFunction isEnabled,
                            DDS_Entity_GetInstanceHandleFunction getInstanceHandle, PRESEntity *coreEntity,
                            void *userData, REDAExclusiveArea *exclusiveArea);

// Plain field access, no checks.
void DDS_Entity_set_user_dataI(DDS_Entity *self, void *data);
void *DDS_Entity_get_user_dataI(DDS_Entity *self);
DDS_ReturnCode_t DDS_Entity_set_reserved_dataI(DDS_Entity *self, void *data);
void *DDS_Entity_get_reserved_dataI(DDS_Entity *self);
DDS_ReturnCode_t DDS_Entity_set_reserved_cxx_dataI(DDS_Entity *self, void *data);
void *DDS_Entity_get_reserved_cxx_dataI(DDS_Entity *self);
DDS_DomainParticipantFactory *DDS_Entity_get_participant_factoryI(DDS_Entity *self);

// The calling thread's worker of the process-wide worker factory (created
// on demand); the second form names a worker it has to create.
REDAWorker *DDS_DomainEntity_get_workerI(DDS_Entity *self);
REDAWorker *DDS_DomainEntity_create_worker_with_nameI(DDS_Entity *self, const char *name);

// Kind 0 to 6 of an entity id (the key's last word, host order).
int DDS_Entity_get_entity_kind_by_builtin_topic_keyI(const DDS_BuiltinTopicKey_t *key);
// Whether key denotes a writer (endpointKind DDS_DATAWRITER_ENTITY_KIND) or
// a reader whose type has a key, whatever the kind's builtin and vendor bits.
bool DDS_Entity_is_keyed_endpoint_keyI(const DDS_BuiltinTopicKey_t *key, int endpointKind);

DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statusesI(DDS_StatusCondition *self, DDS_StatusMask mask,
                                                           DDS_Boolean useEntityLock);
