// Network capture of participants: the process-wide switch, each
// participant's capture, which its network configurator keeps, and the
// capture of every participant of the process at once.
//
// Locks: the operations for every participant hold the participant
// globals' mutex while they walk the factories and their participants
// (which takes each factory's mutex). The file-name prefix and the started
// flag have a leaf mutex of their own, so that a participant's enable,
// which runs under its own locks, reads them without the globals' mutex.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/netio/Capture.h"
#include "core/netio/Configurator.h"
#include "core/reda/InlineList.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_utility.h"
#include "src/domain/DomainService.h"
#include "src/domain/ParticipantAccess.h"
#include "src/ext/ExtLog.h"
#include "src/ext/Utility.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/Arguments.h"

namespace {

using ddsext::kPreconditionNotMet;
using ddsext::kSubmodule;

// Logged by captureOf when a participant's configurator holds no capture.
const OVXLogMessageTemplate kCaptureNotEnabled = {
    0x0f0e08,
    "!get network capture manager for DomainParticipant. Network capture must be enabled before creating the "
    "DomainParticipant\n"};

// The participant's capture, or NULL (logged).
OVXNetioCapture *captureOf(DDS_DomainParticipant *participant, const char *method) {
    // The missing argument is logged by the check itself, so every NULL returned from here already
    // has its message and callers just return false.
    if (DDS_Argument_isMissingI(participant, kSubmodule, method, "participant")) {
        return nullptr;
    }
    OVXNetioConfigurator *netio = DDS_DomainParticipant_get_netio_configuratorI(participant);
    if (netio == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "facade");
        return nullptr;
    }
    OVXNetioCapture *capture = OVXNetioConfigurator_getCapture(netio);
    if (capture == nullptr) {
        DDSLog_exception(kSubmodule, method, kCaptureNotEnabled, 0);
    }
    return capture;
}

// The capture of every participant: the file-name prefix and whether it
// runs.
struct CaptureGlobals {
    // Guards prefix and started. It is not recursive and getFilename takes it, so it must be
    // released before anything that may ask for a file name.
    std::mutex mutex;
    // The prefix in use until the first process-wide start replaces it. Neither stop nor disable
    // puts this text back.
    char prefix[512] = "NetworkCaptureFile";
    // True from a process-wide start until a stop that succeeds for every participant, or until
    // capture is disabled. Captures started for a single participant do not change it.
    bool started = false;
};
// The static is built on the first call, which C++ makes thread-safe, so no code depends on the
// order in which files are initialized.
CaptureGlobals &captureGlobals() {
    static CaptureGlobals globals;
    return globals;
}

const char *const kMustBeEnabled = "network capture must be enabled first";

// Guard of the process-wide operations. The operations for one participant do not call it; they
// find out through captureOf whether there is a capture to work on.
bool captureEnabled(const char *method) {
    if (!OVXNetioCap_isNetworkCaptureEnabled()) {
        DDSLog_exception(kSubmodule, method, kPreconditionNotMet, kMustBeEnabled);
        return false;
    }
    return true;
}

// The CPU settings a capture thread cannot honour are only warned about.
void warnThreadSettings(const KLUV_Utility_NetworkCaptureParams_t &params, const char *method) {
    // Tests the sequence's maximum, not its length, so a list that has reserved room but holds no
    // element is warned about too.
    if (DDS_LongSeq_get_maximum(&params.thread_settings.cpu_list) > 0) {
        DDSLog_warn(kSubmodule, method, OVX_LOG_ANY_s, "DDS_ThreadSettings_t::cpu_list not supported");
    }
    if (params.thread_settings.cpu_rotation != 0) {
        DDSLog_warn(kSubmodule, method, OVX_LOG_ANY_s, "DDS_ThreadSettings_t::cpu_rotation not supported");
    }
}

