// What the core knows of a participant, writer or reader beyond its QoS,
// gathered for the monitoring host's metric groups: the protocol words and
// builtin endpoint masks discovery announces, the locators and transports
// the entity is reached on, its trust words and, for a reader, its content
// filter. The host forwards these values as they are.
#pragma once

#include "core/netio/Locator.h"
#include "core/pres/participant/TransportInfo.h"
#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

// The trust information of a participant: the local security state and
// the protection and algorithm words announced (all zero without
// security).
struct DDS_PresParticipantTrustInfo {
    const void *localSecurityState;
    DDS_UnsignedLongLong words[5];
};

// Transport information is copied into the caller's array (transportInfo
// maximum entries at transportInfo.buffer); the length says how many the
// participant has, which may exceed the maximum.
struct DDS_PresParticipantParameter {
    // The RTPS protocol version in the high 16 bits, the vendor id in the
    // low ones.
    DDS_UnsignedLong protocolInfo;
    DDS_UnsignedLong builtinEndpointMask;
    PRESLocatorQosPolicy defaultUnicastLocators;
    PRESLocatorQosPolicy metatrafficUnicastLocators;
    PRESLocatorQosPolicy metatrafficMulticastLocators;
    PRESTransportInfoList transportInfo;
    DDS_PresParticipantTrustInfo trust;
    DDS_UnsignedLong vendorBuiltinEndpointMask;
    DDS_UnsignedLong extendedBuiltinEndpointMask;
};

// The locators an endpoint is reached on, and its protection words.
struct DDS_PresEndpointParameter {
    PRESLocatorQosPolicy unicastLocators;
    PRESLocatorQosPolicy multicastLocators;  // readers only
    DDS_UnsignedLongLong trust[2];
};

struct DDS_PresPublicationParameter {
    DDS_UnsignedLong maxSerializedSampleSize;
    DDS_PresEndpointParameter endpoint;
};

// contentFilter is owned by the record (initialize it before the first
// call, finalize it after the last); empty without a content filter.
struct DDS_PresSubscriptionParameter {
    DDS_PresEndpointParameter endpoint;
    DDS_ContentFilterProperty_t contentFilter;
};

extern "C" {
// 0 on success, 1 on failure (logged "PRESParticipantProperty").
DDS_C_API int DDS_DomainParticipant_get_pres_parameter(DDS_DomainParticipant *self,
                                                       DDS_PresParticipantParameter *parameter);
// DDS_RETCODE_OK, or DDS_RETCODE_ERROR (logged "PRESPsWriterProperty",
// "PRESPsReaderProperty").
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_pres_parameter(DDS_DataWriter *self,
                                                             DDS_PresPublicationParameter *parameter);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_pres_parameter(DDS_DataReader *self,
                                                             DDS_PresSubscriptionParameter *parameter);
}
