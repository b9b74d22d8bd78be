// The common tail of every endpoint and group set_listener: the callback
// guard, the factory's set-listener hooks, then the install under the
// entity's lock.
#pragma once

#include "core/log/CommonTemplates.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/entity/FactoryHooks.h"
#include "src/infrastructure/entity/ParticipantHead.h"

namespace ddsparticipant {

// install(listener, mask) puts the listener (NULL for none) in the core and
// the entity's record and answers false on failure (logged here as a set
// failure, ERROR). The hooks run outside the entity's lock.
template <typename Kind, typename Install>
DDS_ReturnCode_t installListener(DDS_Entity *entity, REDAWorker *worker, DDS_UnsignedLong submodule, const char *method,
                                 const typename Kind::Listener *listener, DDS_StatusMask mask, Install install) {
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(entity->_participant), entity->_ea, worker)) {
        DDSLog_exception(submodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return ddshooks::setListenerWithHooks<Kind>(
        ddshooks::hooksOf(entity->_participant), entity, listener, mask,
        [&](const typename Kind::Listener *chosen, DDS_StatusMask chosenMask) {
            DDS_EntityLock locked(entity);
            if (!locked.held()) {
                DDSLog_exception(submodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
                return DDS_RETCODE_ERROR;
            }
            DDS_ReturnCode_t result = DDS_RETCODE_OK;
            if (!install(chosen, chosenMask)) {
                DDSLog_exception(submodule, method, DDS_LOG_SET_FAILURE_s, "listener");
                result = DDS_RETCODE_ERROR;
            }
            if (!locked.release()) {
                DDSLog_exception(submodule, method, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
            }
            return result;
        });
}

}  // namespace ddsparticipant
