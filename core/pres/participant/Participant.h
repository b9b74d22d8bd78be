// The core participant: the object under every DDS participant.
//
// It carries the participant's property (every value the library
// translated from the participant QoS, returned as it was set), a
// zero-filled user-object area of the size and alignment the property gives
// (the DDS participant lives there), its GUID, its status condition, the
// participant listener table, the ignored remote entities, the entry ports
// reserved for it, and the count of the children that keep it from being
// deleted (topics, content-filtered topics, flow controllers,
// publish/subscribe services).
//
// Life: new (disabled) -> enable -> postEnable (announced by discovery)
// -> preShutdown -> preShutdownWakeup -> shutdown -> delete. Delete refuses
// with PRES_RETCODE_PRECONDITION_NOT_MET while children remain, changing
// nothing; otherwise it calls the participant finalizer with the user
// object, detaches the discovery hook and frees the area.
//
// Locks: the participant's state mutex is a leaf lock (core/reda/LockOrder.h);
// it is never held while a listener, finalizer or hook runs. The exclusive
// areas handed at creation belong to the library, which enters them around
// its calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clock/NtpTime.h"
#include "core/event/ActiveDatabase.h"
#include "core/netio/Locator.h"
#include "core/pres/condition/Condition.h"
#include "core/pres/Hooks.h"
#include "core/pres/Property.h"
#include "core/pres/qos/QosPolicy.h"
#include "core/pres/participant/TransportInfo.h"
#include "core/reda/Result.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_guid.h"

struct REDAWorker;
struct REDAWorkerFactory;
struct OVXClock;
struct OVXNetioConfigurator;
struct PRESParticipant;
struct PRESTopic;

// ---- Property ------------------------------------------------------------------------

// An allocation setting: first, most (-1 unlimited) and growth step.
struct PRESAllocationSettings {
    DDS_Long initial;
    DDS_Long max;
    DDS_Long incremental;
};

// A table's allocation with its hash-bucket count.
struct PRESTableSizing {
    DDS_Long initial;
    DDS_Long max;
    DDS_Long incremental;
    DDS_Long hashBuckets;
};

// A pool of threads the core starts.
struct PRESThreadPoolProperty {
    PRESThreadProperty thread;
    DDS_Long initialCount;
    DDS_Long maxCount;
    DDS_Long growth;  // -1: as needed
};

// Bits of PRESParticipantProperty::receiveFlags.
enum : DDS_UnsignedLong {
    PRES_PARTICIPANT_RECEIVE_FLAG_NO_TIMESTAMP = 0x1,
    PRES_PARTICIPANT_RECEIVE_FLAG_RESOURCE_BINDING = 0x4,
};

inline constexpr int PRES_THREAD_NAME_SUFFIX_LENGTH = 6;