// Turns the public parameters into the core's flat form. The list of transports becomes one
// comma-separated string, so "udpv4" and "shmem" give "udpv4,shmem"; a result that cannot be
// written to the fixed buffer fails the conversion. CPU list and rotation have no counterpart
// here, which is why warnThreadSettings speaks up about them.
bool toCore(const KLUV_Utility_NetworkCaptureParams_t &params, OVXNetioCapParams *core) {
    *core = OVXNetioCapParams{};
    if (DDS_StringSeq_to_delimited_string(&params.transports, core->transports, sizeof(core->transports), ',') !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, "KLUV_Utility_NetworkCaptureParams_t_to_core",
                         DDS_LOG_COPY_FAILURE_s, "StringSeq to delimited string");
        return false;
    }
    core->content_mask = params.content_mask;
    core->traffic_mask = params.traffic_mask;
    // Reduced to exactly 1 or 0, whatever nonzero value the caller used for true.
    core->content_flag = params.content_flag ? 1u : 0u;
    core->thread_mask = params.thread_settings.mask;
    core->thread_priority = params.thread_settings.priority;
    core->thread_stack_size = params.thread_settings.stack_size;
    core->queue_size = params.queue_size;
    return true;
}

// The core's defaults as a record that starts from the default constant.
bool defaultsFromCore(KLUV_Utility_NetworkCaptureParams_t *params, const char *method) {
    OVXNetioCapParams core{};
    if (!OVXNetioCapManager_getDefaultParams(&core)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, "network capture default parameters");
        return false;
    }
    // The sequences must be initialized before the transports are split into them. This step also
    // gives the CPU settings, which the core's parameters lack, their default values.
    KLUV_Utility_NetworkCaptureParams_t_initialize(params);
    // Reverses the joining done in toCore: "udpv4,shmem" becomes a list of two strings.
    if (DDS_StringSeq_from_delimited_string(&params->transports, core.transports, ',') != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s,
                         "KLUV_Utility_NetworkCaptureParams_t from OVXNetioCapParams");
        return false;
    }
    params->content_mask = core.content_mask;
    params->traffic_mask = core.traffic_mask;
    params->content_flag = core.content_flag != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    params->thread_settings.mask = core.thread_mask;
    params->thread_settings.priority = core.thread_priority;
    params->thread_settings.stack_size = core.thread_stack_size;
    params->queue_size = core.queue_size;
    return true;
}

// Converts and installs the parameters as the core's defaults. Failures are logged both here and
// in toCore, so one bad transport list produces more than one message.
bool setDefaults(const KLUV_Utility_NetworkCaptureParams_t &params, const char *method) {
    OVXNetioCapParams core{};
    if (!toCore(params, &core)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, "from network capture parameters to property");
        return false;
    }
    if (!OVXNetioCapManager_setDefaultParams(&core)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s,
                         "error setting the default parameters for network capture");
        return false;
    }
    return true;
}

enum class Operation { Start, Stop, Pause, Resume };

// Applies one operation to one participant through the public functions, which log their own
// failures. A participant that has no capture, because it was created before capture was enabled,
// makes the operation fail. Start leaves the switch, as it needs a file name and must not disturb
// a capture that is already running.
bool runForParticipant(DDS_DomainParticipant *participant, Operation operation, const char *method) {
    switch (operation) {
        case Operation::Stop:
            return KLUV_Utility_stop_network_capture_for_participant(participant);
        case Operation::Pause:
            return KLUV_Utility_pause_network_capture_for_participant(participant);
        case Operation::Resume:
            return KLUV_Utility_resume_network_capture_for_participant(participant);
        case Operation::Start:
            break;
    }
    // A participant already capturing (its enable started it, or the
    // application did) keeps its file.
    OVXNetioConfigurator *netio = DDS_DomainParticipant_get_netio_configuratorI(participant);
    // Counts as success, so a walk that meets a participant already capturing does not report an
    // error.
    if (netio != nullptr && OVXNetioCapture_isStarted(OVXNetioConfigurator_getCapture(netio))) {
        return true;
    }
    char filename[512] = {};
    if (!KLUV_Utility_NetworkCapture_getFilename(filename, sizeof(filename), participant)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s,
                         "participant network capture filename. Could not start capturing for this participant.");
        // A participant without a usable file name is logged but does not turn the result of the
        // walk into a failure.
        return true;
    }
    return KLUV_Utility_start_network_capture_for_participant(participant, filename);
}

