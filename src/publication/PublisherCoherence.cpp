// The publisher's operations over all its writers at once: coherent sets,
// suspension, and the waits. The core writer group does the work; these
// check, guard and translate.
#include <optional>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/GroupContents.h"
#include "src/publication/PublisherKind.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"

namespace {

// Runs an operation on the publisher's core writer group and answers with a DDS return code. Each
// public function fills a small record with its method name, activity label, core function and an
// order flag, then hands it to callGroup or waitGroup. callGroup passes the parts on to the shared
// group template, while waitGroup takes its own steps: arguments, worker, admission, time
// conversion, core call. No state is kept here between calls; the group used is the one in the
// publisher's record.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// The enabled check and the callback guard with the publisher's area: OK,
// or the refusal (logged).
DDS_ReturnCode_t admit(DDS_Publisher *self, const char *method, REDAWorker *worker) {
    // The flag is atomic, so it is read here without taking the publisher's area. A publisher that
    // is not enabled is refused before the area is looked at, so NOT_ENABLED wins when both checks
    // would fail.
    if (!self->_enabled.load()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(self->_entity._participant), self->_entity._ea, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

// These core functions answer with a bool and have a number as an out-parameter, whereas a
// GroupWait returns its number directly. That difference is why calls and waits have separate
// records and runners.
typedef bool (*GroupOperation)(PRESPsWriterGroup *, std::uint32_t *, REDAWorker *);

struct GroupCall {
    const char *method;
    const char *label;
    GroupOperation operation;
    // Resume checks the publisher before it names its activity.
    bool checkFirst;
};

DDS_ReturnCode_t callGroup(DDS_Publisher *self, const GroupCall &call) {
    return ddsgroup::callGroup<DDS_PublisherKindI>(self, call.method, call.label, call.operation, call.checkFirst);
}

typedef std::uint32_t (*GroupWait)(PRESPsWriterGroup *, const OVXNtpTime *, REDAWorker *);

struct WaitCall {
    const char *method;
    const char *label;
    GroupWait wait;
    // The asynchronous-publishing wait names its activity before its checks.
    bool labelFirst;
};

// Both pointers are checked before either is read, since the worker lookup already goes through
// self. The core wait is reached only after admission, so a refused call returns without waiting.
DDS_ReturnCode_t waitGroup(DDS_Publisher *self, const DDS_Duration_t *maxWait, const WaitCall &call) {
    if (DDS_Argument_isMissingI(self, kSubmodule, call.method, "self") ||
        DDS_Argument_isMissingI(maxWait, kSubmodule, call.method, "timeout")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker is fetched before admission because the legality check needs it, and the same
    // worker is then passed to the core wait.
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, call.method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The optional lets the guard be made at one of two points and still live until the function
    // returns, so the activity covers the core wait. labelFirst selects exactly one of the two
    // emplace calls.
    std::optional<OVXOsapiActivityGuard> activity;
    if (call.labelFirst) {
        activity.emplace(0, call.label);
    }
    const DDS_ReturnCode_t admitted = admit(self, call.method, worker);
    if (admitted != DDS_RETCODE_OK) {
        return admitted;
    }
    if (!call.labelFirst) {
        activity.emplace(0, call.label);
    }
    OVXNtpTime wait{};
    DDS_Duration_to_ntp_time(maxWait, &wait);
    // The core's number is not a DDS return code, so it must pass through coreReason before it
    // reaches the application.
    return ddsparticipant::coreReason(call.wait(self->_group, &wait, worker));
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_begin_coherent_changes(DDS_Publisher *self) {
    return callGroup(self, {"DDS_Publisher_begin_coherent_changes", "BEGIN COHERENT CHANGES",
                            PRESPsWriterGroup_beginCoherentChanges, false});
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_end_coherent_changes(DDS_Publisher *self) {
    return callGroup(self, {"DDS_Publisher_end_coherent_changes", "END COHERENT CHANGES",
                            PRESPsWriterGroup_endCoherentChanges, false});
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_suspend_publications(DDS_Publisher *self) {
    return callGroup(self,
                     {"DDS_Publisher_suspend_publications", "SUSPEND", PRESPsWriterGroup_suspendPublications, false});
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_resume_publications(DDS_Publisher *self) {
    return callGroup(self, {"DDS_Publisher_resume_publications", "RESUME", PRESPsWriterGroup_resumePublications, true});
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_wait_for_acknowledgments(DDS_Publisher *self,
                                                                             const DDS_Duration_t *max_wait) {
    return waitGroup(
        self, max_wait,
        {"DDS_Publisher_wait_for_acknowledgments", "WAIT FOR ACKS", PRESPsWriterGroup_waitForAcknowledgments, false});
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_wait_for_asynchronous_publishing(DDS_Publisher *self,
                                                                                     const DDS_Duration_t *max_wait) {
    return waitGroup(self, max_wait,
                     {"DDS_Publisher_wait_for_asynchronous_publishing", "WAIT FOR ASYNC_PUB",
                      PRESPsWriterGroup_waitForAsynchPub, true});
}
