/*
 * Implements the domain participant: it owns the copied configuration, identity, user-object area,
 * ignore lists and child counts that the rest of the core consults. Creation stores everything,
 * enable records locators and transports, and postEnable then tells discovery through the
 * registered hook. Later changes of property, locators or ignore lists are stored first and
 * announced through the same hook afterwards. One mutex guards the changeable state; callbacks are
 * copied under it and called after it is released, so they may call back into the participant.
 * Shutdown flags block further enabling, and deletion is refused while children are counted.
 */
#include "core/pres/participant/Participant.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/pres/channel/ParticipantChannels.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/WireIds.h"

// The endpoints' wall clock (core/pres/endpoint/PsGroup.cpp), which their
// liveliness checks compare the participant's assertions with.
std::int64_t PRESPsClock_nowNanos();

namespace {

constexpr PRESAllocationSettings ALLOC(DDS_Long i, DDS_Long m, DDS_Long n) { return {i, m, n}; }
constexpr OVXNtpTime SECONDS(DDS_LongLong s) { return {s, 0}; }

}  // namespace

// Filled by a lambda when this file's static objects are initialised, so static initialisers
// elsewhere must not count on its values. Fields that are not assigned keep what
// value-initialisation gave them.
const PRESParticipantProperty PRES_PARTICIPANT_PROPERTY_DEFAULT = [] {
    PRESParticipantProperty p{};
    p.autoenableCreatedEntities = 1;
    p.matchingPairTable = {64, -1, 64, 64};
    p.remoteParticipantInitialSizes[0] = 32;
    p.remoteParticipantInitialSizes[1] = 64;
    p.remoteParticipantInitialSizes[2] = 256;
    p.outstandingAsynchronousSampleAllocation = ALLOC(128, -1, -1);
    p.localWriterAllocation = ALLOC(64, -1, -1);
    p.localPublisherAllocation = ALLOC(4, -1, -1);
    p.flowControllerAllocation = ALLOC(4, -1, -1);
    p.matchingWriterReaderPairAllocation = ALLOC(160, -1, -1);
    p.outstandingSamplesPerMatchingPair = ALLOC(128, -1, -1);
    p.remoteEndpointTable = {64, -1, -1, 64};
    p.flowControllerHashBuckets = 1;
    p.localTopicAllocation = ALLOC(16, -1, -1);
    p.localTopicHashBuckets = 4;
    p.topicDataMaxLength = 256;
    p.remoteParticipantAllocation = ALLOC(16, -1, -1);
    p.remoteParticipantHashBuckets = 4;
    p.remoteParticipantRecordTable = {48, -1, 2, 4};
    p.ignoredEntityAllocation = ALLOC(8, -1, -1);
    p.ignoredEntityHashBuckets = 1;
    p.contentFilteredTopicAllocation = ALLOC(4, -1, -1);
    p.contentFilteredTopicHashBuckets = 1;
    p.contentFilterAllocation = ALLOC(4, -1, -1);
    p.contentFilterHashBuckets = 1;
    p.participantUserDataMaxLength = 256;
    p.typeCodeMaxSerializedLength = 0;
    p.typeObjectMaxSerializedLength = 8192;
    p.typeObjectMaxDeserializedLength = -1;
    p.serializedTypeObjectDynamicAllocationThreshold = 8192;
    p.deserializedTypeObjectDynamicAllocationThreshold = 4096;
    p.contentfilterPropertyMaxLength = 256;
    p.channelSeqMaxLength = 32;
    p.channelFilterExpressionMaxLength = 256;
    p.participantPropertyListMaxLength = 32;
    p.participantPropertyStringMaxLength = 4096;
    p.transportInfoListMaxLength = 12;
    p.shmemRefTransferModeMaxSegments = 500;
    p.maxPartitionCumulativeCharacters = 256;
    p.eventThreads = {{0, -9999999, -1, {}}, 256, -1, -1};
    p.receiveThreads = {{0, -9999999, -1, {}}, 4, -1, -1};
    p.receiveBufferSize = -1;
    p.receiveBufferAlignment = 16;
    p.receiveFlags = PRES_PARTICIPANT_RECEIVE_FLAG_RESOURCE_BINDING;
    p.shutdownCleanupPeriod = SECONDS(1);
    p.participantLivelinessLeaseDuration = SECONDS(100);
    p.purgeRemoteParticipantOnLivelinessLoss = 1;
    p.maxLivelinessLossDetectionPeriod = SECONDS(60);
    p.enabledBuiltinChannels = 0;
    // Four pairs of size and alignment. Size 0 asks for no user-object area, but the alignment
    // must still be a power of two, because creation checks it whatever the size.
    p.userObject = {{0, 8}, {0, 8}, {0, 8}, {0, 8}};
    p.serviceKind = 0;
    p.cdrPaddingKind = 2;
    p.aliasListMaxLength = PRES_ALIAS_LIST_MAX_LENGTH;
    // Six octets are copied: the five marks and the terminating null. The suffix arrays must have
    // room for all six.
    std::memcpy(p.eventThreadNameSuffix, "#####", 6);
    std::memcpy(p.receiveThreadNameSuffix, "#####", 6);
    std::memcpy(p.asynchronousThreadNameSuffix, "#####", 6);
    p.asynchronousPublisherThreadDestructionTimeout = 10;
    p.locatorReachabilityLeaseDuration = OVX_NTP_TIME_INFINITE;
    p.compatibilityLevel = 0;
    return p;
}();

// A null buffer forces the size to 0 whatever the caller passed. A usable buffer starts as an
// empty string, so it can be read before getProperty has filled it.
void PRESParticipantProperty_setPartitionBuffer(PRESParticipantProperty *self, char *buffer, DDS_Long size) {
    if (self == nullptr) {
        return;
    }
    self->partition = buffer;
    self->partitionBufferSize = buffer != nullptr ? size : 0;
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
}

// ---- Process-wide entry-port bookkeeping ---------------------------------------------------

