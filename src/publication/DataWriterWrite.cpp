// The untyped write family every typed writer forwards to: write, dispose,
// unregister (plain, with a timestamp, with parameters), register, lookup
// and the key of a handle. One engine checks the arguments, the instance
// handle, the writer's state and the callback guard in the family's order,
// builds the core's write parameters and calls the core writer.
#include <cstring>

#include "core/disc/PluginManager.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/WriteParams.h"
#include "src/infrastructure/entity/EndpointProtection.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"

// Turns untyped DataWriter requests into calls on the writer's core object and turns the core's
// answers into DDS return codes or instance handles. The exported change functions pack their
// arguments into a ChangeCall and pick a kind and form for change(), which validates, builds a
// PRESWriteParams record where one is needed and hands it to the core. Register and lookup share
// instanceOf(), which stamps the handles it returns with the kind that handleCompatible() later
// expects back. Reading a key follows its own shorter sequence. These paths keep no state here
// beyond what they read from the writer.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss = {
    0x0f0403, "ERROR: Bad parameter: %s. Incompatible instance handle. Unexpected '%s'-'%s' instance handle\n"};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// The largest fraction accepted: 999999999 passes, 1000000000 is refused because it is already a
// whole second.
constexpr DDS_UnsignedLong kMaxNanosec = 999999999u;

// Logs and answers in one step, so that a failed check can return this call directly. The result
// is the same code whatever the name.
DDS_ReturnCode_t badParameter(const char *method, const char *name) {
    DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, name);
    return DDS_RETCODE_BAD_PARAMETER;
}

// The kind of handle the writer gives and takes: by its representation and
// its data protection.
DDS_Long expectedHandleKind(const DDS_DataWriter *self) {
    // Adding 1 relies on each secure kind being numbered directly after its plain kind. A change
    // to that numbering breaks both the check of incoming handles and the stamping of outgoing
    // ones.
    return (self->_xcdr2 ? DDS_INSTANCE_HANDLE_KIND_XCDR2 : DDS_INSTANCE_HANDLE_KIND_XCDR) +
           (self->_protection_kind == 2 ? 1 : 0);
}

// Accepts a nil handle as well as one of the writer's own kind, so a caller that needs a real
// instance must test for nil itself. The message describes the handle that was passed, not the one
// expected: an XCDR2 secure handle given to a plain XCDR writer is logged as 'Secure'-'xcdr2'.
bool handleCompatible(const DDS_DataWriter *self, const DDS_InstanceHandle_t *handle, const char *method) {
    const DDS_Long kind = handle->kind;
    if (kind == DDS_INSTANCE_HANDLE_KIND_NIL || kind == expectedHandleKind(self)) {
        return true;
    }
    const bool secure = kind == DDS_INSTANCE_HANDLE_KIND_XCDR_SECURE || kind == DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
    const bool xcdr2 = kind == DDS_INSTANCE_HANDLE_KIND_XCDR2 || kind == DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
    DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss, "handle",
                     secure ? "Secure" : "Non-Secure", xcdr2 ? "xcdr2" : "xcdr");
    return false;
}

bool isNil(const DDS_InstanceHandle_t *handle) { return handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL; }

// The core's handles carry the writer's kind.
DDS_InstanceHandle_t fromCore(const DDS_DataWriter *self, DDS_InstanceHandle_t handle) {
    // Nil must stay nil: stamping a kind on it would make a failed register or lookup look like a
    // usable instance to isNil().
    if (isNil(&handle)) {
        return DDS_HANDLE_NIL;
    }
    // Overwrites whatever kind the core left, so that the handle passes handleCompatible() when
    // the application gives it back to this writer.
    handle.kind = expectedHandleKind(self);
    return handle;
}

bool enabled(DDS_DataWriter *self, const char *method) {
    if (!DDS_Entity_is_enabled(&self->_entity)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled");
        return false;
    }
    return true;
}

