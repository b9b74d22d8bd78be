// Remote participants reached or refused by the application: the peers a
// participant announces itself to (added at enable and by the application,
// expanded into locators for the enabled transports, and followed through
// address changes by the DNS tracker when they name hosts), and the remote
// entities it ignores or banishes.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/disc/RtpsDiscovery.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Address.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "core/reda/LockGuard.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/value/Duration.h"

using ddsparticipant::aliasListOf;
using ddsparticipant::baseOf;
using ddsparticipant::guidFromHandle;
using ddsparticipant::kSubmodule;

// What the participant keeps of its peers. The mutex guards the peer list
// of the discovery record, the destinations and the tracker's fields; it is
// taken after DP_TABLE_EA and before the core's leaf locks. The tracker's
// callback takes it, so the tracker is made and deleted without it.
//
// Tracking is on once the participant is enabled with a finite polling
// period (or is given one), but the tracker's thread starts only with the
// first peer that names a host: most participants name none and never pay
// for the thread.
struct DDS_DomainParticipantPeers {
    // Owned; DDS_DomainParticipantPeers_delete releases it after the tracker has gone.
    OVXOsapiSemaphore *mutex = nullptr;
    // For each peer, exactly the locators last handed to the discovery plugin. They are kept so
    // that a refresh or removal withdraws those same ones, even if the host name resolves
    // differently by then.
    std::map<std::string, std::vector<OVXNetioLocator>> destinations;  // by peer text
    // True with a null tracker is a normal state: tracking is wanted, but no listed peer names a
    // host yet.
    bool tracking = false;
    OVXNtpTime period{};  // the tracker's, while tracking
    // Owned, and null until ensureTracker installs one. It is replaced only under the mutex.
    OVXNetioDnsTracker *tracker = nullptr;
};

DDS_DomainParticipantPeers *DDS_DomainParticipantPeers_new() {
    auto *self = new (std::nothrow) DDS_DomainParticipantPeers;
    // A peers object without its mutex is never handed out: if the semaphore cannot be made, the
    // object is freed and the caller gets null, just as when the first allocation fails.
    if (self != nullptr && (self->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr)) == nullptr) {
        delete self;
        return nullptr;
    }
    return self;
}

// Accepts null and may be called repeatedly, since a second call finds no tracker. Afterwards
// tracking is off, so ensureTracker starts nothing until startTracking turns it on again.
void DDS_DomainParticipantPeers_stopTracker(DDS_DomainParticipantPeers *self) {
    if (self == nullptr) {
        return;
    }
    OVXNetioDnsTracker *tracker = nullptr;
    {
        // The pointer is detached under the lock and deleted after it is released. A callback
        // waiting for this mutex could otherwise never finish while the delete waits for the
        // thread. Clearing tracking in the same step makes an ensureTracker that is just creating
        // a tracker discard it.
        REDALockGuard lock(self->mutex);
        tracker = self->tracker;
        self->tracker = nullptr;
        self->tracking = false;
    }
    if (tracker != nullptr) {
        OVXNetioDnsTracker_delete(tracker);
    }
}

void DDS_DomainParticipantPeers_delete(DDS_DomainParticipantPeers *self) {
    // The tracker goes first because its callback locks the mutex that is deleted next.
    DDS_DomainParticipantPeers_stopTracker(self);
    if (self != nullptr) {
        OVXOsapiSemaphore_delete(self->mutex);
    }
    delete self;
}

namespace {

// The address part of a peer's locator text, when it is a host name (not
// an address, not empty).
std::string hostNameOf(const char *locator) {
    char transport[PRES_ALIAS_LIST_MAX_LENGTH + 1];
    char address[DDS_PEER_DESCRIPTOR_LOCATOR_SIZE];
    DDS_Octet parsed[KLUV_TRANSPORT_ADDRESS_LENGTH];
    if (!OVXNetioConfigurator_splitLocatorString(locator, transport, sizeof(transport), address, sizeof(address)) ||
        address[0] == '\0' || KLUV_Transport_Address_from_string(parsed, address)) {
        return {};
    }
    return address;
}

// The host name a peer text names, or empty.
std::string peerHostName(const char *peer) {
    DDS_DiscoveryPeerDescriptor descriptor{};
    // Only the locator part is wanted, so the participant index limit is passed as 0. A peer that
    // does not parse looks like one that names no host; its error is reported where the peer is
    // actually expanded.
    if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, peer, 0) != DDS_RETCODE_OK) {
        return {};
    }
    return hostNameOf(descriptor.locator);
}

constexpr DDS_Long kWanClassId = 0x01000001;

}  // namespace