// Runs operation for every participant of every factory; the caller holds
// the globals' mutex. A failure is logged and the walk goes on.
bool runForAllParticipants(DDS_DomainParticipantGlobals *globals, Operation operation, const char *method) {
    bool result = true;
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&globals->factoryList); n != nullptr; n = n->next) {
        auto *factory =
            static_cast<DDS_DomainParticipantFactory *>(reinterpret_cast<REDAInlineListUserDataNode *>(n)->userData);
        DDS_DomainParticipantSeq participants = DDS_SEQUENCE_INITIALIZER;
        if (DDS_DomainParticipantFactory_get_participants(factory, &participants) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_DomainParticipantSeq_get_length(&participants); ++i) {
                // The result only ever goes from true to false, so one failing participant is
                // remembered while the remaining ones still get their turn.
                if (!runForParticipant(DDS_DomainParticipantSeq_get(&participants, i), operation, method)) {
                    DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s,
                                     "failed to run network capture operation for participant");
                    result = false;
                }
            }
        }
        // Each factory gets a sequence of its own, which is released here on every pass, whether
        // or not the participants could be fetched.
        DDS_DomainParticipantSeq_finalize(&participants);
    }
    return result;
}

// Runs body (globals) under the participant globals' mutex.
template <typename Body>
bool underGlobals(const char *method, Body body) {
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    if (DDS_DomainParticipantGlobals_lock(globals) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "lock globals");
        return false;
    }
    bool result = body(globals);
    if (DDS_DomainParticipantGlobals_unlock(globals) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "unlock globals");
        result = false;
    }
    return result;
}

// Common path of stop, pause and resume. Stop depends on the started flag, while pause and resume
// do not look at it and so also reach captures that were started for a single participant.
bool forAll(Operation operation, const char *method, const char *failure) {
    if (!captureEnabled(method)) {
        return false;
    }
    const bool result = underGlobals(method, [&](DDS_DomainParticipantGlobals *globals) {
        CaptureGlobals &capture = captureGlobals();
        if (operation == Operation::Stop) {
            std::lock_guard<std::mutex> lock(capture.mutex);
            // Without a process-wide start there is nothing to undo: stop succeeds without a walk,
            // and captures started for single participants go on running.
            if (!capture.started) {
                return true;
            }
        }
        const bool done = runForAllParticipants(globals, operation, method);
        // The flag is cleared only when every participant stopped. After a partial failure it
        // stays true, so calling stop again walks the participants once more instead of returning
        // early.
        if (operation == Operation::Stop && done) {
            std::lock_guard<std::mutex> lock(capture.mutex);
            capture.started = false;
        }
        return done;
    });
    if (!result) {
        // Logged in addition to the messages for each participant, as the summary for the whole
        // operation.
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, failure);
    }
    return result;
}

// The version "major.minor.release.revision" as one comparable number;
// false when value does not parse.
bool versionOf(const char *value, unsigned long long *out) {
    unsigned parts[4] = {0, 0, 0, 0};
    int used = 0;
    const int n = std::sscanf(value, "%u.%u.%u.%u%n", &parts[0], &parts[1], &parts[2], &parts[3], &used);
    // One number is enough to count as a version. When there is none, *out keeps its old value.
    if (n < 1) {
        return false;
    }
    *out = 0;
    for (unsigned part : parts) {
        *out = (*out << 16) | (part & 0xffffu);
    }
    return true;
}

}  // namespace

// Builds the name as prefix plus a decimal id taken from the participant's instance handle, which
// keeps the files of different participants apart. It takes the capture mutex, so the caller must
// not hold it.
bool KLUV_Utility_NetworkCapture_getFilename(char *buffer, std::size_t size, DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "KLUV_Utility_NetworkCapture_getFilename";
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
    } else {
        handle = DDS_DomainParticipant_get_instance_handle(participant);
    }
    const DDS_Octet *v = handle.key_hash.value;
    // Octets 8 to 11 are read with the first as the highest: 0, 0, 1, 2 give 258, so the prefix
    // "run_GUID-" leads to "run_GUID-258". Each octet is widened before the shift, so a large
    // first octet does not overflow an int.
    const unsigned long instanceId = (static_cast<unsigned long>(v[8]) << 24) |
                                     (static_cast<unsigned long>(v[9]) << 16) |
                                     (static_cast<unsigned long>(v[10]) << 8) | v[11];
    char prefix[512];
    {
        CaptureGlobals &capture = captureGlobals();
        std::lock_guard<std::mutex> lock(capture.mutex);
        // The prefix is copied out under the lock and formatted afterwards, so a start that
        // changes it at the same moment cannot leave a mix of two names.
        std::memcpy(prefix, capture.prefix, sizeof(prefix));
    }
    const int written = buffer == nullptr ? -1 : std::snprintf(buffer, size, "%s%lu", prefix, instanceId);
    // snprintf returns the length the full text needs, without the terminator. A result equal to
    // size therefore already means the name was cut, and a cut name is refused because its id
    // would be incomplete.
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s,
                         "network capture participant filename in get operation");
        return false;
    }
    return true;
}