namespace {

// Orders by kind first, then by port, so the same port number under two kinds makes two separate
// entries. The locator's address is not part of the key: two requests of equal kind and port
// collide even if their addresses differ.
struct PortKey {
    DDS_Long kind;
    DDS_UnsignedLong port;
    bool operator<(const PortKey &o) const { return std::tie(kind, port) < std::tie(o.kind, o.port); }
};

// Shared by the participants of the process that use the default reserver; taken holds a key from
// its reservation until its release.
struct PortRegistry {
    std::mutex mutex;
    std::set<PortKey> taken;
};

// Never destroyed: a participant the application did not delete keeps its
// receive threads running while static objects are torn down at exit.
PortRegistry &portRegistry() {
    static auto *registry = new PortRegistry;
    return *registry;
}

// The handle given out for a bookkept port. It remembers the key, since release receives only the
// handle.
struct BookkeptPort {
    PortKey key;
};

// Default reservation: claims the kind and port in the process-wide registry without opening
// anything. It fails when the pair is already taken or the heap refuses, and writes *handle on
// success only.
bool reserveBookkept(void *, const PRESEntryPortRequest *request, void **handle, REDAWorker *) {
    const PortKey key{request->locator.kind, request->locator.port};
    // The record is allocated before the key is entered, so that nothing can fail after the
    // insertion and no key stays taken without a handle to release it.
    auto *record = OVXOsapiHeap_allocateStructure<BookkeptPort>("PRESBookkeptEntryPort");
    if (record == nullptr) {
        return false;
    }
    record->key = key;
    PortRegistry &registry = portRegistry();
    bool inserted = false;
    {
        REDALeafLock lock(registry.mutex);
        try {
            // insert answers false in second when the key is already there. That is the whole test
            // for a port in use, and doing it in one step under the lock keeps two threads from
            // both winning.
            inserted = registry.taken.insert(key).second;
        } catch (const std::bad_alloc &) {
            inserted = false;
        }
    }
    if (!inserted) {
        OVXOsapiHeap_freeStructure(record);
        return false;
    }
    *handle = record;
    return true;
}

// Undoes reserveBookkept: the key leaves the registry, so the port can be reserved again, and then
// the record is freed. The handle must come from reserveBookkept and is dead afterwards.
void releaseBookkept(void *, void *handle, REDAWorker *) {
    auto *record = static_cast<BookkeptPort *>(handle);
    PortRegistry &registry = portRegistry();
    {
        REDALeafLock lock(registry.mutex);
        registry.taken.erase(record->key);
    }
    OVXOsapiHeap_freeStructure(record);
}

// A bookkept port has no activity of its own, so the check for ports still active finds none.
bool activeBookkept(void *, REDAWorker *) { return false; }

const PRESEntryPortReserver BOOKKEPT_RESERVER = {nullptr, reserveBookkept, releaseBookkept, activeBookkept};

constexpr std::uint64_t USER_OBJECT_MAGIC = 0x5052455355534f42ull;

// Lies right before the user-object area.
struct UserObjectHeader {
    std::uint64_t magic;
    PRESParticipant *participant;
};

// Strict ordering over all four words of the GUID, which std::set needs to tell two GUIDs apart.
struct GuidLess {
    bool operator()(const MIGRtpsGuid &a, const MIGRtpsGuid &b) const {
        return std::tie(a.hostId, a.appId, a.instanceId, a.objectId) <
               std::tie(b.hostId, b.appId, b.instanceId, b.objectId);
    }
};

// A copy of one property with its own strings, so that the caller's name and value buffers may go
// after the call.
struct OwnedProperty {
    std::string name;
    std::string value;
    DDS_Long propagate;
};

// The values setProperty may change, owned by the participant.
struct Changeable {
    DDS_Long autoenableCreatedEntities = 0;
    std::vector<DDS_Octet> userData;
    std::vector<OwnedProperty> properties;
    bool hasName = false;
    std::string name;
    bool hasRoleName = false;
    std::string roleName;
    std::string partition;

    // Compares what discovery announces and leaves out autoenableCreatedEntities, so changing that
    // flag alone triggers no announcement. The has flags are compared as well, because an unset
    // name and an empty one both hold an empty string. The sizes are compared before std::equal,
    // which walks the second list without knowing its end.
    bool announcedEquals(const Changeable &o) const {
        return userData == o.userData && hasName == o.hasName && name == o.name && hasRoleName == o.hasRoleName &&
               roleName == o.roleName && partition == o.partition && properties.size() == o.properties.size() &&
               std::equal(properties.begin(), properties.end(), o.properties.begin(),
                          [](const OwnedProperty &a, const OwnedProperty &b) {
                              return a.name == b.name && a.value == b.value && a.propagate == b.propagate;
                          });
    }
};

}  // namespace

// The participant itself. Fields under the first heading are written during creation only and are
// read without a lock; those after the mutex need it, apart from the two atomics. The mutex is
// mutable so that const getters can take it.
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
    // Handed out by address. Its functions get back to the participant through the pointer stored
    // in it, so it lives exactly as long as the participant.
    PRESParticipantFacade facade{};
    void *block = nullptr;
    void *userObject = nullptr;

    mutable std::mutex mutex;
    // Guarded by mutex: the property's fixed values; its variable parts
    // live in the owned fields below and are pointed at on the way out.
    PRESParticipantProperty property{};
    Changeable changeable;
    bool hasDomainTag = false;
    std::string domainTag;
    bool hasTrackedPorts = false;
    std::string trackedPorts;
    PRESParticipantListener listener{};
    std::uint32_t listenerMask = 0;
    const void *remoteEndpointConfigListener = nullptr;
    bool hasRtpsInitialPeer = false;
    bool enabled = false;
    // Once set, nothing clears it again: enable and setLocators refuse from then on, while enabled
    // may still be true until shutdown.
    bool preShutdown = false;
    bool shutdown = false;
    PRESLocatorQosPolicy defaultUnicast{};
    PRESLocatorQosPolicy metatrafficUnicast{};
    PRESLocatorQosPolicy metatrafficMulticast{};
    std::vector<PRESTransportInfo> transportInfo;
    std::set<MIGRtpsGuid, GuidLess> ignoredParticipants;
    std::set<MIGRtpsGuid, GuidLess> ignoredEndpoints;
    std::vector<DDS_InstanceHandle_t> ignoredTopics;
    // One counter for each kind of child. A count above zero makes PRESParticipant_delete refuse.
    DDS_Long children[PRES_PARTICIPANT_CHILD_KIND_COUNT] = {};
    bool hasHook = false;
    PRESParticipantDiscoveryHook hook{};
    PRESParticipant_AssertLivelinessFunction asserter = nullptr;
    void *asserterData = nullptr;
    // What the writers' liveliness checks read without the mutex: whether
    // the automatic liveliness is asserted, and the last manual assertion.
    std::atomic<bool> assertsAutomatically{false};
    std::atomic<std::int64_t> manualAssertNs{0};
    // Starts with the registry-based reserver, so entry ports can be reserved before anyone
    // installs another one.
    PRESEntryPortReserver reserver = BOOKKEPT_RESERVER;
    DDS_Long entryPorts = 0;
    // The builtin channels' record of the participant (core/pres/channel),
    // made on first use and freed with the participant.
    PRESParticipantChannelSlot channels;
};

// Gives the address of a member, valid until the participant is deleted.
PRESParticipantChannelSlot *PRESParticipant_getChannelSlot(PRESParticipant *self) {
    return self != nullptr ? &self->channels : nullptr;
}

namespace {

const char *const MODULE_METHOD_NEW = "PRESParticipant_new";

void logError(const char *method, const OVXLogMessageTemplate &tmpl, const char *what) {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, tmpl, what);
}

// A power of two has a single bit set, so clearing the lowest set bit leaves zero: 8 & 7 is 0,
// whereas 12 & 11 is 8. Zero and negative values are refused first.
bool isPowerOfTwo(DDS_Long v) { return v > 0 && (v & (v - 1)) == 0; }

