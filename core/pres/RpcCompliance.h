// The process-wide RPC compliance mask: which variants of the request-reply
// rules the presentation layer applies. It is read from the environment
// variable KLUV_RCP_COMPLIANCE_MASK (same syntax as the XTypes mask) when
// the participant factory is created.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kPRESRpcComplianceMaskDefault = 0x00000000u;

void PRESCommon_setGlobalRpcComplianceMask(std::uint32_t mask);
std::uint32_t PRESCommon_getGlobalRpcComplianceMask();
// False, with the mask unchanged, when the variable holds no number.
bool PRESCommon_loadGlobalRpcComplianceMask();