DDS_Boolean DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(OVXNetioConfigurator *netio,
                                                                                    const char *locator,
                                                                                    REDAWorker *worker) {
    char aliases[PRES_ALIAS_LIST_MAX_LENGTH + 1];
    // When no alias can be read, the list is made empty explicitly so that the tests below can
    // rely on its first character.
    if (!OVXNetioAliasList_fromLocatorString(aliases, sizeof(aliases), locator, worker)) {
        aliases[0] = '\0';
    }
    // A plain address names no transport of its own: every transport that
    // reaches it counts indices.
    if (aliases[0] == '\0' && std::strstr(locator, "://") == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH];
    const OVXNetioTransportPlugin *plugin =
        aliases[0] != '\0' ? OVXNetioConfigurator_getTransportPluginFromAlias(netio, address, aliases, worker)
                           : nullptr;
    // Reached when the locator has a transport prefix but no alias could be read, or when no
    // plugin answers to the alias. The answer is then false, so the caller keeps the peer's index
    // range as parsed.
    if (plugin == nullptr) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule,
                           "DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers",
                           "Failed to get transport plugin for locator: %s\n", locator);
        return DDS_BOOLEAN_FALSE;
    }
    return plugin->property.classId == kWanClassId ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

namespace {

// The locators of one peer descriptor: for each participant index of its
// range, the builtin unicast port (or, for a multicast address, the
// multicast port) on every transport that can reach the address. A host
// name goes through its addresses (tracked ones when the tracker has them).
bool peerLocators(DDS_DomainParticipant *p, const char *peer, std::vector<OVXNetioLocator> *out, REDAWorker *worker) {
    // New locators are appended to out, which is not cleared. On false it may already hold part of
    // the result, so callers use it only after true. True with nothing appended is possible: no
    // transport reaches the peer, or its host name did not resolve.
    const DDS_RtpsWellKnownPorts_t &ports = p->transports.presentation.rtps_well_known_ports;
    DDS_DiscoveryPeerDescriptor descriptor{};
    if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(
            &descriptor, peer, DDS_DomainParticipantPresentation_get_max_participant_indexI(&ports)) !=
        DDS_RETCODE_OK) {
        return false;
    }
    // Nothing installed here sends to it: no locators, which is no error
    // (the callers tell the user it is skipped).
    if (!OVXNetioConfigurator_hasTransportFor(p->transports.configurator.netio_configurator, descriptor.locator)) {
        return true;
    }
    // A transport that takes no participant index (WAN) is reached at index 0.
    if (DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(
            p->transports.configurator.netio_configurator, descriptor.locator, worker)) {
        // The range 0 to 4 is what this test regards as the default, so it is narrowed without a
        // word, while a range such as 2 to 2 was chosen by someone and gets a warning. Both end as
        // 0 to 0, and the index loop below runs once.
        if (descriptor.participant_index_min != 0 || descriptor.participant_index_max != 4) {
            DDSLog_paramString(OVX_LOG_BIT_WARN, kSubmodule, "DDS_DomainParticipantDiscovery_add_peer",
                               "peer %s has non-default participant ID (min: %d, max: %d), but this information is "
                               "discarded for the locator's transport\n",
                               descriptor.locator, descriptor.participant_index_min, descriptor.participant_index_max);
        }
        descriptor.participant_index_min = 0;
        descriptor.participant_index_max = 0;
    }
    std::vector<std::string> texts;
    // From here on a peer is a list of locator texts: the descriptor's own when it holds an
    // address, or one for each resolved address when it holds a host name.
    const std::string name = hostNameOf(descriptor.locator);
    if (name.empty()) {
        texts.emplace_back(descriptor.locator);
    } else {
        char transport[PRES_ALIAS_LIST_MAX_LENGTH + 1];
        char address[DDS_PEER_DESCRIPTOR_LOCATOR_SIZE];
        // The result needs no check: hostNameOf has already split this same text with buffers of
        // the same sizes.
        OVXNetioConfigurator_splitLocatorString(descriptor.locator, transport, sizeof(transport), address,
                                                sizeof(address));
        DDS_Octet resolved[OVX_NETIO_DNS_ADDRESS_MAX][KLUV_TRANSPORT_ADDRESS_LENGTH];
        DDS_Long count = 0;
        OVXNetioDnsTracker *tracker = p->discovery.peer_state != nullptr ? p->discovery.peer_state->tracker : nullptr;
        // The tracker's known addresses come first. A direct resolve is made when there is no
        // tracker, when it does not have the name, or when it has no addresses for it. If that
        // finds none either, texts stays empty and the function succeeds without locators, which
        // changePeer uses to recognise an unresolved host.
        if (tracker == nullptr ||
            !OVXNetioDnsTracker_getAddresses(tracker, name.c_str(), resolved, OVX_NETIO_DNS_ADDRESS_MAX, &count) ||
            count == 0) {
            OVXNetioDnsTracker_resolve(name.c_str(), resolved, OVX_NETIO_DNS_ADDRESS_MAX, &count);
        }
        for (DDS_Long i = 0; i < count; ++i) {
            char text[72];
            if (KLUV_Transport_Address_to_string(resolved[i], text, sizeof(text))) {
                // The transport prefix is put back so that a resolved address stays limited to the
                // transport the user named. A peer without a prefix gives a bare address, open to
                // the transports that can reach it.
                texts.push_back(transport[0] != '\0' ? std::string(transport) + "://" + text : std::string(text));
            }
        }
    }
    char aliases[PRES_ALIAS_LIST_MAX_LENGTH + 1];
    aliasListOf(aliases, &p->transports.presentation.discovery_qos.enabled_transports);
    OVXNetioLocatorOptions options{1, 0, 0, 0};
    for (const std::string &text : texts) {
        // Each index stands for one possible participant on the host. A range of 0 to 4 makes five
        // rounds for each text; with default ports each round has its own unicast port, while an
        // explicit port gives the same locators five times, and the search below keeps one of
        // each.
        for (DDS_Long index = descriptor.participant_index_min; index <= descriptor.participant_index_max; ++index) {
            OVXNetioLocator locators[PRES_LOCATOR_LIST_MAX_LENGTH];
            DDS_Long count = 0;
            int excess = 0;
            // An explicit port wins over everything. Otherwise a negative index selects the
            // domain's multicast port, and an index from 0 upwards its own unicast port.
            const DDS_UnsignedLong port =
                descriptor.port > 0 ? static_cast<DDS_UnsignedLong>(descriptor.port)
                : index < 0 ? ddstransport::multicastPort(ports, p->domain_id, ports.builtin_multicast_port_offset)
                            : ddstransport::unicastPort(ports, p->domain_id, index, ports.builtin_unicast_port_offset);
            if (!OVXNetioConfigurator_populateLocatorsFromLocatorString(
                    p->transports.configurator.netio_configurator, &excess, &count, locators,
                    PRES_LOCATOR_LIST_MAX_LENGTH, text.c_str(), port, aliases, &options, worker)) {
                return false;
            }
            // A multicast group is reached at the domain's multicast port,
            // whatever the index (shared memory has no groups).
            for (DDS_Long i = 0; i < count && descriptor.port <= 0; ++i) {
                if (!OVXNetioConfigurator_isShmemTransport(p->transports.configurator.netio_configurator,
                                                           locators[i].kind) &&
                    KLUV_Transport_Address_is_multicast(locators[i].address)) {
                    locators[i].port =
                        ddstransport::multicastPort(ports, p->domain_id, ports.builtin_multicast_port_offset);
                }
            }
            for (DDS_Long i = 0; i < count; ++i) {
                const OVXNetioLocator &l = locators[i];
                // Once each: a group is the same for every index.
                if (std::none_of(out->begin(), out->end(), [&l](const OVXNetioLocator &o) {
                        return o.kind == l.kind && o.port == l.port &&
                               std::memcmp(o.address, l.address, sizeof o.address) == 0;
                    })) {
                    out->push_back(l);
                }
            }
        }
    }
    return true;
}

