#include "core/netio/Configurator.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/netio/TransportAlias.h"
#include "core/osapi/Boundary.h"

namespace {

using Address = std::array<DDS_Octet, KLUV_TRANSPORT_ADDRESS_LENGTH>;

struct Transport {
    OVXNetioTransportPlugin plugin;  // first: the public view
    std::string alias;
    Address network;
    bool multicast;
    bool addressed;
    std::vector<Address> unicast;
};

constexpr std::string_view kSeparator = "://";

}  // namespace

struct OVXNetioConfigurator {
    std::vector<std::unique_ptr<Transport>> transports;

    Transport *find(const OVXNetioTransportPlugin *plugin) {
        for (auto &t : transports) {
            if (&t->plugin == plugin) {
                return t.get();
            }
        }
        return nullptr;
    }

    // The transports that every one of the lists selects; false when a list
    // names something that is not registered.
    bool select(std::initializer_list<std::string_view> lists, std::vector<Transport *> *out) {
        out->clear();
        for (auto &t : transports) {
            out->push_back(t.get());
        }
        for (std::string_view list : lists) {
            if (list.empty()) {
                continue;
            }
            std::vector<bool> keep(out->size(), false);
            while (true) {
                const auto comma = list.find(',');
                const std::string_view name = list.substr(0, comma);
                bool found = false;
                for (std::size_t i = 0; i < transports.size(); ++i) {
                    if (OVXNetioTransportAlias_matches(name.data(), name.size(), transports[i]->alias.c_str())) {
                        found = true;
                        for (std::size_t j = 0; j < out->size(); ++j) {
                            if ((*out)[j] == transports[i].get()) {
                                keep[j] = true;
                            }
                        }
                    }
                }
                if (!found) {
                    return false;
                }
                if (comma == std::string_view::npos) {
                    break;
                }
                list = list.substr(comma + 1);
            }
            std::vector<Transport *> kept;
            for (std::size_t j = 0; j < out->size(); ++j) {
                if (keep[j]) {
                    kept.push_back((*out)[j]);
                }
            }
            *out = std::move(kept);
        }
        return true;
    }
};

