// The utility operations of the extension API: sleeping and spinning, heap
// monitoring, and the registry of writer history plug-ins by participant.
#include "src/ext/Utility.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <thread>

#include "core/clock/NtpTime.h"
#include "core/osapi/HeapMonitor.h"
#include "core/vers/Version.h"
#include "core/pres/service/WriterHistoryRegistry.h"
#include "dds_c/dds_c_utility.h"
#include "src/domain/ParticipantAccess.h"
#include "src/ext/ExtLog.h"
#include "src/runtime/Arguments.h"

// Turns the C calls of the extension API into calls on the core library and maps the core's
// answers to DDS booleans or a plug-in pointer. A sleep runs in two steps: a conversion of the DDS
// duration into core time, which can be tested without waiting, and then the wait itself. Writer
// history plug-ins are kept by name in the service of a participant, so registration and lookup
// must use the same participant and the same name. Heap monitoring keeps no state here; its
// switches and snapshots act on the core's monitor.
OVXNtpTime KLUV_Utility_sleepTimeI(const DDS_Duration_t &d) {
    // This test must stay ahead of the arithmetic below: {5, 0x7fffffff} is infinite, but the
    // division would turn it into a sleep of about 7 seconds.
    if (d.sec == 0x7fffffff || d.nanosec == 0x7fffffffu || d.nanosec == 0xffffffffu) {
        return OVXNtpTime{static_cast<std::int64_t>(0xffffffffu), 0xffffffffu};
    }
    if (d.sec == -1 && d.nanosec == 0) {
        return OVXNtpTime{-1, 0};
    }
    // sec is widened to 64 bits before the carry is added, so a value near the 32-bit limit cannot
    // overflow. {1, 2500000000} gives 1 + 2 = 3 seconds, and the remaining 500000000 ns become the
    // fraction.
    const std::int64_t seconds = static_cast<std::int64_t>(d.sec) + d.nanosec / OVX_NTP_TIME_NSEC_PER_SEC;
    return OVXNtpTime{seconds, OVXNtpTime_fractionFromNanosec(d.nanosec % OVX_NTP_TIME_NSEC_PER_SEC)};
}

namespace {

using ddsext::kInstallHistoryPlugin;
using ddsext::kSubmodule;

}  // namespace

extern "C" {

DDS_C_API DDS_Boolean KLUV_WriterHistory_PluginSupport_register_plugin(DDS_DomainParticipant *participant_in,
                                                                       void *wh_plugin_in, const char *name_in) {
    static const char *const METHOD_NAME = "KLUV_WriterHistory_PluginSupport_register_plugin";
    if (DDS_Argument_isMissingI(participant_in, kSubmodule, METHOD_NAME, "participant_in must be non-NULL") ||
        DDS_Argument_isMissingI(wh_plugin_in, kSubmodule, METHOD_NAME, "wh_plugin_in must be non-NULL") ||
        DDS_Argument_isMissingI(name_in, kSubmodule, METHOD_NAME, "name_in must be non-NULL")) {
        return DDS_BOOLEAN_FALSE;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant_in, METHOD_NAME);
    PRESPsService *service = DDS_ParticipantHead_of(participant_in)->ps_service;
    std::uint32_t reason = 0;
    // The order of the tests matters: registration is reached only with a worker and a service at
    // hand. All three failures give the same log entry, which carries the plug-in name, and the
    // same result.
    if (worker == nullptr || service == nullptr ||
        !PRESPsService_registerWriterHistoryPlugin(service, &reason, name_in, wh_plugin_in, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kInstallHistoryPlugin, name_in);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// A null result also stands for a missing argument or a participant without a service, so the
// pointer alone does not tell why there is no plug-in.
DDS_C_API void *KLUV_WriterHistory_PluginSupport_lookup_plugin(DDS_DomainParticipant *participant_in,
                                                               const char *name_in) {
    static const char *const METHOD_NAME = "KLUV_WriterHistory_PluginSupport_lookup_plugin";
    if (DDS_Argument_isMissingI(participant_in, kSubmodule, METHOD_NAME, "participant_in must be non-NULL") ||
        DDS_Argument_isMissingI(name_in, kSubmodule, METHOD_NAME, "name_in must be non-NULL")) {
        return nullptr;
    }
    PRESPsService *service = DDS_ParticipantHead_of(participant_in)->ps_service;
    if (service == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kInstallHistoryPlugin, name_in);
        return nullptr;
    }
    return PRESPsService_getWriterHistoryPlugin(service, name_in, nullptr);
}

DDS_C_API void KLUV_Utility_sleep(const DDS_Duration_t *duration) {
    if (duration == nullptr) {
        return;
    }
    const OVXNtpTime t = KLUV_Utility_sleepTimeI(*duration);
    // DDS_DURATION_AUTO and {-1, 500000000} both end here without a wait, while {-1, 1500000000}
    // carries up to second 0 and sleeps for half a second.
    if (t.sec < 0) {
        return;
    }
    // Even the infinite time is a finite wait here: 4294967295 seconds, about 136 years. That is
    // roughly 4.29e18 ns, still below the signed 64-bit limit of about 9.22e18.
    std::this_thread::sleep_for(std::chrono::nanoseconds(OVXNtpTime_toNanosec(t)));
}

DDS_C_API DDS_Boolean KLUV_Utility_enable_heap_monitoring(void) {
    return OVXOsapiHeap_enableMonitoring() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean KLUV_Utility_enable_heap_monitoring_w_params(const KLUV_Utility_HeapMonitoringParams_t *params) {
    if (DDS_Argument_isMissingI(params, kSubmodule, "KLUV_Utility_enable_heap_monitoring_w_params", "params")) {
        return DDS_BOOLEAN_FALSE;
    }
    const OVXOsapiHeapMonitoringParams copy{params->snapshot_output_format, params->snapshot_minimum_block_size};
    return OVXOsapiHeap_enableMonitoringWithParams(&copy) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API void KLUV_Utility_disable_heap_monitoring(void) { OVXOsapiHeap_disableMonitoring(); }

DDS_C_API DDS_Boolean KLUV_Utility_pause_heap_monitoring(void) {
    return OVXOsapiHeap_pauseMonitoring() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean KLUV_Utility_resume_heap_monitoring(void) {
    return OVXOsapiHeap_resumeMonitoring() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean KLUV_Utility_take_heap_snapshot(const char *filename, DDS_Boolean print_details) {
    static const char *const METHOD_NAME = "KLUV_Utility_take_heap_snapshot";
    if (DDS_Argument_isMissingI(filename, kSubmodule, METHOD_NAME, "filename")) {
        return DDS_BOOLEAN_FALSE;
    }
    char header[512];
    const int n =
        std::snprintf(header, sizeof header, "Product Version: %s", VERSLibraryVersion_getBuildNumberString());
    // snprintf returns the length the whole text needs without its terminator, so 511 still fits
    // and 512 means the text was cut. The check comes before the snapshot, so none is taken with a
    // cut header.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof header) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "heap snapshot header");
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXOsapiHeap_snapshot(filename, print_details ? 1 : 0, header)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "heap snapshot");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void KLUV_Utility_spin(DDS_UnsignedLongLong count) {
    // The volatile operands force a real load, division, multiplication and store in each round;
    // with plain variables the compiler could drop the whole loop. The time taken depends on the
    // processor, and a count of 0 returns at once.
    volatile std::uint64_t three = 3;
    volatile std::uint64_t one = 1;
    volatile std::uint64_t product = 0;
    for (DDS_UnsignedLongLong i = 0; i < count; ++i) {
        product = three / one * i;
    }
    (void)product;
}

}  // extern "C"
