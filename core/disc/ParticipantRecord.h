// The discovery record of a participant: what discovery knows of a
// (remote) participant, laid out as the builtin-topic transforms read it.
// The key and a reference to the parameter block, whose fields come in the
// core's order. Every pointer refers to storage of discovery's own, valid
// while the record is held (during a listener call, or through a
// DISCParticipantRecordRef).
#pragma once

#include "core/clock/NtpTime.h"
#include "core/netio/Locator.h"
#include "core/pres/Property.h"
#include "core/pres/qos/QosPolicy.h"
#include "core/pres/participant/TransportInfo.h"
#include "core/reda/SequenceOctet.h"
#include "core/rtps/WireIds.h"
#include "dds_c/dds_c_guid.h"

// Builtin endpoints, numbered as on the wire protocol.
enum : DDS_UnsignedLong {
    DISC_BUILTIN_ENDPOINT_PARTICIPANT_ANNOUNCER = 0x00000001,
    DISC_BUILTIN_ENDPOINT_PARTICIPANT_DETECTOR = 0x00000002,
    DISC_BUILTIN_ENDPOINT_PUBLICATION_ANNOUNCER = 0x00000004,
    DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR = 0x00000008,
    DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_ANNOUNCER = 0x00000010,
    DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_DETECTOR = 0x00000020,
    DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_WRITER = 0x00000400,
    DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_READER = 0x00000800,
};

// A partition list: every name joined with ','.
struct DISCPartitionString {
    DDS_Long maximum;
    DDS_Long length;
    char *buffer;
};

struct DISCParticipantParameter {
    DDS_UnsignedShort protocolVersion;
    DDS_UnsignedShort vendorId;
    OVXNtpTime leaseDuration;
    PRESProductVersion productVersion;
    DDS_UnsignedLong builtinEndpointMask;
    DDS_UnsignedLong extendedBuiltinEndpointMask;
    DDS_Long domainId;
    const char *domainTag;  // NULL: none
    PRESTransportInfoList transportInfo;
    OVXNtpTime reachabilityLeaseDuration;
    DDS_UnsignedLong vendorBuiltinEndpointMask;
    DDS_UnsignedLong trustProtectionInfo[2];
    DDS_Long serviceKind;
    DDS_UnsignedLong trustAlgorithmInfo[10];
    PRESLocatorQosPolicy metatrafficUnicastLocators;    // at most 16
    PRESLocatorQosPolicy metatrafficMulticastLocators;  // at most 4
    PRESLocatorQosPolicy defaultUnicastLocators;        // at most 16
    PRESSequenceOctet userData;
    PRESSequenceProperty properties;  // the propagated ones, with the flag
    PRESEntityNameQosPolicy entityName;
    DISCPartitionString partition;
};

struct DISCParticipantRecord {
    MIGRtpsGuid key;
    const DISCParticipantParameter *parameter;
    DDS_Long partialConfiguration;
};

// The kinds of builtin topics a transform may be registered for.
enum DISCBuiltinTopicKind {
    DISC_BUILTIN_TOPIC_PARTICIPANT = 0,
    DISC_BUILTIN_TOPIC_PUBLICATION = 1,
    DISC_BUILTIN_TOPIC_SUBSCRIPTION = 2,
    DISC_BUILTIN_TOPIC_TOPIC = 3,
    DISC_BUILTIN_TOPIC_KIND_COUNT = 4
};
