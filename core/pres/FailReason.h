// The out-parameter through which core operations say why they failed:
// callers that do not care pass NULL, so every store goes through here.
#pragma once

#include <cstdint>

#include "core/reda/Result.h"

inline void PRESFailReason_set(std::uint32_t *failReason, std::uint32_t reason) {
    if (failReason != nullptr) {
        *failReason = reason;
    }
}