// The callback guard with the writer's area (its publisher's).
bool legal(DDS_DataWriter *self, REDAWorker *worker, const char *method) {
    // Needs the worker, so the callers can ask this only after workerOf() has succeeded.
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(self->_entity._participant), self->_entity._ea, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return false;
    }
    return true;
}

// Fetches the two properties that the consistency check of write parameters needs. On false, one
// or both outputs may be unset, so the caller must not use them.
bool readRepresentation(DDS_DataWriter *self, DDS_Boolean *xcdr2, DDS_Long *protection, const char *method) {
    if (DDS_DataWriter_is_xcdr2I(self, xcdr2) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "is_xcdr2");
        return false;
    }
    if (DDS_DataWriter_get_data_protection_kindI(self, protection) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "protection_kind");
        return false;
    }
    return true;
}

// The remote participant's product version as one word (major first);
// false when the participant is not known.
bool remoteProductVersion(DDS_DataWriter *self, const DDS_GUID_t *remoteGuid, DDS_Long *version) {
    const DISCPluginManager *manager = DDS_Entity_participantHeadI(&self->_entity)->disc_manager;
    if (manager == nullptr) {
        return false;
    }
    // The GUID may name an endpoint of the remote participant. Replacing its object id with the
    // participant's keeps the prefix and makes the lookup find the participant that owns the
    // endpoint.
    MIGRtpsGuid participant{};
    DDS_GUID_copy_to_pres_guid(remoteGuid, &participant);
    participant.objectId = MIG_RTPS_ENTITYID_PARTICIPANT;
    DISCParticipantRecordRef ref{};
    if (!DISCPluginManager_getRemoteParticipant(manager, &participant, &ref)) {
        return false;
    }
    const PRESProductVersion &v = ref.record->parameter->productVersion;
    *version = static_cast<DDS_Long>((std::uint32_t{v.major} << 24) | (std::uint32_t{v.minor} << 16) |
                                     (std::uint32_t{v.release} << 8) | std::uint32_t{v.revision});
    DISCParticipantRecordRef_release(&ref);
    return true;
}

// How a call supplies its extras: as separate arguments, as separate arguments plus a source
// timestamp, or inside a DDS_WriteParams_t. The instance functions use the same three forms.
enum class Form { PLAIN, TIMESTAMP, PARAMS };

// One call of the write, dispose or unregister family; its kind and form
// are the engine's template arguments, so that each entry point keeps only
// its own checks.
struct ChangeCall {
    // The entry points fill this struct by position with brace lists. Reordering or inserting a
    // field silently shifts their arguments, as several neighbours are pointers that accept
    // nullptr.
    const char *method;
    // Null when the change names no remote; otherwise change() must find that participant's
    // product version before it writes.
    const DDS_GUID_t *remoteGuid;
    const DDS_SampleIdentity_t *identity;  // plain and timestamp forms
    // May be null for a dispose or unregister that identifies its instance by handle; a write
    // needs it.
    const void *data;
    const DDS_InstanceHandle_t *handle;  // plain and timestamp forms
    const DDS_Time_t *timestamp;         // timestamp form
    // Not const, because change() may write the sample's identity back into it after a successful
    // call.
    DDS_WriteParams_t *params;           // parameters form
};

// Labels the activity context that change() opens around the operation.
const char *activityOf(PRESPsChangeKind kind) {
    return kind == PRES_PS_CHANGE_WRITE ? "WRITE" : kind == PRES_PS_CHANGE_DISPOSE ? "DISPOSE" : "UNREGISTER";
}

// The sample's name in the family's messages.
const char *dataName(PRESPsChangeKind kind) { return kind == PRES_PS_CHANGE_UNREGISTER ? "instance" : "data"; }

