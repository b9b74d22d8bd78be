#pragma once

#include "core/reda/Result.h"
#include "dds_c/dds_c_types.h"

// The one translation of core results into return codes.
DDS_ReturnCode_t DDS_ReturnCode_from_presentation_return_codeI(DDS_UnsignedLong coreCode);