void KLUV_Utility_NetworkCapture_logIsShmemInboundPidSupported(const DDS_PropertyQosPolicy *properties) {
    static const char *const METHOD_NAME = "KLUV_Utility_NetworkCapture_logIsShmemInboundPidSupported";
    unsigned long long version = 0;
    // The version assumed when the property is absent or has no value. It lies below the limit, so
    // a participant that sets nothing gets the warning if shared memory is captured.
    versionOf("6.0.0.0", &version);
    // The lookup takes a non-const policy, hence the cast; the property it returns is only read
    // here.
    const DDS_Property_t *p = properties != nullptr ? DDS_PropertyQosPolicyHelper_lookup_property(
                                                          const_cast<DDS_PropertyQosPolicy *>(properties),
                                                          "dds.transport.minimum_compatibility_version")
                                                    : nullptr;
    if (p != nullptr && p->value != nullptr && !versionOf(p->value, &version)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_ss,
                         "dds.transport.minimum_compatibility_version", p->value);
        versionOf("6.0.0.0", &version);
    }
    unsigned long long needed = 0;
    versionOf("6.1.0.0", &needed);
    OVXNetioCapParams core{};
    // An empty transport string is treated as covering shared memory too. The other test is a
    // substring search, so any entry that contains "shmem" matches. With the property at "6.1" the
    // versions are equal and nothing is logged.
    if (version < needed && OVXNetioCapManager_getDefaultParams(&core) &&
        (core.transports[0] == '\0' || std::strstr(core.transports, "shmem") != nullptr)) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s,
                    "When using Network Capture, it is recommended to use a transport minimum compatibility version "
                    "equal or larger to 6.1.0. Otherwise, the source PID for inbound traffic will not be populated. "
                    "For more information see the property dds.transport.minimum_compatibility_version");
    }
}

// Called through the domain service registered at the end of the file. It returns nothing: a
// failure here is logged and the participant is enabled all the same.
void KLUV_Utility_NetworkCapture_onParticipantEnabledI(DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_enableI";
    if (!OVXNetioCap_isNetworkCaptureEnabled()) {
        return;
    }
    {
        CaptureGlobals &capture = captureGlobals();
        std::lock_guard<std::mutex> lock(capture.mutex);
        // Only a process-wide start makes new participants capture by themselves; capture being
        // enabled is not enough. The lock ends with this block because getFilename below takes the
        // same mutex.
        if (!capture.started) {
            return;
        }
    }
    KLUV_Utility_NetworkCapture_logIsShmemInboundPidSupported(
        &DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant))->property);
    char filename[512] = {};
    if (!KLUV_Utility_NetworkCapture_getFilename(filename, sizeof(filename), participant)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s,
                         "capture filename during participant creation");
        return;
    }
    // Only the file name is passed on, so the capture parameters can come from nothing but the
    // core's defaults, which a process-wide start sets before it raises the flag.
    if (!KLUV_Utility_start_network_capture_for_participant(participant, filename)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "network capture could not be started for the participant. Participant will still be "
                         "created");
    }
}