// Both failures answer BAD_PARAMETER and differ only in the logged text. For example, {-1, 0} is
// logged as "source_timestamp" and {5, 1000000000} as "inconsistent source_timestamp", while {5,
// 999999999} passes.
DDS_ReturnCode_t checkTimestamp(const DDS_Time_t *timestamp, const char *method) {
    if (timestamp == nullptr || timestamp->sec < 0) {
        return badParameter(method, "source_timestamp");
    }
    // A fraction of a second beyond one second would be carried as a wrong
    // time: refused by every timestamped form.
    if (timestamp->nanosec > kMaxNanosec) {
        return badParameter(method, "inconsistent source_timestamp");
    }
    return DDS_RETCODE_OK;
}

// The checks that run before the worker is taken.
template <PRESPsChangeKind Kind, Form F>
DDS_ReturnCode_t checkArguments(DDS_DataWriter *self, const ChangeCall &c) {
    // The order of these checks decides which error a call with several bad arguments reports. The
    // writer comes first because the later checks read its fields.
    const bool writing = Kind == PRES_PS_CHANGE_WRITE;
    if (DDS_DataWriter_checkI(self, c.method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Only a write is refused here for null data. For the other kinds change() decides, since a
    // handle that is not nil can stand in for the data.
    if (writing && c.data == nullptr) {
        return badParameter(c.method, "data");
    }
    // This branch has to return before the handle checks below: the params entry points leave
    // c.handle null and carry the handle inside params. Its agreement with the writer's
    // representation and protection is left to DDS_WriteParams_is_consistent().
    if (F == Form::PARAMS) {
        if (DDS_Argument_isMissingI(c.params, kSubmodule, c.method, "params")) {
            return DDS_RETCODE_BAD_PARAMETER;
        }
        DDS_Boolean xcdr2 = DDS_BOOLEAN_FALSE;
        DDS_Long protection = 0;
        // Failing to read the writer's own properties is answered with ERROR, not BAD_PARAMETER,
        // as the caller's arguments are not at fault.
        if (!readRepresentation(self, &xcdr2, &protection, c.method)) {
            return DDS_RETCODE_ERROR;
        }
        if (!DDS_WriteParams_is_consistent(c.params, xcdr2, protection)) {
            return badParameter(c.method, "params");
        }
        return DDS_RETCODE_OK;
    }
    // A null pointer is refused, whereas a pointer to a nil handle is valid and means that no
    // instance is named.
    if (DDS_Argument_isMissingI(c.handle, kSubmodule, c.method, "handle")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The write checks its timestamp before the handle, the others after.
    if (writing && F == Form::TIMESTAMP && checkTimestamp(c.timestamp, c.method) != DDS_RETCODE_OK) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!handleCompatible(self, c.handle, c.method)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!writing && F == Form::TIMESTAMP && checkTimestamp(c.timestamp, c.method) != DDS_RETCODE_OK) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// What the core's refusal answers; a shortage is logged here (the core
// leaves the line to the caller on its write path).
DDS_ReturnCode_t refused(std::uint32_t reason, const char *method) {
    // Reasons other than a shortage are translated without a line from here.
    const DDS_ReturnCode_t rc = ddsparticipant::coreReason(reason);
    if (rc == DDS_RETCODE_OUT_OF_RESOURCES) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "the change");
    }
    return rc;
}

// Runs a change from start to end. Arguments are checked first, then the worker is taken, then the
// enabled state is tested; disposes and unregisters next pass the keyed, instance and callback
// guard checks. The core is called either without a record or with one built from the call. Each
// failure returns at once, so the core sees only calls that passed everything before it.
template <PRESPsChangeKind Kind, Form F>
DDS_ReturnCode_t change(DDS_DataWriter *self, const ChangeCall &c) {
    DDS_ReturnCode_t result = checkArguments<Kind, F>(self, c);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, c.method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // A scope object: the activity lasts until the function returns, so the messages logged from
    // here on, such as "not enabled", fall inside it.
    OVXOsapiActivityGuard activity(0, activityOf(Kind));
    if (!enabled(self, c.method)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    // Not null in either form, because checkArguments() has already refused a missing params or
    // handle.
    const DDS_InstanceHandle_t *handle = F == Form::PARAMS ? &c.params->handle : c.handle;
    // A write skips this block, so it is not put through legal() here and an unkeyed type is no
    // obstacle to it.
    if (Kind != PRES_PS_CHANGE_WRITE) {
        // On an unkeyed type the call succeeds with a warning and does nothing. This comes before
        // the next test, so such a writer answers OK even when neither data nor a handle is given.
        if (!self->_keyed) {
            DDSLog_warn(
                kSubmodule, c.method, OVX_LOG_ANY_s,
                Kind == PRES_PS_CHANGE_DISPOSE ? "disposing unkeyed instance" : "unregistering unkeyed instance");
            return DDS_RETCODE_OK;
        }
        // The instance has to come from somewhere: data, a handle that is not nil, or both. The
        // message names the data argument because a nil handle alone is allowed.
        if (c.data == nullptr && isNil(handle)) {
            return badParameter(c.method, dataName(Kind));
        }
        if (!legal(self, worker, c.method)) {
            return DDS_RETCODE_ILLEGAL_OPERATION;
        }
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    // Shortcut for the simplest calls, which skips building a record and passes null for it. All
    // four conditions are needed: an identity, a remote or an instance handle can reach the core
    // only through the record, as can a timestamp or params.
    if (F == Form::PLAIN && c.identity == nullptr && c.remoteGuid == nullptr && isNil(handle)) {
        // Names nothing but its data: the core's defaults are the record's.
        return PRESPsWriter_writeInternal(self->_writer, &reason, Kind, c.data, nullptr, worker)
                   ? DDS_RETCODE_OK
                   : refused(reason, c.method);
    }
    PRESWriteParams record{};
    // The record refers to this variable by address in the timestamp form, so it is declared at
    // function scope to outlive the core call. Moving it into the branch below would leave a
    // dangling pointer.
    OVXNtpTime ntp{};
    PRESCookieBuffer cookie{};
    const DDS_SampleIdentity_t *identity = c.identity;
    if (F == Form::PARAMS) {
        DDS_WriteParams_to_presentation_params(c.params, &record, &ntp, &cookie);
        // An identity equal to the automatic one is treated as none given, so what the conversion
        // put in the record stands. Any other value is copied over it below.
        identity =
            DDS_SampleIdentity_equals(&c.params->identity, &DDS_AUTO_SAMPLE_IDENTITY) ? nullptr : &c.params->identity;
    } else {
        // Starting values for a call without params. The first is replaced if an identity was
        // passed and the product version if a remote was named; the related number keeps this
        // value.
        record.identitySn = {-1, 0xffffffffu};
        record.relatedIdentitySn = {-1, 0xffffffffu};
        record.remoteProductVersion = -1;
        record.handle = handle;
        if (F == Form::TIMESTAMP) {
            DDS_Time_to_ntp_time(c.timestamp, &ntp);
            record.timestamp = &ntp;
        }
    }
    // The core is given a null pointer instead of a pointer to a nil handle. This runs after both
    // branches, so it also replaces a handle set by the params conversion.
    if (isNil(handle)) {
        record.handle = nullptr;
    }
    if (identity != nullptr) {
        DDS_GUID_copy_to_pres_guid(&identity->writer_guid, &record.identityGuid);
        record.identitySn = {identity->sequence_number.high, identity->sequence_number.low};
    }
    // Runs once the record is filled, so that the version found here is not overwritten by the
    // defaults or the conversion. If the participant is not known, the call ends with ERROR and
    // nothing is written.
    if (c.remoteGuid != nullptr && !remoteProductVersion(self, c.remoteGuid, &record.remoteProductVersion)) {
        DDSLog_exception(kSubmodule, c.method, DDS_LOG_GET_FAILURE_s, "remote product version");
        return DDS_RETCODE_ERROR;
    }
    if (!PRESPsWriter_writeInternal(self->_writer, &reason, Kind, c.data, &record, worker)) {
        return refused(reason, c.method);
    }
    // Reached only after the core succeeded, so a failed call leaves the caller's identity as it
    // was. A caller that reuses the same params should note that, if the value copied back is no
    // longer DDS_AUTO_SAMPLE_IDENTITY, the next call treats it as an explicit identity.
    if (F == Form::PARAMS && c.params->write_back_identity) {
        DDS_GUID_copy_from_pres_guid(&c.params->identity.writer_guid, &record.identityGuid);
        c.params->identity.sequence_number.high = record.identitySn.high;
        c.params->identity.sequence_number.low = record.identitySn.low;
    }
    return DDS_RETCODE_OK;
}

// Selects the core call in instanceOf() and the wording of its messages.
enum class InstanceOp { REGISTER, LOOKUP };

// Register (plain, timestamp, parameters) and lookup: DDS_HANDLE_NIL on
// every failure. The plain register and the lookup refuse an unkeyed type;
// the other registers leave it to the core.
DDS_InstanceHandle_t instanceOf(DDS_DataWriter *self, InstanceOp op, Form form, const void *sample,
                                const DDS_Time_t *timestamp, DDS_WriteParams_t *params, const char *method) {
    // Follows a different order from change(): the enabled and keyed tests come before the worker
    // is taken. The functions built on this return only a handle, so the log line is the only
    // thing that tells one failure from another.
    const bool registering = op == InstanceOp::REGISTER;
    // The chain stops at the first failed check, and each check logs its own line. In the
    // timestamp clause badParameter() is called for its message; its result is never OK, so the
    // comparison holds and the chain ends in a nil return.
    if (DDS_DataWriter_checkI(self, method) == nullptr ||
        DDS_Argument_isMissingI(sample, kSubmodule, method, registering ? "instance" : "key_holder") ||
        (form == Form::TIMESTAMP && (timestamp == nullptr || timestamp->sec < 0 || timestamp->nanosec > kMaxNanosec) &&
         badParameter(method, "source_timestamp") != DDS_RETCODE_OK) ||
        (form == Form::PARAMS && DDS_Argument_isMissingI(params, kSubmodule, method, "params"))) {
        return DDS_HANDLE_NIL;
    }
    if (!enabled(self, method)) {
        return DDS_HANDLE_NIL;
    }
    // A lookup is made with the plain form too, so this test covers it.
    if (form == Form::PLAIN && !self->_keyed) {
        DDSLog_warn(kSubmodule, method, OVX_LOG_ANY_s,
                    registering ? "registering unkeyed instance" : "lookup instance for unkeyed type");
        return DDS_HANDLE_NIL;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, method);
    if (worker == nullptr || !legal(self, worker, method)) {
        return DDS_HANDLE_NIL;
    }
    // Starts as nil so that a core call that leaves it alone yields nil to the caller.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    if (registering) {
        std::uint32_t reason = PRES_RETCODE_OK;
        PRESPsWriter_registerInstance(self->_writer, &reason, &handle, sample, worker);
    } else {
        PRESPsWriter_lookupInstance(self->_writer, &handle, sample, worker);
    }
    handle = fromCore(self, handle);
    // Stores the result in params so that they can name the instance in a later call. A core call
    // that gives no handle stores nil here, while the earlier returns above leave params->handle
    // untouched.
    if (params != nullptr) {
        params->handle = handle;
    }
    return handle;
}

}  // namespace

// ---- Representation --------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_is_xcdr2I(DDS_DataWriter *self, DDS_Boolean *is_xcdr2) {
    static const char *const METHOD_NAME = "DDS_DataWriter_is_xcdr2I";
    // Arguments are tested by name before the field is read, so a null self or output gives
    // BAD_PARAMETER and a log line.
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(is_xcdr2, kSubmodule, METHOD_NAME, "is_xcdr2")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *is_xcdr2 = self->_xcdr2 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_data_protection_kindI(DDS_DataWriter *self,
                                                                               DDS_Long *protection_kind) {
    // The conditional only avoids reading a field through a null self. The pointer itself is still
    // passed on, with 0 in place of the kind.
    return DDS_Endpoint_report_protection_kindI(self, self != nullptr ? self->_protection_kind : 0, protection_kind,
                                                kSubmodule, "DDS_DataWriter_get_data_protection_kindI");
}

// ---- Writes, disposes, unregisters -------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_write_untyped_generalI(DDS_DataWriter *self,
                                                                            const DDS_GUID_t *remote_guid,
                                                                            const DDS_SampleIdentity_t *identity,
                                                                            const void *data,
                                                                            const DDS_InstanceHandle_t *handle) {
    // The two trailing nulls are the timestamp and the params, which this form never reads. The
    // handle may be nil but its pointer may not be null.
    return change<PRES_PS_CHANGE_WRITE, Form::PLAIN>(
        self, {"DDS_DataWriter_write_untyped_generalI", remote_guid, identity, data, handle, nullptr, nullptr});
}