// Copies the variable parts of a property into the participant's own
// storage.
// Throws bad_alloc.
void storeChangeable(Changeable *self, const PRESParticipantProperty &p) {
    self->autoenableCreatedEntities = p.autoenableCreatedEntities;
    // Without a buffer both ends of the range are null, which assigns nothing. A negative length
    // counts as 0, so the range cannot run backwards.
    self->userData.assign(p.userData.buffer != nullptr ? p.userData.buffer : nullptr,
                          p.userData.buffer != nullptr ? p.userData.buffer + std::max<DDS_Long>(p.userData.length, 0)
                                                       : nullptr);
    self->properties.clear();
    for (DDS_Long i = 0; p.properties.elements != nullptr && i < p.properties.length; ++i) {
        const PRESProperty &e = p.properties.elements[i];
        self->properties.push_back({e.name != nullptr ? e.name : "", e.value != nullptr ? e.value : "", e.propagate});
    }
    self->hasName = p.entityName.name != nullptr;
    self->name = self->hasName ? p.entityName.name : "";
    self->hasRoleName = p.entityName.role_name != nullptr;
    self->roleName = self->hasRoleName ? p.entityName.role_name : "";
    self->partition = p.partition != nullptr ? p.partition : "";
}

// Builds the participant's copies of a whole property. Throws bad_alloc.
void storeAll(PRESParticipant *self, const PRESParticipantProperty &p) {
    // The plain copy also takes the caller's pointers; they are cleared further down, after the
    // strings and sequences behind them have been copied.
    self->property = p;
    storeChangeable(&self->changeable, p);
    self->hasDomainTag = p.domainTag != nullptr;
    self->domainTag = self->hasDomainTag ? p.domainTag : "";
    self->hasTrackedPorts = p.processReceivedMessageTrackedPorts != nullptr;
    self->trackedPorts = self->hasTrackedPorts ? p.processReceivedMessageTrackedPorts : "";
    // The stored record refers to nothing of the caller's.
    self->property.userData = {};
    self->property.properties = {};
    self->property.entityName = {};
    self->property.partition = nullptr;
    self->property.partitionBufferSize = 0;
    self->property.domainTag = nullptr;
    self->property.processReceivedMessageTrackedPorts = nullptr;
}

