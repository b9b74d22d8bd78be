// The participant's accessors: the checks every public operation starts
// with, the entity head's operations, the clock, and the monitoring hook.
#include <cerrno>
#include <cstdlib>

#include "core/clock/Clock.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockOrder.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/value/ReturnCode.h"

using ddsparticipant::kSubmodule;

namespace ddsparticipant {

// Answers questions about a participant and holds the first checks of its operations. The public
// calls that use checkSelf refuse a bad participant before they touch its parts; the plain
// internal getters hand back a stored field with no lock and no check, so their callers must pass
// a live participant. The enabled state is the exception among the stored values: isEnabled reads
// it under the leaf enable mutex, so callers must not test the field directly. Calls into the core
// need the calling thread's worker, which is looked up through the globals each time.
bool isEnabled(const DDS_DomainParticipant *self) {
    REDALeafLock lock(*self->life.enable_mutex);
    return self->life._enabledStatus == DDS_PARTICIPANT_ENABLED;
}

// The enabled test comes first, so a participant that is not enabled answers NOT_ENABLED even to a
// thread that could not enter table_ea either. The enable mutex is released again before the
// legality test, so OK describes the moment of the check and holds nothing for the caller.
DDS_ReturnCode_t checkEnabledAndLegal(DDS_DomainParticipant *self, REDAWorker *worker, const char *method) {
    if (!isEnabled(self)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

bool longProperty(const DDS_PropertyQosPolicy *policy, const char *name, DDS_Long *value, bool *present) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    *present = p != nullptr && p->value != nullptr;
    // A property that exists without a value counts as absent, which is a success; callers tell it
    // from a parsed number by *present.
    if (!*present) {
        return true;
    }
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long parsed = std::strtol(p->value, &end, 10);
    // The whole text must be one decimal number: "" leaves end at the start, "12ms" stops at 'm',
    // and both fail, while leading blanks as in " 12" pass. The range test matters where long has
    // 64 bits: 3000000000 parses without an error there but exceeds INT32_MAX. On failure *present
    // is true and *value is untouched.
    if (end == p->value || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    *value = static_cast<DDS_Long>(parsed);
    return true;
}

}  // namespace ddsparticipant

// ---- Entity head -------------------------------------------------------------------------------

DDS_StatusMask DDS_DomainParticipant_get_status_changesI(DDS_Entity *self) {
    // The cast holds because the entity head sits at offset 0 of the participant, which the
    // static_assert in DomainParticipantImpl.h enforces.
    auto *p = reinterpret_cast<DDS_DomainParticipant *>(self);
    // A refused call answers an empty mask, which looks the same as no changes; the log entry is
    // the one difference.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(p->globals, p->table_ea, nullptr,
                                                          DDS_DomainParticipant_get_workerI(p))) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_get_status_changesI", DDS_LOG_ILLEGAL_OPERATION, 0);
        return 0;
    }
    return DDS_StatusMask_from_presentation_maskI(
        PRESParticipant_getStatusChanges(p->transports.presentation.participant));
}

DDS_Boolean DDS_DomainParticipant_is_enabledI(DDS_Entity *self) {
    return ddsparticipant::isEnabled(reinterpret_cast<DDS_DomainParticipant *>(self)) ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}

DDS_InstanceHandle_t DDS_DomainParticipant_get_instance_handleI(DDS_Entity *self) {
    // Starts as nil so that the returned handle is defined even if the core writes nothing into
    // it.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    PRESParticipant_getInstanceHandle(
        reinterpret_cast<DDS_DomainParticipant *>(self)->transports.presentation.participant, &handle);
    return handle;
}

DDS_ReturnCode_t DDS_DomainParticipant_set_workerI(DDS_DomainParticipant *self, REDAWorker *worker) {
    return DDS_DomainParticipantGlobals_set_worker_per_threadI(self->globals, worker);
}

// ---- Internal accessors -------------------------------------------------------------------------

#define DDS_PARTICIPANT_DEFINE_LIMIT_GETTER(FIELD)                                                          \
    extern "C" DDS_C_API DDS_Long DDS_DomainParticipant_get_##FIELD##I(const DDS_DomainParticipant *self) { \
        return self->limits.FIELD;                                                                          \
    }
// Expands to one exported getter for each field in the list: a field X yields
// DDS_DomainParticipant_get_XI, returning limits.X. A limit added to the list gets its getter here
// without further code, but the field must have a type that converts to DDS_Long.
DDS_PARTICIPANT_CACHED_LIMITS(DDS_PARTICIPANT_DEFINE_LIMIT_GETTER)
#undef DDS_PARTICIPANT_DEFINE_LIMIT_GETTER

