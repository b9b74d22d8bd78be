// What the presentation layer asks of the modules above it (discovery,
// security), through tables of functions those modules register.
//
// Every table here follows the same rules:
// - The module above defines a const table with static storage and
//   registers its address; the table is never unregistered, so it outlives
//   every caller and no reader needs a lock or a reference count.
// - Until a table is registered, a default table answers what the module
//   above would answer when it has nothing to say (no discovery manager, no
//   secure participant). Readers therefore never test for NULL.
// - Registering publishes with release and reading loads with acquire;
//   registering the same table again changes nothing, so registration may
//   sit on a path that runs many times.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "dds_c/dds_c_guid.h"

struct PRESPsRemoteEndpointRecord;
struct REDAWorker;

// ---- Discovery ----------------------------------------------------------------------------------

struct PRESDiscoveryHooks {
    // A local endpoint's announcement is new or changed (record) or
    // withdrawn (NULL). Discovery finds the participant by the GUID's
    // prefix and ignores a GUID of no participant it runs for. Called with
    // whatever locks the endpoint's caller holds: discovery takes only its
    // own after them.
    void (*setLocalEndpoint)(const MIGRtpsGuid *guid, bool isWriter,
                             std::shared_ptr<const PRESPsRemoteEndpointRecord> record, REDAWorker *worker);
};

// Without discovery: nobody to tell.
extern const PRESDiscoveryHooks PRES_DISCOVERY_HOOKS_NONE;
inline constinit std::atomic<const PRESDiscoveryHooks *> PRESDiscoveryHooks_current{&PRES_DISCOVERY_HOOKS_NONE};

void PRESDiscoveryHooks_register(const PRESDiscoveryHooks *hooks);

inline void PRESDiscoveryHooks_setLocalEndpoint(const MIGRtpsGuid *guid, bool isWriter,
                                                std::shared_ptr<const PRESPsRemoteEndpointRecord> record,
                                                REDAWorker *worker) {
    PRESDiscoveryHooks_current.load(std::memory_order_acquire)
        ->setLocalEndpoint(guid, isWriter, std::move(record), worker);
}
