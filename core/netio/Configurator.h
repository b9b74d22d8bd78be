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
#include <vector>

#include "core/netio/Address.h"
#include "core/netio/Locator.h"
#include "core/netio/TransportPlugin.h"
#include "core/osapi/thread/CpuBitmap.h"
#include "dds_c/dds_c_types.h"

struct REDAWorker;
struct REDAExclusiveArea;
struct OVXOsapiThreadFactory;
struct OVXNetioConfigurator;
struct OVXNetioEntryPort;

// How a transport without a plug-in of its own is registered: the
// configurator makes a plug-in of fixed addresses for it (see
// OVXNetioConfigurator_registerTransport).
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

// Sizing of one of the configurator's tables.
struct OVXNetioAllocationSettings {
    DDS_Long initialCount;
    DDS_Long maxCount;  // -1: no limit
    DDS_Long incrementalCount;
};

struct OVXNetioConfiguratorProperty {
    OVXNetioAllocationSettings transportAllocation;
    OVXNetioAllocationSettings entryPortAllocation;
    OVXNetioAllocationSettings routeAllocation;
    // The separators of locator texts: '#' before a port, "://" after the
    // transport part.
    char locatorSeparators[4];
    // Whether the transports use the locator kinds of the 5.1.0 releases.
    DDS_Long use510CompatibleLocatorKinds;
};

// {2, -1, -1}, {4, -1, -1}, {4, -1, -1}, "#://", 0.
extern const OVXNetioConfiguratorProperty OVX_NETIO_CONFIGURATOR_PROPERTY_DEFAULT;

// The participant's concurrency given to its configurator: its table area
// (DP_TABLE_EA), the area of its routes and that of its receive threads
// (NETIO_RECEIVER_EA), and the thread factory with the thread-name prefix
// ("rTr" and the participant's id) of the threads the configurator starts.
// The configurator keeps the areas for its callers; its own tables are
// guarded by an internal lock, so its operations may be called with or
// without them.
struct OVXNetioConfiguratorConcurrency {
    REDAExclusiveArea *tableEA;
    REDAExclusiveArea *routeEA;
    REDAExclusiveArea *receiverEA;
    OVXOsapiThreadFactory *threadFactory;  // NULL: plain threads
    const char *threadNamePrefix;          // NULL: "rTr"
};

// Told when the configurator has shut down (all its threads stopped):
// onShutdown(configurator, param).
struct OVXNetioShutdownListener {
    void (*onShutdown)(void *source, void *param);
    void *param;
};

// One entry of the transport information: the class id and largest message
// of an installed transport.
struct OVXNetioTransportInfo {
    DDS_Long classId;
    DDS_Long messageSizeMax;
};

// A configurator with the default property, no concurrency and no shutdown
// listener.
OVXNetioConfigurator *OVXNetioConfigurator_new();
// A configurator for a participant. property NULL takes the default;
// database is the participant's event database (kept, not used);
// concurrency and listener may be NULL. NULL when memory runs out.
OVXNetioConfigurator *OVXNetioConfigurator_newWithConcurrency(const OVXNetioConfiguratorProperty *property,
                                                              void *database,
                                                              const OVXNetioConfiguratorConcurrency *concurrency,
                                                              const OVXNetioShutdownListener *listener,
                                                              REDAWorker *worker);
// Stops the configurator's threads (receive threads included), releases the entry ports still
// reserved, uninstalls every transport (deleting those it made itself) and
// tells the shutdown listener. True; a second call does nothing more.
bool OVXNetioConfigurator_shutdown(OVXNetioConfigurator *self, REDAWorker *worker);
// Shuts down when not done yet and frees the configurator. Plug-ins
// installed by the caller are not deleted: they are the caller's.
void OVXNetioConfigurator_delete(OVXNetioConfigurator *self, REDAWorker *worker = nullptr);

