// The core participant's record, shared by the files that keep its parts:
// its life and state (Participant.cpp), its property (ParticipantProperty.cpp)
// and its entry ports (ParticipantEntryPorts.cpp).
//
// Locks: mutex is a leaf lock (core/reda/LockOrder.h); no listener,
// finalizer, hook or entry-port reserver is called under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/pres/channel/ParticipantChannels.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/LockOrder.h"

// One property the participant owns a copy of.
struct PRESParticipantOwnedProperty {
    std::string name;
    std::string value;
    DDS_Long propagate;
};

// The values setProperty may change, owned by the participant.
struct PRESParticipantChangeable {
    DDS_Long autoenableCreatedEntities = 0;
    std::vector<DDS_Octet> userData;
    std::vector<PRESParticipantOwnedProperty> properties;
    bool hasName = false;
    std::string name;
    bool hasRoleName = false;
    std::string roleName;
    std::string partition;

    // Whether discovery would announce the two alike.
    bool announcedEquals(const PRESParticipantChangeable &o) const;
};

// Without a reserver of the network layer: process-wide bookkeeping.
extern const PRESEntryPortReserver kPRESParticipantBookkeptReserver;

struct PRESParticipant : PRESEntity {
    // Read-only after creation.
    MIGRtpsGuid guid{};
    OVXNetioConfigurator *netioConfigurator = nullptr;
    REDAWorkerFactory *workerFactory = nullptr;
    OVXEventActiveDatabase *database = nullptr;
    OVXClock *internalClock = nullptr;
    OVXClock *externalClock = nullptr;
    REDAExclusiveArea *tableEA = nullptr;
    REDAExclusiveArea *recordEA = nullptr;
    REDAExclusiveArea *remoteEA = nullptr;
    PRESThreadListener threadListener{};
    PRESParticipantFinalizerTable finalizers{};
    const void *trustForwarder = nullptr;
    OVXOsapiThreadFactory *threadFactories[3] = {};
    PRESParticipantFacade facade{};
    void *block = nullptr;
    void *userObject = nullptr;

    mutable std::mutex mutex;
    // Guarded by mutex: the property's fixed values; its variable parts
    // live in the owned fields below and are pointed at on the way out.
    PRESParticipantProperty property{};
    PRESParticipantChangeable changeable;
    bool hasDomainTag = false;
    std::string domainTag;
    bool hasTrackedPorts = false;
    std::string trackedPorts;
    PRESParticipantListener listener{};
    std::uint32_t listenerMask = 0;
    const void *remoteEndpointConfigListener = nullptr;
    bool hasRtpsInitialPeer = false;
    bool enabled = false;
    bool preShutdown = false;
    bool shutdown = false;
    PRESLocatorQosPolicy defaultUnicast{};
    PRESLocatorQosPolicy metatrafficUnicast{};
    PRESLocatorQosPolicy metatrafficMulticast{};
    std::vector<PRESTransportInfo> transportInfo;
    std::set<MIGRtpsGuid, OVXOsapiGuidLess> ignoredParticipants;
    std::set<MIGRtpsGuid, OVXOsapiGuidLess> ignoredEndpoints;
    std::vector<DDS_InstanceHandle_t> ignoredTopics;
    DDS_Long children[PRES_PARTICIPANT_CHILD_KIND_COUNT] = {};
    bool hasHook = false;
    PRESParticipantDiscoveryHook hook{};
    PRESParticipant_AssertLivelinessFunction asserter = nullptr;
    void *asserterData = nullptr;
    // What the writers' liveliness checks read without the mutex: whether
    // the automatic liveliness is asserted, and the last manual assertion.
    std::atomic<bool> assertsAutomatically{false};
    std::atomic<std::int64_t> manualAssertNs{0};
    PRESEntryPortReserver reserver = kPRESParticipantBookkeptReserver;
    DDS_Long entryPorts = 0;
    // The builtin channels' record of the participant (core/pres/channel),
    // made on first use and freed with the participant.
    PRESParticipantChannelSlot channels;
};

// Builds the participant's copies of a whole property. Throws bad_alloc.
void PRESParticipant_storePropertyI(PRESParticipant *self, const PRESParticipantProperty &property);

// The facade's entry-port operations, bound to self.
void PRESParticipant_initializeFacadeI(PRESParticipant *self);

// Calls the discovery hook's Callback with args, when a hook is set and has
// it. The hook is copied under the mutex and called without it: discovery
// calls back into the participant.
template <auto Callback, typename... Args>
void PRESParticipant_callHookI(PRESParticipant *self, Args... args) {
    PRESParticipantDiscoveryHook hook{};
    {
        REDALeafLock lock(self->mutex);
        if (!self->hasHook) {
            return;
        }
        hook = self->hook;
    }
    if (hook.*Callback != nullptr) {
        (hook.*Callback)(hook.data, self, args...);
    }
}