namespace {

std::string_view view(const char *text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// Appends one locator unless it is already in the list; false (and the
// excess flag) when the list is full.
void append(int *excess, DDS_Long *count, OVXNetioLocator *locators, DDS_Long max, DDS_Long kind,
            const Address &address, DDS_UnsignedLong port) {
    for (DDS_Long i = 0; i < *count; ++i) {
        if (locators[i].kind == kind && locators[i].port == port &&
            std::memcmp(locators[i].address, address.data(), address.size()) == 0) {
            return;
        }
    }
    if (*count >= max) {
        *excess = 1;
        return;
    }
    OVXNetioLocator &locator = locators[*count];
    std::memset(&locator, 0, sizeof(locator));
    locator.kind = kind;
    std::memcpy(locator.address, address.data(), address.size());
    locator.port = port;
    ++*count;
}

int fromAddress(OVXNetioConfigurator *self, int *excess, DDS_Long *count, OVXNetioLocator *locators, DDS_Long max,
                std::string_view transportPart, std::string_view address, DDS_UnsignedLong port,
                const char *aliasList, const char *enabledTransports, const OVXNetioLocatorOptions *options) {
    if (self == nullptr || excess == nullptr || count == nullptr || locators == nullptr) {
        return 0;
    }
    *excess = 0;
    return OVXOsapi_guardedCall("OVXNetioConfigurator_populateLocators", 0, [&] {
        std::vector<Transport *> selected;
        if (!self->select({transportPart, view(aliasList), view(enabledTransports)}, &selected)) {
            return 0;
        }
        Address parsed{};
        const bool hasAddress = !address.empty();
        if (hasAddress && !KLUV_Transport_Address_from_string(parsed.data(), std::string(address).c_str())) {
            return 0;
        }
        const bool multicast = hasAddress && KLUV_Transport_Address_is_multicast(parsed.data());
        if (multicast && options != nullptr && (options->unicastOnly != 0 || options->acceptMulticast == 0)) {
            return 1;
        }
        for (Transport *t : selected) {
            if (!hasAddress) {
                if (!t->addressed && !t->unicast.empty()) {
                    append(excess, count, locators, max, t->plugin.property.classId, t->unicast.front(), port);
                }
                continue;
            }
            if (!t->addressed || (multicast && !t->multicast) ||
                !KLUV_Transport_Address_isInNetwork(t->network.data(), t->plugin.property.addressBitCount,
                                                    parsed.data())) {
                continue;
            }
            append(excess, count, locators, max, t->plugin.property.classId, parsed, port);
        }
        return 1;
    });
}

}  // namespace

OVXNetioConfigurator *OVXNetioConfigurator_new() {
    return OVXOsapi_guardedCall("OVXNetioConfigurator_new", static_cast<OVXNetioConfigurator *>(nullptr),
                                [] { return new OVXNetioConfigurator(); });
}

void OVXNetioConfigurator_delete(OVXNetioConfigurator *self) { delete self; }

OVXNetioTransportPlugin *OVXNetioConfigurator_registerTransport(OVXNetioConfigurator *self,
                                                                const OVXNetioTransportDescription *description) {
    if (self == nullptr || description == nullptr || description->alias == nullptr ||
        description->alias[0] == '\0') {
        return nullptr;
    }
    return OVXOsapi_guardedCall(
        "OVXNetioConfigurator_registerTransport", static_cast<OVXNetioTransportPlugin *>(nullptr),
        [&]() -> OVXNetioTransportPlugin * {
            std::vector<Transport *> existing;
            if (self->select({view(description->alias)}, &existing)) {
                return nullptr;
            }
            auto t = std::make_unique<Transport>();
            t->plugin.property = description->property;
            t->alias = description->alias;
            std::memcpy(t->network.data(), description->networkAddress, t->network.size());
            t->multicast = description->multicast;
            t->addressed = description->addressed;
            self->transports.push_back(std::move(t));
            return &self->transports.back()->plugin;
        });
}

bool OVXNetioConfigurator_addUnicastAddress(OVXNetioConfigurator *self, OVXNetioTransportPlugin *plugin,
                                            const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    Transport *t = self != nullptr ? self->find(plugin) : nullptr;
    if (t == nullptr || address == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_addUnicastAddress", false, [&] {
        Address a;
        std::memcpy(a.data(), address, a.size());
        t->unicast.push_back(a);
        return true;
    });
}

bool OVXNetioConfigurator_registerBuiltinTransports(OVXNetioConfigurator *self, DDS_UnsignedLong mask) {
    std::size_t count = 0;
    const OVXNetioTransportAlias *rows = OVXNetioTransportAlias_getBuiltins(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const OVXNetioTransportAlias &row = rows[i];
        if ((mask & row.mask) == 0) {
            continue;
        }
        const bool ip = row.mask == 0x01 || row.mask == 0x08 || row.mask == 0x10;
        OVXNetioTransportDescription description{row.alias, {row.classId, row.addressBitCount}, {}, ip, ip};
        OVXNetioTransportPlugin *plugin = OVXNetioConfigurator_registerTransport(self, &description);
        Address loopback{};
        if (row.mask == 0x08) {
            loopback[15] = 1;
        } else {
            loopback[12] = 127;
            loopback[15] = 1;
        }
        if (plugin == nullptr || !OVXNetioConfigurator_addUnicastAddress(self, plugin, loopback.data())) {
            return false;
        }
    }
    return true;
}

bool OVXNetioConfigurator_splitLocatorString(const char *locator, char *transport, std::size_t transportSize,
                                             char *address, std::size_t addressSize) {
    if (locator == nullptr || transport == nullptr || address == nullptr) {
        return false;
    }
    const std::string_view text(locator);
    const auto at = text.find(kSeparator);
    const std::string_view transportPart = at == std::string_view::npos ? std::string_view() : text.substr(0, at);
    const std::string_view addressPart = at == std::string_view::npos ? text : text.substr(at + kSeparator.size());
    if (transportPart.size() + 1 > transportSize || addressPart.size() + 1 > addressSize) {
        return false;
    }
    transportPart.copy(transport, transportPart.size());
    transport[transportPart.size()] = '\0';
    addressPart.copy(address, addressPart.size());
    address[addressPart.size()] = '\0';
    return true;
}