bool OVXNetioConfigurator_getProperty(OVXNetioConfigurator *self, OVXNetioConfiguratorProperty *property);
// False when the allocation settings are inconsistent (a maximum below the
// initial count).
bool OVXNetioConfigurator_setProperty(OVXNetioConfigurator *self, const OVXNetioConfiguratorProperty *property);
// The areas given at creation (zeros when none).
OVXNetioConfiguratorConcurrency OVXNetioConfigurator_getConcurrency(OVXNetioConfigurator *self);
// The interface monitor that the builtin transports made by this
// configurator share (its thread starts with their first listener).
OVXNetioInterfaceMonitor *OVXNetioConfigurator_getInterfaceMonitor(OVXNetioConfigurator *self);

// ---- Transport plug-ins ----------------------------------------------------

// An installed transport.
struct OVXNetioTransportEntry;

// Installs plugin under aliasList (aliases joined by ',') with its network
// address. False (logged) for NULL arguments, an empty alias list, an alias
// already taken, a plug-in already installed, a second shared-memory
// transport, or a full transport table. The plug-in stays the caller's.
bool OVXNetioConfigurator_installTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry **entry,
                                                 OVXNetioTransportPlugin *plugin, const char *aliasList,
                                                 const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                                 REDAWorker *worker);
// The same for a plug-in the configurator takes over: it is deleted when
// uninstalled (and with the configurator). On failure it stays the caller's.
bool OVXNetioConfigurator_adoptTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry **entry,
                                               OVXNetioTransportPlugin *plugin, const char *aliasList,
                                               const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                               REDAWorker *worker);
// Whether plugin is installed; its entry goes to *entry (may be NULL). The
// alias and reserved arguments are NULL and 0.
bool OVXNetioConfigurator_queryTransportPlugin(OVXNetioConfigurator *self, const char *alias, DDS_Long reserved,
                                               OVXNetioTransportEntry **entry, OVXNetioTransportPlugin *plugin,
                                               REDAWorker *worker);
// Uninstalls the transport of entry: releases the entry ports reserved on
// it and removes it from the table (a plug-in the configurator made itself
// is deleted too). False when entry is not installed here.
bool OVXNetioConfigurator_uninstallTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                                   REDAWorker *worker);
// The same, for the cleanup of a transport that its owner deletes next.
bool OVXNetioConfiguratorUtil_cleanupTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                                     REDAWorker *worker);
// The plug-in of an installed transport.
OVXNetioTransportPlugin *OVXNetioTransportEntry_getPlugin(const OVXNetioTransportEntry *entry);

// The number of installed transports.
DDS_Long OVXNetioConfigurator_getTransportCount(OVXNetioConfigurator *self);
// Writes the class id and largest message of each installed transport, in
// installation order, into at most capacity entries; *count gets the
// number of transports. False when they do not all fit.
bool OVXNetioConfigurator_getTransportInfo(OVXNetioConfigurator *self, OVXNetioTransportInfo *info, DDS_Long *count,
                                           DDS_Long capacity, REDAWorker *worker);
// *size becomes the smallest largest-message of the installed transports
// (unchanged when none is installed): a message every transport carries.
bool OVXNetioConfigurator_getMinMaxMessageSize(OVXNetioConfigurator *self, DDS_Long reserved, DDS_Long *size,
                                               REDAWorker *worker);
// *size becomes the largest message the transport that sends to
// destination carries to it in one piece (its plug-in's answer, larger or
// smaller than its messageSizeMax, or that), unchanged when no installed
// transport sends there. A
// configurator that transforms what it sends (security) answers
// messageSizeMax: the transformation makes a message larger.
bool OVXNetioConfigurator_getMessageSizeMaxTo(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                              DDS_Long *size, REDAWorker *worker);
// The first installed transport of that class id, or NULL.
OVXNetioTransportPlugin *OVXNetioConfigurator_getTransportPluginByClass(OVXNetioConfigurator *self, DDS_Long classId,
                                                                        REDAWorker *worker);
// The class id of the first transport that aliasList selects (every
// transport for an empty list); -1 when it selects none.
DDS_Long OVXNetioConfigurator_getTransportClassFromAlias(OVXNetioConfigurator *self, const char *aliasList,
                                                         REDAWorker *worker);
