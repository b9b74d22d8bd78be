// The property records of the builtin transports: a parent part that heads
// every record, the one record of the UDP transports (UDPv4, UDPv4-WAN,
// UDPv6) and the shared-memory record. Plain C-layout data: the library
// parses participant properties into them and keeps them by value.
#pragma once

#include "core/netio/Address.h"
#include "dds_c/dds_c_transport.h"
#include "dds_c/dds_c_types.h"

// The records themselves are public (dds_c/dds_c_transport.h).

// The defaults of the builtin records (class ids 1, 0x01000001, 2,
// 0x01000000 and 3).
KLUV_Transport_UDPProperty KLUV_Transport_UDPv4Property_getDefault();
KLUV_Transport_UDPProperty KLUV_Transport_UDPv4WanProperty_getDefault();
KLUV_Transport_UDPProperty KLUV_Transport_UDPv6Property_getDefault();
KLUV_Transport_ShmemProperty KLUV_Transport_ShmemProperty_getDefault();
KLUV_Transport_IntraProperty KLUV_Transport_IntraProperty_getDefault();
