// Topic announcements: the topics of this process weighed against each
// other and against remote endpoints, each inconsistency told to both
// topics' listeners outside the bus's mutex.
#include "core/pres/match/TopicAnnouncement.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/reda/LockOrder.h"

struct PRESTopicAnnouncement {
    DDS_Long domainId = 0;
    std::string domainTag;
    const void *owner = nullptr;
    std::string topicName;
    std::string typeName;
    std::vector<DDS_Octet> typeInformation;
    std::vector<DDS_Octet> typeObject;
    PRESTopicAnnouncementListener listener{};
    int inFlight = 0;       // deliveries running
    bool orphaned = false;  // withdrawn from inside its own listener
    // The endpoints of other processes it was told of.
    std::vector<MIGRtpsGuid> toldRemotes;

    PRESTypeView type() const {
        return PRESTypeView{typeName.c_str(), typeInformation.data(), typeInformation.size(), typeObject.data(),
                            typeObject.size()};
    }
};

namespace {

struct Bus {
    std::mutex mutex;
    std::condition_variable delivered;
    // By topic name, in the order they were announced: an announcement or
    // a remote endpoint meets only those of its topic, however many topics
    // the process has.
    std::map<std::string, std::vector<PRESTopicAnnouncement *>, std::less<>> byTopic;
};

// Process-wide: it weighs the topics of every participant of the process
// against each other. Built in place on first use, without the heap, and
// never destroyed: topics may be withdrawn while the process exits.
Bus &bus() {
    alignas(Bus) static unsigned char storage[sizeof(Bus)];
    static Bus *instance = new (storage) Bus();
    return *instance;
}

// The announcement whose listener the calling thread is running, if any.
thread_local const PRESTopicAnnouncement *tDelivering = nullptr;

// Whether endpoints of the two types could be matched at all: one of
// them can be assigned to the other. Types not known yet are not told
// inconsistent.
bool consistent(const PRESTypeView &a, const PRESTypeView &b) {
    const PRESTypeMatchResult one = PRESTypeMatch_match(kPRESTypeMatchTopicPolicy, a, b);
    return one == PRESTypeMatchResult::MATCH || one == PRESTypeMatchResult::UNKNOWN ||
           PRESTypeMatch_match(kPRESTypeMatchTopicPolicy, b, a) == PRESTypeMatchResult::MATCH;
}

bool sameDomain(const PRESTopicAnnouncement &a, DDS_Long domainId, const std::string &domainTag) {
    return a.domainId == domainId && a.domainTag == domainTag;
}

void deliver(Bus &b, PRESTopicAnnouncement *target, REDAWorker *worker) {
    const PRESTopicAnnouncement *outer = tDelivering;
    tDelivering = target;
    if (target->listener.onInconsistentTopic != nullptr) {
        target->listener.onInconsistentTopic(target->listener.data, worker);
    }
    tDelivering = outer;
    bool last = false;
    {
        REDALeafLock lock(b.mutex);
        OVX_ASSERT(target->inFlight > 0);
        last = --target->inFlight == 0 && target->orphaned;
        b.delivered.notify_all();
    }
    if (last) {
        delete target;
    }
}

}  // namespace

PRESTopicAnnouncement *PRESTopicAnnouncement_announce(DDS_Long domainId, const char *domainTag, const void *owner,
                                                      const char *topicName, const char *typeName,
                                                      const PRESTopicAnnouncementListener *listener, REDAWorker *worker,
                                                      const PRESTypeView *type) {
    if (topicName == nullptr || typeName == nullptr) {
        return nullptr;
    }
    auto *self = new (std::nothrow) PRESTopicAnnouncement();
    if (self == nullptr) {
        return nullptr;
    }
    std::vector<PRESTopicAnnouncement *> others;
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
        std::vector<PRESTopicAnnouncement *> &same = b.byTopic[self->topicName];
        for (PRESTopicAnnouncement *a : same) {
            if (sameDomain(*a, self->domainId, self->domainTag) && a->owner != owner &&
                !consistent(a->type(), self->type())) {
                others.push_back(a);
            }
        }
        same.push_back(self);
        for (PRESTopicAnnouncement *a : others) {
            ++a->inFlight;
            ++self->inFlight;
        }
    } catch (const std::bad_alloc &) {
        delete self;
        return nullptr;
    }
    for (PRESTopicAnnouncement *a : others) {
        deliver(b, a, worker);
        deliver(b, self, worker);
    }
    return self;
}

void PRESTopicAnnouncement_noteRemoteEndpoint(DDS_Long domainId, const char *domainTag,
                                              const PRESPsRemoteEndpointRecord &endpoint, REDAWorker *worker) {
    std::vector<PRESTopicAnnouncement *> told;
    Bus &b = bus();
    try {
        const std::string tag = domainTag != nullptr ? domainTag : "";
        const PRESTypeView theirs = PRESTypeView_of(endpoint.typeName.c_str(), &endpoint);
        REDALeafLock lock(b.mutex);
        const auto same = b.byTopic.find(endpoint.topicName);
        if (same == b.byTopic.end()) {
            return;
        }
        for (PRESTopicAnnouncement *a : same->second) {
            if (!sameDomain(*a, domainId, tag) ||
                std::any_of(a->toldRemotes.begin(), a->toldRemotes.end(),
                            [&](const MIGRtpsGuid &g) { return OVXOsapiGuid_equals(g, endpoint.guid); }) ||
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
    for (PRESTopicAnnouncement *a : told) {
        deliver(b, a, worker);
    }
}

void PRESTopicAnnouncement_withdraw(PRESTopicAnnouncement *self) {
    if (self == nullptr) {
        return;
    }
    Bus &b = bus();
    std::unique_lock<std::mutex> lock(b.mutex);
    if (auto same = b.byTopic.find(self->topicName); same != b.byTopic.end()) {
        std::erase(same->second, self);
        if (same->second.empty()) {
            b.byTopic.erase(same);
        }
    }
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