// The participant's property. Strings and buffers belong to the caller;
// new and setProperty copy what they keep. getProperty copies the variable
// parts (user data, properties, entity name, partition) into buffers the
// caller gave the record (maximum above 0, buffer set); without a buffer
// that part comes back empty.
struct PRESParticipantProperty {
    PRESSequenceOctet userData;          // changeable
    DDS_Long autoenableCreatedEntities;  // changeable
    DDS_UnsignedLong rtpsHostId;
    DDS_UnsignedLong rtpsAppId;
    DDS_UnsignedLong rtpsInstanceId;
    DDS_Long rtpsAutoIdKind;
    DDS_Long computeCrc;
    DDS_Long checkCrc;
    // Writer-reader plus reader-writer pairs.
    PRESTableSizing matchingPairTable;
    DDS_Long remoteParticipantInitialSizes[3];
    PRESAllocationSettings outstandingAsynchronousSampleAllocation;
    PRESAllocationSettings localWriterAllocation;
    PRESAllocationSettings localPublisherAllocation;
    PRESAllocationSettings flowControllerAllocation;
    PRESAllocationSettings matchingWriterReaderPairAllocation;
    PRESAllocationSettings outstandingSamplesPerMatchingPair;
    PRESTableSizing remoteEndpointTable;
    DDS_Long flowControllerHashBuckets;
    PRESAllocationSettings localTopicAllocation;
    DDS_Long localTopicHashBuckets;
    DDS_Long topicDataMaxLength;
    PRESAllocationSettings remoteParticipantAllocation;
    DDS_Long remoteParticipantHashBuckets;
    // Three entries per remote participant.
    PRESTableSizing remoteParticipantRecordTable;
    PRESAllocationSettings ignoredEntityAllocation;
    DDS_Long ignoredEntityHashBuckets;
    PRESAllocationSettings contentFilteredTopicAllocation;
    DDS_Long contentFilteredTopicHashBuckets;
    PRESAllocationSettings contentFilterAllocation;
    DDS_Long contentFilterHashBuckets;
    DDS_Long participantUserDataMaxLength;
    DDS_Long typeCodeMaxSerializedLength;
    DDS_Long typeObjectMaxSerializedLength;
    DDS_Long typeObjectMaxDeserializedLength;
    DDS_Long serializedTypeObjectDynamicAllocationThreshold;
    DDS_Long deserializedTypeObjectDynamicAllocationThreshold;
    DDS_Long contentfilterPropertyMaxLength;
    DDS_Long channelSeqMaxLength;
    DDS_Long channelFilterExpressionMaxLength;
    DDS_Long participantPropertyListMaxLength;
    DDS_Long participantPropertyStringMaxLength;
    DDS_Long transportInfoListMaxLength;
    DDS_Long shmemRefTransferModeMaxSegments;
    DDS_Long maxPartitionCumulativeCharacters;
    DDS_Long defaultPartitionMatchesAll;
    DDS_Long allowNoPartitions;
    DDS_Long ignoredEntityReplacementKind;
    PRESThreadPoolProperty eventThreads;
    PRESThreadPoolProperty receiveThreads;
    DDS_Long receiveBufferSize;
    DDS_Long receiveBufferAlignment;
    DDS_UnsignedLong receiveFlags;
    OVXNtpTime shutdownCleanupPeriod;
    OVXNtpTime participantLivelinessLeaseDuration;
    // Remote participants are purged when their liveliness is lost.
    DDS_Long purgeRemoteParticipantOnLivelinessLoss;
    OVXNtpTime maxLivelinessLossDetectionPeriod;
    DDS_UnsignedLong enabledBuiltinChannels;
    // Size and alignment of each user-object area, the library's record
    // included.
    PRESParticipantUserObjectProperty userObject;
    // All partition names joined with ','; changeable. The buffer is the
    // caller's (PRESParticipantProperty_setPartitionBuffer).
    char *partition;
    DDS_Long partitionBufferSize;
    PRESSequenceProperty properties;     // changeable
    const char *domainTag;               // NULL: none
    PRESEntityNameQosPolicy entityName;  // changeable
    DDS_Long serviceKind;
    void *typeSupportPluginData;
    DDS_Long cdrPaddingKind;
    DDS_Long securityEnabled;
    DDS_Long userUnicastPortNotReserved;
    DDS_Long domainId;
    // The longest transport alias list, in characters.
    DDS_Long aliasListMaxLength;
    char eventThreadNameSuffix[PRES_THREAD_NAME_SUFFIX_LENGTH];
    char receiveThreadNameSuffix[PRES_THREAD_NAME_SUFFIX_LENGTH];
    char asynchronousThreadNameSuffix[PRES_THREAD_NAME_SUFFIX_LENGTH];
    DDS_Long asynchronousPublisherThreadDestructionTimeout;  // seconds, 0 to 60
    OVXNtpTime locatorReachabilityLeaseDuration;             // infinite: reachability off
    DDS_Long compatibilityLevel;
    DDS_Long use45dAlignmentEnforcement;
    DDS_Long logDiscoveryMismatch;
    DDS_Long spdp2Enabled;
    DDS_Duration_t sendTimeBasedLoggingTimeout;
    DDS_Duration_t processReceivedMessageTimeBasedLoggingTimeout;
    char *processReceivedMessageTrackedPorts;
    DDS_Duration_t authenticationTimeBasedLoggingTimeout;
    // Security: present with the library's forwarder table and state.
    DDS_Long securityPresent;
    const void *trustForwarder;
    void *localSecurityState;
    const void *participantSecurityAttributes;
    const void *endpointSecurityAttributes;
    DDS_Long directedWriteSerializationKind;  // 0 to 2
};

extern const PRESParticipantProperty PRES_PARTICIPANT_PROPERTY_DEFAULT;

void PRESParticipantProperty_setPartitionBuffer(PRESParticipantProperty *self, char *buffer, DDS_Long size);