extern "C" DDS_C_API DDS_UnsignedLong
DDS_DomainParticipant_get_enabled_builtin_channelsI(const DDS_DomainParticipant *self) {
    return self->enabled_builtin_channels;
}
extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_is_fully_enabledI(const DDS_DomainParticipant *self) {
    return ddsparticipant::isEnabled(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
extern "C" DDS_C_API void *DDS_DomainParticipant_get_remote_endpoint_config_listener_user_dataI(
    const DDS_DomainParticipant *self) {
    return self->discovery.remote_endpoint_config_listener_user_data;
}
extern "C" DDS_C_API void DDS_DomainParticipant_set_remote_endpoint_config_listener_user_dataI(
    DDS_DomainParticipant *self, void *user_data) {
    self->discovery.remote_endpoint_config_listener_user_data = user_data;
}
DISCPluginManager *DDS_DomainParticipant_get_discovery_plugin_managerI(const DDS_DomainParticipant *self) {
    return self->discovery.plugin_manager;
}
PRESParticipant *DDS_DomainParticipant_get_presentation_participantI(const DDS_DomainParticipant *self) {
    return self->transports.presentation.participant;
}
OVXEventActiveDatabase *DDS_DomainParticipant_get_active_databaseI(const DDS_DomainParticipant *self) {
    return self->threads.database.active_database;
}
OVXNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(const DDS_DomainParticipant *self) {
    return self->transports.configurator.netio_configurator;
}
MIGRtpsMessageReceiver *DDS_DomainParticipant_get_rtps_receiverI(const DDS_DomainParticipant *self) {
    return self->transports.rtps_receiver;
}
PRESPsService *DDS_DomainParticipant_get_ps_serviceI(const DDS_DomainParticipant *self) { return self->ps_service; }
REDAWorker *DDS_DomainParticipant_get_workerI(const DDS_DomainParticipant *self) {
    // The worker belongs to the calling thread, not to the participant, so the result must not be
    // kept for use on another thread.
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(self->globals);
}
extern "C" DDS_C_API const char *DDS_DomainParticipant_get_thread_participant_id(const DDS_DomainParticipant *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_get_thread_participant_id", DDS_LOG_BAD_PARAMETER_s,
                         "self");
        // A fixed text instead of NULL keeps the result printable. Neither this text nor the
        // participant's own id is the caller's to free.
        return "#####";
    }
    return self->transports.presentation.thread_participant_id;
}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_is_transport_enabled(DDS_DomainParticipant *self,
                                                                            DDS_Long classId) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_is_transport_enabled";
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // The lookup below needs both objects. When both are missing the log names the worker. The
    // caller gets false for this failure as well as for a transport class without a plug-in.
    if (worker == nullptr || self->transports.configurator.netio_configurator == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s,
                         worker == nullptr ? "DomainParticipant worker" : "DomainParticipant netio configurator");
        return DDS_BOOLEAN_FALSE;
    }
    return OVXNetioConfigurator_getTransportPluginByClass(self->transports.configurator.netio_configurator, classId,
                                                          worker) != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factoryI(DDS_DomainParticipant *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_get_participant_factoryI", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // A participant that records no factory falls back to the process-wide instance, so the
    // callers below get a factory in either case.
    return self->entity._factory != nullptr ? self->entity._factory : DDS_DomainParticipantFactory_get_instance();
}

REDAExclusiveArea *DDS_DomainParticipant_get_ref_counting_exclusive_area(DDS_DomainParticipant *self, int level,
                                                                         const char *name, bool useTable) {
    if (useTable) {
        return self->table_ea;
    }
    // The new area comes from the participant's factory and has to go back through the matching
    // return function, which destroys it with the same factory.
    return DDS_DomainParticipantFactory_create_EA(DDS_DomainParticipant_get_participant_factoryI(self), level, name);
}

void DDS_DomainParticipant_return_ref_counting_exclusive_area(DDS_DomainParticipant *self, REDAExclusiveArea *area) {
    // The table area is shared by the whole participant, so destroying it here would take the
    // entity lock away from everything else. NULL is accepted, so the result of a failed get can
    // be handed back without a test.
    if (area != nullptr && area != self->table_ea) {
        DDS_DomainParticipantFactory_destroy_EA(DDS_DomainParticipant_get_participant_factoryI(self), area);
    }
}

extern "C" DDS_C_API DDS_Entity *DDS_DomainParticipant_as_entity(DDS_DomainParticipant *self) {
    return ddsparticipant::checkSelf(self, "DDS_DomainParticipant_as_entity") != nullptr ? &self->entity : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_enable(DDS_DomainParticipant *self) {
    if (ddsparticipant::checkSelf(self, "DDS_DomainParticipant_enable") == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_Entity_enable(&self->entity);
}

extern "C" DDS_C_API DDS_DomainId_t DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *self) {
    // The return type leaves no room for a return code, so -1 marks a bad participant.
    return ddsparticipant::checkSelf(self, "DDS_DomainParticipant_get_domain_id") != nullptr ? self->domain_id : -1;
}

extern "C" DDS_C_API DDS_InstanceHandle_t DDS_DomainParticipant_get_instance_handle(DDS_DomainParticipant *self) {
    if (ddsparticipant::checkSelf(self, "DDS_DomainParticipant_get_instance_handle") == nullptr) {
        return DDS_HANDLE_NIL;
    }
    return DDS_DomainParticipant_get_instance_handleI(&self->entity);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_current_time(DDS_DomainParticipant *self,
                                                                             DDS_Time_t *current_time) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_current_time";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (current_time == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "current_time");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNtpTime now{};
    OVXClock *clock = PRESParticipant_getExternalClock(self->transports.presentation.participant);
    // Both a missing clock and a failed reading end here, before current_time is written, so the
    // caller's value stays as it was on any error.
    if (clock == nullptr || !OVXClock_getTime(clock, &now)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "time");
        return DDS_RETCODE_ERROR;
    }
    // The core's NTP time counts fractions of a second in binary, so it goes through the duration
    // conversion to obtain the nanoseconds that DDS_Time_t needs.
    DDS_Duration_t asDuration{};
    DDS_Duration_from_ntp_time(&asDuration, &now);
    current_time->sec = asDuration.sec;
    current_time->nanosec = asDuration.nanosec;
    return DDS_RETCODE_OK;
}

// Changes nothing on any path: a valid participant gets a log entry and NOT_ENABLED, a bad one
// BAD_PARAMETER.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_enable_monitoring(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_enable_monitoring";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "no monitoring library is loaded\n");
    return DDS_RETCODE_NOT_ENABLED;
}
