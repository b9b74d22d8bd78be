#include "core/pres/match/TopicAnnouncement.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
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
    std::vector<DDS_Octet> typeInformation;
    std::vector<DDS_Octet> typeObject;
    DISCTopicAnnouncementListener listener{};
    int inFlight = 0;  // deliveries running
    bool orphaned = false;  // withdrawn from inside its own listener
    // The endpoints of other processes it was told of.
    std::vector<MIGRtpsGuid> toldRemotes;

    DISCTypeView type() const {
        return DISCTypeView{typeName.c_str(), typeInformation.data(), typeInformation.size(), typeObject.data(),
                            typeObject.size()};
    }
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

// Whether endpoints of the two types could be matched at all: one of
// them can be assigned to the other.
bool consistent(const DISCTypeView &a, const DISCTypeView &b) {
    return DISCTypeMatch_match(DISC_TYPE_MATCH_TOPIC_POLICY, a, b) == DISCTypeMatchResult::MATCH ||
           DISCTypeMatch_match(DISC_TYPE_MATCH_TOPIC_POLICY, b, a) == DISCTypeMatchResult::MATCH;
}

bool sameDomain(const DISCTopicAnnouncement &a, DDS_Long domainId, const std::string &domainTag) {
    return a.domainId == domainId && a.domainTag == domainTag;
}

void deliver(Bus &b, DISCTopicAnnouncement *target, REDAWorker *worker) {
    const DISCTopicAnnouncement *outer = tDelivering;
    tDelivering = target;
    if (target->listener.onInconsistentTopic != nullptr) {
        target->listener.onInconsistentTopic(target->listener.data, worker);
    }
    tDelivering = outer;
    bool last = false;
    {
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
                                                      REDAWorker *worker, const DISCTypeView *type) {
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
        if (type != nullptr) {
            self->typeInformation.assign(type->information, type->information + type->informationLength);
            self->typeObject.assign(type->object, type->object + type->objectLength);
        }
        REDALeafLock lock(b.mutex);
        for (DISCTopicAnnouncement *a : b.announcements) {
            if (sameDomain(*a, self->domainId, self->domainTag) && a->owner != owner &&
                a->topicName == self->topicName && !consistent(a->type(), self->type())) {
                others.push_back(a);
            }
        }
        b.announcements.push_back(self);
        for (DISCTopicAnnouncement *a : others) {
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

void DISCTopicAnnouncement_noteRemoteEndpoint(DDS_Long domainId, const char *domainTag,
                                              const PRESPsRemoteEndpointRecord &endpoint, REDAWorker *worker) {
    std::vector<DISCTopicAnnouncement *> told;
    Bus &b = bus();
    try {
        const std::string tag = domainTag != nullptr ? domainTag : "";
        const DISCTypeView theirs = DISCTypeView_of(endpoint.typeName.c_str(), &endpoint);
        REDALeafLock lock(b.mutex);
        for (DISCTopicAnnouncement *a : b.announcements) {
            if (!sameDomain(*a, domainId, tag) || a->topicName != endpoint.topicName ||
                std::any_of(a->toldRemotes.begin(), a->toldRemotes.end(), [&](const MIGRtpsGuid &g) {
                    return std::memcmp(&g, &endpoint.guid, sizeof g) == 0;
                }) ||
                consistent(a->type(), theirs)) {
                continue;
            }
            a->toldRemotes.push_back(endpoint.guid);
            told.push_back(a);
            ++a->inFlight;
        }
    } catch (const std::bad_alloc &) {
        // Told to those collected so far; the others learn at the next
        // announcement.
    }
    for (DISCTopicAnnouncement *a : told) {
        deliver(b, a, worker);
    }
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
