// The process-wide XTypes compliance mask: which variants of the type
// system's rules the type-code interpreter applies. It is read from the
// environment variable KLUV_XTYPES_COMPLIANCE_MASK (a number in decimal, or
// hexadecimal with 0x) when the participant factory is created.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t OVX_XTYPES_COMPLIANCE_MASK_DEFAULT = 0x00000000u;

void OVXXCdrInterpreter_setGlobalXtypeComplianceMask(std::uint32_t mask);
std::uint32_t OVXXCdrInterpreter_getGlobalXtypeComplianceMask();
// False, with the mask unchanged, when the variable holds no number.
bool OVXXCdrInterpreter_loadGlobalXTypeComplianceMask();

// Loads a compliance mask from the environment variable envName into set;
// true when the variable is absent (nothing set) or holds a whole 32-bit
// number, in decimal or hexadecimal with 0x.
bool OVXComplianceMask_load(const char *envName, void (*set)(std::uint32_t mask));