// Whether an installed transport can reach the peer; with a method, a peer
// that none can reach is reported as skipped. An unparsable peer counts as
// reachable, so that its parse failure is reported where it is used.
bool peerIsReachable(DDS_DomainParticipant *p, const char *peer, const char *method) {
    DDS_DiscoveryPeerDescriptor descriptor{};
    // The parse uses an index limit of 0 since only the locator matters for reachability.
    if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, peer, 0) != DDS_RETCODE_OK) {
        return true;
    }
    OVXNetioConfigurator *netio = p->transports.configurator.netio_configurator;
    // With a null method the question is silent, which lets refreshPeer repeat it without a second
    // report.
    return method != nullptr ? DDS_DiscoveryPeer_is_reachableI(netio, descriptor.locator, "peer", method)
                             : OVXNetioConfigurator_hasTransportFor(netio, descriptor.locator);
}

// Replaces the destinations a peer gave with its current locators; the
// peer mutex is held.
bool refreshPeer(DDS_DomainParticipant *p, DISCSimpleParticipantDiscoveryBasePlugin *base, const std::string &peer,
                 REDAWorker *worker) {
    // Nothing is changed for such a peer: no entry is made in destinations, and the result is
    // success.
    if (!peerIsReachable(p, peer.c_str(), nullptr)) {
        return true;  // nothing here can send to it
    }
    std::vector<OVXNetioLocator> locators;
    // The new locators are worked out before the old ones are withdrawn, so a peer that cannot be
    // expanded keeps its present destinations.
    if (!peerLocators(p, peer.c_str(), &locators, worker)) {
        return false;
    }
    // The index operator creates an empty entry for a peer seen for the first time; the removal is
    // then skipped.
    std::vector<OVXNetioLocator> &old = p->discovery.peer_state->destinations[peer];
    if (!old.empty()) {
        DISCSimpleParticipantDiscoveryBasePlugin_removeDestinations(base, old.data(), static_cast<DDS_Long>(old.size()),
                                                                    worker);
    }
    // Stored before the plugin is asked to take them, so that a later refresh or removal also
    // withdraws them if the plugin accepted only some and reported a failure. An empty list counts
    // as success: the host has no address at present.
    old = locators;
    return locators.empty() || DISCSimpleParticipantDiscoveryBasePlugin_assertInitialDestinations(
                                   base, locators.data(), static_cast<DDS_Long>(locators.size()), worker);
}