// ---- Listener, finalizers, hooks -------------------------------------------------------

struct PRESInvalidLocalAdvanceNoticeStatus {
    OVXNtpTime expirationTime;
    DDS_Long noticeValue;
    DDS_LongLong noticeData;
};

struct PRESInconsistentTopicStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
};

// The participant listener table: two slots, called on the thread of the
// event with nothing of the participant held.
struct PRESParticipantListener {
    void (*onInvalidLocalStatusAdvanceNotice)(PRESParticipant *participant,
                                              const PRESInvalidLocalAdvanceNoticeStatus *status, REDAWorker *worker);
    void (*onInconsistentTopic)(PRESTopic *topic, const PRESInconsistentTopicStatus *status, REDAWorker *worker);
};

// Called before an object's user-object area is freed.
typedef void (*PRESFinalizeFunction)(void *context, void *userObject, REDAWorker *worker);
struct PRESFinalizer {
    PRESFinalizeFunction finalize;
    void *context;
};

struct PRESParticipantFinalizerTable {
    PRESFinalizer participant;
    PRESFinalizer topic;
    PRESFinalizer contentFilteredTopic;
    PRESFinalizer flowController;
};

// The factory's thread listener: told of every core thread of the
// participant.
struct PRESThreadListener {
    void (*onStarted)(void *data, void *thread);
    void *onStartedData;
    void (*onStopped)(void *data, void *thread);
    void *onStoppedData;
};

// What discovery is told of the local participant. One per participant;
// called without the participant's locks.
struct PRESParticipantDiscoveryHook {
    void *data;
    // postEnable: the participant is enabled and may be announced.
    void (*onEnabled)(void *data, PRESParticipant *participant, REDAWorker *worker);
    // setProperty changed what is announced.
    void (*onChanged)(void *data, PRESParticipant *participant, REDAWorker *worker);
    // Liveliness was asserted (automatic or manual).
    void (*onLivelinessAsserted)(void *data, PRESParticipant *participant, REDAWorker *worker);
    // A remote participant is ignored from now on.
    void (*onRemoteParticipantIgnored)(void *data, PRESParticipant *participant, const MIGRtpsGuid *guid,
                                       REDAWorker *worker);
    // A remote endpoint is ignored from now on.
    void (*onRemoteEndpointIgnored)(void *data, PRESParticipant *participant, const MIGRtpsGuid *guid,
                                    REDAWorker *worker);
    // The participant is being deleted: drop every reference to it.
    void (*onDeleted)(void *data, PRESParticipant *participant);
};

// ---- Entry ports ---------------------------------------------------------------------

struct PRESEntryPort {
    void *handle;   // NULL when none
    DDS_Long port;  // -1 when none
};

inline constexpr int PRES_ALIAS_LIST_MAX_LENGTH = 128;

struct PRESEntryPortRequest {
    OVXNetioLocator locator;
    char aliasList[PRES_ALIAS_LIST_MAX_LENGTH + 1];
};

// How entry ports are really opened: installed by the network layer. Without
// one, the participant keeps the reservations as process-wide bookkeeping,
// so that two participants of this process never take one port.
struct PRESEntryPortReserver {
    void *data;
    bool (*reserve)(void *data, const PRESEntryPortRequest *request, void **handle, REDAWorker *worker);
    void (*release)(void *data, void *handle, REDAWorker *worker);
    // Whether ports released are still open.
    bool (*isActive)(void *data, REDAWorker *worker);
};

// The participant's facade: the operations the library reaches through
// one table.
struct PRESParticipantFacade {
    bool (*reserveEntryPort)(PRESParticipantFacade *self, PRESEntryPort *port, const PRESEntryPortRequest *request,
                             REDAWorker *worker);
    void (*releaseEntryPort)(PRESParticipantFacade *self, PRESEntryPort *port, REDAWorker *worker);
    bool (*checkActiveEntryPorts)(PRESParticipantFacade *self, DDS_Long *stillActive, DDS_Long reserved,
                                  REDAWorker *worker);
    PRESParticipant *participant;
};

// ---- Participant -----------------------------------------------------------------------

