// The RPC compliance mask: an atomic word, so that the request-reply
// paths read it without a lock while the factory may set it.
#include "core/pres/RpcCompliance.h"

#include <atomic>

#include "core/cdr/XTypesCompliance.h"

namespace {
// Process-wide: read from the environment once, for every participant.
std::atomic<std::uint32_t> g_mask{kPRESRpcComplianceMaskDefault};
}  // namespace

void PRESCommon_setGlobalRpcComplianceMask(std::uint32_t mask) { g_mask.store(mask, std::memory_order_relaxed); }

std::uint32_t PRESCommon_getGlobalRpcComplianceMask() { return g_mask.load(std::memory_order_relaxed); }

bool PRESCommon_loadGlobalRpcComplianceMask() {
    return OVXComplianceMask_load("KLUV_RCP_COMPLIANCE_MASK", PRESCommon_setGlobalRpcComplianceMask);
}
