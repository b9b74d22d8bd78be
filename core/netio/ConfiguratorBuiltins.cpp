// The builtin transports: the records they are made from, kept by the
// configurator until the participant makes them, and the set-up of each
// kind as a plug-in of the registry.
#include "core/netio/ConfiguratorRecord.h"

#include "core/osapi/Boundary.h"

using namespace ovxnetioconf;

namespace {

// The loopback addresses in their 16-octet form: ::1, and 127.0.0.1 in the
// last four octets as every IPv4 address is kept.
constexpr Address kLoopbackV6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr Address kLoopbackV4 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};

// Shared body of the four set-up functions below. Each passes its property in one of udp and shmem
// and nullptr in the other, and kind tells the factory which transport to build. The plug-in is
// installed, not adopted, so on success it belongs to the caller, who must keep it alive while it
// is installed. On failure nothing is left behind.
OVXNetioTransportPlugin *setupBuiltin(const char *method, DDS_UnsignedLong kind, OVXNetioConfigurator *self,
                                      const DDS_Octet *network, const char *aliasList,
                                      const KLUV_Transport_UDPProperty *udp, const KLUV_Transport_ShmemProperty *shmem,
                                      REDAWorker *worker) {
    // A caller's NULL property arrives as both pointers NULL, so this one test covers every kind.
    // network is not tested because NULL is allowed there and stands for an all-zero address.
    if (self == nullptr || aliasList == nullptr || (udp == nullptr && shmem == nullptr)) {
        OVXNetio_logFailure(method, "set up transport: ", "NULL argument");
        return nullptr;
    }
    OVXNetioTransportPlugin *plugin = OVXNetioBuiltinTransport_new(kind, udp, shmem, self->monitor);
    if (plugin == nullptr) {
        OVXNetio_logFailure(method, "create transport plug-in ", aliasList);
        return nullptr;
    }
    // No entry is asked for; a caller that needs it can query by plug-in. The install logs its own
    // refusals, such as an alias already taken, so this branch only deletes the plug-in, which
    // nobody else will free.
    if (!OVXNetioConfigurator_installTransportPlugin(self, nullptr, plugin, aliasList, network, worker)) {
        OVXNetioTransportPlugin_delete(plugin, worker);
        return nullptr;
    }
    return plugin;
}

}  // namespace

// The result points into the configurator itself, so callers hold the mutex for as long as they
// use it. kind must be exactly one bit: 0x1 finds the UDPv4 record, but the combination 0x3
// matches no case and gives nullptr.
void *OVXNetioConfigurator::builtinRecord(DDS_UnsignedLong kind) {
    switch (kind) {
        case kOVXNetioBuiltinUdpv4:
            return &builtinUdpv4;
        case kOVXNetioBuiltinShmem:
            return &builtinShmem;
        case kOVXNetioBuiltinIntra:
            return &builtinIntra;
        case kOVXNetioBuiltinUdpv6:
            return &builtinUdpv6;
        case kOVXNetioBuiltinUdpv4Wan:
            return &builtinUdpv4Wan;
        default:
            return nullptr;
    }
}

// Here networkAddress comes before self, unlike in the UDP variants.
OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupShmemPlugin(
    void *, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], OVXNetioConfigurator *self,
    const char *aliasList, const KLUV_Transport_ShmemProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupShmemPlugin", kOVXNetioBuiltinShmem, self, networkAddress,
                        aliasList, nullptr, property, worker);
}

OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv4Plugin(
    void *, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupUDPv4Plugin", kOVXNetioBuiltinUdpv4, self, networkAddress,
                        aliasList, property, nullptr, worker);
}

// Takes the same property type as plain UDPv4; only the kind passed on sets the two apart.
OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv4WanPlugin(
    void *, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupUDPv4WanPlugin", kOVXNetioBuiltinUdpv4Wan, self, networkAddress,
                        aliasList, property, nullptr, worker);
}

OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv6Plugin(
    void *, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupUDPv6Plugin", kOVXNetioBuiltinUdpv6, self, networkAddress,
                        aliasList, property, nullptr, worker);
}

// Rows are taken in table order and the first failure ends the loop, leaving the transports
// registered before it in place. Mask bits without a row are ignored, so a mask of 0 registers
// nothing and returns true.
bool OVXNetioConfigurator_registerBuiltinTransports(OVXNetioConfigurator *self, DDS_UnsignedLong mask) {
    std::size_t count = 0;
    const OVXNetioTransportAlias *rows = OVXNetioTransportAlias_getBuiltins(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const OVXNetioTransportAlias &row = rows[i];
        if ((mask & row.mask) == 0) {
            continue;
        }
        // Used twice in the description, for multicast and for addressed. Shared memory and intra
        // get false for both, so their locator strings take only the empty address.
        const bool ip = row.mask == kOVXNetioBuiltinUdpv4 || row.mask == kOVXNetioBuiltinUdpv6 ||
                        row.mask == kOVXNetioBuiltinUdpv4Wan;
        OVXNetioTransportDescription description{row.alias, {row.classId, row.addressBitCount}, {}, ip, ip};
        OVXNetioTransportPlugin *plugin = OVXNetioConfigurator_registerTransport(self, &description);
        // Shared memory and intra also take the IPv4 loopback, as their single host address.
        const Address &loopback = row.mask == kOVXNetioBuiltinUdpv6 ? kLoopbackV6 : kLoopbackV4;
        // An alias that is already registered gives NULL here, so repeating a call with the same
        // mask returns false.
        if (plugin == nullptr || !OVXNetioConfigurator_addUnicastAddress(self, plugin, loopback.data())) {
            return false;
        }
    }
    return true;
}

// These sizes drive the copies in the set and get functions below, so each case must match the
// type of the record that builtinRecord returns for the same kind.
std::size_t OVXNetioConfigurator_getBuiltinPropertySize(DDS_UnsignedLong kind) {
    switch (kind) {
        case kOVXNetioBuiltinUdpv4:
        case kOVXNetioBuiltinUdpv6:
        case kOVXNetioBuiltinUdpv4Wan:
            return sizeof(KLUV_Transport_UDPProperty);
        case kOVXNetioBuiltinShmem:
            return sizeof(KLUV_Transport_ShmemProperty);
        case kOVXNetioBuiltinIntra:
            return sizeof(KLUV_Transport_IntraProperty);
        default:
            return 0;
    }
}

bool OVXNetioConfigurator_setBuiltinTransportProperty(OVXNetioConfigurator *self, DDS_UnsignedLong kind,
                                                      const void *record) {
    if (self == nullptr || record == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    void *stored = self->builtinRecord(kind);
    if (stored == nullptr) {
        return false;
    }
    // The byte count comes from kind alone, so record must point to a whole record of that kind's
    // type. Pointers inside it are copied as they are and must outlive their use through the
    // stored record.
    std::memcpy(stored, record, OVXNetioConfigurator_getBuiltinPropertySize(kind));
    return true;
}

// Copies under the same lock as the setter, so a reader never gets a half-written record. On
// failure, record is left untouched.
bool OVXNetioConfigurator_getBuiltinTransportProperty(OVXNetioConfigurator *self, DDS_UnsignedLong kind, void *record) {
    if (self == nullptr || record == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    const void *stored = self->builtinRecord(kind);
    if (stored == nullptr) {
        return false;
    }
    std::memcpy(record, stored, OVXNetioConfigurator_getBuiltinPropertySize(kind));
    return true;
}

// Only sets the flag; making the transports is up to the caller.
void OVXNetioConfigurator_setBuiltinTransportsRegistered(OVXNetioConfigurator *self, bool registered) {
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->builtinRegistered = registered;
    }
}

bool OVXNetioConfigurator_areBuiltinTransportsRegistered(OVXNetioConfigurator *self) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->builtinRegistered;
}