int OVXNetioConfigurator_populateUnicastLocators(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                 OVXNetioLocator *locators, DDS_Long max, const char *aliasList,
                                                 DDS_UnsignedLong port, const char *enabledTransports,
                                                 REDAWorker *) {
    if (self == nullptr || excess == nullptr || count == nullptr || locators == nullptr) {
        return 0;
    }
    *excess = 0;
    return OVXOsapi_guardedCall("OVXNetioConfigurator_populateUnicastLocators", 0, [&] {
        std::vector<Transport *> selected;
        if (!self->select({view(aliasList), view(enabledTransports)}, &selected)) {
            return 0;
        }
        for (Transport *t : selected) {
            for (const Address &a : t->unicast) {
                append(excess, count, locators, max, t->plugin.property.classId, a, port);
            }
        }
        return 1;
    });
}

int OVXNetioConfigurator_populateLocatorsFromLocatorString(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                           OVXNetioLocator *locators, DDS_Long max,
                                                           const char *locatorString, DDS_UnsignedLong port,
                                                           const char *aliasList,
                                                           const OVXNetioLocatorOptions *options, REDAWorker *) {
    if (locatorString == nullptr) {
        return 0;
    }
    const std::string_view text(locatorString);
    const auto at = text.find(kSeparator);
    if (at == std::string_view::npos) {
        return fromAddress(self, excess, count, locators, max, {}, text, port, aliasList, nullptr, options);
    }
    return fromAddress(self, excess, count, locators, max, text.substr(0, at), text.substr(at + kSeparator.size()),
                       port, aliasList, nullptr, options);
}

int OVXNetioConfigurator_populateLocatorsFromAddressString(OVXNetioConfigurator *self, int *excess,
                                                           DDS_Long *count, OVXNetioLocator *locators,
                                                           DDS_Long max, const char *address,
                                                           DDS_UnsignedLong port, const char *aliasList,
                                                           const char *enabledTransports,
                                                           const OVXNetioLocatorOptions *options, REDAWorker *) {
    if (address == nullptr) {
        return 0;
    }
    return fromAddress(self, excess, count, locators, max, {}, address, port, aliasList, enabledTransports,
                       options);
}

OVXNetioTransportPlugin *OVXNetioConfigurator_getTransportPluginFromAlias(
    OVXNetioConfigurator *self, DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], const char *alias,
    REDAWorker *) {
    if (self == nullptr || alias == nullptr || alias[0] == '\0' || std::strchr(alias, ',') != nullptr) {
        return nullptr;
    }
    return OVXOsapi_guardedCall(
        "OVXNetioConfigurator_getTransportPluginFromAlias", static_cast<OVXNetioTransportPlugin *>(nullptr),
        [&]() -> OVXNetioTransportPlugin * {
            std::vector<Transport *> selected;
            if (!self->select({view(alias)}, &selected) || selected.empty()) {
                return nullptr;
            }
            if (networkAddress != nullptr) {
                std::memcpy(networkAddress, selected.front()->network.data(), KLUV_TRANSPORT_ADDRESS_LENGTH);
            }
            return &selected.front()->plugin;
        });
}

void OVXNetioLocator_addEncapsulations(OVXNetioLocator *self, DDS_Long count, const DDS_UnsignedShort *ids,
                                       int *excess) {
    if (excess != nullptr) {
        *excess = 0;
    }
    if (self == nullptr || ids == nullptr) {
        return;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        bool present = false;
        for (DDS_UnsignedLong j = 0; j < self->encapsulationCount; ++j) {
            present = present || self->encapsulations[j] == ids[i];
        }
        if (present) {
            continue;
        }
        if (self->encapsulationCount >= OVX_NETIO_LOCATOR_ENCAPSULATION_MAX) {
            if (excess != nullptr) {
                *excess = 1;
            }
            continue;
        }
        self->encapsulations[self->encapsulationCount++] = ids[i];
    }
}
