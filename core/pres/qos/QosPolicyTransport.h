// The core's forms of the transport-encapsulation policy and of the
// locator-filter property.
#pragma once

#include "core/netio/Configurator.h"
#include "core/netio/Locator.h"
#include "dds_c/dds_c_types.h"

// Identifiers one encapsulation property keeps.
#define PRES_TRANSPORT_ENCAPSULATION_MAX 16

struct PRESTransportEncapsulationProperty {
    // Non-zero: applies to every transport.
    DDS_Long isDefault;
    OVXNetioTransportPlugin *plugin;
    DDS_Octet networkAddress[OVX_NETIO_ADDRESS_LENGTH];
    DDS_Long encapsulationCount;
    DDS_UnsignedShort encapsulations[PRES_TRANSPORT_ENCAPSULATION_MAX];
    DDS_Long writerSide;
};

struct PRESTransportEncapsulationQosPolicy {
    DDS_Long maximum;
    DDS_Long count;
    // Array of maximum records, "struct PRESTransportEncapsulationProperty".
    PRESTransportEncapsulationProperty *properties;
};

// Clears a property record.
void PRESTransportEncapsulationQosPolicy_reset_property(PRESTransportEncapsulationProperty *property);

// Appends a copy of property holding (up to PRES_TRANSPORT_ENCAPSULATION_MAX
// of) the count identifiers. Returns 1; 0 when the array is full or an
// argument is NULL. *index receives the position of the new record.
int PRESTransportEncapsulationQosPolicy_assert_property(PRESTransportEncapsulationQosPolicy *self,
                                                        const PRESTransportEncapsulationProperty *property,
                                                        DDS_Long count, const DDS_UnsignedShort *ids,
                                                        DDS_Boolean writerSide, int *index);

// Frees the property array.
void PRESTransportEncapsulationQosPolicy_finalize(PRESTransportEncapsulationQosPolicy *self);

struct PRESLocatorFilter {
    PRESLocatorQosPolicy locators;
    // Bytes of expression, terminator included.
    DDS_Long expressionLength;
    char *expression;
};

struct PRESLocatorFilterProperty {
    DDS_Long maximum;
    DDS_Long length;
    PRESLocatorFilter *filters;
    const char *filterName;
};
