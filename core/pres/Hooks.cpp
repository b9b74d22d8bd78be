#include "core/pres/Hooks.h"

namespace {

void noLocalEndpoint(const MIGRtpsGuid *, bool, std::shared_ptr<const PRESPsRemoteEndpointRecord>, REDAWorker *) {}

template <class Table>
void publish(std::atomic<const Table *> &current, const Table *table) {
    if (table != nullptr) {
        current.store(table, std::memory_order_release);
    }
}

}  // namespace

const PRESDiscoveryHooks PRES_DISCOVERY_HOOKS_NONE{noLocalEndpoint};

void PRESDiscoveryHooks_register(const PRESDiscoveryHooks *hooks) { publish(PRESDiscoveryHooks_current, hooks); }
