// The simple discovery plug-ins: the records their properties make, the
// base plug-in's peer destinations and announcement period, and the
// endpoint plug-in. Only settings and destinations live here; the
// announcing itself is the plug-in manager's and the wire's.
#include "core/disc/SimpleDiscovery.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockOrder.h"

namespace {

// Builds default discovery settings and keeps the state of three plug-ins: two participant
// plug-ins that share one counted base, and an independent endpoint plug-in. A caller fills a
// property record, passes it to a _new function, which copies it, and can read the copy back
// through _getProperty. The first participant plug-in creates the base and registers it with the
// manager; the last one deleted unregisters and frees it. Peer destinations, the broadcast
// destination and listeners change at run time, so they sit behind a mutex, while property records
// are written only during creation and read without one. Shutdown is one-way: no function here
// clears the flag.
DISCSimpleParticipantDiscoveryBasePluginProperty baseDefault() {
    // Fields not assigned below stay zero, which carries meaning for some:
    // participantReaderFragmentationSet at 0 selects the default fragmentation.
    DISCSimpleParticipantDiscoveryBasePluginProperty p{};
    p.acceptUnknownPeers = 1;
    p.initialAnnouncements = 5;
    p.announcementsOnEnable = 5;
    p.newRemoteParticipantAnnouncements = 2;
    p.announcementPeriod = {3, 0};
    p.minInitialAnnouncementPeriod = {0, 0x04189375};  // 1 ms
    p.maxInitialAnnouncementPeriod = {1, 0};
    // Has to be set explicitly, since a zero period would turn the domain announcements off.
    p.defaultDomainAnnouncementPeriod = {30, 0};
    // Keep this well below the lease that follows: with 30 s against 100 s, assertions at 30, 60
    // and 90 s all fall within one lease, so a single late one does not end it.
    p.participantLivelinessAssertPeriod = {30, 0};
    p.participantLivelinessLeaseDuration = {100, 0};
    // Infinite stands for no tracker; the zero left by the initialisation would not say that.
    p.dnsTrackerPollingPeriod = OVX_NTP_TIME_INFINITE;
    p.participantPropertyListMaxLength = 32;
    p.participantPropertyStringMaxLength = 4096;
    p.transportInfoListMaxLength = 12;
    p.remoteParticipantPool = {16, -1, 1};
    p.remoteParticipantDoublePool = {16, -1, 1};
    p.cdrPaddingKind = 2;
    return p;
}

DISCBuiltinWriterProperty writerDefault() {
    DISCBuiltinWriterProperty w{};
    w.pool = {16, -1, 1};
    return w;
}

DISCBuiltinReaderProperty readerDefault() {
    DISCBuiltinReaderProperty r{};
    r.remoteParticipantPool = {16, -1, 1};
    r.samplePool = {64, -1, 1};
    // Unlimited is -1, so the zero from the initialisation cannot stand in for it.
    r.maxSamplesPerRemoteParticipant = -1;
    // The per-writer limit of 256 is a quarter of the total of 1024, and the initial 4 lies below
    // both. Keep initial, per-writer and total in that order when changing any of them.
    r.fragmentation.maxFragmentedSamples = 1024;
    r.fragmentation.initialFragmentedSamples = 4;
    r.fragmentation.maxFragmentedSamplesPerRemoteWriter = 256;
    r.fragmentation.maxFragmentsPerSample = 512;
    return r;
}

// Turns std::bad_alloc into nullptr, so that the _new functions can report an exhausted heap by
// their return value instead of throwing. Other exceptions pass through.
template <typename T>
T *allocate(const char *name) {
    try {
        return OVXOsapiHeap_new<T>(name);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void logBad(const char *method, const char *what) {
    OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, what);
}

void logCreate(const char *method, const char *what) {
    OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CREATION_FAILURE_s, what);
}

}  // namespace

// Clears the whole record first and then sets the defaults, so a reused record keeps nothing of
// its earlier contents. Identifiers such as hostId come out as 0 and are left for the caller to
// fill in.
void DISCSimpleParticipantDiscoveryPluginProperty_initialize(DISCSimpleParticipantDiscoveryPluginProperty *self) {
    if (self == nullptr) {
        return;
    }
    *self = {};
    self->base = baseDefault();
    self->participantStateWriter = writerDefault();
    self->participantProxyReader = readerDefault();
    // These two pools are separate fields from those of the same name inside base; changing one
    // pair does not change the other.
    self->remoteParticipantPool = {16, -1, 1};
    self->remoteParticipantDoublePool = {16, -1, 1};
}

