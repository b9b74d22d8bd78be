// The vendor builtin endpoint mask a participant announces, kept in the
// participant's channel record: its own file because the bits come from
// one table (VendorBuiltinMask.h) that endpoints reserve from whether or
// not the participant's channels are enabled.
#include "core/pres/channel/VendorBuiltinMask.h"

#include "core/pres/channel/ParticipantChannels.h"

bool PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(PRESParticipant *self, bool *alreadySet,
                                                                   std::uint32_t objectId, bool set) {
    const DDS_UnsignedLong bit = PRESParticipant_vendorBuiltinEndpointBitOfObjectId(objectId);
    PRESParticipantChannelSlot *slot = PRESParticipant_getChannelSlot(self);
    if (slot == nullptr || bit == 0) {
        return false;
    }
    PRESParticipantChannels *channels = set ? slot->get() : slot->peek();
    if (channels == nullptr) {
        if (alreadySet != nullptr) {
            *alreadySet = false;
        }
        return !set;  // nothing to clear; nothing to set in without memory
    }
    const DDS_UnsignedLong before = set ? channels->vendorMask.fetch_or(bit, std::memory_order_acq_rel)
                                        : channels->vendorMask.fetch_and(~bit, std::memory_order_acq_rel);
    if (alreadySet != nullptr) {
        *alreadySet = (before & bit) != 0;
    }
    return true;
}

DDS_UnsignedLong PRESParticipant_getVendorBuiltinEndpointMask(PRESParticipant *self) {
    PRESParticipantChannelSlot *slot = PRESParticipant_getChannelSlot(self);
    PRESParticipantChannels *channels = slot != nullptr ? slot->peek() : nullptr;
    return channels != nullptr ? channels->vendorMask.load(std::memory_order_acquire) : 0;
}

void PRESParticipant_clearVendorBuiltinEndpointMask(PRESParticipant *self) {
    PRESParticipantChannelSlot *slot = PRESParticipant_getChannelSlot(self);
    if (PRESParticipantChannels *channels = slot != nullptr ? slot->peek() : nullptr) {
        channels->vendorMask.store(0, std::memory_order_release);
    }
}