// The tracker saw new addresses for a host name: the peers naming it follow.
void onPeerAddressesChanged(void *data, const char *name, const DDS_Octet (*)[KLUV_TRANSPORT_ADDRESS_LENGTH],
                            DDS_Long) {
    // Called by the tracker with the participant as its listener data. The new addresses in the
    // arguments are not used; refreshPeer reaches peerLocators, which asks the tracker for them.
    // The worker is fetched for the calling thread, as this does not run on an application call.
    auto *p = static_cast<DDS_DomainParticipant *>(data);
    DISCSimpleParticipantDiscoveryBasePlugin *base = baseOf(&p->discovery);
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(p->globals);
    REDALockGuard lock(p->discovery.peer_state->mutex);
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&p->discovery.peers); ++i) {
        const char *peer = DDS_StringSeq_get(&p->discovery.peers, i);
        // The left side is a std::string, so this compares text and not pointers. Several peers
        // may name the same host, for instance with different index ranges, and each is refreshed.
        // One failure is logged and the loop goes on with the rest.
        if (peerHostName(peer) == name && !refreshPeer(p, base, peer, worker)) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipant_onPeerAddressesChanged", OVX_LOG_ANY_FAILURE_s,
                             "!determine peer locators");
        }
    }
}

// The callers hold the peer mutex, which guards the tracker pointer read here. Without a tracker,
// or for a peer that names no host, nothing happens; names skipped for want of a tracker are added
// later by ensureTracker.
void trackPeer(DDS_DomainParticipant *p, const char *peer, bool track) {
    OVXNetioDnsTracker *tracker = p->discovery.peer_state->tracker;
    const std::string name = tracker != nullptr ? peerHostName(peer) : std::string();
    if (!name.empty()) {
        if (track) {
            OVXNetioDnsTracker_addName(tracker, name.c_str());
        } else {
            OVXNetioDnsTracker_removeName(tracker, name.c_str());
        }
    }
}

bool namesHost(const char *peer) { return !peerHostName(peer).empty(); }

// Starts the tracker when tracking is on and there is none; the peers'
// host names go to it. False when its thread cannot start.
bool ensureTracker(DDS_DomainParticipant *p) {
    // Must be called without the peer mutex, because it takes it twice and creates the tracker
    // between the two. True does not promise a tracker: it is also the answer when tracking is
    // off.
    DDS_DomainParticipantPeers *state = p->discovery.peer_state;
    OVXNtpTime period{};
    {
        REDALockGuard lock(state->mutex);
        if (!state->tracking || state->tracker != nullptr) {
            return true;
        }
        period = state->period;
    }
    char name[16];
    // The participant's id is cut to five characters, so the name has at most 7 + 5 = 12
    // characters and fits the 16 bytes with its terminator.
    std::snprintf(name, sizeof(name), "rDnsTrk%.05s", p->transports.presentation.thread_participant_id);
    const OVXNetioDnsTrackerListener listener{p, onPeerAddressesChanged};
    OVXNetioDnsTracker *tracker =
        OVXNetioDnsTracker_new(&period, &listener, p->threads.thread_factory_adapter->coreFactory, name);
    if (tracker == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantDiscovery_startDnsTracker", OVX_LOG_CREATION_FAILURE_s,
                         "DNS tracker");
        return false;
    }
    bool installed = false;
    {
        REDALockGuard lock(state->mutex);
        // Stopped or started meanwhile: this one is not needed.
        installed = state->tracking && state->tracker == nullptr;
        // Installing and registering the names of all listed peers happen under one lock. A peer
        // listed before this point is picked up by the loop, and one added afterwards finds the
        // tracker and registers itself through trackPeer.
        if (installed) {
            state->tracker = tracker;
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&p->discovery.peers); ++i) {
                trackPeer(p, DDS_StringSeq_get(&p->discovery.peers, i), true);
            }
            // A period set while the thread started is its period.
            period = state->period;
        }
    }
    // Both calls are made with the mutex released, as the tracker's callback may be waiting for
    // it. Discarding the new tracker still counts as success, because either another one is
    // installed or tracking was turned off.
    if (installed) {
        OVXNetioDnsTracker_setPeriod(tracker, &period);
    } else {
        OVXNetioDnsTracker_delete(tracker);
    }
    return true;
}

// Turns tracking on with period; the thread starts now only when a peer
// already names a host.
bool startTracking(DDS_DomainParticipant *p, const OVXNtpTime &period) {
    // The state is set under the lock, and ensureTracker is called after it is released, since
    // that function takes the same mutex. When no peer names a host the result is true with no
    // thread; changePeer calls ensureTracker once such a peer is added.
    DDS_DomainParticipantPeers *state = p->discovery.peer_state;
    bool named = false;
    {
        REDALockGuard lock(state->mutex);
        state->tracking = true;
        state->period = period;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&p->discovery.peers) && !named; ++i) {
            named = namesHost(DDS_StringSeq_get(&p->discovery.peers, i));
        }
    }
    return !named || ensureTracker(p);
}

