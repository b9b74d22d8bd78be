// The network configurator of a participant: the transports registered
// with it (by alias) and the operations that turn alias lists, locator
// strings and address texts into core locators.
//
// Alias lists are aliases joined by ','; an empty (or NULL) list selects
// every registered transport. A name in a list selects the transport whose
// alias it equals without regard to case, or whose "builtin." alias has it
// as short name; a name that selects no transport makes the call fail.
#pragma once

#include <cstddef>

#include "core/netio/Address.h"
#include "core/netio/Locator.h"
#include "dds_c/dds_c_types.h"

struct REDAWorker;
struct OVXNetioConfigurator;

// What the policies read of a transport plug-in.
struct OVXNetioTransportProperty {
    DDS_Long classId;
    DDS_Long addressBitCount;
};

struct OVXNetioTransportPlugin {
    OVXNetioTransportProperty property;
};

// How a transport is registered.
struct OVXNetioTransportDescription {
    const char *alias;
    OVXNetioTransportProperty property;
    DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH];
    // Whether the transport can receive on multicast addresses.
    bool multicast;
    // Whether locator strings must name an address for this transport (a
    // transport without addresses, like shared memory, takes only the empty
    // address and answers with its own).
    bool addressed;
};

// The options of a locator-string or address-string conversion.
struct OVXNetioLocatorOptions {
    DDS_Long acceptMulticast;  // multicast addresses give locators
    DDS_Long unicastOnly;      // only unicast addresses give locators
    DDS_Long forReception;     // the locators are for receiving
    DDS_Long reserved;
};

OVXNetioConfigurator *OVXNetioConfigurator_new();
void OVXNetioConfigurator_delete(OVXNetioConfigurator *self);

// Registers a transport; NULL when the alias is taken or memory runs out.
OVXNetioTransportPlugin *OVXNetioConfigurator_registerTransport(OVXNetioConfigurator *self,
                                                                const OVXNetioTransportDescription *description);
// Adds one unicast address (interface) of a registered transport.
bool OVXNetioConfigurator_addUnicastAddress(OVXNetioConfigurator *self, OVXNetioTransportPlugin *plugin,
                                            const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]);
// Registers the builtin transports of mask with their loopback addresses
// (UDPv4 127.0.0.1, UDPv6 ::1, shared memory and intra one host address).
bool OVXNetioConfigurator_registerBuiltinTransports(OVXNetioConfigurator *self, DDS_UnsignedLong mask);

// Splits "transport://address" into its two parts; without "://" the
// transport part is empty and the whole text is the address. False when a
// part does not fit in its buffer.
bool OVXNetioConfigurator_splitLocatorString(const char *locator, char *transport, std::size_t transportSize,
                                             char *address, std::size_t addressSize);

// Appends, after *count, the unicast locators (one per unicast address) on
// port of every transport that both aliasList and enabledTransports select.
// At most max locators end up in the array; *excess becomes non-zero when
// more were available. Returns 0 on failure (an alias that selects no
// transport, NULL arguments), non-zero otherwise.
int OVXNetioConfigurator_populateUnicastLocators(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                 OVXNetioLocator *locators, DDS_Long max, const char *aliasList,
                                                 DDS_UnsignedLong port, const char *enabledTransports,
                                                 REDAWorker *worker);

// The same for a locator string "transport://address" (or a plain address):
// the locators on port of that address on every transport that the
// transport part and aliasList select and that can reach the address.
int OVXNetioConfigurator_populateLocatorsFromLocatorString(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                           OVXNetioLocator *locators, DDS_Long max,
                                                           const char *locatorString, DDS_UnsignedLong port,
                                                           const char *aliasList,
                                                           const OVXNetioLocatorOptions *options,
                                                           REDAWorker *worker);

// The same for an address text, with the entity's enabled transports as a
// further restriction.
int OVXNetioConfigurator_populateLocatorsFromAddressString(OVXNetioConfigurator *self, int *excess,
                                                           DDS_Long *count, OVXNetioLocator *locators,
                                                           DDS_Long max, const char *address,
                                                           DDS_UnsignedLong port, const char *aliasList,
                                                           const char *enabledTransports,
                                                           const OVXNetioLocatorOptions *options,
                                                           REDAWorker *worker);

// The transport registered under alias (compared as in alias lists), with
// its network address written to networkAddress; NULL when there is none.
OVXNetioTransportPlugin *OVXNetioConfigurator_getTransportPluginFromAlias(
    OVXNetioConfigurator *self, DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], const char *alias,
    REDAWorker *worker);

// Adds the identifiers that the locator does not carry yet; *excess becomes
// non-zero when some did not fit in its OVX_NETIO_LOCATOR_ENCAPSULATION_MAX
// slots (those are dropped).
void OVXNetioLocator_addEncapsulations(OVXNetioLocator *self, DDS_Long count, const DDS_UnsignedShort *ids,
                                       int *excess);