// Whether classId is the class of the installed shared-memory transport.
bool OVXNetioConfigurator_isShmemTransport(OVXNetioConfigurator *self, DDS_Long classId);
// Whether the installed shared-memory transport can be used; the plug-in
// (NULL when none is installed) goes to *plugin. True when none is
// installed.
bool OVXNetioConfiguratorUtil_isShmemPluginValid(OVXNetioConfigurator *self, OVXNetioTransportPlugin **plugin,
                                                 REDAWorker *worker);

// Default routes: every installed transport becomes a destination for its
// class of locators. Add answers false when no transport is installed.
bool OVXNetioConfigurator_addDefaultRoutes(OVXNetioConfigurator *self, REDAWorker *worker);
bool OVXNetioConfigurator_removeDefaultRoutes(OVXNetioConfigurator *self, REDAWorker *worker);
bool OVXNetioConfigurator_hasDefaultRoutes(OVXNetioConfigurator *self);

// Creators of the builtin transports: each makes the plug-in from the
// property (its interface changes tracked by the configurator's shared
// monitor), installs it under aliasList and returns it; NULL (logged) when
// it cannot be made or installed. The reserved arguments are NULL.
// networkAddress may be NULL (all zero).
OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupShmemPlugin(
    void *reserved, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], OVXNetioConfigurator *self,
    const char *aliasList, const KLUV_Transport_ShmemProperty *property, REDAWorker *worker);
OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv4Plugin(
    void *reserved, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker);
OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv4WanPlugin(
    void *reserved, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker);
OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv6Plugin(
    void *reserved, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker);

// A transport plug-in's create function, as a custom-transport library
// exports it: fills the network address when it has one.
typedef OVXNetioTransportPlugin *(*OVXNetioTransportCreateFunction)(
    DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], const void *propertyPolicy);

// ---- Entry ports -----------------------------------------------------------

// Reserves the receive port of locator on every installed transport of the
// locator's kind that aliasList selects (all for an empty list), for this
// configurator: the same port reserved again by the same configurator is
// shared, another configurator (in this process or another) cannot take
// it. Unicast ports are held exclusively, multicast ports (a multicast
// address) may be shared by every configurator that reserves them. False
// (entryPort NULL) when a transport refuses, when no transport serves the
// locator or the alias list names none.
bool OVXNetioConfigurator_reserveEntryPort(OVXNetioConfigurator *self, OVXNetioEntryPort **entryPort,
                                           const OVXNetioLocator *locator, const char *aliasList, REDAWorker *worker);
// Releases an entry port: its sockets close once no reservation of this
// configurator holds them. NULL does nothing.
void OVXNetioConfigurator_releaseEntryPort(OVXNetioConfigurator *self, OVXNetioEntryPort *entryPort,
                                           REDAWorker *worker);
// Whether released entry ports are still open. Release closes them at once,
// so *stillActive is always false; true for success.
bool OVXNetioConfigurator_checkActiveEntryPorts(OVXNetioConfigurator *self, bool *stillActive, DDS_Long reserved,
                                                REDAWorker *worker);
// The number of entry ports this configurator holds.
DDS_Long OVXNetioConfigurator_getEntryPortCount(OVXNetioConfigurator *self);
// Whether the receive port of locator is taken on the host, by this or any
// other configurator or process (locator kinds of the builtin transports
// only; false for others).
bool OVXNetioConfigurator_isEntryPortInUse(OVXNetioConfigurator *self, const OVXNetioLocator *locator);

// ---- Receiving and sending ------------------------------------------------

// What a receive thread hands over for each datagram: its bytes (valid only
// during the call), their number, where it came from (kind, address and,
// for UDP, port) and the port it arrived on. Called on the receive thread
// holding no lock of the configurator and no exclusive area.
typedef void (*OVXNetioReceiveCallback)(void *context, const DDS_Octet *data, DDS_Long length,
                                        const OVXNetioLocator *source, DDS_UnsignedLong receivePort);