// Whether a string fits a caller's buffer of size bytes (terminator
// included); copies it when it does.
bool copyInto(char *buffer, std::size_t size, const std::string &text) {
    if (buffer == nullptr || text.size() + 1 > size) {
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Facade entry point that gets a port from the current reserver and counts it. The reserver is
// copied under the mutex and called without it, since it may take locks of its own. A reserver
// must answer success with a non-null handle, because release treats a null handle as nothing to
// release and would leave the count up.
bool reserveEntryPortSlot(PRESParticipantFacade *facade, PRESEntryPort *port, const PRESEntryPortRequest *request,
                          REDAWorker *worker) {
    if (port == nullptr) {
        return false;
    }
    *port = {nullptr, -1};
    if (facade == nullptr || request == nullptr) {
        return false;
    }
    PRESParticipant *self = facade->participant;
    PRESEntryPortReserver reserver;
    {
        REDALeafLock lock(self->mutex);
        reserver = self->reserver;
    }
    void *handle = nullptr;
    if (!reserver.reserve(reserver.data, request, &handle, worker)) {
        return false;
    }
    *port = {handle, static_cast<DDS_Long>(request->locator.port)};
    // Taken again only for the count, which therefore covers successful reservations alone.
    REDALeafLock lock(self->mutex);
    ++self->entryPorts;
    return true;
}

// Gives the port back through the reserver that is current now, so a reserver should be replaced
// only while no entry port is reserved. The count drops before the reserver is called.
void releaseEntryPortSlot(PRESParticipantFacade *facade, PRESEntryPort *port, REDAWorker *worker) {
    if (facade == nullptr || port == nullptr || port->handle == nullptr) {
        return;
    }
    PRESParticipant *self = facade->participant;
    PRESEntryPortReserver reserver;
    {
        REDALeafLock lock(self->mutex);
        reserver = self->reserver;
        --self->entryPorts;
    }
    reserver.release(reserver.data, port->handle, worker);
    *port = {nullptr, -1};
}

// The return value only says whether the question could be asked; the answer is in *stillActive. A
// reserver without an isActive function counts as having nothing active.
bool checkActiveEntryPortsSlot(PRESParticipantFacade *facade, DDS_Long *stillActive, DDS_Long, REDAWorker *worker) {
    if (facade == nullptr || stillActive == nullptr) {
        return false;
    }
    PRESEntryPortReserver reserver;
    {
        REDALeafLock lock(facade->participant->mutex);
        reserver = facade->participant->reserver;
    }
    *stillActive = reserver.isActive != nullptr && reserver.isActive(reserver.data, worker) ? 1 : 0;
    return true;
}

// Copies the flag and the functions in one locked step, so they belong together. Callers run the
// copy unlocked, which lets a hook call getters that take the same non-recursive mutex. The copy
// may still be run just after another thread has cleared the hook, so the hook's data must last
// beyond that.
PRESParticipantDiscoveryHook takeHook(PRESParticipant *self, bool *has) {
    REDALeafLock lock(self->mutex);
    *has = self->hasHook;
    return self->hook;
}

}  // namespace

// Creates a disabled participant in stages: check the arguments, copy the property, allocate the
// user-object block, make the status condition, then store the references. A failing stage logs,
// undoes the earlier ones and returns null. The objects passed by pointer, such as factories,
// database and clocks, are kept as pointers and must outlive the participant; threadListener,
// finalizers and listener are copied.
PRESParticipant *PRESParticipant_new(const MIGRtpsGuid *guid, OVXNetioConfigurator *netioConfigurator,
                                     REDAWorkerFactory *workerFactory, OVXEventActiveDatabase *database,
                                     OVXClock *internalClock, OVXClock *externalClock, REDAExclusiveArea *tableEA,
                                     REDAExclusiveArea *recordEA, REDAExclusiveArea *remoteEA,
                                     const PRESThreadListener *threadListener,
                                     const PRESParticipantFinalizerTable *finalizers,
                                     const PRESParticipantProperty *property,
                                     const PRESParticipantListener *listener, std::uint32_t statusMask,
                                     const void *trustForwarder, OVXOsapiThreadFactory *threadFactory1,
                                     OVXOsapiThreadFactory *threadFactory2, OVXOsapiThreadFactory *threadFactory3,
                                     REDAWorker *worker) {
    if (guid == nullptr || workerFactory == nullptr || database == nullptr || property == nullptr) {
        logError(MODULE_METHOD_NEW, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                 guid == nullptr            ? "guid"
                 : workerFactory == nullptr ? "workerFactory"
                 : database == nullptr      ? "database"
                                            : "property");
        return nullptr;
    }
    const PRESUserObjectSize area = property->userObject.participant;
    // The rounding below needs a non-zero alignment, and stepping over the header relies on it
    // being a power of two. Size 0 is accepted and still gives a header.
    if (area.size < 0 || !isPowerOfTwo(area.alignment) || area.alignment > 4096) {
        logError(MODULE_METHOD_NEW, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "property.userObject.participant");
        return nullptr;
    }
    PRESParticipant *self = nullptr;
    // Both the construction and the copying of the strings may throw. The handler deletes what
    // exists and leaves self null, so the two kinds of failure share the exit below.
    try {
        self = OVXOsapiHeap_new<PRESParticipant>("PRESParticipant");
        if (self != nullptr) {
            storeAll(self, *property);
        }
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(self);
        self = nullptr;
    }
    if (self == nullptr) {
        logError(MODULE_METHOD_NEW, OVX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    // One block: the header, padded to the alignment, then the area.
    const std::size_t headerSize =
        (sizeof(UserObjectHeader) + static_cast<std::size_t>(area.alignment) - 1) /
        static_cast<std::size_t>(area.alignment) * static_cast<std::size_t>(area.alignment);
    const std::size_t blockSize = headerSize + static_cast<std::size_t>(area.size);
    // The block is aligned to at least 16, which also suits the header when the user asks for
    // less, for instance 8.
    if (!OVXOsapiHeap_reallocateMemoryInternal(&self->block, blockSize, std::max<DDS_Long>(area.alignment, 16), 0, 0,
                                               MODULE_METHOD_NEW, OVX_OSAPI_HEAP_KIND_BLOCK, "PRESParticipantUserObject")) {
        logError(MODULE_METHOD_NEW, OVX_LOG_CREATION_FAILURE_s, "participant user object");
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    // The user area starts zeroed. The header is written after this, as clearing later would wipe
    // it.
    std::memset(self->block, 0, blockSize);
    self->userObject = static_cast<char *>(self->block) + headerSize;
    // The header is placed right before the user area and not at the start of the block. With a
    // padded size of 64 and a 16-byte header it sits at offset 48, where the way back from the
    // user pointer finds it.
    auto *header = reinterpret_cast<UserObjectHeader *>(static_cast<char *>(self->userObject) - sizeof(UserObjectHeader));
    header->magic = USER_OBJECT_MAGIC;
    header->participant = self;

    self->statusCondition = PRESStatusCondition_new(nullptr, tableEA, worker);
    if (self->statusCondition == nullptr) {
        logError(MODULE_METHOD_NEW, OVX_LOG_CREATION_FAILURE_s, "status condition");
        // The block goes before self, because self holds the only pointer to it.
        OVXOsapiHeap_freeMemoryInternal(self->block, 0, MODULE_METHOD_NEW, OVX_OSAPI_HEAP_KIND_BLOCK, -1);
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    self->guid = *guid;
    self->netioConfigurator = netioConfigurator;
    self->workerFactory = workerFactory;
    self->database = database;
    self->internalClock = internalClock;
    self->externalClock = externalClock;
    self->tableEA = tableEA;
    self->recordEA = recordEA;
    self->remoteEA = remoteEA;
    if (threadListener != nullptr) {
        self->threadListener = *threadListener;
    }
    if (finalizers != nullptr) {
        self->finalizers = *finalizers;
    }
    // Without a listener the mask stays 0 whatever statusMask says.
    if (listener != nullptr) {
        self->listener = *listener;
        self->listenerMask = statusMask;
    }
    self->trustForwarder = trustForwarder;
    self->threadFactories[0] = threadFactory1;
    self->threadFactories[1] = threadFactory2;
    self->threadFactories[2] = threadFactory3;
    // Done last, when the participant is complete: the facade is the way in for code that reserves
    // and releases entry ports.
    self->facade = {reserveEntryPortSlot, releaseEntryPortSlot, checkActiveEntryPortsSlot, self};
    return self;
}

// Destroys a participant without children. The child check is made under the mutex, but the
// teardown is not, so the caller must make sure that no other thread still uses the participant or
// creates children in it. On refusal nothing has been changed.
bool PRESParticipant_delete(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *worker) {
    if (failReason != nullptr) {
        *failReason = PRES_RETCODE_OK;
    }
    if (self == nullptr) {
        if (failReason != nullptr) {
            *failReason = PRES_RETCODE_BAD_PARAMETER;
        }
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        for (DDS_Long count : self->children) {
            if (count > 0) {
                if (failReason != nullptr) {
                    *failReason = PRES_RETCODE_PRECONDITION_NOT_MET;
                }
                OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESParticipant_delete",
                                     OVX_LOG_DESTRUCTION_FAILURE_s, "participant (outstanding children)");
                return false;
            }
        }
    }
    bool hasHook = false;
    const PRESParticipantDiscoveryHook hook = takeHook(self, &hasHook);
    // Discovery is told first, while the participant is still whole and can be queried.
    if (hasHook && hook.onDeleted != nullptr) {
        hook.onDeleted(hook.data, self);
    }
    // Runs before the block is freed, because the finalizer gets the user-object area and may need
    // to release what is kept in it.
    if (self->finalizers.participant.finalize != nullptr) {
        self->finalizers.participant.finalize(self->finalizers.participant.context, self->userObject, worker);
    }
    PRESStatusCondition_delete(self->statusCondition, worker);
    OVXOsapiHeap_freeMemoryInternal(self->block, 0, "PRESParticipant_delete", OVX_OSAPI_HEAP_KIND_BLOCK, -1);
    OVXOsapiHeap_delete(self);
    return true;
}

// Closes the participant to enable and setLocators but leaves enabled as it is, so liveliness can
// still be asserted until shutdown.
bool PRESParticipant_preShutdown(PRESParticipant *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->preShutdown = true;
    return true;
}

// Sets the same flag as PRESParticipant_preShutdown, so the two may be called in either order or
// both.
bool PRESParticipant_preShutdownWakeup(PRESParticipant *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->preShutdown = true;
    return true;
}

// Implies the pre-shutdown, so it may be called without it. Clearing enabled makes postEnable,
// setLocators and assertLiveliness refuse and stops announcements of property changes. Calling it
// again changes nothing.
bool PRESParticipant_shutdown(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *) {
    if (failReason != nullptr) {
        *failReason = self != nullptr ? PRES_RETCODE_OK : PRES_RETCODE_BAD_PARAMETER;
    }
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->preShutdown = true;
    self->shutdown = true;
    self->enabled = false;
    return true;
}

void PRESParticipant_cleanup(PRESParticipant *, REDAWorker *) {}

void *PRESParticipant_getUserObject(const PRESParticipant *self) { return self != nullptr ? self->userObject : nullptr; }

// Reads the header in front of the pointer before it can check anything, so the argument must be
// null or an address with readable memory before it. The last test asks the participant for its
// own area and so rejects a copy of the header found elsewhere.
PRESParticipant *PRESParticipant_getParticipantFromUserObject(const void *userObject) {
    if (userObject == nullptr) {
        return nullptr;
    }
    const auto *header = reinterpret_cast<const UserObjectHeader *>(static_cast<const char *>(userObject) -
                                                                    sizeof(UserObjectHeader));
    if (header->magic != USER_OBJECT_MAGIC || header->participant == nullptr ||
        header->participant->userObject != userObject) {
        return nullptr;
    }
    return header->participant;
}

// The GUID is fixed at creation, so it is read without the mutex here and in the getters below;
// the reference is good until the participant is deleted.
const MIGRtpsGuid *PRESParticipant_getGuidRef(const PRESParticipant *self) {
    return self != nullptr ? &self->guid : nullptr;
}

void PRESParticipant_getGuid(const PRESParticipant *self, MIGRtpsGuid *guid) {
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}

DDS_UnsignedLong PRESParticipant_getHostId(const PRESParticipant *self) { return self != nullptr ? self->guid.hostId : 0; }
DDS_UnsignedLong PRESParticipant_getAppId(const PRESParticipant *self) { return self != nullptr ? self->guid.appId : 0; }
DDS_UnsignedLong PRESParticipant_getInstanceId(const PRESParticipant *self) {
    return self != nullptr ? self->guid.instanceId : 0;
}

// Builds the handle from the participant's GUID: its 16 octets become the key hash.
void PRESParticipant_getInstanceHandle(const PRESParticipant *self, DDS_InstanceHandle_t *handle) {
    if (self == nullptr || handle == nullptr) {
        return;
    }
    // Clears the whole structure first, padding included, so that two handles of one participant
    // are equal octet for octet.
    std::memset(handle, 0, sizeof *handle);
    OVXOsapiGuid_toOctets(&self->guid, handle->key_hash.value);
    handle->key_hash.length = 16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
}

PRESParticipantFacade *PRESParticipant_getFacade(PRESParticipant *self) { return self != nullptr ? &self->facade : nullptr; }
OVXEventActiveDatabase *PRESParticipant_getActiveDatabase(const PRESParticipant *self) {
    return self != nullptr ? self->database : nullptr;
}
OVXNetioConfigurator *PRESParticipant_getNetioConfigurator(const PRESParticipant *self) {
    return self != nullptr ? self->netioConfigurator : nullptr;
}
REDAWorkerFactory *PRESParticipant_getWorkerFactory(const PRESParticipant *self) {
    return self != nullptr ? self->workerFactory : nullptr;
}
OVXClock *PRESParticipant_getInternalClock(const PRESParticipant *self) {
    return self != nullptr ? self->internalClock : nullptr;
}
OVXClock *PRESParticipant_getExternalClock(const PRESParticipant *self) {
    return self != nullptr ? self->externalClock : nullptr;
}
REDAExclusiveArea *PRESParticipant_getTableEA(const PRESParticipant *self) { return self != nullptr ? self->tableEA : nullptr; }
// Answers -1 for a null participant, because 0 is a domain id in its own right.
DDS_Long PRESParticipant_getDomainId(const PRESParticipant *self) {
    if (self == nullptr) {
        return -1;
    }
    REDALeafLock lock(self->mutex);
    return self->property.domainId;
}

// Needs no lock, as the tag is not written after creation. Null means no tag was given, which
// differs from an empty one; the string belongs to the participant.
const char *PRESParticipant_getDomainTag(const PRESParticipant *self) {
    return self != nullptr && self->hasDomainTag ? self->domainTag.c_str() : nullptr;
}

// Copies the property out into buffers the caller provides. A missing buffer means the caller does
// not want that part and is no failure; a buffer that is too small makes the result false, but the
// other parts are still filled. The buffer fields of *property are therefore input and must be set
// before the call.
bool PRESParticipant_getProperty(const PRESParticipant *self, PRESParticipantProperty *property, REDAWorker *) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    // The caller's buffers survive the copy of the fixed values.
    const PRESSequenceOctet userData = property->userData;
    const PRESSequenceProperty properties = property->properties;
    const PRESEntityNameQosPolicy entityName = property->entityName;
    char *const partition = property->partition;
    const DDS_Long partitionSize = property->partitionBufferSize;

    REDALeafLock lock(self->mutex);
    *property = self->property;
    property->userData = userData;
    property->properties = properties;
    property->entityName = entityName;
    property->partition = partition;
    property->partitionBufferSize = partitionSize;
    // These two strings are not copied: the caller gets pointers into the participant, which stay
    // good until it is deleted since neither string changes after creation.
    property->domainTag = self->hasDomainTag ? self->domainTag.c_str() : nullptr;
    property->processReceivedMessageTrackedPorts =
        self->hasTrackedPorts ? const_cast<char *>(self->trackedPorts.c_str()) : nullptr;

    bool ok = true;
    // The length is set to 0 first, so whatever is skipped or does not fit reads as empty.
    property->userData.length = 0;
    if (!self->changeable.userData.empty() && userData.buffer != nullptr) {
        if (static_cast<std::size_t>(userData.maximum) < self->changeable.userData.size()) {
            ok = false;
        } else {
            std::memcpy(userData.buffer, self->changeable.userData.data(), self->changeable.userData.size());
            property->userData.length = static_cast<DDS_Long>(self->changeable.userData.size());
        }
    }
    property->properties.length = 0;
    if (!self->changeable.properties.empty() && properties.elements != nullptr) {
        if (properties.maximum < static_cast<DDS_Long>(self->changeable.properties.size())) {
            ok = false;
        } else {
            // Strings go into the list's string space, one after the other.
            std::size_t used = 0;
            for (std::size_t i = 0; i < self->changeable.properties.size() && ok; ++i) {
                const OwnedProperty &src = self->changeable.properties[i];
                // Room for both strings and their two terminators: the name "mode" with the value
                // "on" needs 4 + 2 + 2 = 8 bytes, the value starting 5 bytes after the name.
                const std::size_t need = src.name.size() + src.value.size() + 2;
                if (properties.stringBuffer == nullptr || used + need > properties.stringBufferSize) {
                    ok = false;
                    break;
                }
                PRESProperty &dst = properties.elements[i];
                dst.name = properties.stringBuffer + used;
                std::memcpy(dst.name, src.name.c_str(), src.name.size() + 1);
                used += src.name.size() + 1;
                dst.value = properties.stringBuffer + used;
                std::memcpy(dst.value, src.value.c_str(), src.value.size() + 1);
                used += src.value.size() + 1;
                dst.propagate = src.propagate;
                // Raised after each complete entry, so when the string space runs out the length
                // covers exactly the entries that were written.
                property->properties.length = static_cast<DDS_Long>(i + 1);
            }
        }
    }
    if (self->changeable.hasName && entityName.name != nullptr) {
        // copyInto stands left of the && so that it runs even when an earlier part has already
        // failed. A name that was never set comes back as a null pointer, not as an empty string.
        ok = copyInto(entityName.name, PRES_ENTITY_NAME_MAX_LENGTH, self->changeable.name) && ok;
    } else if (!self->changeable.hasName) {
        property->entityName.name = nullptr;
    }
    if (self->changeable.hasRoleName && entityName.role_name != nullptr) {
        ok = copyInto(entityName.role_name, PRES_ENTITY_NAME_MAX_LENGTH, self->changeable.roleName) && ok;
    } else if (!self->changeable.hasRoleName) {
        property->entityName.role_name = nullptr;
    }
    if (partition != nullptr && partitionSize > 0) {
        ok = copyInto(partition, static_cast<std::size_t>(partitionSize), self->changeable.partition) && ok;
    }
    if (!ok) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESParticipant_getProperty",
                             OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, 0, 0);
    }
    return ok;
}

// Replaces the changeable part of the property: the autoenable flag, user data, properties, names
// and partition. Other fields of the argument are ignored. The new values replace the old ones as
// a whole, so a caller that wants to change one of them must pass the others too, and a null
// partition or name clears it.
bool PRESParticipant_setProperty(PRESParticipant *self, const PRESParticipantProperty *property,
                                 std::uint32_t *failReason, REDAWorker *worker) {
    if (failReason != nullptr) {
        *failReason = PRES_RETCODE_OK;
    }
    if (self == nullptr || property == nullptr) {
        if (failReason != nullptr) {
            *failReason = PRES_RETCODE_BAD_PARAMETER;
        }
        return false;
    }
    bool announce = false;
    {
        REDALeafLock lock(self->mutex);
        // Built aside first: a failure leaves the participant as it was.
        Changeable next;
        try {
            storeChangeable(&next, *property);
        } catch (const std::bad_alloc &) {
            if (failReason != nullptr) {
                *failReason = PRES_RETCODE_OUT_OF_RESOURCES;
            }
            return false;
        }
        // Has to be worked out before the move below, which overwrites the old values and empties
        // the new ones.
        const bool changed = !next.announcedEquals(self->changeable);
        // The flag is held twice: enable and getProperty read this copy, so it must follow the one
        // in changeable.
        self->property.autoenableCreatedEntities = next.autoenableCreatedEntities;
        self->changeable = std::move(next);
        // A participant that is not enabled has its new values stored without an announcement;
        // postEnable tells discovery about it later.
        announce = changed && self->enabled && self->hasHook && self->hook.onChanged != nullptr;
    }
    if (announce) {
        bool hasHook = false;
        // The hook is fetched anew after the mutex was released, as it may have been removed in
        // between; hence the repeated test.
        const PRESParticipantDiscoveryHook hook = takeHook(self, &hasHook);
        if (hasHook && hook.onChanged != nullptr) {
            hook.onChanged(hook.data, self, worker);
        }
    }
    return true;
}

PRESStatusCondition *PRESParticipant_getStatusCondition(const PRESParticipant *self) {
    return self != nullptr ? self->statusCondition : nullptr;
}

std::uint32_t PRESParticipant_getStatusChanges(const PRESParticipant *self) {
    if (self == nullptr || self->statusCondition == nullptr) {
        return 0;
    }
    // Takes the condition's own mutex and not the participant's, because the status bits belong to
    // the condition.
    REDALeafLock lock(self->statusCondition->mutex);
    return self->statusCondition->statusChanges;
}

// Replaces listener and mask together under the lock. A null listener also clears the mask, so no
// status stays selected without someone to receive it.
bool PRESParticipant_setListener(PRESParticipant *self, const PRESParticipantListener *listener, std::uint32_t mask,
                                 REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->listener = listener != nullptr ? *listener : PRESParticipantListener{};
    self->listenerMask = listener != nullptr ? mask : 0;
    return true;
}

void PRESParticipant_getListener(const PRESParticipant *self, PRESParticipantListener *listener, std::uint32_t *mask) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    if (listener != nullptr) {
        *listener = self->listener;
    }
    if (mask != nullptr) {
        *mask = self->listenerMask;
    }
}

