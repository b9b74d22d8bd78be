// The XTypes compliance mask. It is process-wide by nature (one
// environment setting for every participant), so it is one atomic word read
// without a lock on every interpretation.
#include "core/cdr/XTypesCompliance.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {
// One mask for the process: it comes from one environment setting.
std::atomic<std::uint32_t> g_mask{OVX_XTYPES_COMPLIANCE_MASK_DEFAULT};
}  // namespace

bool OVXComplianceMask_load(const char *envName, void (*set)(std::uint32_t mask)) {
    const char *text = std::getenv(envName);
    if (text == nullptr) {
        return true;
    }
    if (*text == '\0' || *text == '-') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value > 0xffffffffull) {
        return false;
    }
    set(static_cast<std::uint32_t>(value));
    return true;
}

void OVXXCdrInterpreter_setGlobalXtypeComplianceMask(std::uint32_t mask) {
    g_mask.store(mask, std::memory_order_relaxed);
}

std::uint32_t OVXXCdrInterpreter_getGlobalXtypeComplianceMask() { return g_mask.load(std::memory_order_relaxed); }

bool OVXXCdrInterpreter_loadGlobalXTypeComplianceMask() {
    return OVXComplianceMask_load("KLUV_XTYPES_COMPLIANCE_MASK", OVXXCdrInterpreter_setGlobalXtypeComplianceMask);
}
