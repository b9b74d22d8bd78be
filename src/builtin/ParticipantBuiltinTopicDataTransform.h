// The buffer pools from which the pooled participant transform lends room to
// a "DCPSParticipant" sample, and the transform in the form the discovery
// plug-in manager registers.
#pragma once

#include "core/disc/PluginManager.h"
#include "core/reda/FastBufferPool.h"
#include "dds_c/dds_c_builtin.h"

// One buffer per sample and member; a NULL pool lends nothing, so a member
// that needs it fails the transform. The limits cap what a buffer is lent
// with, together with the pool's buffer size (whichever is smaller).
//
// Locator buffers come back from a pool zero-filled, so the transform sets
// their locators to DDS_LOCATOR_INVALID when it takes one and finalizes
// them (freeing their encapsulation lists) before giving it back.
//
// Locks: none; the owner uses the record and its pools under its own
// protection of the endpoint.
struct DDS_ParticipantBuiltinTopicDataPool {
    REDAFastBufferPool *userDataPool;                      // octets
    REDAFastBufferPool *propertyPool;                      // DDS_Property_t records
    REDAFastBufferPool *metatrafficUnicastLocatorsPool;    // DDS_Locator_t, up to 16
    REDAFastBufferPool *metatrafficMulticastLocatorsPool;  // DDS_Locator_t, up to 16
    REDAFastBufferPool *defaultUnicastLocatorsPool;        // DDS_Locator_t, up to 16
    REDAFastBufferPool *participantNamePool;               // 256 characters: name or role name
    REDAFastBufferPool *transportInfoPool;                 // DDS_TransportInfo_t records
    REDAFastBufferPool *partitionPointerPool;              // char * per partition name
    REDAFastBufferPool *partitionPool;                     // the characters of all names
    DDS_Long propertyListMaximumLength;
    DDS_Long transportInfoListMaximumLength;
    DDS_Long maximumPartitions;
};

// DDS_ParticipantBuiltinTopicDataTransform with the signature of
// DISCBuiltinTopicTransform (poolRecord: a DDS_ParticipantBuiltinTopicDataPool).
bool DDS_ParticipantBuiltinTopicDataTransformI(void *sample, const void *record, void *poolRecord);
