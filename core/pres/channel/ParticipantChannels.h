// What the builtin channels keep of one participant: its vendor builtin
// endpoint mask and the state of its enabled channels. The participant
// owns it through a slot that makes it on first use and frees it with the
// participant, so the channels look a participant up in no table of their
// own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "dds_c/dds_c_types.h"

struct PRESParticipant;
struct PRESBuiltinChannelState;

struct PRESParticipantChannels {
    // One bit per vendor builtin endpoint the participant has.
    std::atomic<DDS_UnsignedLong> vendorMask{0};
    // A leaf lock, taken before the lock of the participant's domain bus.
    std::mutex mutex;
    // Guarded by mutex: the enabled channels (NULL while none are).
    std::shared_ptr<PRESBuiltinChannelState> state;
};

// The participant's member that holds its record.
class PRESParticipantChannelSlot {
public:
    PRESParticipantChannelSlot() = default;
    PRESParticipantChannelSlot(const PRESParticipantChannelSlot &) = delete;
    PRESParticipantChannelSlot &operator=(const PRESParticipantChannelSlot &) = delete;
    ~PRESParticipantChannelSlot() { delete channels_.load(std::memory_order_acquire); }

    // The record, made when there is none; NULL when the heap refuses.
    PRESParticipantChannels *get();
    // The record when there is one.
    PRESParticipantChannels *peek() const { return channels_.load(std::memory_order_acquire); }

private:
    std::atomic<PRESParticipantChannels *> channels_{nullptr};
};

// The slot of self (NULL for a NULL participant); defined with the
// participant, which holds it.
PRESParticipantChannelSlot *PRESParticipant_getChannelSlot(PRESParticipant *self);