// Adding and removing share the checks and the expansion of the peer into locators, then part
// under the mutex. Adding installs destinations, lists and tracks the peer and announces to it;
// removing undoes these and drops the participants found at those locators.
DDS_ReturnCode_t changePeer(DDS_DomainParticipant *self, const char *peer, bool add, const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (peer == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "peer_desc_string");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, method);
    OVXOsapiActivityGuard activity(0, add ? "ADD PEER" : "REMOVE PEER");
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, method);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    DISCSimpleParticipantDiscoveryBasePlugin *base = baseOf(&self->discovery);
    if (base == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "no participant discovery plugin");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // A host name to follow starts the tracker's thread first (outside the
    // mutex), so that resolving it below can use the tracker's addresses.
    if (add && namesHost(peer) && !ensureTracker(self)) {
        return DDS_RETCODE_ERROR;
    }
    // Expanded before the mutex is taken. When adding, these locators show whether the host
    // resolved and which ones to stop ignoring; when removing, they serve only if no stored
    // destinations exist. A text that does not parse is refused here for both.
    std::vector<OVXNetioLocator> locators;
    if (!peerLocators(self, peer, &locators, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "peer_desc_string");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantPeers *state = self->discovery.peer_state;
    REDALockGuard lock(state->mutex);
    if (add) {
        // Kept in the list as given, skipped for sending (and said so once).
        if (!peerIsReachable(self, peer, method)) {
            DDS_StringSeq_addElement(&self->discovery.peers, peer);
            return DDS_RETCODE_OK;
        }
        // Without tracking, nobody would ask for this host again, so the peer is refused and not
        // listed. With tracking on, the same peer is accepted with no destinations, and
        // onPeerAddressesChanged supplies them once the name resolves.
        if (locators.empty() && !state->tracking && namesHost(peer)) {
            DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method,
                               "!resolve peer \"%s\", this peer will be ignored. In order to add peers with names "
                               "that cannot be resolved enable the DNS Tracker by setting the "
                               "dns_tracker_polling_period in DISCOVERY_CONFIG QOS to a finite value or using the "
                               "DDS_DomainParticipant_set_dns_tracker_polling_period API\n",
                               peer);
            return DDS_RETCODE_ERROR;
        }
        // Expands the peer once more and records the result in destinations. If it fails, the peer
        // is neither listed nor tracked.
        if (!refreshPeer(self, base, peer, worker)) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "add peer");
            return DDS_RETCODE_ERROR;
        }
        // Listing and tracking take place under one lock. A callback for the new name has to wait
        // for the mutex, and by then it finds the peer in the list it searches.
        DDS_StringSeq_addElement(&self->discovery.peers, peer);
        trackPeer(self, peer, true);
        // Lifts an ignore on these locators, so that a participant at an address that was shut out
        // before can be discovered again.
        for (const OVXNetioLocator &locator : locators) {
            PRESParticipant_unignoreLocator(self->transports.presentation.participant, &locator, worker);
        }
        // Announces to the stored locators, as they are what the plugin was given; refreshPeer may
        // have seen other addresses than the expansion made before the lock.
        const std::vector<OVXNetioLocator> &added = state->destinations[peer];
        DISCRtpsDiscovery_announceTo(self->discovery.wire, added.data(), static_cast<DDS_Long>(added.size()));
        return DDS_RETCODE_OK;
    }
    // The stored locators take precedence over the fresh expansion. If hostA resolved to one
    // address when added and to another now, it is the first that the plugin holds and that must
    // be withdrawn.
    auto found = state->destinations.find(peer);
    if (found != state->destinations.end()) {
        locators = found->second;
        state->destinations.erase(found);
    }
    if (!locators.empty()) {
        DISCSimpleParticipantDiscoveryBasePlugin_removeDestinations(base, locators.data(),
                                                                    static_cast<DDS_Long>(locators.size()), worker);
    }
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&self->discovery.peers); ++i) {
        // Peers match by their exact text, so the peer has to be removed as it was added: a host
        // with an index range does not match the host alone. If none matches, the locators are
        // still dropped below and the call succeeds.
        if (std::strcmp(DDS_StringSeq_get(&self->discovery.peers, i), peer) == 0) {
            // Later peers move up one place; the removed text is freed.
            const DDS_Long length = DDS_StringSeq_get_length(&self->discovery.peers);
            // The removed pointer ends up in the last slot, so each text is in exactly one slot
            // when the length shrinks. Removing A from [A, B, C] gives [B, C, C], then [B, C, A],
            // then length 2. Without the last assignment C would be in two slots and A lost.
            char **slot = DDS_StringSeq_get_reference(&self->discovery.peers, i);
            char *removed = *slot;
            for (DDS_Long k = i; k + 1 < length; ++k) {
                *DDS_StringSeq_get_reference(&self->discovery.peers, k) =
                    *DDS_StringSeq_get_reference(&self->discovery.peers, k + 1);
            }
            *DDS_StringSeq_get_reference(&self->discovery.peers, length - 1) = removed;
            DDS_StringSeq_set_length(&self->discovery.peers, length - 1);
            // Comes before the break, so only the first matching entry is removed and untracked by
            // one call.
            trackPeer(self, peer, false);
            break;
        }
    }
    // After the destinations are gone, participants known at these locators are dropped from the
    // core, and then the wire side forgets them too. In this order no announcement to the old
    // destinations is still set up while they are being removed.
    for (const OVXNetioLocator &locator : locators) {
        PRESParticipant_removeRemoteParticipantFromLocator(self->transports.presentation.participant, &locator, nullptr,
                                                           worker);
    }
    DISCRtpsDiscovery_forgetParticipantsAt(self->discovery.wire, locators.data(),
                                           static_cast<DDS_Long>(locators.size()), worker);
    return DDS_RETCODE_OK;
}

}  // namespace

