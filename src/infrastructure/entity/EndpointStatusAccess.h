// The one path of every writer and reader status getter and setter: the
// argument checks, the worker, the activity label, the admission (the
// callback guard, or for the standard statuses' setters the enabled check),
// the core call and what its failure gives. Each status supplies only its
// label, its failure message and the lambda that moves it to or from the
// core.
#pragma once

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_log.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/runtime/CallbackGuard.h"

// How one status call fails: the message and its parameter logged when
// the core refuses.
struct DDS_StatusFailure {
    const OVXLogMessageTemplate *message;
    const char *param;
};

enum class DDS_StatusAdmission {
    Guard,    // the callback guard with the entity's area
    Enabled,  // the entity must be enabled
};

// One call: entity is NULL when self was refused; the extra argument (a
// handle or a locator) is refused, by its name, when extraBad.
struct DDS_StatusCall {
    DDS_Entity *entity;
    const void *status;
    const char *method;
    const char *label;
    DDS_UnsignedLong submodule;
    DDS_StatusFailure failure;
    const char *extraName = nullptr;
    bool extraBad = false;
};

enum class DDS_StatusStep {
    Done,
    CoreFailed,
    ConvertFailed,  // *result carries the code
};

namespace ddsendpointstatus {

// Checks, worker and activity, then run(worker, &result).
template <typename Run>
DDS_ReturnCode_t frame(const DDS_StatusCall &call, const char *format, Run run) {
    const char *refused = call.entity == nullptr   ? "self"
                          : call.status == nullptr ? "status"
                          : call.extraBad          ? call.extraName
                                                   : nullptr;
    if (refused != nullptr) {
        DDSLog_exception(call.submodule, call.method, DDS_LOG_BAD_PARAMETER_s, refused);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_ParticipantHead_workerI(DDS_ParticipantHead_of(call.entity->_participant), call.method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, format, call.label);
    return run(worker);
}

inline bool admitted(const DDS_StatusCall &call, DDS_StatusAdmission admission, REDAWorker *worker,
                     DDS_ReturnCode_t *result) {
    if (admission == DDS_StatusAdmission::Enabled) {
        if (!DDS_Entity_is_enabled(call.entity)) {
            DDSLog_exception(call.submodule, call.method, OVX_LOG_ANY_s, "not enabled\n");
            *result = DDS_RETCODE_NOT_ENABLED;
            return false;
        }
        return true;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(call.entity->_participant), call.entity->_ea, worker)) {
        DDSLog_exception(call.submodule, call.method, DDS_LOG_ILLEGAL_OPERATION, 0);
        *result = DDS_RETCODE_ILLEGAL_OPERATION;
        return false;
    }
    return true;
}

}  // namespace ddsendpointstatus

// A getter: get(worker, &result) reads the core into the caller's status.
// The caller's status is written only once the core answered.
template <typename Get>
DDS_ReturnCode_t DDS_EndpointStatus_getT(const DDS_StatusCall &call, Get get) {
    return ddsendpointstatus::frame(call, "GET %s STATUS", [&](REDAWorker *worker) {
        DDS_ReturnCode_t result = DDS_RETCODE_OK;
        if (!ddsendpointstatus::admitted(call, DDS_StatusAdmission::Guard, worker, &result)) {
            return result;
        }
        switch (get(worker, &result)) {
            case DDS_StatusStep::Done:
                return DDS_RETCODE_OK;
            case DDS_StatusStep::CoreFailed:
                DDSLog_exception(call.submodule, call.method, *call.failure.message, call.failure.param);
                return DDS_RETCODE_ERROR;
            case DDS_StatusStep::ConvertFailed:
                DDSLog_exception(call.submodule, call.method, DDS_LOG_COPY_FAILURE_s, "status");
                return result;
        }
        return DDS_RETCODE_ERROR;
    });
}

// A setter: set(worker, &reason, &result) converts the status and stores
// it in the core, which may leave its failure reason in reason. A refusal
// always gives an error: the core's reason when it gave one, else ERROR.
template <typename Set>
DDS_ReturnCode_t DDS_EndpointStatus_setT(const DDS_StatusCall &call, DDS_StatusAdmission admission, const char *format,
                                         Set set) {
    return ddsendpointstatus::frame(call, format, [&](REDAWorker *worker) {
        DDS_ReturnCode_t result = DDS_RETCODE_OK;
        if (!ddsendpointstatus::admitted(call, admission, worker, &result)) {
            return result;
        }
        std::uint32_t reason = PRES_RETCODE_OK;
        switch (set(worker, &reason, &result)) {
            case DDS_StatusStep::Done:
                return DDS_RETCODE_OK;
            case DDS_StatusStep::CoreFailed: {
                DDSLog_exception(call.submodule, call.method, *call.failure.message, call.failure.param);
                const DDS_ReturnCode_t translated = ddsparticipant::coreReason(reason);
                return admission == DDS_StatusAdmission::Enabled && translated != DDS_RETCODE_OK ? translated
                                                                                                 : DDS_RETCODE_ERROR;
            }
            case DDS_StatusStep::ConvertFailed:
                return result;
        }
        return DDS_RETCODE_ERROR;
    });
}

// The step a core call's answer makes.
inline DDS_StatusStep DDS_StatusStep_of(bool coreAnswered) {
    return coreAnswered ? DDS_StatusStep::Done : DDS_StatusStep::CoreFailed;
}
