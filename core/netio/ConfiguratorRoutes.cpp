// Routes: the address ranges a transport may send to and receive on, and
// the default routes. A transport with no routes of a direction reaches
// every address.
#include "core/netio/ConfiguratorRecord.h"

#include "core/osapi/Boundary.h"

using namespace ovxnetioconf;

// Keeps a configurator's default-route flag and appends address ranges to its transports' route
// lists. The two public adders differ only in the direction they pass to addRoute, which checks
// the arguments and appends. self->mutex guards the flag and the lists, and the send path holds it
// too while it tests a destination against sendRoutes.
bool OVXNetioConfigurator_addDefaultRoutes(OVXNetioConfigurator *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // With no transport installed this stores false, even over an earlier true, and the caller
    // gets that false.
    self->defaultRoutes = !self->transports.empty();
    return self->defaultRoutes;
}

bool OVXNetioConfigurator_removeDefaultRoutes(OVXNetioConfigurator *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->defaultRoutes = false;
    return true;
}

bool OVXNetioConfigurator_hasDefaultRoutes(OVXNetioConfigurator *self) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->defaultRoutes;
}

namespace {

// Takes bits from 0 to kAddressBits inclusive; other values fail before the mutex is locked.
bool addRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
              const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits, bool send) {
    if (self == nullptr || entry == nullptr || address == nullptr || bits < 0 || bits > kAddressBits) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_addRoute", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Tested under the same lock as the append, so an entry this configurator does not hold is
        // refused before its lists are touched.
        if (!self->installed(entry)) {
            return false;
        }
        OVXNetioRoute route{};
        // Copies the whole address whatever bits is; existing routes are not compared, so a
        // repeated range is stored twice.
        std::memcpy(route.address.data(), address, route.address.size());
        route.bits = bits;
        (send ? entry->sendRoutes : entry->receiveRoutes).push_back(route);
        return true;
    });
}

}  // namespace

bool OVXNetioConfigurator_addDestinationRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                              const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits,
                                              REDAWorker *) {
    return addRoute(self, entry, address, bits, true);
}

bool OVXNetioConfigurator_addEntryportRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                            const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits,
                                            REDAWorker *) {
    return addRoute(self, entry, address, bits, false);
}
