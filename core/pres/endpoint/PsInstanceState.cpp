#include "core/pres/endpoint/PsInstanceState.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/disc/EndpointBus.h"
#include "core/pres/endpoint/PsEndpointImpl.h"

bool PRESPsService_collectInstanceStates(PRESPsService *service, DDS_Long domainId, const MIGRtpsGuid *writer,
                                         std::vector<PRESInstanceStateEntry> *out) {
    if (service == nullptr || writer == nullptr || out == nullptr) {
        return false;
    }
    PRESPsWriter *found = nullptr;
    DISCEndpointBus_forEach(domainId, true, [&](void *endpoint) {
        auto *w = static_cast<PRESPsWriter *>(endpoint);
        if (w->service == service && std::memcmp(&w->guid, writer, sizeof *writer) == 0) {
            w->refs.fetch_add(1, std::memory_order_relaxed);
            found = w;
            return false;
        }
        return true;
    });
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
        out->erase(std::remove_if(out->begin(), out->end(),
                                  [&](const PRESInstanceStateEntry &e) {
                                      return std::memcmp(e.keyHash, entry.keyHash, 16) == 0;
                                  }),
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
                                                 const PRESInstanceStateResponse *response,
                                                 const MIGRtpsGuid *reader, REDAWorker *worker) {
    if (service == nullptr || response == nullptr || reader == nullptr) {
        return false;
    }
    PRESPsReader *found = nullptr;
    DISCEndpointBus_forEach(domainId, false, [&](void *endpoint) {
        auto *r = static_cast<PRESPsReader *>(endpoint);
        if (r->service == service && std::memcmp(&r->guid, reader, sizeof *reader) == 0) {
            if (r->qos.reliability.instance_state_consistency_kind == 1) {  // recovers
                r->refs.fetch_add(1, std::memory_order_relaxed);
                found = r;
            }
            return false;
        }
        return true;
    });
    if (found == nullptr) {
        return false;
    }
    const bool ok = PRESPsReader_applyInstanceStates(found, response, worker);
    PRESPsEndpoint_release(found, false);
    return ok;
}
