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

#include "core/clock/NtpTime.h"
#include "core/pres/Participant.h"
#include "core/pres/qos/QosPolicy.h"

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
typedef void (*PRESPsServiceListenerFunction)(void *listenerData, void *entity, const void *status,
                                              REDAWorker *worker);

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
