// The common tail of every endpoint and group set_listener: the callback
// guard, then the install under the entity's lock.
#pragma once

#include "core/log/CommonTemplates.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/infrastructure/entity/Entity.h"

namespace ddsparticipant {

// install() puts the listener in the core and the entity's record and
// answers false on failure (logged here as a set failure, ERROR).
template <typename Install>
DDS_ReturnCode_t installListener(DDS_Entity *entity, REDAWorker *worker, DDS_UnsignedLong submodule,
                                 const char *method, Install install) {
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(entity->_participant->globals, entity->_ea, nullptr,
                                                          worker)) {
        DDSLog_exception(submodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (DDS_Entity_lock(entity) != DDS_RETCODE_OK) {
        DDSLog_exception(submodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!install()) {
        DDSLog_exception(submodule, method, DDS_LOG_SET_FAILURE_s, "listener");
        result = DDS_RETCODE_ERROR;
    }
    if (DDS_Entity_unlock(entity) != DDS_RETCODE_OK) {
        DDSLog_exception(submodule, method, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
    }
    return result;
}

}  // namespace ddsparticipant
