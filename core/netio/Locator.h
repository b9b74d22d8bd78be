// The core's network locator and its locator list. A core locator holds at
// most four encapsulation identifiers.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_types.h"

#define OVX_NETIO_LOCATOR_ENCAPSULATION_MAX 4
#define OVX_NETIO_ADDRESS_LENGTH 16
// Capacity of a locator list held by value.
#define PRES_LOCATOR_LIST_MAX_LENGTH 16

struct OVXNetioLocator {
    DDS_Long kind;
    DDS_Octet address[OVX_NETIO_ADDRESS_LENGTH];
    DDS_Octet reserved1[12];
    DDS_UnsignedLong port;
    DDS_UnsignedLong encapsulationCount;
    DDS_UnsignedShort encapsulations[OVX_NETIO_LOCATOR_ENCAPSULATION_MAX];
    DDS_Octet reserved2[8];
};

struct PRESLocatorQosPolicy {
    DDS_Long count;
    DDS_Long reserved;
    OVXNetioLocator locators[PRES_LOCATOR_LIST_MAX_LENGTH];
};

static_assert(offsetof(OVXNetioLocator, address) == 4);
static_assert(offsetof(OVXNetioLocator, port) == 32);
static_assert(offsetof(OVXNetioLocator, encapsulationCount) == 36);
static_assert(offsetof(OVXNetioLocator, encapsulations) == 40);
static_assert(sizeof(OVXNetioLocator) == 56);
static_assert(offsetof(PRESLocatorQosPolicy, locators) == 8);
