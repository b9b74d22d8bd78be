// A reusable barrier over a mutex and a condition variable, counted by
// rounds so that a thread of the next round cannot slip through the last.
#include "core/osapi/thread/Barrier.h"

#include <condition_variable>
#include <mutex>

#include "core/osapi/Heap.h"

struct OVXOsapiBarrier {
    std::mutex mutex;
    std::condition_variable roundDone;
    std::int32_t count = 0;
    std::int32_t arrived = 0;
    std::uint64_t round = 0;
};

OVXOsapiBarrier *OVXOsapiBarrier_new(std::int32_t count) {
    if (count < 1) {
        return nullptr;
    }
    OVXOsapiBarrier *self = OVXOsapiHeap_new<OVXOsapiBarrier>("OVXOsapiBarrier");
    if (self != nullptr) {
        self->count = count;
    }
    return self;
}

void OVXOsapiBarrier_delete(OVXOsapiBarrier *self) { OVXOsapiHeap_delete(self); }

bool OVXOsapiBarrier_wait(OVXOsapiBarrier *self) {
    if (self == nullptr) {
        return false;
    }
    std::unique_lock<std::mutex> lock(self->mutex);
    const std::uint64_t myRound = self->round;
    if (++self->arrived == self->count) {
        self->arrived = 0;
        ++self->round;
        self->roundDone.notify_all();
        return true;
    }
    self->roundDone.wait(lock, [&] { return self->round != myRound; });
    return true;
}
