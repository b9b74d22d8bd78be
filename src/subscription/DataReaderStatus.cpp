// The statuses of a data reader, read from the core reader through one
// getter path.
#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/DataReaderImpl.h"
#include "src/subscription/ReaderStatusConversion.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// Arguments, worker and activity; get reads the core (reset: clear the
// change counts) and converts. A core failure is ERROR.
template <typename Status, typename Get>
DDS_ReturnCode_t getStatus(DDS_DataReader *self, Status *status, DDS_Boolean reset, const char *method,
                           const char *activity, Get get) {
    // This must come first, since the worker lookup and the getter bodies read through self.
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A missing status is refused before the core is asked, so a bad call does not clear the
    // change counts.
    if (DDS_Argument_isMissingI(status, kSubmodule, method, "status")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker belongs to the reader's participant and is handed on to the core getter, so
    // without one the core is not touched.
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The guard needs a name: it then lives until the function returns and spans the core call,
    // where an unnamed temporary would end on this line.
    OVXOsapiActivityGuard guard(0, "GET %s STATUS", activity);
    // A nonzero reset of whatever value counts as true. The callable answers false both when the
    // core read fails and when the conversion does.
    if (!get(reset != DDS_BOOLEAN_FALSE, worker)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, "status");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// One public getter and its _ex form per status; BODY reads `core` with
// `reset` and `worker` and fills `status`.
#define DDS_DATAREADER_STATUS_GETTER(NAME, STATUS, ACTIVITY, ...)                                             \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_##NAME##_status_ex(DDS_DataReader *self,        \
                                                                                STATUS *status,              \
                                                                                DDS_Boolean reset) {         \
        return getStatus(self, status, reset, "DDS_DataReader_get_" #NAME "_status", ACTIVITY,               \
                         [&](bool clear, REDAWorker *worker) __VA_ARGS__);                                        \
    }                                                                                                         \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_##NAME##_status(DDS_DataReader *self,           \
                                                                             STATUS *status) {               \
        return DDS_DataReader_get_##NAME##_status_ex(self, status, DDS_BOOLEAN_TRUE);                        \
    }

// The braces become the body of a lambda that captures self and status by reference, and getStatus
// runs it after its checks. The plain getter passes TRUE for reset and the _ex form lets the
// caller choose. With a total of 5 and a change of 2, the plain getter gives 5 and 2, and a second
// call with no new event gives 5 and 0; an _ex call with FALSE leaves the 2 for the next reader.
// Both forms log under the plain getter's name.
DDS_DATAREADER_STATUS_GETTER(requested_deadline_missed, DDS_RequestedDeadlineMissedStatus, "DEADLINE", {
    PRESRequestedDeadlineMissedStatus core{};
    if (!PRESPsReader_getRequestedDeadlineMissedStatus(self->_reader, &core, clear, worker)) {
        // Leaving before the conversion keeps the caller's status as it was, and getStatus turns
        // the false into ERROR.
        return false;
    }
    *status = DDS_RequestedDeadlineMissedStatus_from_coreI(core);
    return true;
})

DDS_DATAREADER_STATUS_GETTER(requested_incompatible_qos, DDS_RequestedIncompatibleQosStatus, "INCOMPATIBLE QOS", {
    PRESRequestedIncompatibleQosStatus core{};
    return PRESPsReader_getRequestedIncompatibleQosStatus(self->_reader, &core, clear, worker) &&
           DDS_RequestedIncompatibleQosStatus_from_presentation_status(status, &core) == DDS_RETCODE_OK;
})

DDS_DATAREADER_STATUS_GETTER(sample_rejected, DDS_SampleRejectedStatus, "SAMPLE REJECTED", {
    PRESSampleRejectedStatus core{};
    if (!PRESPsReader_getSampleRejectedStatus(self->_reader, &core, clear, worker)) {
        // The core record is a zeroed local, so a failed read ends here and none of it reaches the
        // caller.
        return false;
    }
    *status = DDS_SampleRejectedStatus_from_coreI(core);
    return true;
})

DDS_DATAREADER_STATUS_GETTER(sample_lost, DDS_SampleLostStatus, "SAMPLE LOST", {
    PRESSampleLostStatus core{};
    if (!PRESPsReader_getSampleLostStatus(self->_reader, &core, clear, worker)) {
        return false;
    }
    *status = DDS_SampleLostStatus_from_coreI(core);
    return true;
})

DDS_DATAREADER_STATUS_GETTER(liveliness_changed, DDS_LivelinessChangedStatus, "LIVELINESS CHANGED", {
    PRESLivelinessChangedStatus core{};
    if (!PRESPsReader_getLivelinessChangedStatus(self->_reader, &core, clear, worker)) {
        // This status holds two counts, alive and not alive, each with its own change, and one
        // read fetches all four together.
        return false;
    }
    *status = DDS_LivelinessChangedStatus_from_coreI(core);
    return true;
})

DDS_DATAREADER_STATUS_GETTER(subscription_matched, DDS_SubscriptionMatchedStatus, "SUBSCRIPTION MATCHED", {
    PRESSubscriptionMatchStatus core{};
    if (!PRESPsReader_getSubscriptionMatchStatus(self->_reader, &core, clear, worker)) {
        // Both the total and the current count have a change of their own, so a caller that needs
        // the changes again must use the _ex form without reset.
        return false;
    }
    *status = DDS_SubscriptionMatchedStatus_from_coreI(core);
    return true;
})
