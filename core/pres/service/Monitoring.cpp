// The monitoring hook's side in the core: which endpoint statuses are
// pushed under which metric group, and the matching and writer-locator
// pairs, held per thread while the endpoints' locks are held and told once
// they are given back.
#include "core/pres/service/Monitoring.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/netio/Locator.h"
#include "core/pres/service/PsService.h"

// Process-wide: the monitoring host is loaded once into the process.
constinit std::atomic<PRESMonitoringPushEventMetricFunction> PRESMonitoring_g_pushEventMetricToDdsFunction{nullptr};

namespace {

struct StatusGroup {
    PRESPsServiceListenerSlot slot;
    std::uint32_t kind;
    std::uint32_t index;
};

constexpr StatusGroup kStatusGroups[] = {
    {PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST, PRES_MONITORING_KIND_DATA_WRITER, 1},
    {PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED, PRES_MONITORING_KIND_DATA_WRITER, 2},
    {PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS, PRES_MONITORING_KIND_DATA_WRITER, 3},
    {PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED, PRES_MONITORING_KIND_DATA_WRITER, 5},
    {PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED, PRES_MONITORING_KIND_DATA_READER, 1},
    {PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER, PRES_MONITORING_KIND_DATA_READER, 2},
    {PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED, PRES_MONITORING_KIND_DATA_READER, 3},
    {PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS, PRES_MONITORING_KIND_DATA_READER, 4},
    {PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST, PRES_MONITORING_KIND_DATA_READER, 5},
    {PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED, PRES_MONITORING_KIND_DATA_READER, 7},
};

}  // namespace

void PRESMonitoring_pushEndpointStatusI(PRESMonitoringPushEventMetricFunction push, const void *status,
                                        void *userObject, int slot) {
    if (status == nullptr || userObject == nullptr) {
        return;
    }
    for (const StatusGroup &g : kStatusGroups) {
        if (g.slot == slot) {
            push(status, userObject, g.kind, g.index);
            return;
        }
    }
}

namespace {

struct PendingPair {
    PRESPsService *service;
    MIGRtpsGuid local;
    MIGRtpsGuid other;
    void *localUserObject;
    bool localIsWriter;
    bool made;
    bool isLocator;  // a writer-locator pair: locator holds the locator
    OVXNetioLocator locator;
};

std::vector<PendingPair> &pendingPairs() {
    thread_local std::vector<PendingPair> pairs;
    return pairs;
}

void pend(const PendingPair &pair) {
    try {
        pendingPairs().push_back(pair);
    } catch (const std::bad_alloc &) {
        // Monitoring loses this event; matching itself goes on.
    }
}

}  // namespace

void PRESMonitoring_pendMatchingPairI(PRESPsService *service, const void *localGuid, void *localUserObject,
                                      bool localIsWriter, const void *otherGuid, bool made) {
    if (localUserObject == nullptr || !PRESPsService_hasStatusListener(service)) {
        return;
    }
    PendingPair pair{service, {}, {}, localUserObject, localIsWriter, made, false, {}};
    std::memcpy(&pair.local, localGuid, sizeof pair.local);
    std::memcpy(&pair.other, otherGuid, sizeof pair.other);
    pend(pair);
}

// The writer's links mutex is held: whether the service has a listener is
// asked when the pair is told.
void PRESMonitoring_pendWriterLocatorPairI(PRESPsService *service, const void *writerGuid, void *writerUserObject,
                                           const OVXNetioLocator *locator, bool made) {
    if (writerUserObject == nullptr || locator == nullptr) {
        return;
    }
    PendingPair pair{service, {}, {}, writerUserObject, true, made, true, *locator};
    std::memcpy(&pair.local, writerGuid, sizeof pair.local);
    pend(pair);
}

void PRESMonitoring_tellPendingPairsI() {
    if (pendingPairs().empty()) [[likely]] {
        return;
    }
    std::vector<PendingPair> pairs;
    pairs.swap(pendingPairs());
    for (const PendingPair &p : pairs) {
        if (p.isLocator) {
            const PRESMonitoringWriterLocatorPair pair{&p.local, &p.locator, p.localUserObject};
            PRESPsService_notifyWriterLocatorPair(p.service, &pair, p.made);
        } else {
            const PRESMonitoringMatchingPair pair{&p.local, &p.other, p.localUserObject, p.localIsWriter};
            PRESPsService_notifyMatchingPair(p.service, &pair, p.made);
        }
    }
}
