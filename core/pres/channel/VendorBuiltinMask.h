// The vendor builtin endpoint mask a participant announces: one bit per
// vendor-specific builtin endpoint it has. The bits come from one table of
// object ids, so that endpoints reserving their bit when they are created
// and the channel's fixed endpoints can never share one.
//
// The mask lives in the participant's channel record; it is read and
// changed atomically, under no lock.
#pragma once

#include <cstdint>

#include "core/rtps/WireIds.h"
#include "dds_c/dds_c_types.h"

struct PRESParticipant;

// The bit of the endpoint of objectId (its entity id); 0 for an object id
// that has none.
constexpr DDS_UnsignedLong PRESParticipant_vendorBuiltinEndpointBitOfObjectId(std::uint32_t objectId) {
    switch (objectId) {
        case MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER:
            return 0x00000001u;
        case MIG_RTPS_ENTITYID_SERVICE_REQUEST_READER:
            return 0x00000002u;
        case MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_WRITER:
            return 0x00000004u;
        case MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_READER:
            return 0x00000008u;
        default:
            return 0;
    }
}

// Sets (set true) or clears the bit of objectId in self's mask;
// *alreadySet (when not NULL) tells whether it was set before. False, with
// nothing changed, for a NULL participant or an object id without a bit.
bool PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(PRESParticipant *self, bool *alreadySet,
                                                                   std::uint32_t objectId, bool set);
// self's mask (0 for a participant that never set a bit).
DDS_UnsignedLong PRESParticipant_getVendorBuiltinEndpointMask(PRESParticipant *self);
// Forgets self's mask (the participant goes).
void PRESParticipant_clearVendorBuiltinEndpointMask(PRESParticipant *self);