extern "C" {

// Captures both directions, with no content mask set and the content flag off. Make working copies
// with the initialize function rather than by plain assignment, so that each copy gets sequences
// of its own.
const KLUV_Utility_NetworkCaptureParams_t KLUV_UTILITY_NETWORK_CAPTURE_PARAMETERS_DEFAULT = {
    DDS_SEQUENCE_INITIALIZER,
    0u,
    OVX_NETIO_CAP_TRAFFIC_OUTBOUND | OVX_NETIO_CAP_TRAFFIC_INBOUND,
    DDS_BOOLEAN_FALSE,
    {DDS_THREAD_SETTINGS_STDIO, DDS_THREAD_PRIORITY_DEFAULT, DDS_THREAD_STACK_SIZE_DEFAULT, DDS_SEQUENCE_INITIALIZER,
     DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0},
    2097152};

// Meant for storage that holds no live sequences: the assignment overwrites the old members
// without releasing them. A record already in use has to be finalized first.
DDS_C_API void KLUV_Utility_NetworkCaptureParams_t_initialize(KLUV_Utility_NetworkCaptureParams_t *params) {
    if (params == nullptr) {
        DDSLog_exception(kSubmodule, "KLUV_Utility_NetworkCaptureParams_t_initialize", DDS_LOG_BAD_PARAMETER_s,
                         "params");
        return;
    }
    *params = KLUV_UTILITY_NETWORK_CAPTURE_PARAMETERS_DEFAULT;
    // The assignment has copied the constant's sequence members bit by bit; initializing both
    // again gives this record independent, empty sequences.
    DDS_StringSeq_initialize(&params->transports);
    DDS_LongSeq_initialize(&params->thread_settings.cpu_list);
}

// The target must be initialized, because its sequences are reused for the copy. On failure NULL
// is returned and the target still needs finalizing, as its transports may already be the new
// ones.
DDS_C_API KLUV_Utility_NetworkCaptureParams_t *KLUV_Utility_NetworkCaptureParams_t_copy(
    KLUV_Utility_NetworkCaptureParams_t *dst, const KLUV_Utility_NetworkCaptureParams_t *src) {
    static const char *const METHOD_NAME = "KLUV_Utility_NetworkCaptureParams_t_copy";
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "dst" : "src");
        return nullptr;
    }
    // The two sequence copies can fail, so they come first; the plain members are written only
    // when both have succeeded.
    if (DDS_StringSeq_copy(&dst->transports, &src->transports) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "transports");
        return nullptr;
    }
    if (DDS_LongSeq_copy(&dst->thread_settings.cpu_list, &src->thread_settings.cpu_list) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "cpu_list");
        return nullptr;
    }
    dst->content_mask = src->content_mask;
    dst->traffic_mask = src->traffic_mask;
    dst->content_flag = src->content_flag;
    dst->thread_settings.mask = src->thread_settings.mask;
    dst->thread_settings.priority = src->thread_settings.priority;
    dst->thread_settings.stack_size = src->thread_settings.stack_size;
    dst->thread_settings.cpu_rotation = src->thread_settings.cpu_rotation;
    dst->thread_settings.num_uses = src->thread_settings.num_uses;
    dst->queue_size = src->queue_size;
    return dst;
}

DDS_C_API void KLUV_Utility_NetworkCaptureParams_t_finalize(KLUV_Utility_NetworkCaptureParams_t *params) {
    static const char *const METHOD_NAME = "KLUV_Utility_NetworkCaptureParams_t_finalize";
    if (params == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "params");
        return;
    }
    DDS_StringSeq_finalize(&params->transports);
    // A false result is logged as a sequence that does not own its memory, as happens with a
    // loaned buffer.
    if (!DDS_LongSeq_finalize(&params->thread_settings.cpu_list)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SEQUENCE_NOT_OWNER, 0);
    }
}

