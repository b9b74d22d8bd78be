// Conversions between builtin topic keys and the core's GUID. Both hold the
// same four host-order words.
#pragma once

#include "dds_c/dds_c_guid.h"

void DDS_BuiltinTopicKey_from_mig_rtps_guidI(DDS_BuiltinTopicKey_t *self, const MIGRtpsGuid *guid);
void DDS_BuiltinTopicKey_to_mig_rtps_guidI(const DDS_BuiltinTopicKey_t *self, MIGRtpsGuid *guid);