struct OVXNetioReceiveListener {
    OVXNetioReceiveCallback onDatagram;
    void *context;
    // Called first on every receive thread, with threadContext (may be
    // NULL): what the thread needs for its datagrams is made before the
    // first one waits for it.
    void (*onThreadStart)(void *threadContext);
    void *threadContext;
};

// How receive threads are made (the participant's receiver pool).
struct OVXNetioReceiveThreadSettings {
    int priority;
    int options;
    int stackSize;  // <= 0: the platform's default
    OVXOsapiCpuBitmap cpuBitmap;
};

// Installs the receive listener (NULL or a NULL callback removes it). While
// a listener is installed every receive resource of the configurator's
// entry ports (one socket or shared-memory queue per transport and port)
// has one receive thread, made by the configurator's thread factory and
// named after its prefix, "r" and the port; it reads datagrams into a
// buffer of the transport's largest message and calls the listener. The
// threads of the previous listener are stopped and joined before this
// returns. Call it holding no exclusive area that the callback enters. The
// callback may send; it must not reserve or release entry ports nor change
// the listener (those wait for the receive threads). False when a receive
// thread could not start (the others run until the listener is removed).
bool OVXNetioConfigurator_setReceiveListener(OVXNetioConfigurator *self, const OVXNetioReceiveListener *listener,
                                             REDAWorker *worker);
// Taken by the receive threads started after this call.
void OVXNetioConfigurator_setReceiveThreadSettings(OVXNetioConfigurator *self,
                                                   const OVXNetioReceiveThreadSettings *settings);
// The number of receive threads running.
DDS_Long OVXNetioConfigurator_getReceiveThreadCount(OVXNetioConfigurator *self);

// Sends one datagram, gathered from count buffers without copying them
// together, through the installed transport of the destination's kind
// (UDP to a multicast address goes out on every multicast interface). False
// when no transport takes it or the transport refuses. Sends run side by
// side: the configurator's lock is not held while the transport sends.
bool OVXNetioConfigurator_send(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                               const OVXNetioBuffer *buffers, DDS_Long count, REDAWorker *worker);
// The same, telling a destination that cannot be reached (the transport's
// errno says so: no route, refused by a route or filter, a peer that is
// gone) from any other failure (no transport, a full queue, too large).
enum OVXNetioSendOutcome { OVX_NETIO_SEND_SENT, OVX_NETIO_SEND_FAILED, OVX_NETIO_SEND_UNREACHABLE };
OVXNetioSendOutcome OVXNetioConfigurator_sendReporting(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                                       const OVXNetioBuffer *buffers, DDS_Long count,
                                                       REDAWorker *worker);

// Sends one datagram, gathered from count buffers, to each of
// destinationCount destinations: outcomes[i] tells how destinations[i]
// fared, as sendReporting would. A transport that can sends to all of its
// destinations in as few system calls as it can. True when every
// destination took it.
bool OVXNetioConfigurator_sendToEach(OVXNetioConfigurator *self, const OVXNetioLocator *destinations,
                                     DDS_Long destinationCount, const OVXNetioBuffer *buffers, DDS_Long count,
                                     OVXNetioSendOutcome *outcomes, REDAWorker *worker);

// A transformation every datagram of the configurator goes through before it
// is sent (a participant that protects its messages): true with *out
// holding what goes instead (left empty: the datagram goes as it is);
// false: the datagram does not go. Set once a participant needs it,
// cleared (fn NULL) when it stops; param stays valid while the
// configurator sends.
typedef bool (*OVXNetioSendTransform)(void *param, const OVXNetioBuffer *buffers, DDS_Long count,
                                      std::vector<DDS_Octet> *out);
void OVXNetioConfigurator_setSendTransform(OVXNetioConfigurator *self, OVXNetioSendTransform fn, void *param);

// ---- Registration without a plug-in -----------------------------------------

// Registers a transport of fixed addresses (a plug-in of the configurator's
// own, with no port reservation); NULL when the alias is taken or memory
// runs out.
OVXNetioTransportPlugin *OVXNetioConfigurator_registerTransport(OVXNetioConfigurator *self,
                                                                const OVXNetioTransportDescription *description);
