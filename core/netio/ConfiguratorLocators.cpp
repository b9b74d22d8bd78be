// Locators and locator strings: which transports a "transport://address"
// or an alias list selects, the unicast locators a participant announces and
// the encapsulations a locator carries. Read under the configurator's mutex;
// nothing here changes the registry.
#include "core/netio/ConfiguratorRecord.h"

#include "core/osapi/Boundary.h"

using namespace ovxnetioconf;

namespace {

// Appends one locator unless it is already in the list; false (and the
// excess flag) when the list is full.
void append(int *excess, DDS_Long *count, OVXNetioLocator *locators, DDS_Long max, DDS_Long kind,
            const Address &address, DDS_UnsignedLong port) {
    // The duplicate search runs before the capacity check, so a locator already listed is no
    // excess even when the list is full. With max 2 and two entries held, repeating one of them
    // returns from this loop; a third distinct one raises the flag. Kind, port and address bytes
    // decide equality; encapsulations do not.
    for (DDS_Long i = 0; i < *count; ++i) {
        if (locators[i].kind == kind && locators[i].port == port &&
            std::memcmp(locators[i].address, address.data(), address.size()) == 0) {
            return;
        }
    }
    // The flag is raised here but not cleared; callers zero it once before their loops, so one
    // locator that did not fit stays reported whatever follows it.
    if (*count >= max) {
        *excess = 1;
        return;
    }
    OVXNetioLocator &locator = locators[*count];
    // Zeroing the whole record also sets encapsulationCount to 0, the index from which
    // OVXNetioLocator_addEncapsulations appends.
    std::memset(&locator, 0, sizeof(locator));
    locator.kind = kind;
    std::memcpy(locator.address, address.data(), address.size());
    locator.port = port;
    ++*count;
}

// Shared by the locator-string and address-string functions. New locators go after the *count
// already present, which is not reset, so several strings can be gathered in one array. The result
// is 1 even when nothing was added or some did not fit; null arguments, a failed selection or an
// unparsable address give 0.
int fromAddress(OVXNetioConfigurator *self, int *excess, DDS_Long *count, OVXNetioLocator *locators, DDS_Long max,
                std::string_view transportPart, std::string_view address, DDS_UnsignedLong port, const char *aliasList,
                const char *enabledTransports, const OVXNetioLocatorOptions *options, REDAWorker *worker) {
    if (self == nullptr || excess == nullptr || count == nullptr || locators == nullptr) {
        return 0;
    }
    *excess = 0;
    return OVXOsapi_guardedCall("OVXNetioConfigurator_populateLocators", 0, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        // The lists narrow each other: with transport part "udpv4" and alias list "udpv4,shmem", a
        // transport that answers only to "shmem" drops out.
        if (!self->select({transportPart, view(aliasList), view(enabledTransports)}, &selected)) {
            return 0;
        }
        Address parsed{};
        const bool hasAddress = !address.empty();
        // The C parser needs a terminating zero, which a view does not promise, hence the string
        // copy. Parsing comes before the first append, so a bad address leaves the array and count
        // untouched.
        if (hasAddress && !KLUV_Transport_Address_from_string(parsed.data(), std::string(address).c_str())) {
            return 0;
        }
        const bool multicast = hasAddress && KLUV_Transport_Address_is_multicast(parsed.data());
        if (multicast && options != nullptr && (options->unicastOnly != 0 || options->acceptMulticast == 0)) {
            return 1;
        }
        for (OVXNetioTransportEntry *t : selected) {
            if (!hasAddress) {
                if (!t->addressed()) {
                    const std::vector<Address> own = t->unicast(worker);
                    if (!own.empty()) {
                        append(excess, count, locators, max, t->classId(), own.front(), port);
                    }
                }
                continue;
            }
            // An explicit address goes only to addressed transports whose network contains it, and
            // multicast only to those that support it. With an addressBitCount of 32, the first 96
            // bits must equal those of the transport's network.
            if (!t->addressed() || (multicast && !t->multicast()) ||
                !KLUV_Transport_Address_isInNetwork(t->network.data(), t->plugin->property.addressBitCount,
                                                    parsed.data())) {
                continue;
            }
            append(excess, count, locators, max, t->classId(), parsed, port);
        }
        return 1;
    });
}

}  // namespace

bool OVXNetioAliasList_fromLocatorString(char *aliasList, std::size_t size, const char *locator, REDAWorker *) {
    if (aliasList == nullptr || locator == nullptr || size == 0) {
        return false;
    }
    const std::string_view text(locator);
    const auto at = text.find(kSeparator);
    const std::string_view part = at == std::string_view::npos ? std::string_view() : text.substr(0, at);
    // The extra one is the terminating zero: "udpv4" needs a size of 6. Too small a buffer is
    // refused rather than filled with a shortened alias, which could name another transport.
    if (part.size() + 1 > size) {
        return false;
    }
    part.copy(aliasList, part.size());
    aliasList[part.size()] = '\0';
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
    // Both sizes are checked before either buffer is written, so a failure leaves both as they
    // were. A size of 0 fails too, as even an empty part needs its terminating zero.
    if (transportPart.size() + 1 > transportSize || addressPart.size() + 1 > addressSize) {
        return false;
    }
    transportPart.copy(transport, transportPart.size());
    transport[transportPart.size()] = '\0';
    addressPart.copy(address, addressPart.size());
    address[addressPart.size()] = '\0';
    return true;
}