bool DDS_DomainParticipantDiscovery_enableI(DDS_DomainParticipant *participant, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantDiscovery_enableI";
    DDS_DomainParticipantDiscovery &d = participant->discovery;
    DISCSimpleParticipantDiscoveryBasePlugin *base = baseOf(&d);
    if (base != nullptr) {
        OVXNtpTime period{};
        // Tracking is turned on only for a period that converts to a positive number of
        // nanoseconds. A tracker that cannot start does not stop the enable; the peers are then
        // resolved directly in peerLocators.
        if (DISCSimpleParticipantDiscoveryBasePlugin_getDnsTrackerPeriod(base, &period, worker) &&
            OVXEvent_ntpTimeToNanosec(&period) > 0) {
            startTracking(participant, period);
        }
        // Taken only after startTracking, which locks the same mutex itself. That order also lets
        // the expansion below use a tracker that was just started.
        REDALockGuard lock(d.peer_state->mutex);
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&d.peers); ++i) {
            // A peer that cannot be expanded now is only reported: its host
            // may come later.
            // A peer lost to an exhausted heap would never be asked: the
            // enable fails instead.
            const char *peer = DDS_StringSeq_get(&d.peers, i);
            try {
                // The first test carries the method name and so reports an unreachable peer once;
                // refreshPeer is reached only by the others. Peers that cannot be expanded leave
                // the enable successful.
                if (peerIsReachable(participant, peer, METHOD_NAME) && !refreshPeer(participant, base, peer, worker)) {
                    DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "!determine peer locators");
                }
            } catch (const std::bad_alloc &) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "peer locators");
                return false;
            }
        }
        const DISCSimpleParticipantDiscoveryBasePluginProperty *property =
            DISCSimpleParticipantDiscoveryBasePlugin_getProperty(base);
        // The broadcast destination is added only when an announcement period is set and a
        // transport of class 1 is installed to send it. With both parts of the period zero the
        // feature is off.
        if ((property->defaultDomainAnnouncementPeriod.sec != 0 ||
             property->defaultDomainAnnouncementPeriod.frac != 0) &&
            OVXNetioConfigurator_getTransportPluginByClass(participant->transports.configurator.netio_configurator, 1,
                                                           worker) != nullptr) {
            OVXNetioLocator broadcast{};
            broadcast.kind = 1;
            const DDS_Octet address[4] = {239, 255, 0, 1};
            // An IPv4 address sits in the last four of the locator's address bytes, 12 to 15; the
            // twelve before it are zero from the initialiser.
            std::memcpy(broadcast.address + 12, address, 4);
            // A constant and not a port computed from domain_id, so participants of different
            // domains announce to the same place. A failure below is logged but does not fail the
            // enable.
            broadcast.port = 7400;
            if (!DISCSimpleParticipantDiscoveryBasePlugin_assertDomainBroadcastDestination(base, &broadcast, worker)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "error asserting domain broadcast locator");
            }
        }
    }
    // Endpoint discovery is enabled last, once the participant has destinations to announce to. It
    // does not depend on the participant discovery plugin above, and its failure makes the whole
    // enable fail.
    if (d.sedp_enabled && d.sedp_plugin != nullptr &&
        !DISCSimpleEndpointDiscoveryPlugin_enable(d.sedp_plugin, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ENABLE_FAILURE_s, "simple endpoint discovery plugin");
        return false;
    }
    return true;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_add_peer(DDS_DomainParticipant *self,
                                                                     const char *peer_desc_string) {
    return changePeer(self, peer_desc_string, true, "DDS_DomainParticipant_add_peer");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_remove_peer(DDS_DomainParticipant *self,
                                                                        const char *peer_desc_string) {
    return changePeer(self, peer_desc_string, false, "DDS_DomainParticipant_remove_peer");
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipant_get_dns_tracker_polling_period(DDS_DomainParticipant *self, DDS_Duration_t *polling_period) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_dns_tracker_polling_period";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (polling_period == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "polling_period");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "GET DNS");
    DISCSimpleParticipantDiscoveryBasePlugin *base = baseOf(&self->discovery);
    OVXNtpTime period{};
    // Read from the plugin and not from peer_state, whose period is meaningful only while
    // tracking. The plugin's value is there before the participant is enabled, too.
    if (base == nullptr || !DISCSimpleParticipantDiscoveryBasePlugin_getDnsTrackerPeriod(base, &period, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "DNS tracker period");
        return DDS_RETCODE_ERROR;
    }
    DDS_Duration_from_ntp_time(polling_period, &period);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_dns_tracker_polling_period(
    DDS_DomainParticipant *self, const DDS_Duration_t *polling_period) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_dns_tracker_polling_period";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (polling_period == nullptr ||
        !DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(polling_period)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "polling_period");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "SET DNS");
    DISCSimpleParticipantDiscoveryBasePlugin *base = baseOf(&self->discovery);
    OVXNtpTime period{};
    // Infinity is mapped to its own constant here, and only finite durations go through the
    // conversion.
    if (DDS_Duration_is_infiniteI(polling_period)) {
        period = OVX_NTP_TIME_INFINITE;
    } else {
        DDS_Duration_to_ntp_time(polling_period, &period);
    }
    // The plugin's copy is set first because it is the one that the getter and a later enable
    // read. If it is refused, neither the stored period nor a running tracker has been changed.
    if (base == nullptr || !DISCSimpleParticipantDiscoveryBasePlugin_setDnsTrackerPeriod(base, &period, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "DNS tracker period");
        return DDS_RETCODE_ERROR;
    }
    OVXNetioDnsTracker *tracker = nullptr;
    bool tracking = false;
    {
        REDALockGuard lock(self->discovery.peer_state->mutex);
        tracker = self->discovery.peer_state->tracker;
        tracking = self->discovery.peer_state->tracking;
        // Stored also when no tracker exists: an ensureTracker in progress reads it again when it
        // installs its tracker, and one started later by the first named peer begins with it.
        self->discovery.peer_state->period = period;
    }
    // A running tracker simply gets the new period, infinite or not, outside the mutex. With
    // tracking on but no thread, the stored value is enough. Otherwise a finite period turns
    // tracking on, but only for an enabled participant; before that, enableI will read the period
    // from the plugin.
    if (tracker != nullptr) {
        OVXNetioDnsTracker_setPeriod(tracker, &period);
    } else if (!tracking && !DDS_Duration_is_infiniteI(polling_period) && ddsparticipant::isEnabled(self) &&
               !startTracking(self, period)) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_resume_endpoint_discovery(
    DDS_DomainParticipant *self, const DDS_InstanceHandle_t *remote_participant_handle) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_resume_endpoint_discovery";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (remote_participant_handle == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "remote_participant_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const MIGRtpsGuid guid = guidFromHandle(*remote_participant_handle);
    // The handle must be that of a participant itself. An endpoint's handle shares the first three
    // guid words but has another entity id, and is refused before the plugin manager is asked.
    if (guid.objectId != MIG_RTPS_ENTITYID_PARTICIPANT) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "remote_participant_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, METHOD_NAME);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    // A refusal by the plugin manager is returned as PRECONDITION_NOT_MET, which sets it apart
    // from the argument and worker failures above.
    if (!DISCPluginManager_resumeEndpointDiscovery(self->discovery.plugin_manager, &guid, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "resume endpoint discovery");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// ---- Ignore and banish ------------------------------------------------------------------------------

namespace {

// The values index kIgnoreKinds, so both must keep the same order. Topic is the one kind the core
// takes by handle instead of by guid.
enum class Ignored { Participant, Publication, Subscription, Topic };

struct IgnoreKind {
    const char *method;
    const char *label;  // the entity kind in the activity
    const char *what;   // in the failure message
};

const IgnoreKind kIgnoreKinds[] = {
    {"DDS_DomainParticipant_ignore_participant", "DP", "participant"},
    {"DDS_DomainParticipant_ignore_publication", "DW", "publication"},
    {"DDS_DomainParticipant_ignore_subscription", "DR", "subscription"},
    {"DDS_DomainParticipant_ignore_topic", "Topic", "ignore topic"},
};

// The first steps of ignore and banish: arguments, worker, activity,
// enablement and the callback guard.
DDS_ReturnCode_t ignorePreamble(DDS_DomainParticipant *self, const DDS_InstanceHandle_t *handle, const char *method,
                                REDAWorker **worker) {
    // *worker is written only after the arguments have passed, so callers must not use it unless
    // the result is OK.
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (handle == nullptr || handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *worker = ddsparticipant::workerOf(self, method);
    if (*worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return ddsparticipant::checkEnabledAndLegal(self, *worker, method);
}

DDS_ReturnCode_t ignore(DDS_DomainParticipant *self, const DDS_InstanceHandle_t *handle, Ignored kind) {
    const IgnoreKind &k = kIgnoreKinds[static_cast<int>(kind)];
    REDAWorker *worker = nullptr;
    char hid[16] = "";
    // The label is built before ignorePreamble has checked the handle, hence the null test here. A
    // null handle leaves hid empty. A host id prints as at most 8 hex digits and fits; 0xA1 for a
    // participant gives "IGNORE DP(hidA1)".
    if (handle != nullptr) {
        std::snprintf(hid, sizeof(hid), "%X", ddsparticipant::guidFromHandle(*handle).hostId);
    }
    OVXOsapiActivityGuard activity(0, "IGNORE %s(hid%s)", k.label, hid);
    const DDS_ReturnCode_t check = ignorePreamble(self, handle, k.method, &worker);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    PRESParticipant *core = self->transports.presentation.participant;
    const MIGRtpsGuid guid = guidFromHandle(*handle);
    // Publications and subscriptions go to the same core call, where the guid tells which endpoint
    // is meant; the two kinds differ only in their names for the log.
    const bool ok = kind == Ignored::Participant ? PRESParticipant_ignoreRemoteParticipant(core, &guid, worker)
                    : kind == Ignored::Topic     ? PRESParticipant_ignoreTopicByHandle(core, 0, handle, worker)
                                                 : PRESParticipant_ignoreRemoteEndpoint(core, &guid, worker);
    if (!ok) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, k.method, "ERROR: Failed to ignore remote %s\n", k.what);
        return DDS_RETCODE_ERROR;
    }
    // Local matches were made without the discovery path that the ignore affects, so they have to
    // be worked out again. Ignoring a topic skips this step.
    if (kind != Ignored::Topic) {
        // Endpoints of this process are matched without discovery.
        PRESPsService_rematchLocal(DDS_DomainParticipant_get_ps_serviceI(self), worker);
    }
    return DDS_RETCODE_OK;
}

constexpr const char *kSecurityOnly =
    "This API is currently only supported when enabling the OVX Security Plugins. Please refer to the OVX Security "
    "Plugins User's Manual for more information.";

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_participant(DDS_DomainParticipant *self,
                                                                               const DDS_InstanceHandle_t *handle) {
    return ignore(self, handle, Ignored::Participant);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_publication(DDS_DomainParticipant *self,
                                                                               const DDS_InstanceHandle_t *handle) {
    return ignore(self, handle, Ignored::Publication);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_subscription(DDS_DomainParticipant *self,
                                                                                const DDS_InstanceHandle_t *handle) {
    return ignore(self, handle, Ignored::Subscription);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_topic(DDS_DomainParticipant *self,
                                                                         const DDS_InstanceHandle_t *handle) {
    return ignore(self, handle, Ignored::Topic);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_banish_participant(DDS_DomainParticipant *self,
                                                                               const DDS_InstanceHandle_t *handle) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_banish_participant";
    OVXOsapiActivityGuard activity(0, "BANISH %s", "DP");
    REDAWorker *worker = nullptr;
    const DDS_ReturnCode_t check = ignorePreamble(self, handle, METHOD_NAME, &worker);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    PRESParticipant *core = self->transports.presentation.participant;
    const MIGRtpsGuid guid = guidFromHandle(*handle);
    // Asked before the ignore and kept, so that the decision about the keys below does not depend
    // on what ignoring does to the core's knowledge of the participant.
    const bool authenticated =
        PRESParticipant_isAuthenticationEnabled(core) && PRESParticipant_isRemoteParticipantAuthenticated(core, &guid);
    if (!PRESParticipant_ignoreRemoteParticipant(core, &guid, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "Ignore remote participant.\n");
        return DDS_RETCODE_ERROR;
    }
    PRESPsService_rematchLocal(DDS_DomainParticipant_get_ps_serviceI(self), worker);
    // New keys are needed only if the banished participant had been authenticated and could hold
    // the current ones; for others, banishing is the same as ignoring. If the regeneration fails
    // the call returns ERROR, but the participant stays ignored.
    if (authenticated && PRESParticipant_isKeyRegenerationEnabled(core) &&
        !PRESParticipant_triggerKeyRegeneration(core, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "Trigger key regeneration.\n");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_banish_ignored_participants(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_banish_ignored_participants";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "BANISH IGNORED PARTICIPANTS");
    PRESParticipant *core = self->transports.presentation.participant;
    // The security checks come before enablement.
    if (!PRESParticipant_isAuthenticationEnabled(core)) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME,
                           "Precondition not met because the participant has not enabled security using the "
                           "\"com.ovx.serv.load_plugin\" property. %s\n",
                           kSecurityOnly);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The three security tests go from general to specific, each with its own message:
    // authentication, then the participant's security, then key regeneration. The first that fails
    // decides what the user is told.
    if (!DDS_ParticipantSecurity_isOnI(self)) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, "Precondition not met. %s\n", kSecurityOnly);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!PRESParticipant_isKeyRegenerationEnabled(core)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s,
                         "Precondition not met because the participant has not enabled key regeneration using the "
                         "\"dds.participant.trust_plugins.key_revision_max_history_depth\" property.\n");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, METHOD_NAME);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    // No participant is named or ignored here. One regeneration covers all those ignored earlier
    // by other calls, which is why the function takes no handle.
    if (!PRESParticipant_triggerKeyRegeneration(core, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "Trigger key regeneration.\n");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
