// The send path: the transport that reaches a destination is chosen under
// the configurator's mutex and then held by a count of its senders, so that
// sends from every writer and receive thread of a participant run side by
// side and uninstalling waits for them.
#include "core/netio/ConfiguratorRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/netio/Capture.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/MonotonicClock.h"

using namespace ovxnetioconf;

namespace {

// The errors of a send that say the destination cannot be reached from here
// (no route, a route or filter that refuses it, a peer that is gone), as
// opposed to one that may go next time (a full queue, no buffers).
bool meansUnreachable(int error) {
    switch (error) {
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
        case EACCES:
        case EPERM:
        case EADDRNOTAVAIL:
        case ECONNREFUSED:
        case ENOENT:
            return true;
        default:
            return false;
    }
}

// The mutex held: the transport that sends to destination (the first of its
// class whose network holds it), NULL when there is none or its routes
// refuse it.
OVXNetioTransportEntry *senderTo(OVXNetioConfigurator *self, const OVXNetioLocator &destination) {
    OVX_ASSERT_HELD(self->mutex);
    for (const auto &t : self->transports) {
        OVXNetioTransportPlugin *p = t->plugin;
        if (t->classId() == destination.kind && p->send != nullptr &&
            (!t->addressed() ||
             KLUV_Transport_Address_isInNetwork(t->network.data(), p->property.addressBitCount, destination.address))) {
            return OVXNetioTransportEntry::allows(t->sendRoutes, destination.address) ? t.get() : nullptr;
        }
    }
    return nullptr;
}

// The transports that send to destinations, each held by a count of its
// users rather than by the lock: sends on one configurator (from every
// writer and receive thread of the participant) run side by side, and
// uninstalling waits for them. One destination, the common case, takes no
// allocation.
class SenderHold {
public:
    SenderHold(OVXNetioConfigurator *self, const OVXNetioLocator *destinations, std::size_t count)
        : self_(self), count_(count) {
        if (count > 1) {
            many_.resize(count);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        transform = self->sendTransform;
        transformParam = self->sendTransformParam;
        for (std::size_t i = 0; i < count; ++i) {
            OVXNetioTransportEntry *&entry = at(i);
            entry = senderTo(self, destinations[i]);
            if (entry != nullptr) {
                ++entry->senders;
            }
        }
    }
    ~SenderHold() {
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(self_->mutex);
            for (std::size_t i = 0; i < count_; ++i) {
                if (OVXNetioTransportEntry *entry = at(i)) {
                    OVX_ASSERT(entry->senders > 0);
                    --entry->senders;
                    held = true;
                }
            }
        }
        if (held) {
            self_->sendersDone.notify_all();
        }
    }
    SenderHold(const SenderHold &) = delete;
    SenderHold &operator=(const SenderHold &) = delete;

    // The transport of the i-th destination; NULL when none sends there.
    OVXNetioTransportEntry *&at(std::size_t i) { return count_ > 1 ? many_[i] : one_; }

    OVXNetioSendTransform transform = nullptr;
    void *transformParam = nullptr;

private:
    OVXNetioConfigurator *self_;
    std::size_t count_;
    OVXNetioTransportEntry *one_ = nullptr;
    std::vector<OVXNetioTransportEntry *> many_;
};

// The outcome of a send whose transport left error (0: sent).
OVXNetioSendOutcome outcomeOf(int error, bool sent) {
    if (sent) {
        return OVX_NETIO_SEND_SENT;
    }
    return meansUnreachable(error) ? OVX_NETIO_SEND_UNREACHABLE : OVX_NETIO_SEND_FAILED;
}

// Sends through the held transport of one destination, transformed as the
// hold says.
OVXNetioSendOutcome sendThrough(OVXNetioConfigurator *self, SenderHold &hold, std::size_t i,
                                const OVXNetioLocator *destination, const OVXNetioBuffer *buffers, DDS_Long count,
                                REDAWorker *worker) {
    OVXNetioTransportEntry *chosen = hold.at(i);
    if (chosen == nullptr) {
        return OVX_NETIO_SEND_FAILED;
    }
    std::vector<DDS_Octet> transformed;
    if (hold.transform != nullptr && !hold.transform(hold.transformParam, buffers, count, &transformed)) {
        return OVX_NETIO_SEND_FAILED;
    }
    const OVXNetioBuffer whole{static_cast<DDS_UnsignedLong>(transformed.size()), transformed.data()};
    if (!transformed.empty()) {
        buffers = &whole;
        count = 1;
    }
    errno = 0;
    const bool sent = chosen->plugin->send(chosen->plugin, destination, buffers, count, worker);
    const OVXNetioSendOutcome outcome = outcomeOf(errno, sent);
    if (sent) {
        OVXNetioCapture_record(self->capture, true, destination, 0, buffers, count);
    }
    return outcome;
}

// An answer is kept this long: as long as a queue's owner is taken to run
// unasked, and well within a route's change.
constexpr std::int64_t kMessageSizeKeptNs = 100L * 1000 * 1000;
// Past this many destinations, the answers gone stale are forgotten.
constexpr std::size_t kMessageSizesPruned = 256;

// p's answer for destination, asked again once it is kMessageSizeKeptNs old.
DDS_Long messageSizeMaxTo(OVXNetioConfigurator *self, OVXNetioTransportPlugin *p, const OVXNetioLocator &destination,
                          REDAWorker *worker) {
    OVXNetioConfigurator::MessageSizeKey key{p, p->messageSizeMax, destination.kind, destination.port, {}};
    std::memcpy(std::get<4>(key).data(), destination.address, sizeof destination.address);
    const std::int64_t now = OVXOsapi_monotonicNs();
    {
        std::lock_guard<std::mutex> lock(self->messageSizeMutex);
        const auto known = self->messageSizes.find(key);
        if (known != self->messageSizes.end() && now - known->second.second < kMessageSizeKeptNs) {
            return known->second.first;
        }
    }
    const DDS_Long answer = p->getMessageSizeMaxTo(p, &destination, worker);
    std::lock_guard<std::mutex> lock(self->messageSizeMutex);
    if (self->messageSizes.size() >= kMessageSizesPruned) {
        std::erase_if(self->messageSizes, [now](const auto &e) { return now - e.second.second >= kMessageSizeKeptNs; });
    }
    self->messageSizes[key] = {answer, now};
    return answer;
}

}  // namespace

