// The core's forms of the requests of the builtin channels that the
// library's forwarder converts to and from their channel samples.
#pragma once

#include "dds_c/dds_c_builtin_channel.h"

// One locator of a reachability request, a node of a pool of
// sizeof(PRESLocatorNode) buffers (a REDAFastBufferPool).
struct PRESLocatorNode {
    PRESLocatorNode *next;
    DDS_Long kind;
    DDS_UnsignedLong port;
    unsigned char address[16];
};

// Locator reachability (service id 2): the locators through which the
// participant reaches its peer.
struct PRESLocatorReachabilityRequest {
    MIGRtpsGuid participant;
    PRESLocatorNode *locators;  // linked by next
    DDS_Long count;
};

// Instance state (service id 3): a reader asks a writer for the state of
// its instances.
struct PRESInstanceStateRequest {
    DDS_SequenceNumber_t lastPhysicalSn;
    MIGRtpsGuid writer;
    DDS_UnsignedLong writerGroupOid;
    DDS_UnsignedLong readerGroupOid;
    DDS_UnsignedLong writerSessionId;
    MIGRtpsGuid reader;
};

// A type-lookup request: the call's discriminator (the hashed operation
// id) and the type identifiers asked about.
struct PRESTypeLookupRequest {
    DDS_Long discriminator;
    DDS_XTypes_TypeIdentifierSeq typeIds;
};

// A participant generic message (the security exchange) as the core reads
// it; its class id and data stay with the library's sample.
struct PRESMessageIdentity {
    MIGRtpsGuid source;
    DDS_SequenceNumber_t sn;
};
struct PRESGenericMessage {
    PRESMessageIdentity messageIdentity;
    PRESMessageIdentity relatedMessageIdentity;
    MIGRtpsGuid sourceEndpoint;
    MIGRtpsGuid destinationParticipant;
    MIGRtpsGuid destinationEndpoint;
};
