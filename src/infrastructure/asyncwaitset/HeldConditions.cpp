// The count of asynchronous wait-sets holding each condition, kept apart
// from the wait-sets so that a condition's owner can ask it before deleting.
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

// Process-wide: a condition's record is public and fixed in layout, so its
// hold count cannot live in it. Never deleted, so that it outlives every
// static destructor.
Held &held() {
    static Held *instance = new Held;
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

bool DDS_AsyncWaitSet_holdsStatusConditionOfI(DDS_Entity *entity) {
    DDS_StatusCondition *condition = entity != nullptr ? DDS_Entity_get_statuscondition(entity) : nullptr;
    return condition != nullptr && DDS_AsyncWaitSet_holdsConditionI(reinterpret_cast<const DDS_Condition *>(condition));
}