// Works like the initialiser above, but this record has no pools of its own outside base.
void DISCSimpleParticipantDiscoveryPlugin2Property_initialize(DISCSimpleParticipantDiscoveryPlugin2Property *self) {
    if (self == nullptr) {
        return;
    }
    *self = {};
    self->base = baseDefault();
    self->participantConfigurationWriter = writerDefault();
    self->participantConfigurationReader = readerDefault();
}

// The lambda runs during static initialisation, so a static initialiser in another source file
// must not rely on this constant: it may still be all zero there.
const DISCSimpleEndpointDiscoveryPluginProperty DISC_SIMPLE_ENDPOINT_DISCOVERY_PLUGIN_PROPERTY_DEFAULT = [] {
    DISCSimpleEndpointDiscoveryPluginProperty p{};
    p.publicationReader = readerDefault();
    p.subscriptionReader = readerDefault();
    p.publicationWriter = writerDefault();
    p.subscriptionWriter = writerDefault();
    // Needs an explicit -1 to select the default algorithm, because 0 would be taken as a choice.
    p.typeObjectLbSerializationAlgorithm = -1;
    p.writerPropertyListMaxLength = 32;
    // Equal to the minimum the header gives for this field, so it can be raised but not lowered.
    // The list length above has room: 32 against a minimum of 19.
    p.writerPropertyStringMaxLength = 1070;
    p.readerPropertyListMaxLength = 32;
    p.readerPropertyStringMaxLength = 1070;
    p.cdrPaddingKind = 2;
    return p;
}();

// ---- Base plug-in -------------------------------------------------------------------

struct DISCSimpleParticipantDiscoveryBasePlugin {
    // Read-only after creation.
    DISCSimpleParticipantDiscoveryBasePluginProperty property{};
    // Kept so that the last release can unregister from the same manager the base was registered
    // with.
    DISCPluginManager *manager = nullptr;

    // Mutable so that the getters, which take a const plug-in, can lock it too.
    mutable std::mutex mutex;
    // Guarded by mutex.
    int users = 0;
    // Once set, new destinations are refused; removing destinations and reading them still work.
    bool shutdown = false;
    std::vector<OVXNetioLocator> destinations;
    // Tells whether broadcast holds a real locator, since a zeroed one cannot show that by itself.
    bool hasBroadcast = false;
    OVXNetioLocator broadcast{};
    // The period in force. It starts as the property's dnsTrackerPollingPeriod and may then be
    // changed, while the property keeps the creation value.
    OVXNtpTime dnsTrackerPeriod{};
    const void *announcementReaderListener = nullptr;
};

namespace {

// A new base plug-in, or the given one with one more user.
DISCSimpleParticipantDiscoveryBasePlugin *useBase(DISCSimpleParticipantDiscoveryBasePlugin *base,
                                                  DISCPluginManager *manager,
                                                  const DISCSimpleParticipantDiscoveryBasePluginProperty &property) {
    // A shared base keeps the manager and property it was created with; the ones passed here are
    // ignored. The caller must make sure that another plug-in still holds the base during this
    // call, or it could be freed before the count goes up.
    if (base != nullptr) {
        REDALeafLock lock(base->mutex);
        ++base->users;
        return base;
    }
    base = allocate<DISCSimpleParticipantDiscoveryBasePlugin>("DISCSimpleParticipantDiscoveryBasePlugin");
    if (base == nullptr) {
        return nullptr;
    }
    base->property = property;
    // The array has PRES_ALIAS_LIST_MAX_LENGTH + 1 elements, so this is its last one. Writing it
    // guarantees a terminated string even if the caller filled the array completely.
    base->property.enabledTransports[PRES_ALIAS_LIST_MAX_LENGTH] = '\0';
    base->manager = manager;
    base->users = 1;
    base->dnsTrackerPeriod = property.dnsTrackerPollingPeriod;
    // Comes last, so the manager is handed a base whose fields are all set.
    DISCPluginManager_setParticipantPlugin(manager, base);
    return base;
}

// Gives up one use of the base and destroys it with the last. If SPDP creates it (users 1) and
// SPDP2 shares it (users 2), the first delete brings the count to 1 and returns, and the second
// brings it to 0 and goes on to free it.
void releaseBase(DISCSimpleParticipantDiscoveryBasePlugin *base) {
    if (base == nullptr) {
        return;
    }
    {
        REDALeafLock lock(base->mutex);
        // An extra release would take the count from 0 to -1, which is not above 0 and would
        // therefore run on into the delete below.
        OVX_ASSERT(base->users > 0);
        if (--base->users > 0) {
            return;
        }
    }
    // The lock's block has ended by now, because the mutex is part of the base and must not be
    // held when the base is freed. The manager's pointer is cleared before the delete, so that it
    // is not left pointing at freed memory.
    DISCPluginManager_setParticipantPlugin(base->manager, nullptr);
    OVXOsapiHeap_delete(base);
}

}  // namespace