// NULL (logged) for a missing GUID, worker factory, database or property, a
// user-object setting that is not a size of at least 0 with a power-of-two
// alignment up to 4096, or an exhausted heap.
PRESParticipant *PRESParticipant_new(const MIGRtpsGuid *guid, OVXNetioConfigurator *netioConfigurator,
                                     REDAWorkerFactory *workerFactory, OVXEventActiveDatabase *database,
                                     OVXClock *internalClock, OVXClock *externalClock, REDAExclusiveArea *tableEA,
                                     REDAExclusiveArea *recordEA, REDAExclusiveArea *remoteEA,
                                     const PRESThreadListener *threadListener,
                                     const PRESParticipantFinalizerTable *finalizers,
                                     const PRESParticipantProperty *property, const PRESParticipantListener *listener,
                                     std::uint32_t statusMask, const void *trustForwarder,
                                     OVXOsapiThreadFactory *threadFactory1, OVXOsapiThreadFactory *threadFactory2,
                                     OVXOsapiThreadFactory *threadFactory3, REDAWorker *worker);
// False with *failReason PRES_RETCODE_PRECONDITION_NOT_MET while children
// remain (nothing changes then).
bool PRESParticipant_delete(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESParticipant_preShutdown(PRESParticipant *self, REDAWorker *worker);
bool PRESParticipant_preShutdownWakeup(PRESParticipant *self, REDAWorker *worker);
bool PRESParticipant_shutdown(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *worker);
// The database's wake-up: purges what has expired.
void PRESParticipant_cleanup(PRESParticipant *self, REDAWorker *worker);

// The user-object area and back.
void *PRESParticipant_getUserObject(const PRESParticipant *self);
// NULL for NULL or for a pointer that is no participant's user object.
PRESParticipant *PRESParticipant_getParticipantFromUserObject(const void *userObject);

const MIGRtpsGuid *PRESParticipant_getGuidRef(const PRESParticipant *self);
void PRESParticipant_getGuid(const PRESParticipant *self, MIGRtpsGuid *guid);
DDS_UnsignedLong PRESParticipant_getHostId(const PRESParticipant *self);
DDS_UnsignedLong PRESParticipant_getAppId(const PRESParticipant *self);
DDS_UnsignedLong PRESParticipant_getInstanceId(const PRESParticipant *self);
// The handle: the GUID's words big-endian in the key, valid.
void PRESParticipant_getInstanceHandle(const PRESParticipant *self, DDS_InstanceHandle_t *handle);
PRESParticipantFacade *PRESParticipant_getFacade(PRESParticipant *self);
OVXEventActiveDatabase *PRESParticipant_getActiveDatabase(const PRESParticipant *self);
OVXNetioConfigurator *PRESParticipant_getNetioConfigurator(const PRESParticipant *self);
REDAWorkerFactory *PRESParticipant_getWorkerFactory(const PRESParticipant *self);
OVXClock *PRESParticipant_getInternalClock(const PRESParticipant *self);
OVXClock *PRESParticipant_getExternalClock(const PRESParticipant *self);
REDAExclusiveArea *PRESParticipant_getTableEA(const PRESParticipant *self);
DDS_Long PRESParticipant_getDomainId(const PRESParticipant *self);
// The largest serialized type object the participant propagates.
DDS_Long PRESParticipant_getTypeObjectMaxSerializedLength(const PRESParticipant *self);
// The domain tag fixed at creation (it lives as long as the participant);
// NULL: none.
const char *PRESParticipant_getDomainTag(const PRESParticipant *self);

bool PRESParticipant_getProperty(const PRESParticipant *self, PRESParticipantProperty *property, REDAWorker *worker);
// Applies the changeable values (user data, auto-enable, properties,
// entity name, partition); the others are fixed at creation and ignored.
// A change of what is announced is passed to discovery.
bool PRESParticipant_setProperty(PRESParticipant *self, const PRESParticipantProperty *property,
                                 std::uint32_t *failReason, REDAWorker *worker);

PRESStatusCondition *PRESParticipant_getStatusCondition(const PRESParticipant *self);
std::uint32_t PRESParticipant_getStatusChanges(const PRESParticipant *self);
bool PRESParticipant_setListener(PRESParticipant *self, const PRESParticipantListener *listener, std::uint32_t mask,
                                 REDAWorker *worker);
void PRESParticipant_getListener(const PRESParticipant *self, PRESParticipantListener *listener, std::uint32_t *mask);
bool PRESParticipant_setRemoteEndpointConfigListener(PRESParticipant *self, const void *listener, REDAWorker *worker);
void PRESParticipant_setHasRtpsInitialPeer(PRESParticipant *self, bool hasRtpsPeer);
bool PRESParticipant_hasRtpsInitialPeer(const PRESParticipant *self);

// Enabling. enableContained tells whether contained entities are enabled
// with the participant (the auto-enable setting). The locator lists and
// transport information are what the participant announces.
bool PRESParticipant_enable(PRESParticipant *self, DDS_Long *enableContained,
                            const PRESLocatorQosPolicy *defaultUnicastLocators,
                            const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                            const PRESLocatorQosPolicy *metatrafficMulticastLocators, DDS_Long transportInfoCount,
                            const PRESTransportInfo *transportInfo, REDAWorker *worker);
// Announces the participant (through the discovery hook).
bool PRESParticipant_postEnable(PRESParticipant *self, REDAWorker *worker);
bool PRESParticipant_enableAllEntities(PRESParticipant *self, DDS_Long reserved, REDAWorker *worker);
bool PRESParticipant_isEnabled(const PRESParticipant *self);
// Replaces the locators of an enabled participant (a NULL list keeps its
// own) and has discovery announce them. False before enable or after
// preShutdown.
bool PRESParticipant_setLocators(PRESParticipant *self, const PRESLocatorQosPolicy *defaultUnicastLocators,
                                 const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                                 const PRESLocatorQosPolicy *metatrafficMulticastLocators, REDAWorker *worker);
// The locators and transport information given to enable (empty before).
void PRESParticipant_getLocators(const PRESParticipant *self, PRESLocatorQosPolicy *defaultUnicast,
                                 PRESLocatorQosPolicy *metatrafficUnicast, PRESLocatorQosPolicy *metatrafficMulticast);
// Copies at most capacity entries; the full count goes to *count.
void PRESParticipant_getTransportInfo(const PRESParticipant *self, PRESTransportInfo *array, DDS_Long capacity,
                                      DDS_Long *count);

// Liveliness: asserts the participant's manual liveliness. False when the
// participant is not enabled.
bool PRESParticipant_assertLiveliness(PRESParticipant *self, REDAWorker *worker);

// Ignoring. A remote participant ignored is dropped by discovery and never
// added again.
bool PRESParticipant_ignoreRemoteParticipant(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker);
bool PRESParticipant_ignoreRemoteEndpoint(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker);
bool PRESParticipant_ignoreTopicByHandle(PRESParticipant *self, DDS_Long reserved, const DDS_InstanceHandle_t *handle,
                                         REDAWorker *worker);
bool PRESParticipant_isRemoteParticipantIgnored(const PRESParticipant *self, const MIGRtpsGuid *guid);
bool PRESParticipant_isRemoteEndpointIgnored(const PRESParticipant *self, const MIGRtpsGuid *guid);
bool PRESParticipant_isTopicIgnored(const PRESParticipant *self, const DDS_InstanceHandle_t *handle);
// Security questions about a participant, answered through the registered
// PRESParticipantSecurityQueries (core/pres/Hooks.h).
bool PRESParticipant_isAuthenticationEnabled(const PRESParticipant *self);
bool PRESParticipant_isRemoteParticipantAuthenticated(const PRESParticipant *self, const MIGRtpsGuid *guid);
bool PRESParticipant_isKeyRegenerationEnabled(const PRESParticipant *self);
bool PRESParticipant_triggerKeyRegeneration(PRESParticipant *self, REDAWorker *worker);
bool PRESParticipant_verifyRemoteParticipantSignedDataI(PRESParticipant *self, const MIGRtpsGuid *remote,
                                                        const void *data, const void *signature, REDAWorker *worker);
// Peers: locators the participant no longer ignores; a locator whose
// remote participants are dropped.
bool PRESParticipant_unignoreLocator(PRESParticipant *self, const OVXNetioLocator *locator, REDAWorker *worker);
bool PRESParticipant_removeRemoteParticipantFromLocator(PRESParticipant *self, const OVXNetioLocator *locator,
                                                        const void *reserved, REDAWorker *worker);

// Children. Each kind counts its objects; delete refuses while any remain.
enum PRESParticipantChildKind {
    PRES_PARTICIPANT_CHILD_TOPIC = 0,
    PRES_PARTICIPANT_CHILD_CONTENT_FILTERED_TOPIC,
    PRES_PARTICIPANT_CHILD_FLOW_CONTROLLER,
    PRES_PARTICIPANT_CHILD_SERVICE,
    PRES_PARTICIPANT_CHILD_KIND_COUNT
};
void PRESParticipant_addChild(PRESParticipant *self, PRESParticipantChildKind kind);
void PRESParticipant_removeChild(PRESParticipant *self, PRESParticipantChildKind kind);
DDS_Long PRESParticipant_getChildCount(const PRESParticipant *self, PRESParticipantChildKind kind);
bool PRESParticipant_hasTopic(const PRESParticipant *self);
bool PRESParticipant_destroyCustomFlowControllers(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *worker);
const PRESParticipantFinalizerTable *PRESParticipant_getFinalizers(const PRESParticipant *self);

// The discovery hook (NULL removes it); true when none was set before or
// hook is NULL.
bool PRESParticipant_setDiscoveryHook(PRESParticipant *self, const PRESParticipantDiscoveryHook *hook);
// The liveliness channel's assertion entry (installed by the channel).
typedef bool (*PRESParticipant_AssertLivelinessFunction)(void *data, REDAWorker *worker);
void PRESParticipant_setLivelinessAsserter(PRESParticipant *self, PRESParticipant_AssertLivelinessFunction assert,
                                           void *data);
// Tells discovery that liveliness was asserted.
void PRESParticipant_notifyLivelinessAsserted(PRESParticipant *self, REDAWorker *worker);
// The liveliness the participant's writers inherit, read without locks by
// their liveliness checks: whether its automatic liveliness is asserted
// (set by the liveliness channel while it runs), and the wall-clock
// nanoseconds of its last manual assertion (PRESParticipant_assertLiveliness
// or a write or assertion of one of its writers; 0: none).
void PRESParticipant_setAutomaticLivelinessAsserted(PRESParticipant *self, bool asserted);
bool PRESParticipant_assertsAutomaticLiveliness(const PRESParticipant *self);
void PRESParticipant_noteManualLiveliness(PRESParticipant *self, std::int64_t nowNs);
std::int64_t PRESParticipant_getManualLivelinessNanos(const PRESParticipant *self);
// The word holding the last manual assertion (NULL for no participant), for
// a writer to note its writes in without a call; it lives as long as the
// participant.
std::atomic<std::int64_t> *PRESParticipant_manualLivelinessWord(PRESParticipant *self);
// Notes a manual assertion at nowNs in that word (NULL: none). Every write
// notes one: the shared word is written only when it moves on by a
// millisecond, far below any lease.
inline constexpr std::int64_t kPRESManualLivelinessResolutionNs = 1000000;
inline void PRESParticipant_noteManualLivelinessIn(std::atomic<std::int64_t> *word, std::int64_t nowNs) {
    if (word != nullptr && nowNs - word->load(std::memory_order_relaxed) >= kPRESManualLivelinessResolutionNs) {
        word->store(nowNs, std::memory_order_relaxed);
    }
}

// The entry-port reserver (NULL: process-wide bookkeeping).
void PRESParticipant_setEntryPortReserver(PRESParticipant *self, const PRESEntryPortReserver *reserver);
// Entry ports this participant holds now.
DDS_Long PRESParticipant_getEntryPortCount(const PRESParticipant *self);

// What discovery announces of the participant, copied out: the propagated
// properties only.
struct PRESParticipantAnnouncedData {
    struct Property {
        std::string name;
        std::string value;
        DDS_Long propagate;
    };
    DDS_Long domainId = 0;
    bool hasDomainTag = false;
    std::string domainTag;
    std::vector<DDS_Octet> userData;
    std::vector<Property> properties;
    bool hasName = false;
    std::string name;
    bool hasRoleName = false;
    std::string roleName;
    std::string partition;
    OVXNtpTime leaseDuration{};
    OVXNtpTime reachabilityLeaseDuration{};
    DDS_Long serviceKind = 0;
    PRESLocatorQosPolicy defaultUnicast{};
    PRESLocatorQosPolicy metatrafficUnicast{};
    PRESLocatorQosPolicy metatrafficMulticast{};
    std::vector<PRESTransportInfo> transportInfo;
};
// False for NULL or an exhausted heap.
bool PRESParticipant_getAnnouncedData(const PRESParticipant *self, PRESParticipantAnnouncedData *out);
