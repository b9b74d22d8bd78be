// The publish/subscribe service of a participant: the home of its writer
// groups (publishers) and reader groups (subscribers) with their endpoints.
//
// It is created from a property record (kept and returned as given) with
// the library's listener table of 23 slots and its finalizer table. It is a
// child of its participant: the participant refuses deletion while the
// service exists, and the service refuses deletion while it has groups.
//
// Locks: the service's state mutex is a leaf lock; it is never held while
// a listener or finalizer runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/clock/NtpTime.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/qos/QosPolicy.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_guid.h"

struct PRESPsService;
struct OVXEvent;

// The library's forwarders, in this order.
enum PRESPsServiceListenerSlot {
    PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED = 0,
    PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS,
    PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED,
    PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER,
    PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST,
    PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED,
    PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE,
    PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_UPDATED,
    PRES_PS_SERVICE_LISTENER_ON_DATA_ON_READERS,
    PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED,
    PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS,
    PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST,
    PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_WRITER,
    PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED,
    PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_RELIABLE_QUEUE,
    PRES_PS_SERVICE_LISTENER_ON_DATA_REQUEST,
    PRES_PS_SERVICE_LISTENER_ON_DATA_RETURN,
    PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REMOVED,
    PRES_PS_SERVICE_LISTENER_ON_DESTINATION_UNREACHABLE,
    PRES_PS_SERVICE_LISTENER_ON_INSTANCE_REPLACED,
    PRES_PS_SERVICE_LISTENER_ON_APPLICATION_ACKNOWLEDGMENT,
    PRES_PS_SERVICE_LISTENER_ON_SERVICE_REQUEST_ACCEPTED,
    PRES_PS_SERVICE_LISTENER_ON_EMPTY_VIRTUAL_WRITER,
    PRES_PS_SERVICE_LISTENER_SLOT_COUNT
};

// listenerData is the table's data; entity the core endpoint or group.
typedef void (*PRESPsServiceListenerFunction)(void *listenerData, void *entity, const void *status, REDAWorker *worker);

struct PRESPsServiceListener {
    PRESPsServiceListenerFunction slots[PRES_PS_SERVICE_LISTENER_SLOT_COUNT];
    void *listenerData;
};

struct PRESPsServiceFinalizerTable {
    PRESFinalizer writerGroup;
    PRESFinalizer writer;
    PRESFinalizer readerGroup;
    PRESFinalizer reader;
    PRESFinalizer readCondition;
    PRESFinalizer queryCondition;
    PRESFinalizer indexCondition;
};

// Told of writer-locator and matching pairs (monitoring).
struct PRESPsServiceStatusListener {
    void *data;
    void (*onNewWriterLocatorPair)(void *data, const void *pair);
    void (*onDeletedWriterLocatorPair)(void *data, const void *pair);
    void (*onNewMatchingPair)(void *data, const void *pair);
    void (*onDeletedMatchingPair)(void *data, const void *pair);
};

struct PRESPsServiceProperty {
    PRESParticipant *participant;
    OVXNetioConfigurator *netioConfigurator;
    REDAWorkerFactory *workerFactory;
    OVXEvent *event;
    OVXClock *clock;
    REDAExclusiveArea *tableEA;
    REDAExclusiveArea *blockingEA;
    const PRESPsServiceFinalizerTable *finalizers;  // copied
    const PRESPsServiceListener *listener;          // copied; NULL: none
    std::uint32_t listenerMask;
    const void *builtinChannelForwarder;
    PRESAllocationSettings localWriterAllocation;
    PRESAllocationSettings localReaderAllocation;
    PRESAllocationSettings localPublisherAllocation;
    PRESAllocationSettings localSubscriberAllocation;
    PRESAllocationSettings remoteWriterAllocation;
    PRESAllocationSettings remoteReaderAllocation;
    PRESAllocationSettings matchingWriterReaderPairAllocation;
    PRESAllocationSettings matchingReaderWriterPairAllocation;
    PRESAllocationSettings readConditionAllocation;
    PRESAllocationSettings queryConditionAllocation;
    PRESAllocationSettings remoteTopicQueryAllocation;
    DDS_Long localWriterHashBuckets;
    DDS_Long localReaderHashBuckets;
    DDS_Long localPublisherHashBuckets;
    DDS_Long localSubscriberHashBuckets;
    DDS_Long remoteWriterHashBuckets;
    DDS_Long remoteReaderHashBuckets;
    DDS_Long matchingWriterReaderPairHashBuckets;
    DDS_Long matchingReaderWriterPairHashBuckets;
    DDS_Long remoteTopicQueryHashBuckets;
    DDS_Long maxGatherDestinations;
    DDS_Long topicDataMaxLength;
    DDS_Long publisherGroupDataMaxLength;
    DDS_Long subscriberGroupDataMaxLength;
    DDS_Long writerUserDataMaxLength;
    DDS_Long readerUserDataMaxLength;
    DDS_Long contentfilterPropertyMaxLength;
    DDS_Long channelSeqMaxLength;
    DDS_Long channelFilterExpressionMaxLength;
    DDS_Long writerPropertyListMaxLength;
    DDS_Long writerPropertyStringMaxLength;
    DDS_Long readerPropertyListMaxLength;
    DDS_Long readerPropertyStringMaxLength;
    DDS_Long maxEndpointGroups;
    DDS_Long maxEndpointGroupCumulativeCharacters;
    DDS_Long writerDataTagListMaxLength;
    DDS_Long writerDataTagStringMaxLength;
    DDS_Long readerDataTagListMaxLength;
    DDS_Long readerDataTagStringMaxLength;
    OVXNtpTime maxLivelinessLossDetectionPeriod;
    PRESServiceUserObjectProperty userObject;
};