// The defaults can be changed only while capture is enabled. Otherwise setDefaults is not called
// and the reason has been logged by captureEnabled.
DDS_C_API DDS_Boolean
KLUV_Utility_set_default_network_capture_params(const KLUV_Utility_NetworkCaptureParams_t *params) {
    static const char *const METHOD_NAME = "KLUV_Utility_set_default_network_capture_params";
    if (DDS_Argument_isMissingI(params, kSubmodule, METHOD_NAME, "params")) {
        return DDS_BOOLEAN_FALSE;
    }
    return captureEnabled(METHOD_NAME) && setDefaults(*params, METHOD_NAME) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Starts one capture with parameters of its own, leaving the core's defaults, the shared prefix
// and the started flag alone. The file name is handed over as given, without the "_GUID-" suffix
// or an id.
DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture_w_params_for_participant(
    DDS_DomainParticipant *participant, const char *filename, const KLUV_Utility_NetworkCaptureParams_t *params) {
    static const char *const METHOD_NAME = "KLUV_Utility_start_network_capture_w_params_for_participant";
    if (participant == nullptr || filename == nullptr || params == nullptr) {
        // Names the first missing argument in the order of the parameter list.
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         participant == nullptr ? "participant"
                         : filename == nullptr  ? "filename"
                                                : "utilityParams");
        return DDS_BOOLEAN_FALSE;
    }
    warnThreadSettings(*params, METHOD_NAME);
    OVXNetioCapture *capture = captureOf(participant, METHOD_NAME);
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    OVXNetioCapParams core{};
    if (!toCore(*params, &core)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s,
                         "from KLUV_Utility_NetworkCaptureParams_t to OVXNetioCapParams");
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXNetioCapture_startWithParams(capture, filename, &core)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "network capture could not be started for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Starts every existing participant and arranges for later ones to follow. The steps depend on
// each other: the prefix is stored first, then the defaults, then the flag that newly enabled
// participants look at, and the walk comes last. Whoever sees the flag raised therefore finds the
// matching prefix and parameters.
DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture_w_params(const char *filename,
                                                                  const KLUV_Utility_NetworkCaptureParams_t *params) {
    static const char *const METHOD_NAME = "KLUV_Utility_start_network_capture_w_params";
    if (filename == nullptr || params == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, filename == nullptr ? "filename" : "params");
        return DDS_BOOLEAN_FALSE;
    }
    warnThreadSettings(*params, METHOD_NAME);
    if (!captureEnabled(METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool result = underGlobals(METHOD_NAME, [&](DDS_DomainParticipantGlobals *globals) {
        CaptureGlobals &capture = captureGlobals();
        {
            std::lock_guard<std::mutex> lock(capture.mutex);
            // A second start while the first is still in force succeeds but changes nothing; its
            // file name and parameters are ignored until a stop has cleared the flag.
            if (capture.started) {
                return true;
            }
            // The name is cut to leave room for the suffix and the id.
            std::snprintf(capture.prefix, sizeof(capture.prefix), "%.500s_GUID-", filename);
        }
        // Must come before the walk, which starts each participant by file name alone and so has
        // no other way to hand over the parameters. If it fails, started is still false and no
        // participant has been touched.
        if (!setDefaults(*params, METHOD_NAME)) {
            return false;
        }
        // Set first, so that a participant enabled during the walk starts
        // its own capture; the walk leaves it as it is.
        {
            std::lock_guard<std::mutex> lock(capture.mutex);
            capture.started = true;
        }
        // The capture mutex is free again at this point, as the walk reaches getFilename, which
        // locks it. When some participants fail, the flag stays up, so a later stop still reaches
        // those that did start.
        if (!runForAllParticipants(globals, Operation::Start, METHOD_NAME)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "error starting network capture for all participants");
            return false;
        }
        return true;
    });
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Reads the core's current defaults and passes them to the variant with parameters, so values set
// earlier through KLUV_Utility_set_default_network_capture_params apply here.
DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture(const char *filename) {
    static const char *const METHOD_NAME = "KLUV_Utility_start_network_capture";
    if (DDS_Argument_isMissingI(filename, kSubmodule, METHOD_NAME, "filename")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!captureEnabled(METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    KLUV_Utility_NetworkCaptureParams_t params;
    const bool result =
        defaultsFromCore(&params, METHOD_NAME) && KLUV_Utility_start_network_capture_w_params(filename, &params);
    KLUV_Utility_NetworkCaptureParams_t_finalize(&params);
    if (!result) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "start network capture for all participants. There was at least one participant that could "
                         "not be started");
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Passes its own name on, so that the log shows the public function and not the shared helper.
DDS_C_API DDS_Boolean KLUV_Utility_stop_network_capture(void) {
    return forAll(Operation::Stop, "KLUV_Utility_stop_network_capture",
                  "stop network capture for all participants. There was at least one participant that could not be "
                  "stopped")
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean KLUV_Utility_pause_network_capture(void) {
    return forAll(Operation::Pause, "KLUV_Utility_pause_network_capture",
                  "pause network capture for all participants. There was at least one participant that could not be "
                  "paused")
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean KLUV_Utility_resume_network_capture(void) {
    return forAll(Operation::Resume, "KLUV_Utility_resume_network_capture",
                  "resume network capture for all participants. There was at least one participant that could not be "
                  "resumed")
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// While enabled, capture holds a reference on the participant globals,
// whose factory list the operations for every participant walk.
DDS_C_API DDS_Boolean KLUV_Utility_enable_network_capture(void) {
    static const char *const METHOD_NAME = "KLUV_Utility_enable_network_capture";
    // The switch refuses a second enable before another reference is taken, so repeated calls do
    // not pile up references that a single disable could not give back.
    if (!OVXNetioCap_enableNetworkCapture()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kPreconditionNotMet, "network capture is already enabled");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_disable_network_capture(void) {
    static const char *const METHOD_NAME = "KLUV_Utility_disable_network_capture";
    // Refused while capture is off, so the reference released below is one that an earlier enable
    // took.
    if (!OVXNetioCap_disableNetworkCapture()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kPreconditionNotMet, kMustBeEnabled);
        return DDS_BOOLEAN_FALSE;
    }
    {
        // Enabled again later, capture starts for no participant by itself.
        CaptureGlobals &capture = captureGlobals();
        std::lock_guard<std::mutex> lock(capture.mutex);
        capture.started = false;
    }
    // Last, because the operations for every participant need the globals: the switch is already
    // off, so a new one is turned away before it gets to walk the factories.
    if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "participant globals");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture_for_participant(DDS_DomainParticipant *participant,
                                                                         const char *filename) {
    static const char *const METHOD_NAME = "KLUV_Utility_start_network_capture_for_participant";
    // The file name is reported only when the participant is present. With both missing, captureOf
    // reports the participant, which keeps the order of the arguments.
    if (participant != nullptr && filename == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "filename");
        return DDS_BOOLEAN_FALSE;
    }
    // From here on the participant may still be NULL; captureOf handles that case and logs it.
    OVXNetioCapture *capture = captureOf(participant, METHOD_NAME);
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXNetioCapture_start(capture, filename)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "network capture could not be started for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_stop_network_capture_for_participant(DDS_DomainParticipant *participant) {
    OVXNetioCapture *capture = captureOf(participant, "KLUV_Utility_stop_network_capture_for_participant");
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // No result is examined, so stopping succeeds whenever the participant has a capture, without
    // asking whether it was running.
    OVXNetioCapture_stop(capture);
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_pause_network_capture_for_participant(DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "KLUV_Utility_pause_network_capture_for_participant";
    OVXNetioCapture *capture = captureOf(participant, METHOD_NAME);
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Unlike stop, the core can refuse to pause, and the refusal is passed on to the caller.
    if (!OVXNetioCapture_pause(capture)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "network capture could not be paused for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_resume_network_capture_for_participant(DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "KLUV_Utility_resume_network_capture_for_participant";
    OVXNetioCapture *capture = captureOf(participant, METHOD_NAME);
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Resuming can be refused in the same way; in a walk over all participants this marks the
    // operation as failed but does not end it.
    if (!OVXNetioCapture_resume(capture)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "network capture could not be resumed for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

namespace {

// A participant enabled while every participant captures starts capturing
// too; it comes after monitoring has heard of the enable.
constexpr DDS_DomainService kService = {
    "network capture", 30,      nullptr, nullptr, nullptr,
    nullptr,           nullptr, nullptr, nullptr, KLUV_Utility_NetworkCapture_onParticipantEnabledI,
    nullptr,           nullptr, nullptr,
};

}  // namespace

// The initializer is there for its effect: it registers the service while the program's statics
// are set up, before any participant can be enabled from main. kService is constexpr and so
// complete by then, and it lives as long as the program, which matters as only its address is
// passed.
static const bool registered = DDS_DomainService_registerI(&kService);