bool PRESParticipant_setRemoteEndpointConfigListener(PRESParticipant *self, const void *listener, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->remoteEndpointConfigListener = listener;
    return true;
}

void PRESParticipant_setHasRtpsInitialPeer(PRESParticipant *self, bool hasRtpsPeer) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        self->hasRtpsInitialPeer = hasRtpsPeer;
    }
}

bool PRESParticipant_hasRtpsInitialPeer(const PRESParticipant *self) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->hasRtpsInitialPeer;
}

// Stores locators and transports and marks the participant enabled, but does not tell discovery:
// postEnable does that and must be called afterwards. It is refused once pre-shutdown has begun.
// *enableContained reports whether the caller should go on to enable the contained entities.
bool PRESParticipant_enable(PRESParticipant *self, DDS_Long *enableContained,
                            const PRESLocatorQosPolicy *defaultUnicastLocators,
                            const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                            const PRESLocatorQosPolicy *metatrafficMulticastLocators, DDS_Long transportInfoCount,
                            const PRESTransportInfo *transportInfo, REDAWorker *) {
    if (self == nullptr || transportInfoCount < 0 || (transportInfoCount > 0 && transportInfo == nullptr)) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESParticipant_enable",
                             OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, self == nullptr ? "self" : "transportInfo");
        return false;
    }
    // A missing list becomes an empty one, and the count is kept between 0 and the array's
    // capacity so that later loops over the locators stay inside it.
    auto clip = [](const PRESLocatorQosPolicy *in) {
        PRESLocatorQosPolicy out{};
        if (in != nullptr) {
            out = *in;
            out.count = std::clamp<DDS_Long>(out.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH);
        }
        return out;
    };
    REDALeafLock lock(self->mutex);
    if (self->preShutdown) {
        return false;
    }
    try {
        // The last step that can fail, placed before the others so that a failed call leaves the
        // locators and the enabled flag as they were. With a count of 0 the pointer may be null,
        // as the range is then empty.
        self->transportInfo.assign(transportInfo, transportInfo + transportInfoCount);
    } catch (const std::bad_alloc &) {
        return false;
    }
    self->defaultUnicast = clip(defaultUnicastLocators);
    self->metatrafficUnicast = clip(metatrafficUnicastLocators);
    self->metatrafficMulticast = clip(metatrafficMulticastLocators);
    self->enabled = true;
    if (enableContained != nullptr) {
        *enableContained = self->property.autoenableCreatedEntities != 0 ? 1 : 0;
    }
    return true;
}