// Adds one unicast address of a transport registered by description.
bool OVXNetioConfigurator_addUnicastAddress(OVXNetioConfigurator *self, OVXNetioTransportPlugin *plugin,
                                            const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]);
// Registers the builtin transports of mask with their loopback addresses
// (UDPv4 127.0.0.1, UDPv6 ::1, shared memory and intra one host address).
bool OVXNetioConfigurator_registerBuiltinTransports(OVXNetioConfigurator *self, DDS_UnsignedLong mask);

// ---- Stored builtin records and routes ---------------------------------------

// The builtin kinds are the transport-builtin mask bits 0x1 (UDPv4), 0x2
// (shared memory), 0x4 (intra-process), 0x8 (UDPv6) and 0x10 (UDPv4-WAN).
// The size of kind's record; 0 when kind is not one of them.
std::size_t OVXNetioConfigurator_getBuiltinPropertySize(DDS_UnsignedLong kind);
// Copies record (of kind's record type) in as the stored record of kind, or
// the stored one out into record. The copies are shallow: strings and
// lists stay with whoever owns them. False for an unknown kind.
bool OVXNetioConfigurator_setBuiltinTransportProperty(OVXNetioConfigurator *self, DDS_UnsignedLong kind,
                                                      const void *record);
bool OVXNetioConfigurator_getBuiltinTransportProperty(OVXNetioConfigurator *self, DDS_UnsignedLong kind, void *record);
// Whether the builtin transports have been made from the stored records.
void OVXNetioConfigurator_setBuiltinTransportsRegistered(OVXNetioConfigurator *self, bool registered);
bool OVXNetioConfigurator_areBuiltinTransportsRegistered(OVXNetioConfigurator *self);

// Routes of an installed transport: once a transport has send routes it
// sends only to addresses in one of them; once it has receive routes it
// announces and reserves only addresses in one of them. A route is the
// addresses whose first bits (0 to 128) equal those of address. False for
// a transport not installed here or bits out of range.
bool OVXNetioConfigurator_addDestinationRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                              const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits,
                                              REDAWorker *worker);
bool OVXNetioConfigurator_addEntryportRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                            const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits,
                                            REDAWorker *worker);
// The aliases (joined by ',', into size bytes), network address and entry
// under which plugin is installed; each output may be NULL. False when it is
// not installed or the aliases do not fit.
bool OVXNetioConfigurator_queryTransportAliases(OVXNetioConfigurator *self, OVXNetioTransportPlugin *plugin,
                                                char *aliasList, std::size_t size,
                                                DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                                OVXNetioTransportEntry **entry);

// The network capture of the configurator: NULL unless capture was on for
// the process when the configurator was made (core/netio/Capture.h).
struct OVXNetioCapture;
OVXNetioCapture *OVXNetioConfigurator_getCapture(OVXNetioConfigurator *self);

// The transport part of a locator string ("udpv4" of "udpv4://1.2.3.4",
// empty without "://") into aliasList, an alias list that selects the
// locator's transports. False when it does not fit in size bytes.
bool OVXNetioAliasList_fromLocatorString(char *aliasList, std::size_t size, const char *locator, REDAWorker *worker);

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
                                                           const char *aliasList, const OVXNetioLocatorOptions *options,
                                                           REDAWorker *worker);

// Whether the transports that the locator string's transport part names
// ("transport://address") are all installed; always true for a plain
// address, which any installed transport may reach. False for NULL.
bool OVXNetioConfigurator_hasTransportFor(OVXNetioConfigurator *self, const char *locatorString);

// The same for an address text, with the entity's enabled transports as a
// further restriction.
int OVXNetioConfigurator_populateLocatorsFromAddressString(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                           OVXNetioLocator *locators, DDS_Long max, const char *address,
                                                           DDS_UnsignedLong port, const char *aliasList,
                                                           const char *enabledTransports,
                                                           const OVXNetioLocatorOptions *options, REDAWorker *worker);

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
