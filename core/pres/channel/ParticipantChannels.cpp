// The participant's channel record, made on first use by whichever thread
// needs it first: a channel may be reached (a mask bit reserved, a sample
// dispatched) before the participant's channels are enabled, and no
// participant lock is taken for it.
#include "core/pres/channel/ParticipantChannels.h"

#include <new>

PRESParticipantChannels *PRESParticipantChannelSlot::get() {
    PRESParticipantChannels *current = peek();
    if (current != nullptr) {
        return current;
    }
    auto *fresh = new (std::nothrow) PRESParticipantChannels;
    if (fresh == nullptr) {
        return nullptr;
    }
    if (channels_.compare_exchange_strong(current, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return fresh;
    }
    delete fresh;  // another thread made it first
    return current;
}