// Callers see only the public struct with its base pointer; the property copy is added here. Every
// object handed out by the _new function is of this type, which is what makes the downcasts below
// valid.
struct DISCSimpleParticipantDiscoveryPluginImpl : DISCSimpleParticipantDiscoveryPlugin {
    DISCSimpleParticipantDiscoveryPluginProperty property{};
};

// Has a mutex of its own for the peers and the listener, separate from the base's. No function
// here holds both at once.
struct DISCSimpleParticipantDiscoveryPlugin2Impl : DISCSimpleParticipantDiscoveryPlugin2 {
    DISCSimpleParticipantDiscoveryPlugin2Property property{};
    mutable std::mutex mutex;
    // Guarded by mutex.
    std::vector<OVXNetioLocator> rtpsPeers;
    // An opaque pointer that is stored and returned but never dereferenced or freed here.
    const void *configReaderListener = nullptr;
};

namespace {

// SPDP and its successor share the base plug-in and differ only in their
// property record: one body each for new, delete and getProperty.
template <typename Impl, typename Property>
Impl *newParticipantPlugin(const char *method, const char *label, DISCSimpleParticipantDiscoveryBasePlugin *base,
                           PRESParticipant *participant, DISCPluginManager *manager, const Property *property) {
    // The participant is only checked, not kept. With several arguments missing, the log names the
    // first in the order participant, manager, property.
    if (participant == nullptr || manager == nullptr || property == nullptr) {
        logBad(method, participant == nullptr ? "participant" : manager == nullptr ? "manager" : "property");
        return nullptr;
    }
    // Allocated before the base is taken, so that a failure here has no use count or registration
    // to undo.
    auto *self = allocate<Impl>(label);
    if (self == nullptr) {
        logCreate(method, label);
        return nullptr;
    }
    // The full record is copied, so the caller may discard its own after the call, and getProperty
    // returns this copy even when the base was shared and holds other settings.
    self->property = *property;
    self->base = useBase(base, manager, property->base);
    if (self->base == nullptr) {
        logCreate(method, "SPDP base plugin");
        // Only the plug-in itself needs freeing, as no use of a base was obtained.
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    return self;
}

// Impl has to be named by the caller, while Plugin is deduced from the argument. Deleting through
// Impl matters: the public struct has no virtual destructor and knows nothing of the added
// members.
template <typename Impl, typename Plugin>
bool deleteParticipantPlugin(Plugin *self) {
    if (self == nullptr) {
        return false;
    }
    auto *impl = static_cast<Impl *>(self);
    // Must come before the delete, since the base pointer is read from the object being freed.
    releaseBase(impl->base);
    OVXOsapiHeap_delete(impl);
    return true;
}

// Takes no lock, because the property is written only in newParticipantPlugin, before the plug-in
// is handed out.
template <typename Impl, typename Plugin, typename Property>
bool participantPluginProperty(const Plugin *self, Property *property) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    *property = static_cast<const Impl *>(self)->property;
    return true;
}

}  // namespace

DISCSimpleParticipantDiscoveryPlugin *DISCSimpleParticipantDiscoveryPlugin_new(
    DISCSimpleParticipantDiscoveryBasePlugin *base, PRESParticipant *participant, DISCPluginManager *manager, DDS_Long,
    DDS_Long, REDAExclusiveArea *, REDAExclusiveArea *, const DISCSimpleParticipantDiscoveryPluginProperty *property,
    REDAWorker *) {
    return newParticipantPlugin<DISCSimpleParticipantDiscoveryPluginImpl>(
        "DISCSimpleParticipantDiscoveryPlugin_new", "SPDP Plugin", base, participant, manager, property);
}

