// Instance states between a writer and a recovering reader: the writer's
// side collects the last change of each instance its history holds. Apart
// from the writer because only the instance-state service asks for it,
// through the endpoint bus.
#include "core/pres/endpoint/PsInstanceState.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/osapi/Guid.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/match/EndpointBus.h"

namespace {

// service's endpoint of GUID guid in domainId that pass accepts,
// referenced (PRESPsEndpoint_release); NULL without one.
template <class Endpoint, class Accept>
Endpoint *findEndpoint(PRESPsService *service, DDS_Long domainId, const MIGRtpsGuid &guid, Accept &&accept) {
    constexpr bool writers = std::is_same_v<Endpoint, PRESPsWriter>;
    Endpoint *found = nullptr;
    PRESEndpointBus_forEach(domainId, writers, [&](void *pointer) {
        auto *e = static_cast<Endpoint *>(pointer);
        if (e->service != service || !OVXOsapiGuid_equals(e->guid, guid)) {
            return true;
        }
        if (accept(*e)) {
            e->refs.fetch_add(1, std::memory_order_relaxed);
            found = e;
        }
        return false;
    });
    return found;
}

}  // namespace

bool PRESPsService_collectInstanceStates(PRESPsService *service, DDS_Long domainId, const MIGRtpsGuid *writer,
                                         std::vector<PRESInstanceStateEntry> *out) {
    if (service == nullptr || writer == nullptr || out == nullptr) {
        return false;
    }
    PRESPsWriter *found =
        findEndpoint<PRESPsWriter>(service, domainId, *writer, [](const PRESPsWriter &) { return true; });
    if (found == nullptr) {
        return false;
    }
    std::vector<PRESPsChange *> history;
    PRESPsWriter_snapshotHistory(found, &history);
    out->clear();
    bool ok = true;
    for (PRESPsChange *c : history) {
        PRESInstanceStateEntry entry{};
        std::memcpy(entry.keyHash, c->key.value, 16);
        entry.state = c->kind;
        entry.timestamp = c->sourceTimestamp;
        entry.sn = c->sn;
        PRESPsChange_release(c);
        // The history is oldest first: a later change of an instance
        // replaces what an earlier one said.
        out->erase(std::remove_if(
                       out->begin(), out->end(),
                       [&](const PRESInstanceStateEntry &e) { return std::memcmp(e.keyHash, entry.keyHash, 16) == 0; }),
                   out->end());
        try {
            out->push_back(entry);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    PRESPsEndpoint_release(found, true);
    return ok;
}

bool PRESPsService_dispatchInstanceStateResponse(PRESPsService *service, DDS_Long domainId,
                                                 const PRESInstanceStateResponse *response, const MIGRtpsGuid *reader,
                                                 REDAWorker *worker) {
    if (service == nullptr || response == nullptr || reader == nullptr) {
        return false;
    }
    // Only a reader that recovers its instance states is repaired.
    PRESPsReader *found = findEndpoint<PRESPsReader>(service, domainId, *reader, [](const PRESPsReader &r) {
        return r.qos.reliability.instance_state_consistency_kind == 1;
    });
    if (found == nullptr) {
        return false;
    }
    const bool ok = PRESPsReader_applyInstanceStates(found, response, worker);
    PRESPsEndpoint_release(found, false);
    return ok;
}
