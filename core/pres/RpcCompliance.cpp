#include "core/pres/RpcCompliance.h"

#include <atomic>
#include <cstdlib>

#include "core/cdr/XTypesCompliance.h"

namespace {
std::atomic<std::uint32_t> g_mask{PRES_RPC_COMPLIANCE_MASK_DEFAULT};
}

void PRESCommon_setGlobalRpcComplianceMask(std::uint32_t mask) {
    g_mask.store(mask, std::memory_order_relaxed);
}

std::uint32_t PRESCommon_getGlobalRpcComplianceMask() {
    return g_mask.load(std::memory_order_relaxed);
}

bool PRESCommon_loadGlobalRpcComplianceMask() {
    const char *text = std::getenv("KLUV_RCP_COMPLIANCE_MASK");
    if (text == nullptr) {
        return true;
    }
    std::uint32_t mask = 0;
    if (!OVXComplianceMask_parse(text, &mask)) {
        return false;
    }
    PRESCommon_setGlobalRpcComplianceMask(mask);
    return true;
}