// Changes the locators of an enabled participant. Unlike in enable, a null argument keeps the
// current list; to empty a list, pass one whose count is 0.
bool PRESParticipant_setLocators(PRESParticipant *self, const PRESLocatorQosPolicy *defaultUnicastLocators,
                                 const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                                 const PRESLocatorQosPolicy *metatrafficMulticastLocators, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    auto clip = [](const PRESLocatorQosPolicy *in, const PRESLocatorQosPolicy &old) {
        PRESLocatorQosPolicy out = old;
        if (in != nullptr) {
            out = *in;
            out.count = std::clamp<DDS_Long>(out.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH);
        }
        return out;
    };
    bool announce = false;
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled || self->preShutdown) {
            return false;
        }
        self->defaultUnicast = clip(defaultUnicastLocators, self->defaultUnicast);
        self->metatrafficUnicast = clip(metatrafficUnicastLocators, self->metatrafficUnicast);
        self->metatrafficMulticast = clip(metatrafficMulticastLocators, self->metatrafficMulticast);
        // The lists are not compared with the old ones, so the hook is called for an unchanged set
        // as well.
        announce = self->hasHook && self->hook.onChanged != nullptr;
    }
    if (announce) {
        bool hasHook = false;
        const PRESParticipantDiscoveryHook hook = takeHook(self, &hasHook);
        if (hasHook && hook.onChanged != nullptr) {
            hook.onChanged(hook.data, self, worker);
        }
    }
    return true;
}

// Second half of enabling: discovery hears of the participant only once its locators are in place,
// and may read them from the hook because the mutex is free again. Each call on an enabled
// participant runs the hook anew.
bool PRESParticipant_postEnable(PRESParticipant *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled) {
            return false;
        }
    }
    bool hasHook = false;
    const PRESParticipantDiscoveryHook hook = takeHook(self, &hasHook);
    if (hasHook && hook.onEnabled != nullptr) {
        hook.onEnabled(hook.data, self, worker);
    }
    return true;
}

bool PRESParticipant_enableAllEntities(PRESParticipant *self, DDS_Long, REDAWorker *) {
    return self != nullptr && PRESParticipant_isEnabled(self);
}

bool PRESParticipant_isEnabled(const PRESParticipant *self) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->enabled;
}