bool OVXNetioConfigurator_getMessageSizeMaxTo(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                              DDS_Long *size, REDAWorker *worker) {
    if (self == nullptr || destination == nullptr || size == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_getMessageSizeMaxTo", false, [&] {
        // Asked without the lock: the plug-in may open the destination.
        SenderHold hold(self, destination, 1);
        if (hold.at(0) == nullptr) {
            return false;
        }
        OVXNetioTransportPlugin *p = hold.at(0)->plugin;
        DDS_Long carried = p->messageSizeMax;
        if (p->getMessageSizeMaxTo != nullptr && hold.transform == nullptr) {
            const DDS_Long answer = messageSizeMaxTo(self, p, *destination, worker);
            carried = answer > 0 ? answer : carried;
        }
        *size = carried;
        return true;
    });
}

bool OVXNetioConfigurator_send(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                               const OVXNetioBuffer *buffers, DDS_Long count, REDAWorker *worker) {
    return OVXNetioConfigurator_sendReporting(self, destination, buffers, count, worker) == OVX_NETIO_SEND_SENT;
}

OVXNetioSendOutcome OVXNetioConfigurator_sendReporting(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                                       const OVXNetioBuffer *buffers, DDS_Long count,
                                                       REDAWorker *worker) {
    if (self == nullptr || destination == nullptr || (buffers == nullptr && count > 0)) {
        return OVX_NETIO_SEND_FAILED;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_send", OVX_NETIO_SEND_FAILED, [&] {
        SenderHold hold(self, destination, 1);
        return sendThrough(self, hold, 0, destination, buffers, count, worker);
    });
}

bool OVXNetioConfigurator_sendToEach(OVXNetioConfigurator *self, const OVXNetioLocator *destinations,
                                     DDS_Long destinationCount, const OVXNetioBuffer *buffers, DDS_Long count,
                                     OVXNetioSendOutcome *outcomes, REDAWorker *worker) {
    if (self == nullptr || destinationCount < 0 || (destinations == nullptr && destinationCount > 0) ||
        (buffers == nullptr && count > 0) || outcomes == nullptr) {
        return false;
    }
    const auto n = static_cast<std::size_t>(destinationCount);
    std::fill(outcomes, outcomes + n, OVX_NETIO_SEND_FAILED);
    return OVXOsapi_guardedCall("OVXNetioConfigurator_sendToEach", false, [&] {
        SenderHold hold(self, destinations, n);
        std::vector<bool> done(n, false);
        std::vector<OVXNetioLocator> group;
        std::vector<int> errors;
        for (std::size_t i = 0; i < n; ++i) {
            OVXNetioTransportEntry *entry = hold.at(i);
            if (done[i] || entry == nullptr) {
                continue;
            }
            if (hold.transform != nullptr || entry->plugin->sendToEach == nullptr) {
                outcomes[i] = sendThrough(self, hold, i, &destinations[i], buffers, count, worker);
                continue;
            }
            // Every destination of this transport at once.
            std::vector<std::size_t> members;
            group.clear();
            for (std::size_t j = i; j < n; ++j) {
                if (hold.at(j) == entry) {
                    members.push_back(j);
                    group.push_back(destinations[j]);
                    done[j] = true;
                }
            }
            errors.assign(group.size(), 0);
            entry->plugin->sendToEach(entry->plugin, group.data(), static_cast<DDS_Long>(group.size()), buffers, count,
                                      errors.data(), worker);
            for (std::size_t k = 0; k < members.size(); ++k) {
                outcomes[members[k]] = outcomeOf(errors[k], errors[k] == 0);
                if (errors[k] == 0) {
                    OVXNetioCapture_record(self->capture, true, &group[k], 0, buffers, count);
                }
            }
        }
        return std::all_of(outcomes, outcomes + n, [](OVXNetioSendOutcome o) { return o == OVX_NETIO_SEND_SENT; });
    });
}

void OVXNetioConfigurator_setSendTransform(OVXNetioConfigurator *self, OVXNetioSendTransform fn, void *param) {
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->sendTransform = fn;
        self->sendTransformParam = param;
    }
}