extern const PRESPsServiceProperty PRES_PS_SERVICE_PROPERTY_DEFAULT;

// NULL (logged) without a property or participant, for a participant in
// shutdown, or an exhausted heap.
PRESPsService *PRESPsService_new(const PRESPsServiceProperty *property, REDAWorker *worker);
// False with PRES_RETCODE_PRECONDITION_NOT_MET while groups remain.
bool PRESPsService_delete(PRESPsService *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsService_enable(PRESPsService *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsService_isEnabled(const PRESPsService *self);
// First phase of deletion: no group may be created afterwards.
bool PRESPsService_shutdown(PRESPsService *self, std::uint32_t *failReason, REDAWorker *worker);
// True when no writer or reader group remains.
bool PRESPsService_checkShutdownPrecondition(const PRESPsService *self, REDAWorker *worker);
// The property as created; the pointers it carries are the service's.
bool PRESPsService_getProperty(const PRESPsService *self, PRESPsServiceProperty *property);
PRESParticipant *PRESPsService_getParticipant(const PRESPsService *self);
const PRESPsServiceFinalizerTable *PRESPsService_getFinalizers(const PRESPsService *self);
bool PRESPsService_setListener(PRESPsService *self, const PRESPsServiceListener *listener, std::uint32_t mask,
                               REDAWorker *worker);
void PRESPsService_getListener(const PRESPsService *self, PRESPsServiceListener *listener, std::uint32_t *mask);
// The mask alone, without the service's mutex (0: no listener).
std::uint32_t PRESPsService_getListenerMask(const PRESPsService *self);
void PRESPsService_setSpinPerMicrosecond(PRESPsService *self, std::uint64_t spinCount);
std::uint64_t PRESPsService_getSpinPerMicrosecond(const PRESPsService *self);
bool PRESPsService_setStatusListener(PRESPsService *self, const PRESPsServiceStatusListener *listener,
                                     REDAWorker *worker);
// Endpoints matched with the builtin endpoint of that object id.
DDS_Long PRESPsService_getMatchedEndpointCountByOid(const PRESPsService *self, DDS_UnsignedLong objectId,
                                                    REDAWorker *worker);

// The group counts that deletion checks; groups register themselves.
DDS_Long PRESPsService_getWriterGroupCount(const PRESPsService *self);
DDS_Long PRESPsService_getReaderGroupCount(const PRESPsService *self);
// False after shutdown.
bool PRESPsService_addGroupI(PRESPsService *self, bool writerGroup);
void PRESPsService_removeGroupI(PRESPsService *self, bool writerGroup);

// ---- Remote endpoints ---------------------------------------------------------------------
// What discovery learned of the writers and readers of the other
// participants of the service's domain: each endpoint's announcement, made
// when it was enabled and kept unchanged until it is deleted.

struct PRESPsWriter;
struct PRESPsReader;

// One announcement. Durations are NTP times; the durability's file names
// are NULL. Writers fill the writer members, readers the reader members.
struct PRESPsRemoteEndpointRecord {
    bool isWriter = false;
    MIGRtpsGuid guid{};
    DDS_UnsignedLong groupObjectId = 0;
    std::string topicName;
    std::string typeName;
    PRESDurabilityQosPolicy durability{};
    OVXNtpTime deadline{};
    OVXNtpTime latencyBudget{};
    PRESLivelinessQosPolicy liveliness{};
    PRESReliabilityQosPolicy reliability{};
    PRESOwnershipQosPolicy ownership{};
    PRESDestinationOrderQosPolicy destinationOrder{};
    PRESPresentationQosPolicy presentation{};
    PRESDataRepresentationQosPolicy representation{};
    std::vector<std::string> partitions;
    std::vector<DDS_Octet> userData;
    std::vector<DDS_Octet> topicData;
    std::vector<DDS_Octet> groupData;
    // Propagated properties and data tags: name, value.
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<std::string, std::string>> dataTags;
    bool hasName = false;
    std::string name;
    bool hasRoleName = false;
    std::string roleName;
    MIGRtpsGuid virtualGuid{};
    DDS_Long serviceKind = 0;
    // Of the endpoint's participant; high octet first.
    DDS_UnsignedShort protocolVersion = 0;
    DDS_UnsignedShort vendorId = 0;
    PRESProductVersion productVersion{};
    bool disablePositiveAcks = false;
    // Writers.
    PRESDurabilityServiceQosPolicy durabilityService{};
    OVXNtpTime lifespan = OVX_NTP_TIME_INFINITE;  // none unless the writer announces one
    DDS_Long ownershipStrength = 0;
    // Readers.
    OVXNtpTime timeBasedFilter{};
    PRESTypeConsistencyEnforcementQosPolicy typeConsistency{};
    bool expectsInlineQos = false;
    DDS_Long maxSamplesPerRemoteWriter = 1;
    bool hasContentFilter = false;
    std::string contentFilterTopicName;
    std::string filterClassName;
    std::string filterExpression;
    std::vector<std::string> filterParameters;
    // The serialized TypeInformation of the endpoint's type (XCDR2, in the
    // byte order it was made or received in); empty: none announced.
    std::vector<DDS_Octet> typeInformation;
    // The serialized type object of the endpoint's type, which peers of our
    // vendor announce beside the TypeInformation; empty: none known.
    std::vector<DDS_Octet> typeObject;
    // The endpoint's own locators; empty: it is reached on its
    // participant's. Sized to what they hold: most endpoints have none, and
    // a record is kept for every endpoint known.
    std::vector<OVXNetioLocator> unicastLocators;
    std::vector<OVXNetioLocator> multicastLocators;
};

// What an endpoint's announcement carries that its core QoS does not hold:
// the library's view of its group and topic. Copied; given before enable.
struct PRESPsAnnouncementExtras {
    DDS_UnsignedLong groupObjectId;
    PRESSequenceOctet topicData;
    PRESSequenceOctet groupData;
    const char *contentFilterTopicName;  // readers of a filtered topic, else NULL
    PRESSequenceOctet typeInformation;   // the type's serialized TypeInformation; empty: none
    PRESSequenceOctet typeObject;        // the type's serialized type object; empty: none
};
bool PRESPsWriter_setAnnouncementExtras(PRESPsWriter *self, const PRESPsAnnouncementExtras *extras);
bool PRESPsReader_setAnnouncementExtras(PRESPsReader *self, const PRESPsAnnouncementExtras *extras);

// Weighs the types of the remote endpoints known so far against the topics
// of this process (a topic announced after them learns of those its name
// cannot take).
void PRESPsService_weighRemoteTypes(PRESPsService *self, REDAWorker *worker);
// Weighs the remote endpoint of guid again against the local endpoints of
// its topic, once the type it announced was learned.
void PRESPsService_weighRemoteEndpoint(PRESPsService *self, const MIGRtpsGuid *guid, REDAWorker *worker);

// A walk over the remote writers (or readers) known when it began.
struct PRESPsRemoteEndpointIterator {
    void *state;
};
// False (nothing to end) for bad arguments or an exhausted heap; *count
// receives the number of endpoints the walk will give.
bool PRESPsService_beginGetRemoteWriters(PRESPsService *self, PRESPsRemoteEndpointIterator *iterator, DDS_Long *count,
                                         REDAWorker *worker);
bool PRESPsService_beginGetRemoteReaders(PRESPsService *self, PRESPsRemoteEndpointIterator *iterator, DDS_Long *count,
                                         REDAWorker *worker);
// The next endpoint's instance handle; false when the walk is over. The
// selector is accepted for every endpoint: all of them are fully
// discovered within the process.
bool PRESPsService_getNextRemoteWriter(PRESPsService *self, DDS_Long reserved, DDS_Boolean selector,
                                       PRESPsRemoteEndpointIterator *iterator, DDS_InstanceHandle_t *handle,
                                       REDAWorker *worker);
bool PRESPsService_getNextRemoteReader(PRESPsService *self, DDS_Long reserved, DDS_Boolean selector,
                                       PRESPsRemoteEndpointIterator *iterator, DDS_InstanceHandle_t *handle,
                                       REDAWorker *worker);
bool PRESPsService_endGetRemoteWriters(PRESPsService *self, PRESPsRemoteEndpointIterator *iterator, REDAWorker *worker);
bool PRESPsService_endGetRemoteReaders(PRESPsService *self, PRESPsRemoteEndpointIterator *iterator, REDAWorker *worker);

// A lent announcement, given back with the matching return operation.
struct PRESPsRemoteEndpointProperty {
    const PRESPsRemoteEndpointRecord *record;
    void *holder;
};
// The announcement of the writer (reader) of guid: a remote one, or with
// a local endpoint given, one matched with it (of any participant). False
// with PRES_RETCODE_NOT_FOUND when there is none, PRES_RETCODE_BAD_PARAMETER
// for bad arguments, PRES_RETCODE_OUT_OF_RESOURCES for an exhausted heap.
bool PRESPsService_getRemoteWriterProperty(PRESPsService *self, std::uint32_t *failReason,
                                           PRESPsRemoteEndpointProperty *property, PRESPsReader *localReader,
                                           const MIGRtpsGuid *guid, REDAWorker *worker);
bool PRESPsService_getRemoteReaderProperty(PRESPsService *self, std::uint32_t *failReason,
                                           PRESPsRemoteEndpointProperty *property, PRESPsWriter *localWriter,
                                           const MIGRtpsGuid *guid, REDAWorker *worker);
void PRESPsService_returnRemoteWriterProperty(PRESPsService *self, PRESPsRemoteEndpointProperty *property,
                                              REDAWorker *worker);
void PRESPsService_returnRemoteReaderProperty(PRESPsService *self, PRESPsRemoteEndpointProperty *property,
                                              REDAWorker *worker);

// Whether the writer matched with the local reader is alive (a writer of
// this process is, unless its manual liveliness lapsed). False with
// PRES_RETCODE_NOT_FOUND when the reader is not the service's or the writer
// is not matched with it.
bool PRESPsService_remoteWriterIsAlive(PRESPsService *self, bool *alive, std::uint32_t *failReason,
                                       const MIGRtpsGuid *readerGuid, const MIGRtpsGuid *writerGuid,
                                       REDAWorker *worker);

// ---- Related endpoints and readers' remote-writer state ------------------------------------

// The writer a request/reply reader answers (all zero: none).
bool PRESPsReader_getRelatedWriterGuid(PRESPsReader *self, MIGRtpsGuid *guid, REDAWorker *worker);
bool PRESPsReader_setRelatedWriterGuid(PRESPsReader *self, const MIGRtpsGuid *guid, REDAWorker *worker);
// Whether a matched writer names a related reader, a matched reader a
// related writer.
bool PRESPsReader_hasMatchedPublicationsWithRelatedReader(PRESPsReader *self, REDAWorker *worker);
bool PRESPsWriter_hasMatchedSubscriptionsWithRelatedWriter(PRESPsWriter *self, REDAWorker *worker);
// The last sequence number the reader counts as received from the matched
// writer. False with PRES_RETCODE_NOT_ENABLED before enable,
// PRES_RETCODE_PRECONDITION_NOT_MET for a writer it is not matched with.
bool PRESPsReader_setLastReceivedSn(PRESPsReader *self, std::uint32_t *failReason, const MIGRtpsGuid *writer,
                                    DDS_Long value, const DDS_SequenceNumber_t *sn, REDAWorker *worker);
// The writers of the reader's topic and type that it did not match, each
// with the first policy that kept them apart: at most capacity copied, the
// count in *count.
bool PRESPsReader_getUnmatchedWriters(PRESPsReader *self, MIGRtpsGuid *guids, DDS_Long *policies, DDS_Long capacity,
                                      DDS_Long *count, REDAWorker *worker);