void PRESParticipant_getLocators(const PRESParticipant *self, PRESLocatorQosPolicy *defaultUnicast,
                                 PRESLocatorQosPolicy *metatrafficUnicast, PRESLocatorQosPolicy *metatrafficMulticast) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    if (defaultUnicast != nullptr) {
        *defaultUnicast = self->defaultUnicast;
    }
    if (metatrafficUnicast != nullptr) {
        *metatrafficUnicast = self->metatrafficUnicast;
    }
    if (metatrafficMulticast != nullptr) {
        *metatrafficMulticast = self->metatrafficMulticast;
    }
}

// *count gets the number stored, not the number copied: with 3 transports and a capacity of 2, two
// are copied and the count is 3. A null array can therefore be used to ask for the size.
void PRESParticipant_getTransportInfo(const PRESParticipant *self, PRESTransportInfo *array, DDS_Long capacity,
                                      DDS_Long *count) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    const DDS_Long n = static_cast<DDS_Long>(self->transportInfo.size());
    for (DDS_Long i = 0; array != nullptr && i < n && i < capacity; ++i) {
        array[i] = self->transportInfo[static_cast<std::size_t>(i)];
    }
    if (count != nullptr) {
        *count = n;
    }
}

// Manual assertion by the application. With an asserter installed, that function does the work and
// its refusal ends the call; without one, the discovery hook is told directly. A participant that
// is not enabled cannot assert.
bool PRESParticipant_assertLiveliness(PRESParticipant *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    PRESParticipant_AssertLivelinessFunction asserter = nullptr;
    void *data = nullptr;
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled) {
            return false;
        }
        // The function and its data are copied together under the lock, so a concurrent
        // setLivelinessAsserter cannot pair one with the other's data.
        asserter = self->asserter;
        data = self->asserterData;
    }
    if (asserter != nullptr && !asserter(data, worker)) {
        return false;
    }
    // Noted only after the asserter has succeeded, so a failed assertion does not count for the
    // writers' checks. The time comes from the clock those checks compare with; another clock
    // would make the difference meaningless.
    PRESParticipant_noteManualLiveliness(self, PRESPsClock_nowNanos());
    if (asserter == nullptr) {
        PRESParticipant_notifyLivelinessAsserted(self, worker);
    }
    return true;
}

void PRESParticipant_setAutomaticLivelinessAsserted(PRESParticipant *self, bool asserted) {
    if (self != nullptr) {
        // Relaxed order is enough here: the flag stands alone, and no other data is published
        // through it.
        self->assertsAutomatically.store(asserted, std::memory_order_relaxed);
    }
}

bool PRESParticipant_assertsAutomaticLiveliness(const PRESParticipant *self) {
    return self != nullptr && self->assertsAutomatically.load(std::memory_order_relaxed);
}

void PRESParticipant_noteManualLiveliness(PRESParticipant *self, std::int64_t nowNs) {
    PRESParticipant_noteManualLivelinessIn(PRESParticipant_manualLivelinessWord(self), nowNs);
}

// Gives out the atomic itself, so a holder can note assertions without looking up the participant.
// The pointer must not be used after the participant is deleted.
std::atomic<std::int64_t> *PRESParticipant_manualLivelinessWord(PRESParticipant *self) {
    return self != nullptr ? &self->manualAssertNs : nullptr;
}

// Starts at 0, which thus means that no manual assertion has been noted yet; a null participant
// gives the same answer.
std::int64_t PRESParticipant_getManualLivelinessNanos(const PRESParticipant *self) {
    return self != nullptr ? self->manualAssertNs.load(std::memory_order_relaxed) : 0;
}

