#include "src/infrastructure/asyncwaitset/HeldConditions.h"

#include <new>
#include <unordered_map>

#include "core/reda/LockOrder.h"

namespace {

struct Held {
    std::mutex mutex;
    // An entry stays at 0 once released, so attaching the condition again
    // allocates nothing.
    std::unordered_map<const DDS_Condition *, DDS_UnsignedLong> counts;
};

Held &held() {
    static Held *instance = new Held;  // outlives every static destructor
    return *instance;
}

}  // namespace

bool DDS_AsyncWaitSet_holdConditionI(const DDS_Condition *condition) {
    Held &h = held();
    REDALeafLock lock(h.mutex);
    try {
        ++h.counts[condition];
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void DDS_AsyncWaitSet_releaseConditionI(const DDS_Condition *condition) {
    Held &h = held();
    REDALeafLock lock(h.mutex);
    auto it = h.counts.find(condition);
    if (it != h.counts.end() && it->second > 0) {
        --it->second;
    }
}

bool DDS_AsyncWaitSet_holdsConditionI(const DDS_Condition *condition) {
    Held &h = held();
    REDALeafLock lock(h.mutex);
    auto it = h.counts.find(condition);
    return it != h.counts.end() && it->second > 0;
}