// A bad timestamp is reported ahead of an incompatible handle here; the dispose and unregister
// counterparts report the handle first.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_write_w_timestamp_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const DDS_SampleIdentity_t *identity, const void *data,
    const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) {
    return change<PRES_PS_CHANGE_WRITE, Form::TIMESTAMP>(
        self, {"DDS_DataWriter_write_w_timestamp_untyped_generalI", remote_guid, identity, data, handle,
               source_timestamp, nullptr});
}

// Identity and handle are passed as null because both are taken from params, which may also
// receive the identity on return.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_write_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                                     const DDS_GUID_t *remote_guid,
                                                                                     const void *data,
                                                                                     DDS_WriteParams_t *params) {
    return change<PRES_PS_CHANGE_WRITE, Form::PARAMS>(
        self, {"DDS_DataWriter_write_w_params_untyped_generalI", remote_guid, nullptr, data, nullptr, nullptr, params});
}

// Accepts null data if the handle is not nil. With both missing, a keyed writer answers
// BAD_PARAMETER and an unkeyed one OK with a warning.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_dispose_untyped_generalI(DDS_DataWriter *self,
                                                                              const DDS_GUID_t *remote_guid,
                                                                              const DDS_SampleIdentity_t *identity,
                                                                              const void *data,
                                                                              const DDS_InstanceHandle_t *handle) {
    return change<PRES_PS_CHANGE_DISPOSE, Form::PLAIN>(
        self, {"DDS_DataWriter_dispose_untyped_generalI", remote_guid, identity, data, handle, nullptr, nullptr});
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_dispose_w_timestamp_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const DDS_SampleIdentity_t *identity, const void *data,
    const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) {
    return change<PRES_PS_CHANGE_DISPOSE, Form::TIMESTAMP>(
        self, {"DDS_DataWriter_dispose_w_timestamp_untyped_generalI", remote_guid, identity, data, handle,
               source_timestamp, nullptr});
}

