/*
 * Keeps one process-wide list of announced topics and tells both sides when a new entry shares
 * domain, tag and topic name with another owner's entry but differs in type name. Announcing picks
 * the conflicting entries and counts the coming deliveries under the mutex, then runs the
 * listeners without it. Withdrawing unlinks the entry and waits until its count is back to zero,
 * unless the entry's own listener is what withdraws it.
 */
#include "core/disc/TopicAnnouncement.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/reda/LockOrder.h"

struct DISCTopicAnnouncement {
    DDS_Long domainId = 0;
    std::string domainTag;
    const void *owner = nullptr;
    std::string topicName;
    std::string typeName;
    DISCTopicAnnouncementListener listener{};
    int inFlight = 0;  // deliveries running
    bool orphaned = false;  // withdrawn from inside its own listener
};

namespace {

struct Bus {
    std::mutex mutex;
    std::condition_variable delivered;
    std::vector<DISCTopicAnnouncement *> announcements;
};

// Built in place on first use, without the heap, and never destroyed:
// topics may be withdrawn while the process exits.
Bus &bus() {
    alignas(Bus) static unsigned char storage[sizeof(Bus)];
    static Bus *instance = new (storage) Bus();
    return *instance;
}

// The announcement whose listener the calling thread is running, if any.
thread_local const DISCTopicAnnouncement *tDelivering = nullptr;

void deliver(Bus &b, DISCTopicAnnouncement *target, REDAWorker *worker) {
    // Saved and put back because a listener may itself announce a topic and so start a nested
    // delivery on this thread.
    const DISCTopicAnnouncement *outer = tDelivering;
    tDelivering = target;
    if (target->listener.onInconsistentTopic != nullptr) {
        target->listener.onInconsistentTopic(target->listener.data, worker);
    }
    tDelivering = outer;
    bool last = false;
    {
        // Once this block ends, a waiting withdraw may free the target, so the code after it reads
        // nothing but last.
        REDALeafLock lock(b.mutex);
        last = --target->inFlight == 0 && target->orphaned;
        b.delivered.notify_all();
    }
    if (last) {
        delete target;
    }
}

}  // namespace

DISCTopicAnnouncement *DISCTopicAnnouncement_announce(DDS_Long domainId, const char *domainTag, const void *owner,
                                                      const char *topicName, const char *typeName,
                                                      const DISCTopicAnnouncementListener *listener,
                                                      REDAWorker *worker) {
    if (topicName == nullptr || typeName == nullptr) {
        return nullptr;
    }
    auto *self = new (std::nothrow) DISCTopicAnnouncement();
    if (self == nullptr) {
        return nullptr;
    }
    std::vector<DISCTopicAnnouncement *> others;
    Bus &b = bus();
    try {
        self->domainId = domainId;
        self->domainTag = domainTag != nullptr ? domainTag : "";
        self->owner = owner;
        self->topicName = topicName;
        self->typeName = typeName;
        if (listener != nullptr) {
            self->listener = *listener;
        }
        REDALeafLock lock(b.mutex);
        for (DISCTopicAnnouncement *a : b.announcements) {
            if (a->domainId == self->domainId && a->domainTag == self->domainTag && a->owner != owner &&
                a->topicName == self->topicName && a->typeName != self->typeName) {
                others.push_back(a);
            }
        }
        // The last step that can throw. The counts are raised after it, so a bad_alloc leaves
        // neither an entry in the list nor a count that no delivery takes back.
        b.announcements.push_back(self);
        for (DISCTopicAnnouncement *a : others) {
            // Both sides of a pair are counted, as both are delivered to below: with two conflicts
            // the new entry starts at 2 and each older one gains 1.
            ++a->inFlight;
            ++self->inFlight;
        }
    } catch (const std::bad_alloc &) {
        delete self;
        return nullptr;
    }
    for (DISCTopicAnnouncement *a : others) {
        deliver(b, a, worker);
        deliver(b, self, worker);
    }
    return self;
}

void DISCTopicAnnouncement_withdraw(DISCTopicAnnouncement *self) {
    if (self == nullptr) {
        return;
    }
    Bus &b = bus();
    std::unique_lock<std::mutex> lock(b.mutex);
    b.announcements.erase(std::remove(b.announcements.begin(), b.announcements.end(), self),
                          b.announcements.end());
    // A withdrawal from inside the announcement's own listener cannot wait
    // for itself: the delivery frees it when it finishes on this thread.
    if (tDelivering == self) {
        self->orphaned = true;
        return;
    }
    b.delivered.wait(lock, [self] { return self->inFlight == 0; });
    lock.unlock();
    delete self;
}
