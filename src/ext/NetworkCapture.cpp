// Network capture of participants: the process-wide switch and each
// participant's capture, which its network configurator keeps.
#include "core/netio/Capture.h"
#include "core/netio/Configurator.h"
#include "dds_c/dds_c_utility.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/ext/ExtLog.h"

namespace {

using ddsext::kPreconditionNotMet;
using ddsext::kSubmodule;

const OVXLogMessageTemplate kCaptureNotEnabled = {
    0x0f0e08,
    "!get network capture manager for DomainParticipant. Network capture must be enabled before creating the "
    "DomainParticipant\n"};

// The participant's capture, or NULL (logged).
OVXNetioCapture *captureOf(DDS_DomainParticipant *participant, const char *method) {
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "participant");
        return nullptr;
    }
    OVXNetioConfigurator *netio = participant->configurator.netio_configurator;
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

}  // namespace

extern "C" {

DDS_C_API DDS_Boolean KLUV_Utility_enable_network_capture(void) {
    if (!OVXNetioCap_enableNetworkCapture()) {
        DDSLog_exception(kSubmodule, "KLUV_Utility_enable_network_capture", kPreconditionNotMet,
                         "network capture is already enabled");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_disable_network_capture(void) {
    if (!OVXNetioCap_disableNetworkCapture()) {
        DDSLog_exception(kSubmodule, "KLUV_Utility_disable_network_capture", kPreconditionNotMet,
                         "network capture must be enabled first");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture_for_participant(DDS_DomainParticipant *participant,
                                                                          const char *filename) {
    static const char *const METHOD = "KLUV_Utility_start_network_capture_for_participant";
    if (participant != nullptr && filename == nullptr) {
        DDSLog_exception(kSubmodule, METHOD, DDS_LOG_BAD_PARAMETER_s, "filename");
        return DDS_BOOLEAN_FALSE;
    }
    OVXNetioCapture *capture = captureOf(participant, METHOD);
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXNetioCapture_start(capture, filename)) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_ANY_FAILURE_s,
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
    OVXNetioCapture_stop(capture);
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_pause_network_capture_for_participant(DDS_DomainParticipant *participant) {
    static const char *const METHOD = "KLUV_Utility_pause_network_capture_for_participant";
    OVXNetioCapture *capture = captureOf(participant, METHOD);
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXNetioCapture_pause(capture)) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_ANY_FAILURE_s,
                         "network capture could not be paused for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean KLUV_Utility_resume_network_capture_for_participant(DDS_DomainParticipant *participant) {
    static const char *const METHOD = "KLUV_Utility_resume_network_capture_for_participant";
    OVXNetioCapture *capture = captureOf(participant, METHOD);
    if (capture == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXNetioCapture_resume(capture)) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_ANY_FAILURE_s,
                         "network capture could not be resumed for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
