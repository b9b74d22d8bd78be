// The steps every request of a data reader to its core reader takes.
#pragma once

#include <optional>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/reader/DataReaderImpl.h"

namespace ddsreader {

// What a call into the core on behalf of a subscription entity needs: the
// entity enabled, and a thread that may call the core now (not a callback
// that forbids it). OK, or the refusal, logged.
inline DDS_ReturnCode_t callable(DDS_Entity *entity, bool enabled, const char *method, REDAWorker *worker) {
    if (!enabled) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!DDS_ParticipantHead_legalI(DDS_Entity_participantHeadI(entity), entity->_ea, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

// The steps every request takes: the worker, the activity, the enabled
// check and the callback guard, then call (failReason, worker) -> bool. A
// core refusal is logged with failure (unless quiet says otherwise) and
// translated.
template <typename Call, typename Quiet>
inline DDS_ReturnCode_t request(DDS_DataReader *self, const char *method, const char *activity, const char *failure,
                                Call call, Quiet quiet) {
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // A request without an activity label (NULL) pushes none.
    std::optional<OVXOsapiActivityGuard> guard;
    if (activity != nullptr) {
        guard.emplace(0, "%s", activity);
    }
    if (const DDS_ReturnCode_t refused = callable(&self->_entity, self->_enabled, method, worker);
        refused != DDS_RETCODE_OK) {
        return refused;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    if (call(&reason, worker)) {
        return DDS_RETCODE_OK;
    }
    if (!quiet(reason)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, method, OVX_LOG_ANY_FAILURE_s, failure);
    }
    return DDS_ReturnCode_from_presentation_return_codeI(reason);
}

}  // namespace ddsreader
