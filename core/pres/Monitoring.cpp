/*
 * Turns endpoint status changes and writer/reader matches into events for monitoring. A status is
 * translated at once from its listener slot to a metric kind and index and pushed. A match is
 * first queued in a list of the calling thread and delivered later through the service's listener.
 * The telling call must therefore run on the thread that queued the pairs, while the service and
 * the user objects they point at still exist.
 */
#include "core/pres/Monitoring.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/pres/PsService.h"

constinit std::atomic<PRESMonitoringPushEventMetricFunction> PRESMonitoring_g_pushEventMetricToDdsFunction{nullptr};

namespace {

struct StatusGroup {
    PRESPsServiceListenerSlot slot;
    std::uint32_t kind;
    std::uint32_t index;
};

// Indexes count separately within each kind, so index 1 means liveliness lost for a writer and
// sample rejected for a reader. A slot without a row here produces no event.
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

// Calls push without testing it, so the caller must have loaded a non-null hook first. An unlisted
// slot falls out of the loop silently.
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

// The GUIDs are copies, so the caller's may go once the pair is queued; service and
// localUserObject are plain pointers that must last until the pair is told.
struct PendingPair {
    PRESPsService *service;
    MIGRtpsGuid local;
    MIGRtpsGuid other;
    void *localUserObject;
    bool localIsWriter;
    bool made;
};

// One list per thread, so queueing needs no lock and a thread tells only the pairs it queued
// itself.
std::vector<PendingPair> &pendingPairs() {
    thread_local std::vector<PendingPair> pairs;
    return pairs;
}

}  // namespace

void PRESMonitoring_pendMatchingPairI(PRESPsService *service, const void *localGuid, void *localUserObject,
                                      bool localIsWriter, const void *otherGuid, bool made) {
    if (localUserObject == nullptr || !PRESPsService_hasStatusListener(service)) {
        return;
    }
    PendingPair pair{service, {}, {}, localUserObject, localIsWriter, made};
    std::memcpy(&pair.local, localGuid, sizeof pair.local);
    std::memcpy(&pair.other, otherGuid, sizeof pair.other);
    try {
        pendingPairs().push_back(pair);
    } catch (const std::bad_alloc &) {
        // Monitoring loses this event; matching itself goes on.
    }
}

void PRESMonitoring_tellPendingPairsI() {
    if (pendingPairs().empty()) [[likely]] {
        return;
    }
    std::vector<PendingPair> pairs;
    // Swapping empties the thread's list before any listener runs. A listener that causes another
    // match appends to that list and not to the vector being walked, whose iterators would
    // otherwise be invalidated; the new pair waits for the next call.
    pairs.swap(pendingPairs());
    for (const PendingPair &p : pairs) {
        const PRESMonitoringMatchingPair pair{&p.local, &p.other, p.localUserObject, p.localIsWriter};
        PRESPsService_notifyMatchingPair(p.service, &pair, p.made);
    }
}