// Announces every address each selected transport receives on, addressed or not, where fromAddress
// takes at most one per transport. A transport that reports none adds nothing and is no failure.
int OVXNetioConfigurator_populateUnicastLocators(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                 OVXNetioLocator *locators, DDS_Long max, const char *aliasList,
                                                 DDS_UnsignedLong port, const char *enabledTransports,
                                                 REDAWorker *worker) {
    if (self == nullptr || excess == nullptr || count == nullptr || locators == nullptr) {
        return 0;
    }
    *excess = 0;
    return OVXOsapi_guardedCall("OVXNetioConfigurator_populateUnicastLocators", 0, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        if (!self->select({view(aliasList), view(enabledTransports)}, &selected)) {
            return 0;
        }
        for (OVXNetioTransportEntry *t : selected) {
            // The addresses arrive already filtered by the transport's receive routes, so none is
            // announced on which an entry port would be refused.
            for (const Address &a : t->unicast(worker)) {
                append(excess, count, locators, max, t->classId(), a, port);
            }
        }
        return 1;
    });
}

int OVXNetioConfigurator_populateLocatorsFromLocatorString(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                           OVXNetioLocator *locators, DDS_Long max,
                                                           const char *locatorString, DDS_UnsignedLong port,
                                                           const char *aliasList, const OVXNetioLocatorOptions *options,
                                                           REDAWorker *worker) {
    if (locatorString == nullptr) {
        return 0;
    }
    const std::string_view text(locatorString);
    // The first separator splits the string. No list of enabled transports applies on this path,
    // so null is passed for it.
    const auto at = text.find(kSeparator);
    if (at == std::string_view::npos) {
        return fromAddress(self, excess, count, locators, max, {}, text, port, aliasList, nullptr, options, worker);
    }
    return fromAddress(self, excess, count, locators, max, text.substr(0, at), text.substr(at + kSeparator.size()),
                       port, aliasList, nullptr, options, worker);
}

bool OVXNetioConfigurator_hasTransportFor(OVXNetioConfigurator *self, const char *locatorString) {
    if (self == nullptr || locatorString == nullptr) {
        return false;
    }
    const std::string_view text(locatorString);
    const auto at = text.find(kSeparator);
    // A bare address names no transport, so nothing can be missing: the answer is true without
    // looking at the registry.
    if (at == std::string_view::npos) {
        return true;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_hasTransportFor", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        return self->select({text.substr(0, at)}, &selected) && !selected.empty();
    });
}

int OVXNetioConfigurator_populateLocatorsFromAddressString(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                           OVXNetioLocator *locators, DDS_Long max, const char *address,
                                                           DDS_UnsignedLong port, const char *aliasList,
                                                           const char *enabledTransports,
                                                           const OVXNetioLocatorOptions *options, REDAWorker *worker) {
    if (address == nullptr) {
        return 0;
    }
    // The text is not searched for a separator but taken whole as the address; an empty one asks
    // for the transports' own addresses.
    return fromAddress(self, excess, count, locators, max, {}, address, port, aliasList, enabledTransports, options,
                       worker);
}

OVXNetioTransportPlugin *OVXNetioConfigurator_getTransportPluginFromAlias(
    OVXNetioConfigurator *self, DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], const char *alias,
    REDAWorker *) {
    // Exactly one alias is accepted, so "udpv4,shmem" gives null. If several transports share the
    // alias, the first one selected is returned.
    if (self == nullptr || alias == nullptr || alias[0] == '\0' || std::strchr(alias, ',') != nullptr) {
        return nullptr;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_getTransportPluginFromAlias",
                                static_cast<OVXNetioTransportPlugin *>(nullptr), [&]() -> OVXNetioTransportPlugin * {
                                    std::lock_guard<std::mutex> lock(self->mutex);
                                    std::vector<OVXNetioTransportEntry *> selected;
                                    if (!self->select({view(alias)}, &selected) || selected.empty()) {
                                        return nullptr;
                                    }
                                    // The network address is an optional output, written only when
                                    // a transport was found.
                                    if (networkAddress != nullptr) {
                                        std::memcpy(networkAddress, selected.front()->network.data(),
                                                    KLUV_TRANSPORT_ADDRESS_LENGTH);
                                    }
                                    return selected.front()->plugin;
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
        // The ids added earlier in this call are compared as well: {0, 1, 0} on an empty locator
        // leaves a count of 2.
        for (DDS_UnsignedLong j = 0; j < self->encapsulationCount; ++j) {
            present = present || self->encapsulations[j] == ids[i];
        }
        if (present) {
            continue;
        }
        // Duplicates were passed over above, so only a new id can count as excess. The ids already
        // stored are kept.
        if (self->encapsulationCount >= OVX_NETIO_LOCATOR_ENCAPSULATION_MAX) {
            if (excess != nullptr) {
                *excess = 1;
            }
            continue;
        }
        self->encapsulations[self->encapsulationCount++] = ids[i];
    }
}
