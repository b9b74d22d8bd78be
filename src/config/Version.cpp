// The library's version strings and text, and the compliance masks the
// interpreter and the core read from the environment.
#include <mutex>

#include "core/cdr/XTypesCompliance.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/osapi/thread/Thread.h"
#include "core/osapi/Utility.h"
#include "core/pres/RpcCompliance.h"
#include "core/vers/Version.h"
#include "src/config/Logger.h"

namespace {

// Answers version questions and passes process-wide settings to the layers that hold them. The
// version numbers and build strings are constants here or come from the core, and the version
// structures and the joined text live in static storage, so a caller must not free them. No
// compliance mask is stored here: the setters and getters go straight to the interpreter and the
// RPC layer.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *kBuildString = "KLUVC_BUILD_7.6.0.0_20250918T000000Z_OVX_REL";

// Made once: the versions do not change while the process runs.
char g_versionText[512];
std::once_flag g_versionTextOnce;

}  // namespace

extern "C" DDS_C_API const char *KLUV_Config_Version_get_C_build_number_string(void) { return kBuildString; }

extern "C" DDS_C_API const char *KLUV_Config_Version_get_core_build_number_string(void) {
    return VERSLibraryVersion_getBuildNumberString();
}

extern "C" DDS_C_API const KLUV_Config_LibraryVersion_t *KLUV_Config_Version_get_core_version(void) {
    // The lambda runs on the first call only; the language makes that initialization thread-safe,
    // so later callers share the finished structure.
    static const KLUV_Config_LibraryVersion_t version = [] {
        const VERSLibraryVersion *core = VERSLibraryVersion_getCoreVersion();
        return KLUV_Config_LibraryVersion_t{core->major, core->minor, core->release, core->build};
    }();
    return &version;
}

extern "C" DDS_C_API const KLUV_Config_LibraryVersion_t *KLUV_Config_Version_get_api_version(void) {
    static const KLUV_Config_LibraryVersion_t version = {7, 6, 0, 0};
    return &version;
}

extern "C" DDS_C_API const DDS_ProductVersion_t *KLUV_Config_Version_get_product_version(void) {
    static const DDS_ProductVersion_t version = {7, 6, 0, 0};
    return &version;
}

char *KLUV_Config_Version_textI() {
    // A line that does not fit is logged but still counts as done, so it is not tried again.
    // kBuildString takes 44 characters, the newline and the terminator one each, which leaves 512
    // - 46 = 466 for the core's build string.
    std::call_once(g_versionTextOnce, [] {
        if (OVXOsapiUtility_snprintf(g_versionText, sizeof g_versionText, "%s\n%s",
                                     VERSLibraryVersion_getBuildNumberString(), kBuildString) < 0) {
            DDSLog_exception(kSubmodule, "KLUV_Config_Version_to_string", OVX_LOG_ANY_FAILURE_s,
                             "version string is too long");
        }
    });
    return g_versionText;
}

extern "C" DDS_C_API const char *KLUV_Config_Version_to_string(void) { return KLUV_Config_Version_textI(); }

extern "C" DDS_C_API DDS_Boolean KLUV_Config_load_compliance_masks(void) {
    static const char *const METHOD_NAME = "KLUV_Config_load_compliance_masks";
    DDS_Boolean result = DDS_BOOLEAN_TRUE;
    // A bad value here does not end the call: the RPC mask is still loaded, so one run logs both
    // bad variables. The result is true only if both loads succeed, and
    // DDS_DomainParticipantFactory_newI builds no factory on false.
    if (!OVXXCdrInterpreter_loadGlobalXTypeComplianceMask()) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s,
                                  "invalid value for env. variable '%s'.", "KLUV_XTYPES_COMPLIANCE_MASK");
        result = DDS_BOOLEAN_FALSE;
    }
    if (!PRESCommon_loadGlobalRpcComplianceMask()) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s,
                                  "invalid value for environment variable '%s'.", "KLUV_RCP_COMPLIANCE_MASK");
        return DDS_BOOLEAN_FALSE;
    }
    return result;
}

extern "C" DDS_C_API void KLUV_Config_set_xtypes_compliance_mask(DDS_UnsignedLong mask) {
    OVXXCdrInterpreter_setGlobalXtypeComplianceMask(mask);
}

extern "C" DDS_C_API DDS_UnsignedLong KLUV_Config_get_xtypes_compliance_mask(void) {
    return OVXXCdrInterpreter_getGlobalXtypeComplianceMask();
}

extern "C" DDS_C_API void KLUV_Config_set_rpc_compliance_mask(DDS_UnsignedLong mask) {
    PRESCommon_setGlobalRpcComplianceMask(mask);
}

extern "C" DDS_C_API DDS_UnsignedLong KLUV_Config_get_rpc_compliance_mask(void) {
    return PRESCommon_getGlobalRpcComplianceMask();
}

extern "C" DDS_C_API DDS_Boolean KLUV_Config_ActivityContext_set_attribute_mask(DDS_UnsignedLong mask) {
    return OVXOsapiActivityContext_setAttributeMask(mask) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The argument is ignored: a request to disable is logged and refused just like one to enable.
extern "C" DDS_C_API DDS_Boolean KLUV_Utility_enable_function_history(DDS_Boolean) {
    DDSLog_exception(kSubmodule, "KLUV_Utility_enable_function_history", OVX_LOG_NOT_SUPPORTED_TEMPLATE,
                     "Function History feature");
    return DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API void KLUV_Config_enable_automatic_tss_cleanup(DDS_Boolean enable) {
    // The comparison turns any nonzero DDS_Boolean into true, so 2 enables the cleanup as 1 does.
    OVXOsapiThread_enableTssDestructors(enable != 0);
}