// The instance comes from data or from params->handle, and at least one of them must be given on a
// keyed writer.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_dispose_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                                       const DDS_GUID_t *remote_guid,
                                                                                       const void *data,
                                                                                       DDS_WriteParams_t *params) {
    return change<PRES_PS_CHANGE_DISPOSE, Form::PARAMS>(self, {"DDS_DataWriter_dispose_w_params_untyped_generalI",
                                                               remote_guid, nullptr, data, nullptr, nullptr, params});
}

// Has no identity argument, so the engine gets null for it. The instance sample travels in the
// data field and may be null if the handle names the instance.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_unregister_instance_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const void *instance, const DDS_InstanceHandle_t *handle) {
    return change<PRES_PS_CHANGE_UNREGISTER, Form::PLAIN>(
        self, {"DDS_DataWriter_unregister_instance_untyped_generalI", remote_guid, nullptr, instance, handle, nullptr,
               nullptr});
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const void *instance, const DDS_InstanceHandle_t *handle,
    const DDS_Time_t *source_timestamp) {
    return change<PRES_PS_CHANGE_UNREGISTER, Form::TIMESTAMP>(
        self, {"DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI", remote_guid, nullptr, instance,
               handle, source_timestamp, nullptr});
}

// Unlike the other two unregister functions, this one can carry an explicit identity, through
// params->identity.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_params_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const void *instance, DDS_WriteParams_t *params) {
    return change<PRES_PS_CHANGE_UNREGISTER, Form::PARAMS>(
        self, {"DDS_DataWriter_unregister_instance_w_params_untyped_generalI", remote_guid, nullptr, instance, nullptr,
               nullptr, params});
}

