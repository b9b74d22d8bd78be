#include "core/pres/channel/VendorBuiltinMask.h"

#include <map>
#include <mutex>
#include <new>

namespace {

std::mutex g_mutex;
// Never destroyed: the participants' threads may still ask while a
// process that did not delete them runs its static teardown.
auto &g_masks = *new std::map<PRESParticipant *, DDS_UnsignedLong>;  // guarded by g_mutex

}  // namespace

bool PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(PRESParticipant *self, bool *alreadySet,
                                                                   std::uint32_t objectId, bool set) {
    const DDS_UnsignedLong bit = PRESParticipant_vendorBuiltinEndpointBitOfObjectId(objectId);
    if (self == nullptr || bit == 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_masks.find(self);
    const bool was = it != g_masks.end() && (it->second & bit) != 0;
    if (alreadySet != nullptr) {
        *alreadySet = was;
    }
    if (set) {
        try {
            g_masks[self] |= bit;
        } catch (const std::bad_alloc &) {
            return false;
        }
    } else if (it != g_masks.end() && (it->second &= ~bit) == 0) {
        g_masks.erase(it);
    }
    return true;
}

DDS_UnsignedLong PRESParticipant_getVendorBuiltinEndpointMask(PRESParticipant *self) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_masks.find(self);
    return it != g_masks.end() ? it->second : 0;
}

void PRESParticipant_clearVendorBuiltinEndpointMask(PRESParticipant *self) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_masks.erase(self);
}