namespace {

// Adds guid to one of the participant's ignored sets, then tells
// discovery through the hook's callback (outside the mutex: discovery
// unmatches what it had matched on this thread).
using IgnoredCallback = decltype(PRESParticipantDiscoveryHook::onRemoteEndpointIgnored);

// Serves participants and endpoints alike: one member pointer selects the set, the other the
// callback that goes with it. A GUID ignored twice is kept once, yet the callback runs again and
// the result is true.
bool ignore(PRESParticipant *self, std::set<MIGRtpsGuid, GuidLess> PRESParticipant::*ignored,
            IgnoredCallback PRESParticipantDiscoveryHook::*callback, const MIGRtpsGuid *guid, REDAWorker *worker) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    {
        // The GUID is in the set before discovery is told, so a check made during or after the
        // callback already finds it ignored.
        REDALeafLock lock(self->mutex);
        try {
            (self->*ignored).insert(*guid);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    bool hasHook = false;
    const PRESParticipantDiscoveryHook hook = takeHook(self, &hasHook);
    if (hasHook && hook.*callback != nullptr) {
        (hook.*callback)(hook.data, self, guid, worker);
    }
    return true;
}

}  // namespace

bool PRESParticipant_ignoreRemoteParticipant(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker) {
    return ignore(self, &PRESParticipant::ignoredParticipants,
                  &PRESParticipantDiscoveryHook::onRemoteParticipantIgnored, guid, worker);
}

bool PRESParticipant_ignoreRemoteEndpoint(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker) {
    return ignore(self, &PRESParticipant::ignoredEndpoints, &PRESParticipantDiscoveryHook::onRemoteEndpointIgnored,
                  guid, worker);
}

// Adds the topic's handle to the ignored list. A handle already there gives true without a second
// entry.
bool PRESParticipant_ignoreTopicByHandle(PRESParticipant *self, DDS_Long, const DDS_InstanceHandle_t *handle,
                                         REDAWorker *) {
    if (self == nullptr || handle == nullptr) {
        return false;
    }
    // Held across the search and the insertion, so two threads cannot both miss the handle and add
    // it twice. This is why PRESParticipant_isTopicIgnored must not lock: std::mutex cannot be
    // taken again by the same thread.
    REDALeafLock lock(self->mutex);
    if (PRESParticipant_isTopicIgnored(self, handle)) {
        return true;
    }
    try {
        self->ignoredTopics.push_back(*handle);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool PRESParticipant_isRemoteParticipantIgnored(const PRESParticipant *self, const MIGRtpsGuid *guid) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->ignoredParticipants.count(*guid) != 0;
}

bool PRESParticipant_isRemoteEndpointIgnored(const PRESParticipant *self, const MIGRtpsGuid *guid) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // An endpoint counts as ignored through its own GUID or through its participant's, so ignoring
    // a participant covers its endpoints without listing them.
    return self->ignoredEndpoints.count(*guid) != 0 ||
           self->ignoredParticipants.count(MIGRtpsGuid_participantOf(*guid)) != 0;
}

// Caller may hold self->mutex: reads the list only.
bool PRESParticipant_isTopicIgnored(const PRESParticipant *self, const DDS_InstanceHandle_t *handle) {
    if (self == nullptr || handle == nullptr) {
        return false;
    }
    return std::any_of(self->ignoredTopics.begin(), self->ignoredTopics.end(), [handle](const DDS_InstanceHandle_t &h) {
        // Compares the octets of the key hash only; the handle's kind and length play no part.
        return std::memcmp(h.key_hash.value, handle->key_hash.value, sizeof h.key_hash.value) == 0;
    });
}

namespace {
// Loads the current table at each call, so a table registered later takes over at the next query.
// The pointer starts at the default table and registration ignores null, so it can be dereferenced
// untested.
const PRESParticipantSecurityQueries &securityQueries() {
    return *PRESParticipantSecurityQueries_current.load(std::memory_order_acquire);
}
}  // namespace

// Null arguments are answered here with false, so the registered functions get a real participant;
// the queries below do the same.
bool PRESParticipant_isAuthenticationEnabled(const PRESParticipant *self) {
    return self != nullptr && securityQueries().isAuthenticationEnabled(self);
}

bool PRESParticipant_isRemoteParticipantAuthenticated(const PRESParticipant *self, const MIGRtpsGuid *guid) {
    return self != nullptr && guid != nullptr && securityQueries().isRemoteParticipantAuthenticated(self, guid);
}

bool PRESParticipant_isKeyRegenerationEnabled(const PRESParticipant *self) {
    return self != nullptr && securityQueries().isKeyRegenerationEnabled(self);
}

bool PRESParticipant_triggerKeyRegeneration(PRESParticipant *self, REDAWorker *worker) {
    return self != nullptr && securityQueries().triggerKeyRegeneration(self, worker);
}

bool PRESParticipant_verifyRemoteParticipantSignedDataI(PRESParticipant *self, const MIGRtpsGuid *remote,
                                                        const void *data, const void *signature, REDAWorker *worker) {
    return self != nullptr && remote != nullptr &&
           securityQueries().verifyRemoteParticipantSignedData(self, remote, data, signature, worker);
}

bool PRESParticipant_unignoreLocator(PRESParticipant *self, const OVXNetioLocator *locator, REDAWorker *) {
    return self != nullptr && locator != nullptr;
}

bool PRESParticipant_removeRemoteParticipantFromLocator(PRESParticipant *self, const OVXNetioLocator *locator,
                                                        const void *, REDAWorker *) {
    return self != nullptr && locator != nullptr;
}

// Must be matched by one removeChild of the same kind when the child goes, otherwise the
// participant can no longer be deleted. The range check keeps a wrong kind from writing outside
// the array.
void PRESParticipant_addChild(PRESParticipant *self, PRESParticipantChildKind kind) {
    if (self != nullptr && kind >= 0 && kind < PRES_PARTICIPANT_CHILD_KIND_COUNT) {
        REDALeafLock lock(self->mutex);
        ++self->children[kind];
    }
}

void PRESParticipant_removeChild(PRESParticipant *self, PRESParticipantChildKind kind) {
    if (self != nullptr && kind >= 0 && kind < PRES_PARTICIPANT_CHILD_KIND_COUNT) {
        REDALeafLock lock(self->mutex);
        // Stops at zero: a surplus removal is ignored, since a negative count would swallow the
        // next child added and let delete pass while it exists.
        if (self->children[kind] > 0) {
            --self->children[kind];
        }
    }
}

DDS_Long PRESParticipant_getChildCount(const PRESParticipant *self, PRESParticipantChildKind kind) {
    if (self == nullptr || kind < 0 || kind >= PRES_PARTICIPANT_CHILD_KIND_COUNT) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->children[kind];
}

// Content-filtered topics are counted under a kind of their own, so both counters have to be
// asked. Each is read under its own lock.
bool PRESParticipant_hasTopic(const PRESParticipant *self) {
    return PRESParticipant_getChildCount(self, PRES_PARTICIPANT_CHILD_TOPIC) > 0 ||
           PRESParticipant_getChildCount(self, PRES_PARTICIPANT_CHILD_CONTENT_FILTERED_TOPIC) > 0;
}

bool PRESParticipant_destroyCustomFlowControllers(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *) {
    if (failReason != nullptr) {
        *failReason = self != nullptr ? PRES_RETCODE_OK : PRES_RETCODE_BAD_PARAMETER;
    }
    return self != nullptr;
}

const PRESParticipantFinalizerTable *PRESParticipant_getFinalizers(const PRESParticipant *self) {
    return self != nullptr ? &self->finalizers : nullptr;
}

// Only one hook can be installed at a time. Null removes it and succeeds even if there was none; a
// second hook is refused until the first has been removed.
bool PRESParticipant_setDiscoveryHook(PRESParticipant *self, const PRESParticipantDiscoveryHook *hook) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (hook == nullptr) {
        self->hasHook = false;
        self->hook = {};
        return true;
    }
    if (self->hasHook) {
        return false;
    }
    self->hook = *hook;
    self->hasHook = true;
    return true;
}

// A null function goes back to telling the discovery hook directly. The data must stay valid while
// an assertion may still be running with it, because the function is called outside the mutex.
void PRESParticipant_setLivelinessAsserter(PRESParticipant *self, PRESParticipant_AssertLivelinessFunction assert,
                                           void *data) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        self->asserter = assert;
        self->asserterData = data;
    }
}

// Tells discovery without noting a time, which is left to the caller. assertLiveliness calls it
// only when no asserter is installed, so an asserter that wants the hook to run has to call this
// itself.
void PRESParticipant_notifyLivelinessAsserted(PRESParticipant *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    bool hasHook = false;
    const PRESParticipantDiscoveryHook hook = takeHook(self, &hasHook);
    if (hasHook && hook.onLivelinessAsserted != nullptr) {
        hook.onLivelinessAsserted(hook.data, self, worker);
    }
}

void PRESParticipant_setEntryPortReserver(PRESParticipant *self, const PRESEntryPortReserver *reserver) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        // Null puts the registry-based default back, so a reserver with usable reserve and release
        // functions is there at all times.
        self->reserver = reserver != nullptr ? *reserver : BOOKKEPT_RESERVER;
    }
}

DDS_Long PRESParticipant_getEntryPortCount(const PRESParticipant *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->entryPorts;
}

// Takes one consistent snapshot for discovery: all values are copied under a single lock, so an
// announcement cannot mix old and new ones. The copies belong to the caller. When memory runs out
// the result is false and *out may be partly filled, so it must not be announced.
bool PRESParticipant_getAnnouncedData(const PRESParticipant *self, PRESParticipantAnnouncedData *out) {
    if (self == nullptr || out == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    try {
        const Changeable &c = self->changeable;
        out->domainId = self->property.domainId;
        out->hasDomainTag = self->hasDomainTag;
        out->domainTag = self->domainTag;
        out->userData = c.userData;
        out->properties.clear();
        for (const OwnedProperty &p : c.properties) {
            // Properties not marked for propagation stay local and are left out of what other
            // participants get to see.
            if (p.propagate != 0) {
                out->properties.push_back({p.name, p.value, p.propagate});
            }
        }
        out->hasName = c.hasName;
        out->name = c.name;
        out->hasRoleName = c.hasRoleName;
        out->roleName = c.roleName;
        out->partition = c.partition;
        out->leaseDuration = self->property.participantLivelinessLeaseDuration;
        out->reachabilityLeaseDuration = self->property.locatorReachabilityLeaseDuration;
        out->serviceKind = self->property.serviceKind;
        out->defaultUnicast = self->defaultUnicast;
        out->metatrafficUnicast = self->metatrafficUnicast;
        out->metatrafficMulticast = self->metatrafficMulticast;
        out->transportInfo = self->transportInfo;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
