// The core's incompatible-QoS status records: the same layout for the
// offered (writer) and requested (reader) side. Slots 0 to 7 count eight
// fixed policies; slot 8 belongs to no policy of the library.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_types.h"

#define PRES_QOS_POLICY_COUNT_SLOTS 9

struct PRESQosPolicyCount {
    DDS_Long policyId;  // a core policy id
    DDS_Long count;
};

struct PRESIncompatibleQosStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long lastPolicyId;  // a core policy id
    PRESQosPolicyCount policies[PRES_QOS_POLICY_COUNT_SLOTS];
};

typedef PRESIncompatibleQosStatus PRESOfferedIncompatibleQosStatus;
typedef PRESIncompatibleQosStatus PRESRequestedIncompatibleQosStatus;

static_assert(offsetof(PRESIncompatibleQosStatus, lastPolicyId) == 8);
static_assert(offsetof(PRESIncompatibleQosStatus, policies) == 12);
static_assert(sizeof(PRESQosPolicyCount) == 8);
static_assert(sizeof(PRESIncompatibleQosStatus) == 12 + 8 * PRES_QOS_POLICY_COUNT_SLOTS);
