// Running an entity's listener at once for the statuses of a mask that have
// changed: one body for writers, readers and subscribers. The core chooses
// the listener (the entity's, its group's or the participant's) as it does
// for an event and calls it with no lock of its own held.
#pragma once

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/ParticipantHead.h"

// entity: NULL when the caller's argument is not a live entity of its kind.
// The mask is narrowed to the entity's changed statuses, then converted.
template <typename Core>
DDS_ReturnCode_t DDS_Entity_call_listenerI(DDS_Entity *entity, Core *core,
                                           bool (*call)(Core *, std::uint32_t *, std::uint32_t, REDAWorker *),
                                           DDS_StatusMask mask, DDS_UnsignedLong submodule, const char *method) {
    if (entity == nullptr) {
        DDSLog_exception(submodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_ParticipantHead_workerI(DDS_ParticipantHead_of(entity->_participant), method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "CALL LISTENER");
    const DDS_StatusMask changed = entity->_get_status_changes != nullptr ? entity->_get_status_changes(entity) : 0;
    std::uint32_t reason = PRES_RETCODE_OK;
    if (!call(core, &reason, DDS_StatusMask_get_presentation_maskI(mask & changed), worker)) {
        DDSLog_exception(submodule, method, OVX_LOG_ANY_FAILURE_s, "call listener");
        return ddsparticipant::coreReason(reason);
    }
    return DDS_RETCODE_OK;
}