bool DISCSimpleParticipantDiscoveryPlugin_delete(DISCSimpleParticipantDiscoveryPlugin *self, REDAWorker *) {
    return deleteParticipantPlugin<DISCSimpleParticipantDiscoveryPluginImpl>(self);
}

bool DISCSimpleParticipantDiscoveryPlugin_getProperty(const DISCSimpleParticipantDiscoveryPlugin *self,
                                                      DISCSimpleParticipantDiscoveryPluginProperty *property) {
    return participantPluginProperty<DISCSimpleParticipantDiscoveryPluginImpl>(self, property);
}

DISCSimpleParticipantDiscoveryPlugin2 *DISCSimpleParticipantDiscoveryPlugin2_new(
    DISCSimpleParticipantDiscoveryBasePlugin *base, PRESParticipant *participant, DISCPluginManager *manager, DDS_Long,
    DDS_Long, REDAExclusiveArea *, REDAExclusiveArea *, const DISCSimpleParticipantDiscoveryPlugin2Property *property,
    REDAWorker *) {
    return newParticipantPlugin<DISCSimpleParticipantDiscoveryPlugin2Impl>(
        "DISCSimpleParticipantDiscoveryPlugin2_new", "SPDP2 Plugin", base, participant, manager, property);
}

bool DISCSimpleParticipantDiscoveryPlugin2_delete(DISCSimpleParticipantDiscoveryPlugin2 *self, REDAWorker *) {
    return deleteParticipantPlugin<DISCSimpleParticipantDiscoveryPlugin2Impl>(self);
}

bool DISCSimpleParticipantDiscoveryPlugin2_getProperty(const DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                       DISCSimpleParticipantDiscoveryPlugin2Property *property) {
    return participantPluginProperty<DISCSimpleParticipantDiscoveryPlugin2Impl>(self, property);
}

// Adds the locators not yet known, holding the lock for the whole batch. A count of 0 succeeds,
// even with null locators. Nothing here takes a peer out again, so the list only grows.
bool DISCSimpleParticipantDiscoveryPlugin2_assertRTPSPeer(DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                          const OVXNetioLocator *locators, DDS_Long count,
                                                          REDAWorker *) {
    if (self == nullptr || count < 0 || (count > 0 && locators == nullptr)) {
        return false;
    }
    auto *impl = static_cast<DISCSimpleParticipantDiscoveryPlugin2Impl *>(self);
    REDALeafLock lock(impl->mutex);
    try {
        for (DDS_Long i = 0; i < count; ++i) {
            // Checks against the growing list, so repeats within one call are dropped too: with A
            // known, passing B, B, A leaves A, B. Of equal locators the first stays, along with
            // whatever it carries beyond kind, address and port.
            if (std::none_of(impl->rtpsPeers.begin(), impl->rtpsPeers.end(),
                             [&](const OVXNetioLocator &l) { return DISCLocator_equals(l, locators[i]); })) {
                impl->rtpsPeers.push_back(locators[i]);
            }
        }
    } catch (const std::bad_alloc &) {
        // Locators added before the failure stay in the list. Calling again with the same array is
        // harmless, as those are then skipped.
        return false;
    }
    return true;
}

DDS_Long DISCSimpleParticipantDiscoveryPlugin2_getRTPSPeerCount(const DISCSimpleParticipantDiscoveryPlugin2 *self) {
    if (self == nullptr) {
        return 0;
    }
    auto *impl = static_cast<const DISCSimpleParticipantDiscoveryPlugin2Impl *>(self);
    REDALeafLock lock(impl->mutex);
    return static_cast<DDS_Long>(impl->rtpsPeers.size());
}

// False means a null argument only. If no listener was set, the result is true and *listener is
// null.
bool DISCSimpleParticipantDiscoveryPlugin2_getConfigReaderListener(const DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                                   const void **listener, REDAWorker *) {
    if (self == nullptr || listener == nullptr) {
        return false;
    }
    auto *impl = static_cast<const DISCSimpleParticipantDiscoveryPlugin2Impl *>(self);
    REDALeafLock lock(impl->mutex);
    *listener = impl->configReaderListener;
    return true;
}