// ---- Instances -----------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_register_instance_untypedI(DDS_DataWriter *self,
                                                                                    const void *instance) {
    return instanceOf(self, InstanceOp::REGISTER, Form::PLAIN, instance, nullptr, nullptr,
                      "DDS_DataWriter_register_instance_untypedI");
}

extern "C" DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_timestamp_untypedI(
    DDS_DataWriter *self, const void *instance, const DDS_Time_t *source_timestamp) {
    return instanceOf(self, InstanceOp::REGISTER, Form::TIMESTAMP, instance, source_timestamp, nullptr,
                      "DDS_DataWriter_register_instance_w_timestamp_untypedI");
}

// On success the new handle is both returned and stored in params->handle, so the same params can
// go straight into a write of that instance.
extern "C" DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_params_untypedI(
    DDS_DataWriter *self, const void *instance, DDS_WriteParams_t *params) {
    return instanceOf(self, InstanceOp::REGISTER, Form::PARAMS, instance, nullptr, params,
                      "DDS_DataWriter_register_instance_w_params_untypedI");
}

// The key holder is only read, as the sample whose instance is sought. Nil is returned both when
// the core gives no handle and when a check fails; only a failed check is logged here.
extern "C" DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_lookup_instance_untypedI(DDS_DataWriter *self,
                                                                                  const void *key_holder) {
    return instanceOf(self, InstanceOp::LOOKUP, Form::PLAIN, key_holder, nullptr, nullptr,
                      "DDS_DataWriter_lookup_instance_untypedI");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_key_value_untypedI(DDS_DataWriter *self, void *key_holder,
                                                                            const DDS_InstanceHandle_t *handle) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_key_value_untypedI";
    // The writer check must stay first and the null test of the handle must stay ahead of
    // handleCompatible(), which reads the handle's kind.
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(key_holder, kSubmodule, METHOD_NAME, "key_holder") ||
        DDS_Argument_isMissingI(handle, kSubmodule, METHOD_NAME, "handle") ||
        !handleCompatible(self, handle, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!enabled(self, METHOD_NAME)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    // Answers OK without touching key_holder, so for an unkeyed type success does not mean that a
    // key was filled in.
    if (!self->_keyed) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "get key for unkeyed type");
        return DDS_RETCODE_OK;
    }
    // handleCompatible() lets nil through, but there is no key to read without an instance. Coming
    // after the keyed test, this refuses nil only for keyed writers.
    if (isNil(handle)) {
        return badParameter(METHOD_NAME, "handle");
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!legal(self, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    // A failure is translated directly and not through refused(), so a shortage here returns its
    // code without the extra log line about a change.
    if (!PRESPsWriter_getKey(self->_writer, &reason, key_holder, handle, worker)) {
        return ddsparticipant::coreReason(reason);
    }
    return DDS_RETCODE_OK;
}