// A null listener is accepted and clears the stored one.
bool DISCSimpleParticipantDiscoveryPlugin2_setConfigReaderListener(DISCSimpleParticipantDiscoveryPlugin2 *self,
                                                                   const void *listener, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    auto *impl = static_cast<DISCSimpleParticipantDiscoveryPlugin2Impl *>(self);
    REDALeafLock lock(impl->mutex);
    impl->configReaderListener = listener;
    return true;
}

// Returns a pointer into the plug-in instead of a copy. It needs no lock, as the property does not
// change after creation, but it is valid only until the last participant plug-in using this base
// is deleted.
const DISCSimpleParticipantDiscoveryBasePluginProperty *DISCSimpleParticipantDiscoveryBasePlugin_getProperty(
    const DISCSimpleParticipantDiscoveryBasePlugin *self) {
    return self != nullptr ? &self->property : nullptr;
}

bool DISCSimpleParticipantDiscoveryBasePlugin_shutdown(DISCSimpleParticipantDiscoveryBasePlugin *self, REDAWorker *,
                                                       DDS_Long) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->shutdown = true;
    return true;
}

// There is a single broadcast slot, so a second call replaces the first locator instead of adding
// another. Refused after shutdown.
bool DISCSimpleParticipantDiscoveryBasePlugin_assertDomainBroadcastDestination(
    DISCSimpleParticipantDiscoveryBasePlugin *self, const OVXNetioLocator *locator, REDAWorker *) {
    if (self == nullptr || locator == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (self->shutdown) {
        return false;
    }
    self->broadcast = *locator;
    self->hasBroadcast = true;
    return true;
}

// Follows the same pattern as assertRTPSPeer, with duplicates skipped and earlier additions kept
// when memory runs out, but is refused once the base is shut down.
bool DISCSimpleParticipantDiscoveryBasePlugin_assertInitialDestinations(DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                        const OVXNetioLocator *locators, DDS_Long count,
                                                                        REDAWorker *) {
    if (self == nullptr || count < 0 || (count > 0 && locators == nullptr)) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (self->shutdown) {
        return false;
    }
    try {
        for (DDS_Long i = 0; i < count; ++i) {
            if (std::none_of(self->destinations.begin(), self->destinations.end(),
                             [&](const OVXNetioLocator &l) { return DISCLocator_equals(l, locators[i]); })) {
                self->destinations.push_back(locators[i]);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Does not check the shutdown flag, so destinations can still be withdrawn afterwards. The
// broadcast destination is not touched, even if a given locator equals it.
bool DISCSimpleParticipantDiscoveryBasePlugin_removeDestinations(DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                 const OVXNetioLocator *locators, DDS_Long count,
                                                                 REDAWorker *) {
    if (self == nullptr || count < 0 || (count > 0 && locators == nullptr)) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    for (DDS_Long i = 0; i < count; ++i) {
        auto &d = self->destinations;
        // remove_if moves the locators to keep to the front and erase cuts off the rest; without
        // the erase the vector would keep its old size.
        d.erase(std::remove_if(d.begin(), d.end(),
                               [&](const OVXNetioLocator &l) { return DISCLocator_equals(l, locators[i]); }),
                d.end());
    }
    return true;
}

DDS_Long DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementChannelDestinationCount(
    const DISCSimpleParticipantDiscoveryBasePlugin *self, REDAWorker *) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    // Counts the broadcast slot on top of the peers: three peers and a broadcast give 4, while
    // getDestinations returns just the three peers.
    return static_cast<DDS_Long>(self->destinations.size()) + (self->hasBroadcast ? 1 : 0);
}

// Replaces what the vector held with a copy made under the lock, so the caller can walk through it
// while other threads add or remove destinations.
bool DISCSimpleParticipantDiscoveryBasePlugin_getDestinations(const DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                              std::vector<OVXNetioLocator> *destinations) {
    if (self == nullptr || destinations == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    try {
        *destinations = self->destinations;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool DISCSimpleParticipantDiscoveryBasePlugin_hasDestination(const DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                             const OVXNetioLocator *locator) {
    if (self == nullptr || locator == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return std::any_of(self->destinations.begin(), self->destinations.end(),
                       [&](const OVXNetioLocator &l) { return DISCLocator_equals(l, *locator); });
}

DDS_Long DISCSimpleParticipantDiscoveryBasePlugin_getRemainingParticipantWriterResendCount(
    const DISCSimpleParticipantDiscoveryBasePlugin *, REDAWorker *) {
    return 0;
}

bool DISCSimpleParticipantDiscoveryBasePlugin_getDnsTrackerPeriod(const DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                  OVXNtpTime *period, REDAWorker *) {
    if (self == nullptr || period == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    *period = self->dnsTrackerPeriod;
    return true;
}

// Changes only the period in force; the base's getProperty goes on showing the value from
// creation. The value is stored without a range check.
bool DISCSimpleParticipantDiscoveryBasePlugin_setDnsTrackerPeriod(DISCSimpleParticipantDiscoveryBasePlugin *self,
                                                                  const OVXNtpTime *period, REDAWorker *) {
    if (self == nullptr || period == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->dnsTrackerPeriod = *period;
    return true;
}

bool DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementReaderListener(
    const DISCSimpleParticipantDiscoveryBasePlugin *self, const void **listener, REDAWorker *) {
    if (self == nullptr || listener == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    *listener = self->announcementReaderListener;
    return true;
}

// The pointer is stored as it is and not owned, so the caller has to keep its target alive for as
// long as anyone may fetch it. Null clears it.
bool DISCSimpleParticipantDiscoveryBasePlugin_setAnnouncementReaderListener(
    DISCSimpleParticipantDiscoveryBasePlugin *self, const void *listener, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->announcementReaderListener = listener;
    return true;
}

// ---- Endpoint discovery -------------------------------------------------------------------

struct DISCSimpleEndpointDiscoveryPlugin {
    DISCSimpleEndpointDiscoveryPluginProperty property{};
    DISCPluginManager *manager = nullptr;
    mutable std::mutex mutex;
    // Guarded by mutex.
    bool enabled = false;
    // Never true together with enabled: enable refuses once this is set, and shutdown changes both
    // under one lock.
    bool shutdown = false;
};

// The new plug-in starts disabled and must be enabled separately. Unlike the participant plug-ins
// it has no shared base and is not registered with the manager here.
DISCSimpleEndpointDiscoveryPlugin *DISCSimpleEndpointDiscoveryPlugin_new(
    PRESParticipant *participant, REDAExclusiveArea *, REDAExclusiveArea *,
    const DISCSimpleEndpointDiscoveryPluginProperty *property, DISCPluginManager *manager, REDAWorker *) {
    static const char *const METHOD_NAME = "DISCSimpleEndpointDiscoveryPlugin_new";
    if (participant == nullptr || manager == nullptr || property == nullptr) {
        logBad(METHOD_NAME, participant == nullptr ? "participant" : manager == nullptr ? "manager" : "property");
        return nullptr;
    }
    auto *self = allocate<DISCSimpleEndpointDiscoveryPlugin>("DISCSimpleEndpointDiscoveryPlugin");
    if (self == nullptr) {
        logCreate(METHOD_NAME, "SEDP initialize");
        return nullptr;
    }
    self->property = *property;
    self->manager = manager;
    return self;
}

// Enabling twice is harmless, but after a shutdown the call fails and the plug-in stays disabled.
bool DISCSimpleEndpointDiscoveryPlugin_enable(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (self->shutdown) {
        return false;
    }
    self->enabled = true;
    return true;
}

bool DISCSimpleEndpointDiscoveryPlugin_isEnabled(const DISCSimpleEndpointDiscoveryPlugin *self) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->enabled;
}

bool DISCSimpleEndpointDiscoveryPlugin_shutdown(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->shutdown = true;
    // Cleared under the same lock that sets shutdown, so isEnabled cannot report a plug-in that is
    // already shut down as enabled.
    self->enabled = false;
    return true;
}

// Takes no lock, as the mutex is destroyed with the object. The caller must ensure that no other
// thread is still using the plug-in.
bool DISCSimpleEndpointDiscoveryPlugin_delete(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    OVXOsapiHeap_delete(self);
    return true;
}

// Copies without the lock, since only DISCSimpleEndpointDiscoveryPlugin_new writes the property;
// code that changes it later would need to lock here as well.
bool DISCSimpleEndpointDiscoveryPlugin_getProperty(const DISCSimpleEndpointDiscoveryPlugin *self,
                                                   DISCSimpleEndpointDiscoveryPluginProperty *property) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    *property = self->property;
    return true;
}
