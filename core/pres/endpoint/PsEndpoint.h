// The core data path: writer groups (publishers), reader groups
// (subscribers) and their local endpoints, the writer history and the reader
// cache, and the matching of endpoints across the participants of a domain
// in this process.
//
// Every group and endpoint carries a zero-filled user-object area of the
// size and alignment the service's property gives for its kind; the
// service's finalizer for that kind runs before the area is freed. A group
// refuses destruction (PRES_RETCODE_PRECONDITION_NOT_MET) while it holds
// endpoints, a reader while it has outstanding loans or conditions.
//
// Enabling an endpoint announces it on the domain's endpoint bus; every
// endpoint of the other kind with the same topic and type name is matched
// against it by the requested/offered rules (PRESPsQos_checkCompatibility).
// A match links the writer to the reader; an incompatibility counts in the
// offered/requested incompatible-QoS statuses with the policy id.
//
// A write stores the change under the writer's lock, snapshots the matched
// readers, leaves the lock and delivers to each reader under that reader's
// lock. Listeners and conditions are told after the reader's lock is left,
// with the endpoint's exclusive area entered when it was given one.
//
// Locks: each group and endpoint has a leaf state mutex; the endpoint bus
// has one process-wide mutex held while endpoints are matched, under which
// endpoint mutexes are taken. No mutex is held while a listener runs.
#pragma once

#include <cstdint>

#include "core/pres/qos/PsGroupQos.h"
#include "core/pres/qos/PsReaderQos.h"
#include "core/pres/service/PsService.h"
#include "core/pres/qos/PsSubscriberGroupQos.h"
#include "core/pres/qos/PsWriterQos.h"
#include "core/pres/Status.h"
#include "core/pres/condition/StatusKind.h"
#include "core/pres/topic/ContentFilterType.h"
#include "core/pres/topic/TypePlugin.h"
#include "core/pres/WriteParams.h"
#include "dds_c/dds_c_sample_info.h"

struct PRESPsWriterGroup;
struct PRESPsReaderGroup;
struct PRESPsWriter;
struct PRESPsReader;
struct PRESPsReaderCondition;
struct REDAExclusiveArea;
struct PRESStatusCondition;

// ---- Groups --------------------------------------------------------------------------

// NULL (logged) without a service or QoS, after the service's shutdown, or
// for an exhausted heap. ea may be NULL.
PRESPsWriterGroup *PRESPsService_createWriterGroup(PRESPsService *service, const PRESPsGroupQos *qos,
                                                   REDAExclusiveArea *ea, REDAWorker *worker);
PRESPsReaderGroup *PRESPsService_createReaderGroup(PRESPsService *service, const PRESPsSubscriberGroupQos *qos,
                                                   REDAExclusiveArea *ea, REDAWorker *worker);
// False with PRES_RETCODE_PRECONDITION_NOT_MET while endpoints remain.
bool PRESPsService_destroyWriterGroup(PRESPsService *service, PRESPsWriterGroup *group, std::uint32_t *failReason,
                                      REDAWorker *worker);
bool PRESPsService_destroyReaderGroup(PRESPsService *service, PRESPsReaderGroup *group, std::uint32_t *failReason,
                                      REDAWorker *worker);
// Take the presentation and partitions of qos. New partitions match the
// group's endpoints again at once: pairs that no longer share a partition
// are unmatched, new pairs matched (durable history replayed to the
// readers), the others left as they are. False with
// PRES_RETCODE_PRECONDITION_NOT_MET (nothing changed) for a new
// presentation while the group holds endpoints,
// PRES_RETCODE_OUT_OF_RESOURCES for an exhausted heap.
bool PRESPsWriterGroup_setQos(PRESPsWriterGroup *self, const PRESPsGroupQos *qos, std::uint32_t *failReason,
                              REDAWorker *worker);
bool PRESPsReaderGroup_setQos(PRESPsReaderGroup *self, const PRESPsSubscriberGroupQos *qos, std::uint32_t *failReason,
                              REDAWorker *worker);
// Coherent sets: between the outermost begin and its end, the group's
// writes reach the readers whose subscriber asks for coherent access with a
// TOPIC or GROUP scope (and whose publisher offers it) only when the set
// ends, all of the set together; a set whose writer goes first reaches them
// not at all. Other readers receive each change at once. Suspension holds
// every change back from every reader until the outermost resume. An end
// or resume without its begin or suspend: PRES_RETCODE_PRECONDITION_NOT_MET.
bool PRESPsWriterGroup_beginCoherentChanges(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriterGroup_endCoherentChanges(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriterGroup_suspendPublications(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriterGroup_resumePublications(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker);
// PRES_RETCODE_OK once no change of the group is held back,
// PRES_RETCODE_TIMEOUT when maxWait passed first (an infinite time waits
// without limit).
std::uint32_t PRESPsWriterGroup_waitForAcknowledgments(PRESPsWriterGroup *self, const OVXNtpTime *maxWait,
                                                       REDAWorker *worker);
// Publishing within the process is synchronous: PRES_RETCODE_OK.
std::uint32_t PRESPsWriterGroup_waitForAsynchPub(PRESPsWriterGroup *self, const OVXNtpTime *maxWait,
                                                 REDAWorker *worker);
// Access brackets of the application to the group's samples, nesting; an
// end without its begin: PRES_RETCODE_PRECONDITION_NOT_MET.
bool PRESPsReaderGroup_beginAccess(PRESPsReaderGroup *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsReaderGroup_endAccess(PRESPsReaderGroup *self, std::uint32_t *failReason, REDAWorker *worker);
void *PRESPsWriterGroup_getUserObject(const PRESPsWriterGroup *self);
void *PRESPsReaderGroup_getUserObject(const PRESPsReaderGroup *self);
DDS_Long PRESPsWriterGroup_getWriterCount(const PRESPsWriterGroup *self);
DDS_Long PRESPsReaderGroup_getReaderCount(const PRESPsReaderGroup *self);

// ---- Endpoints -----------------------------------------------------------------------

// What an endpoint knows of its topic: the names it matches by and the
// registered type plug-in with the participant data it was attached with.
struct PRESPsEndpointTopic {
    const char *topicName;  // copied
    const char *typeName;   // copied
    const PRESTypePlugin *plugin;
    void *pluginParticipantData;
};

// The content-filter hook of a reader or query condition: true keeps the
// deserialized sample; info is what the change carries besides its data.
typedef bool (*PRESPsSampleFilterFunction)(void *data, const void *sample, const PRESFilterSampleInfo *info);

// Listener slots: the service's table shape, one per endpoint (NULL slots
// fall through to the group's, then the service's, as the mask allows).
struct PRESPsEndpointListener {
    PRESPsServiceListener table;
    std::uint32_t mask;  // PRES_STATUS_* bits
};

// Replace a listener (NULL: none). A listener is chosen per status: the
// endpoint's when its mask has the status and its slot is set, else its
// group's, else the service's. Data on readers (the reader group's or the
// service's) takes the place of data available and receives the group.
bool PRESPsWriterGroup_setListener(PRESPsWriterGroup *self, const PRESPsEndpointListener *listener);
bool PRESPsReaderGroup_setListener(PRESPsReaderGroup *self, const PRESPsEndpointListener *listener);
bool PRESPsWriter_setListener(PRESPsWriter *self, const PRESPsEndpointListener *listener);
bool PRESPsReader_setListener(PRESPsReader *self, const PRESPsEndpointListener *listener);
// Runs now, with no lock held, the listener chosen as for an event, for
// each status of mask (PRES_STATUS_* bits) that has changed since it was
// last read; the statuses are not read (their changes stay). A reader
// group has data on readers only: the caller, which knows whether one of
// its readers has data, gives that bit in mask when it stands. False with
// PRES_RETCODE_BAD_PARAMETER for a NULL entity or an endpoint being
// deleted.
bool PRESPsWriter_callListener(PRESPsWriter *self, std::uint32_t *failReason, std::uint32_t mask, REDAWorker *worker);
bool PRESPsReader_callListener(PRESPsReader *self, std::uint32_t *failReason, std::uint32_t mask, REDAWorker *worker);
// A listener ran for the statuses (PRES_STATUS_* bits): their changes are
// taken, as a read that clears them would (data available is left to
// reads and takes).
void PRESPsWriter_consumeStatus(PRESPsWriter *self, std::uint32_t statuses, REDAWorker *worker);
void PRESPsReader_consumeStatus(PRESPsReader *self, std::uint32_t statuses, REDAWorker *worker);
bool PRESPsReaderGroup_callListener(PRESPsReaderGroup *self, std::uint32_t *failReason, std::uint32_t mask,
                                    REDAWorker *worker);

// objectId: the low word of the endpoint's GUID (prefix from the
// participant). NULL (logged) for bad arguments or an exhausted heap.
PRESPsWriter *PRESPsWriterGroup_createWriter(PRESPsWriterGroup *group, const PRESPsEndpointTopic *topic,
                                             DDS_UnsignedLong objectId, const PRESPsWriterQos *qos,
                                             const PRESPsEndpointListener *listener, REDAExclusiveArea *ea,
                                             REDAWorker *worker);
PRESPsReader *PRESPsReaderGroup_createReader(PRESPsReaderGroup *group, const PRESPsEndpointTopic *topic,
                                             DDS_UnsignedLong objectId, const PRESPsReaderQos *qos,
                                             const PRESPsEndpointListener *listener, REDAExclusiveArea *ea,
                                             REDAWorker *worker);
// Sizes the pools from the resource limits and announces the endpoint.
// False with PRES_RETCODE_OUT_OF_RESOURCES when the pools cannot be made.
bool PRESPsWriter_enable(PRESPsWriter *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsReader_enable(PRESPsReader *self, std::uint32_t *failReason, REDAWorker *worker);
// Unannounces, unmatches, finalizes and frees. A reader refuses with
// PRES_RETCODE_PRECONDITION_NOT_MET while loans or conditions remain.
bool PRESPsWriterGroup_destroyWriter(PRESPsWriterGroup *group, PRESPsWriter *writer, std::uint32_t *failReason,
                                     REDAWorker *worker);
bool PRESPsReaderGroup_destroyReader(PRESPsReaderGroup *group, PRESPsReader *reader, std::uint32_t *failReason,
                                     REDAWorker *worker);
void *PRESPsWriter_getUserObject(const PRESPsWriter *self);
void *PRESPsReader_getUserObject(const PRESPsReader *self);
void PRESPsWriter_getGuid(const PRESPsWriter *self, MIGRtpsGuid *guid);
void PRESPsReader_getGuid(const PRESPsReader *self, MIGRtpsGuid *guid);
// The PRES_STATUS_* bits changed since they were last read.
std::uint32_t PRESPsWriter_getStatusChange(const PRESPsWriter *self);
std::uint32_t PRESPsReader_getStatusChange(const PRESPsReader *self);

// ---- Writer --------------------------------------------------------------------------

enum PRESPsChangeKind : DDS_Long {
    PRES_PS_CHANGE_WRITE = 0,
    PRES_PS_CHANGE_DISPOSE = 1,
    PRES_PS_CHANGE_UNREGISTER = 2,
};

// The instance handle of a key hash (kind 1, the hash's octets).
void PRESPsInstanceHandle_fromKeyHash(DDS_InstanceHandle_t *handle, const PRESTypePluginKeyHash *keyHash);

// Writes, disposes or unregisters: the instance is the sample's key (or
// params->handle when given and not nil). params may be NULL: a write that
// names nothing else (no timestamp, cookie, identity or related sample, the
// related sequence number the unknown one). When given,
// its timestamp is the source timestamp, an identity GUID other than zero
// is the identity the change carries (with identitySn), and the identity
// the change was given is written back. False with PRES_RETCODE_TIMEOUT when KEEP_ALL
// found the history full for max_blocking_time, PRES_RETCODE_OUT_OF_RESOURCES
// when a limit refuses, PRES_RETCODE_NOT_ENABLED before enable,
// PRES_RETCODE_PRECONDITION_NOT_MET for an unknown instance (dispose or
// unregister), PRES_RETCODE_ERROR when the type plug-in fails.
bool PRESPsWriter_writeInternal(PRESPsWriter *self, std::uint32_t *failReason, PRESPsChangeKind kind,
                                const void *sample, PRESWriteParams *params, REDAWorker *worker);
bool PRESPsWriter_registerInstance(PRESPsWriter *self, std::uint32_t *failReason, DDS_InstanceHandle_t *handle,
                                   const void *sample, REDAWorker *worker);
// As the reader's: the nil handle for an unknown instance.
bool PRESPsWriter_lookupInstance(PRESPsWriter *self, DDS_InstanceHandle_t *handle, const void *sample,
                                 REDAWorker *worker);
// Fills keyHolder (a sample of the writer's type) with the key of the
// instance of handle. False with PRES_RETCODE_BAD_PARAMETER for a handle
// the writer does not know, PRES_RETCODE_NOT_ENABLED before enable,
// PRES_RETCODE_ERROR when the type plug-in fails.
bool PRESPsWriter_getKey(PRESPsWriter *self, std::uint32_t *failReason, void *keyHolder,
                         const DDS_InstanceHandle_t *handle, REDAWorker *worker);
// Takes a new QoS. Before enable its policies; afterwards only what may
// change on a live writer (deadline, latency budget, transport priority),
// the rest having to stay as it is: false with
// PRES_RETCODE_IMMUTABLE_POLICY (nothing changed) otherwise. The writer's
// pairs are matched again with the new QoS, so that a reader it no longer
// satisfies is unmatched (offered/requested incompatible QoS raised with
// the policy) and one it satisfies again is matched. A new deadline
// restarts the deadline check.
bool PRESPsWriter_setQos(PRESPsWriter *self, std::uint32_t *failReason, const PRESPsWriterQos *qos, REDAWorker *worker);
// Changes in the history now (tests and diagnostics).
DDS_Long PRESPsWriter_getHistoryCount(const PRESPsWriter *self);
// Writer-loaned samples: a sample of the writer's type from the writer's
// pool (at most writer_resource_limits.loaned_sample_max_count out at once,
// -1 without limit), which the application fills in place. Writing a
// loaned sample gives it back to the pool, as discarding it does. getLoan
// fails with PRES_RETCODE_OUT_OF_RESOURCES when the limit is reached or the
// plug-in makes no sample, PRES_RETCODE_NOT_ENABLED before enable;
// discardLoan with PRES_RETCODE_BAD_PARAMETER for a sample the writer did
// not lend. The pool's samples are destroyed with the writer.
bool PRESPsWriter_getLoan(PRESPsWriter *self, std::uint32_t *failReason, void **sample, REDAWorker *worker);
bool PRESPsWriter_discardLoan(PRESPsWriter *self, std::uint32_t *failReason, void *sample, REDAWorker *worker);
// OK once every matched reader has what was written (at once within a
// process, unless a coherent set or suspension of the group holds changes
// of the writer back). False with PRES_RETCODE_NOT_ENABLED before enable,
// PRES_RETCODE_TIMEOUT when maxWait passed with changes still held.
bool PRESPsWriter_waitForAcknowledgments(PRESPsWriter *self, std::uint32_t *failReason, const OVXNtpTime *maxWait,
                                         REDAWorker *worker);
// *acknowledged: the writer asks for application acknowledgment, wrote
// sample (writerGuid, sn), and every matched reader that gives explicit
// acknowledgments has acknowledged it. PRES_RETCODE_OK, or
// PRES_RETCODE_BAD_PARAMETER / PRES_RETCODE_NOT_ENABLED (flag false).
std::uint32_t PRESWriter_isSampleAppAck(PRESPsWriter *self, bool *acknowledged, const MIGRtpsGuid *writerGuid,
                                        const DDS_SequenceNumber_t *sn, REDAWorker *worker);
// Blocks, holding only the writer's mutex on its condition variable, until
// the sample is acknowledged as above (a writer without application
// acknowledgment: as PRESPsWriter_waitForAcknowledgments) or maxWait
// (NULL or infinite: none) passes: PRES_RETCODE_TIMEOUT. A sample of
// another writer: PRES_RETCODE_PRECONDITION_NOT_MET.
std::uint32_t PRESPsWriter_waitForSampleAcknowledgment(PRESPsWriter *self, const MIGRtpsGuid *writerGuid,
                                                       const DDS_SequenceNumber_t *sn, const OVXNtpTime *maxWait,
                                                       REDAWorker *worker);
// Within a process a write delivers before it returns: nothing is ever
// queued for asynchronous publishing, and an enabled writer answers
// PRES_RETCODE_OK at once.
std::uint32_t PRESPsWriter_waitForAsynchPub(PRESPsWriter *self, const OVXNtpTime *maxWait, REDAWorker *worker);
// The samples written in a session. The writer has one session, selector
// 0; any other selector is PRES_RETCODE_BAD_PARAMETER.
std::uint32_t PRESWriter_getSessionSampleCount(PRESPsWriter *self, DDS_UnsignedLongLong *count,
                                               DDS_UnsignedLong selector, REDAWorker *worker);

// An original writer a writer wrote for: its GUID (host-order words) and
// the last sequence number written for it.
struct PRESPsOriginalWriterInfo {
    DDS_UnsignedLong guid[4];
    DDS_Long snHigh;
    DDS_UnsignedLong snLow;
};
// The identities other than its own that writes gave the writer, oldest
// first (at most writer_resource_limits.max_virtual_writers of them unless
// that is -1). *array (NULL when *count is 0) is freed with
// PRESPsWriter_freeOriginalWriterInfoArray. False for bad arguments or an
// exhausted heap.
bool PRESPsWriter_getOriginalWriterInfoArray(PRESPsWriter *self, REDAWorker *worker, DDS_Long *count,
                                             PRESPsOriginalWriterInfo **array);
void PRESPsWriter_freeOriginalWriterInfoArray(PRESPsOriginalWriterInfo *array);

// ---- Writer-side content filtering -----------------------------------------------

struct PRESContentFilterTypeTable;

// What a reader on a content-filtered topic shows the writers it matches
// of its filter: its class, expression, parameters and the type code the
// expression is compiled for (kept by the caller while the reader uses it).
struct PRESPsContentFilterProperty {
    const char *className;
    const char *expression;
    const char *const *parameters;
    DDS_Long parameterCount;
    const void *typeCode;
};
// Replaces the reader's filter as its writers see it (NULL: none); copied.
// Every matched writer compiles the new filter before its next write. The
// reader still filters on its side: a writer applies the filter only to
// spare deliveries. False for a NULL reader or an exhausted heap.
bool PRESPsReader_setContentFilterProperty(PRESPsReader *self, const PRESPsContentFilterProperty *property,
                                           REDAWorker *worker);
// The filter classes the writer looks its readers' classes up in (its
// participant's table, which outlives it; NULL: the writer filters for no
// reader). A writer applies the filters of the readers whose class has
// writer-side callbacks that accept them, all of one class: the class of
// the first such reader.
void PRESPsWriter_setContentFilterTypes(PRESPsWriter *self, PRESContentFilterTypeTable *types);
// The matched readers the writer now filters for (tests and diagnostics).
DDS_Long PRESPsWriter_getFilteredReaderCount(PRESPsWriter *self);

// What a status names before any event: the nil handle, whose 16 key
// octets are all zero.
inline constexpr DDS_InstanceHandle_t PRES_NIL_INSTANCE_HANDLE = DDS_HANDLE_NIL_INITIALIZER;

struct PRESPublicationMatchStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long currentCount;
    DDS_Long currentCountPeak;
    DDS_Long currentCountChange;
    DDS_InstanceHandle_t lastHandle = PRES_NIL_INSTANCE_HANDLE;  // the endpoint last matched or unmatched
};
typedef PRESPublicationMatchStatus PRESSubscriptionMatchStatus;

// Deadline: an alive instance without a write for a deadline period counts
// once per period, checked on the participant's event thread.
struct PRESDeadlineMissedStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_InstanceHandle_t lastInstanceHandle = PRES_NIL_INSTANCE_HANDLE;
};
typedef PRESDeadlineMissedStatus PRESOfferedDeadlineMissedStatus;
typedef PRESDeadlineMissedStatus PRESRequestedDeadlineMissedStatus;

// Liveliness: a writer whose liveliness is manual (by participant or by
// topic) loses it when neither a write nor an assertion came for a lease
// duration, checked on the participant's event thread; it counts once per
// loss. An automatic writer is alive while its participant is.
struct PRESLivelinessLostStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
};
bool PRESPsWriter_assertLiveliness(PRESPsWriter *self, std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriter_getLivelinessLostStatus(PRESPsWriter *self, PRESLivelinessLostStatus *status, bool clearChange,
                                          REDAWorker *worker);
// The writer's status condition, which its status changes drive (freed
// with the writer).
PRESStatusCondition *PRESPsWriter_getStatusCondition(PRESPsWriter *self);
// Brings the status condition in line with the status changes after a
// getter cleared some.
void PRESPsWriter_refreshStatusCondition(PRESPsWriter *self, REDAWorker *worker);

// Getters copy the status and, with clearChange, reset its change counts
// and its bit.
bool PRESPsWriter_getPublicationMatchStatus(PRESPsWriter *self, PRESPublicationMatchStatus *status, bool clearChange,
                                            REDAWorker *worker);
bool PRESPsWriter_getOfferedDeadlineMissedStatus(PRESPsWriter *self, PRESOfferedDeadlineMissedStatus *status,
                                                 bool clearChange, REDAWorker *worker);
bool PRESPsReader_getRequestedDeadlineMissedStatus(PRESPsReader *self, PRESRequestedDeadlineMissedStatus *status,
                                                   bool clearChange, REDAWorker *worker);
bool PRESPsWriter_getOfferedIncompatibleQosStatus(PRESPsWriter *self, PRESOfferedIncompatibleQosStatus *status,
                                                  bool clearChange, REDAWorker *worker);
// The readers of the writer's topic and type that it did not match, each
// with the first policy that kept them apart (the partition's id for
// readers without a common partition): at most capacity copied, the
// count in *count.
bool PRESPsWriter_getUnmatchedReaders(PRESPsWriter *self, MIGRtpsGuid *guids, DDS_Long *policies, DDS_Long capacity,
                                      DDS_Long *count, REDAWorker *worker);
// The type plug-in's data for this writer.
void *PRESPsWriter_getEndpointData(PRESPsWriter *self, REDAWorker *worker);
// The reader a request/reply writer answers (all zero: none).
bool PRESPsWriter_getRelatedReaderGuid(PRESPsWriter *self, MIGRtpsGuid *guid, REDAWorker *worker);
bool PRESPsWriter_setRelatedReaderGuid(PRESPsWriter *self, const MIGRtpsGuid *guid, REDAWorker *worker);
// The matched readers' GUIDs: at most capacity copied, the count in *count.
bool PRESPsWriter_getMatchedReaders(PRESPsWriter *self, MIGRtpsGuid *guids, DDS_Long capacity, DDS_Long *count,
                                    REDAWorker *worker);

// ---- Reader --------------------------------------------------------------------------

// The states of a sample info, and masks over them.
enum : std::uint32_t {
    PRES_READ_SAMPLE_STATE = 0x1u,
    PRES_NOT_READ_SAMPLE_STATE = 0x2u,
    PRES_NEW_VIEW_STATE = 0x1u,
    PRES_NOT_NEW_VIEW_STATE = 0x2u,
    PRES_ALIVE_INSTANCE_STATE = 0x1u,
    PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE = 0x2u,
    PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE = 0x4u,
};
inline constexpr std::uint32_t PRES_ANY_STATE = 0xffffffffu;

enum PRESSampleRejectedReason : DDS_Long {
    PRES_NOT_REJECTED = 0,
    PRES_REJECTED_BY_INSTANCES_LIMIT = 1,
    PRES_REJECTED_BY_SAMPLES_LIMIT = 2,
    PRES_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT = 3,
};

struct PRESSampleRejectedStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long lastReason;
    DDS_InstanceHandle_t lastInstanceHandle = PRES_NIL_INSTANCE_HANDLE;
};

// Takes a new QoS. Before enable the whole record; afterwards only what
// may change on a live reader (deadline, latency budget, liveliness,
// time-based filter and the reader data lifecycle's delays), the rest
// having to stay as it is: false with PRES_RETCODE_IMMUTABLE_POLICY
// (nothing changed) otherwise. The reader's pairs are matched again, as a
// writer's are (PRESPsWriter_setQos). A new deadline restarts the deadline
// check.
bool PRESPsReader_setQos(PRESPsReader *self, std::uint32_t *failReason, const PRESPsReaderQos *qos, REDAWorker *worker);
// Whether the cache holds samples whose states are in the masks.
bool PRESPsReader_hasSamples(PRESPsReader *self, std::uint32_t sampleMask, std::uint32_t viewMask,
                             std::uint32_t instanceMask);
// Calls the data-available listener the reader's, its group's or the
// service's mask chooses, when the reader holds samples not yet read (the
// group's data on readers is not raised again).
void PRESPsReader_notifyDataAvailable(PRESPsReader *self, REDAWorker *worker);
// The reader's content filter (NULL: none), run on each arriving write
// with none of the reader's locks held, before the change reaches the
// cache. Only before the reader is enabled: false afterwards (nothing
// changed). The reader's deletion waits for filters still running and
// none runs after it.
bool PRESPsReader_setContentFilter(PRESPsReader *self, PRESPsSampleFilterFunction filter, void *data);
// Pairs the service's endpoints again with every endpoint of this process,
// after its participant ignored some: ignored pairs come apart.
void PRESPsService_rematchLocal(PRESPsService *self, REDAWorker *worker);

// Reads or takes up to maxSamples (-1: all) samples whose states are in the
// masks; the instance (NULL: any) narrows it. *receivedData and *infos are
// arrays of *count entries that stay valid until PRESPsReader_finish. A
// count of 0 is a success with nothing to return (no finish needed).
bool PRESPsReader_read(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                       DDS_SampleInfo ***infos, DDS_Long maxSamples, std::uint32_t sampleMask, std::uint32_t viewMask,
                       std::uint32_t instanceMask, REDAWorker *worker);
bool PRESPsReader_take(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                       DDS_SampleInfo ***infos, DDS_Long maxSamples, std::uint32_t sampleMask, std::uint32_t viewMask,
                       std::uint32_t instanceMask, REDAWorker *worker);
bool PRESPsReader_readInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                               DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *handle,
                               std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                               REDAWorker *worker);
bool PRESPsReader_takeInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                               DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *handle,
                               std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                               REDAWorker *worker);
// The samples of the instance that follows previous (NULL or nil: the
// first) in the total order of instance handles, among the instances with
// samples in the masks. A count of 0: none follows.
bool PRESPsReader_readNextInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                   DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *previous,
                                   std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                                   REDAWorker *worker);
bool PRESPsReader_takeNextInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                   DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *previous,
                                   std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                                   REDAWorker *worker);
// With a read or query condition's masks (and filter).
bool PRESPsReader_readWCondition(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                 DDS_SampleInfo ***infos, DDS_Long maxSamples, PRESPsReaderCondition *condition,
                                 REDAWorker *worker);
bool PRESPsReader_takeWCondition(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                 DDS_SampleInfo ***infos, DDS_Long maxSamples, PRESPsReaderCondition *condition,
                                 REDAWorker *worker);
// What one read or take selects: the state masks, one instance (handle),
// or with next the instance that follows handle (NULL or nil: the first) in
// the total order of instance handles. A condition replaces the masks with
// its own and adds its filter.
struct PRESPsReadSelection {
    std::uint32_t sampleMask = PRES_ANY_STATE;
    std::uint32_t viewMask = PRES_ANY_STATE;
    std::uint32_t instanceMask = PRES_ANY_STATE;
    const DDS_InstanceHandle_t *handle = nullptr;
    bool next = false;
    PRESPsReaderCondition *condition = nullptr;
    // Out, when given: the serial of the read's loan (untouched when the
    // read returns no sample).
    std::uint64_t *loanSerial = nullptr;
};
// The general form of the reads and takes above. False with
// PRES_RETCODE_PRECONDITION_NOT_MET for a condition of another reader,
// PRES_RETCODE_BAD_PARAMETER for an instance the cache does not hold.
bool PRESPsReader_readOrTake(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                             DDS_SampleInfo ***infos, DDS_Long maxSamples, const PRESPsReadSelection *selection,
                             bool take, REDAWorker *worker);
// The next sample not yet read, copied into the caller's initialized sample
// with the type plug-in's copy, and its info; *count is 0 when there is
// none. False when the copy fails (the sample is read or taken all the same).
bool PRESPsReader_readOrTakeNextSample(PRESPsReader *self, std::uint32_t *failReason, DDS_Long *count, void *sample,
                                       DDS_SampleInfo *info, bool take, REDAWorker *worker);
// Gives the samples of one read or take back to the reader's pool.
bool PRESPsReader_finish(PRESPsReader *self, void **receivedData, DDS_SampleInfo **infos, DDS_Long count, bool copied,
                         REDAWorker *worker);
// Copies the count samples of one read or take (NULL entries skipped) into
// the caller's array of initialized samples of elementSize bytes each, with
// the type plug-in's copy. False when a copy fails; the others are copied.
bool PRESPsReader_copyToSampleArray(PRESPsReader *self, void *array, DDS_UnsignedLong elementSize,
                                    void *const *receivedData, DDS_Long count);
DDS_Long PRESPsReader_getOutstandingLoanCount(const PRESPsReader *self);
// Whether the read or take of that serial (every read or take that returns
// samples has one of its own, never given again by the reader), with these
// arrays of count entries, is still to be finished. The arrays of a
// finished read serve later ones: only the serial tells them apart.
bool PRESPsReader_isLoanOutstanding(const PRESPsReader *self, std::uint64_t serial, void *const *receivedData,
                                    DDS_SampleInfo *const *infos, DDS_Long count);
// Samples and instances in the cache now.
DDS_Long PRESPsReader_getSampleCount(const PRESPsReader *self);
DDS_Long PRESPsReader_getInstanceCount(const PRESPsReader *self);

bool PRESPsReader_getSubscriptionMatchStatus(PRESPsReader *self, PRESSubscriptionMatchStatus *status, bool clearChange,
                                             REDAWorker *worker);
bool PRESPsReader_getRequestedIncompatibleQosStatus(PRESPsReader *self, PRESRequestedIncompatibleQosStatus *status,
                                                    bool clearChange, REDAWorker *worker);
bool PRESPsReader_getSampleRejectedStatus(PRESPsReader *self, PRESSampleRejectedStatus *status, bool clearChange,
                                          REDAWorker *worker);

// Samples lost before reaching the application: on the way from another
// process, or, from any writer, as data the reader's type cannot read.
struct PRESSampleLostStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long lastReason;
};
// The reason of a loss beside the protocol's (MIGRtpsSampleLostReason): a
// sample whose data the reader's type plug-in could not deserialize.
inline constexpr DDS_Long PRES_LOST_BY_UNDECODABLE_DATA = 3;
bool PRESPsReader_getSampleLostStatus(PRESPsReader *self, PRESSampleLostStatus *status, bool clearChange,
                                      REDAWorker *worker);
// The matched writers the reader counts as alive: within a process a
// matched writer is alive until it is unmatched.
struct PRESLivelinessChangedStatus {
    DDS_Long aliveCount;
    DDS_Long notAliveCount;
    DDS_Long aliveCountChange;
    DDS_Long notAliveCountChange;
    DDS_InstanceHandle_t lastPublicationHandle = PRES_NIL_INSTANCE_HANDLE;
};
bool PRESPsReader_getLivelinessChangedStatus(PRESPsReader *self, PRESLivelinessChangedStatus *status, bool clearChange,
                                             REDAWorker *worker);

// The type plug-in's data for this reader.
void *PRESPsReader_getEndpointData(PRESPsReader *self, REDAWorker *worker);
// The handle of the sample's instance; the nil handle
// (PRES_NIL_INSTANCE_HANDLE) when the cache does not hold it.
bool PRESPsReader_lookupInstance(PRESPsReader *self, DDS_InstanceHandle_t *handle, const void *sample,
                                 REDAWorker *worker);
// Writes the key of the instance into keyHolder (a sample of the type).
// False with PRES_RETCODE_BAD_PARAMETER for an instance the cache does not
// hold, PRES_RETCODE_NOT_FOUND when no sample of it carried its key (it was
// only disposed or unregistered), PRES_RETCODE_ERROR when the plug-in fails.
bool PRESPsReader_getKey(PRESPsReader *self, std::uint32_t *failReason, void *keyHolder,
                         const DDS_InstanceHandle_t *handle, REDAWorker *worker);
// Application acknowledgment by a reader whose reliability asks for
// explicit acknowledgment: of the one sample sn of writer, of every sample
// of writer up through sn, or of every sample each matched writer has
// written so far. The writer records it when its own reliability asks for
// application acknowledgment; any other reader or writer accepts the call
// and records nothing. False with PRES_RETCODE_BAD_PARAMETER for missing
// arguments, PRES_RETCODE_NOT_ENABLED before enable,
// PRES_RETCODE_PRECONDITION_NOT_MET for a writer the reader is not matched
// with, PRES_RETCODE_OUT_OF_RESOURCES when the record cannot grow.
// response (NULL: none) is the reader's response, handed to the writer's
// listener; one longer than the reader's max_app_ack_response_length is
// refused with PRES_RETCODE_BAD_PARAMETER.
bool PRESPsReader_acknowledgeSample(PRESPsReader *self, std::uint32_t *failReason, const MIGRtpsGuid *writer,
                                    const DDS_SequenceNumber_t *sn, const PRESSequenceOctet *response,
                                    REDAWorker *worker);
bool PRESPsReader_acknowledgeUpThroughSample(PRESPsReader *self, std::uint32_t *failReason, const MIGRtpsGuid *writer,
                                             const DDS_SequenceNumber_t *sn, const PRESSequenceOctet *response,
                                             REDAWorker *worker);
bool PRESPsReader_acknowledgeAll(PRESPsReader *self, std::uint32_t *failReason, const PRESSequenceOctet *response,
                                 REDAWorker *worker);
// The reader's own acknowledgment, when its reliability asks for automatic
// application acknowledgment, of the samples of infos handed to the
// application for the first time; a call once the application is done with
// them (a copy made, a loan given back). Any other reader: nothing.
void PRESPsReader_acknowledgeDelivered(PRESPsReader *self, DDS_SampleInfo *const *infos, DDS_Long count,
                                       REDAWorker *worker);
// Durable history reaches a reader while it is matched, before matching
// completes: an enabled reader has it already. False with
// PRES_RETCODE_NOT_ENABLED before enable.
bool PRESPsReader_waitForHistoricalData(PRESPsReader *self, std::uint32_t *failReason, const OVXNtpTime *maxWait,
                                        REDAWorker *worker);
// The matched writers' GUIDs: at most capacity copied, the count in *count.
bool PRESPsReader_getMatchedWriters(PRESPsReader *self, MIGRtpsGuid *guids, DDS_Long capacity, DDS_Long *count,
                                    REDAWorker *worker);

// Read conditions (filter NULL) and query conditions (with a filter over
// the deserialized sample; at most 32 per reader, NULL beyond). A query
// condition's filter sees each sample once, when it arrives (or when the
// condition or its filter data is new). The reader counts its samples by
// their states, so a trigger follows every change of the cache at the cost
// of a few additions; the trigger is set under the reader's mutex.
PRESPsReaderCondition *PRESPsReader_createReadCondition(PRESPsReader *self, std::uint32_t sampleMask,
                                                        std::uint32_t viewMask, std::uint32_t instanceMask,
                                                        PRESPsSampleFilterFunction filter, void *filterData,
                                                        REDAWorker *worker);
bool PRESPsReader_deleteReadCondition(PRESPsReader *self, PRESPsReaderCondition *condition, REDAWorker *worker);
// Gives a query condition new filter data (its filter evaluated again over
// the cache); returns the old data, which the filter no longer sees.
void *PRESPsReaderCondition_replaceFilterData(PRESPsReaderCondition *self, void *filterData, REDAWorker *worker);
// The reader's conditions, oldest first: at most capacity copied, the
// number in *count.
bool PRESPsReader_getConditions(PRESPsReader *self, PRESPsReaderCondition **conditions, DDS_Long capacity,
                                DDS_Long *count);
bool PRESPsReaderCondition_getTriggerValue(const PRESPsReaderCondition *self);

// Named indexes over the reader's samples: an index compares two sample
// records (the DDS_SampleInfo the reader gives with a sample; the reader's
// states aside, everything the writer gave it) and answers below, at or
// above 0. An index condition selects, within its state masks, the samples
// whose record its index finds equal to its key (copied); it counts like a
// query condition (and shares their 32 places), evaluated once per sample
// as it arrives. createIndex: false for a NULL name or compare, a name in
// use or an exhausted heap. deleteIndex: false for an unknown name or one
// that index conditions still select by. Index conditions are deleted only
// through deleteIndexCondition, read and query conditions only through
// deleteReadCondition.
typedef DDS_Long (*PRESPsIndexCompareFunction)(const DDS_SampleInfo *left, const DDS_SampleInfo *right);
bool PRESPsReader_createIndex(PRESPsReader *self, const char *indexName, PRESPsIndexCompareFunction compare,
                              REDAWorker *worker);
bool PRESPsReader_deleteIndex(PRESPsReader *self, const char *indexName, REDAWorker *worker);
DDS_Long PRESPsReader_getIndexCount(PRESPsReader *self);
PRESPsReaderCondition *PRESPsReader_createIndexCondition(PRESPsReader *self, const char *indexName,
                                                         const DDS_SampleInfo *indexKey, std::uint32_t sampleMask,
                                                         std::uint32_t viewMask, std::uint32_t instanceMask,
                                                         REDAWorker *worker);
bool PRESPsReader_deleteIndexCondition(PRESPsReader *self, PRESPsReaderCondition *condition, REDAWorker *worker);
PRESCondition *PRESPsReaderCondition_getCondition(PRESPsReaderCondition *self);

// ---- Matching ------------------------------------------------------------------------

// The requested/offered rules: DDS_INVALID_QOS_POLICY_ID when the writer's
// offer satisfies the reader's request, else the core id of the first
// policy that does not (reliability, durability, deadline, latency budget,
// liveliness, ownership, destination order, presentation, partition, data
// representation).
DDS_Long PRESPsQos_checkCompatibility(const PRESPsWriterQos *writer, const PRESPsGroupQos *publisher,
                                      const PRESPsReaderQos *reader, const PRESPsSubscriberGroupQos *subscriber);
// Partition lists match when both are empty (the default partition) or a
// name of one matches a name of the other, either as a wildcard pattern;
// two names that both hold wildcards never match.
bool PRESPsPartition_match(const char *const *a, DDS_Long aCount, const char *const *b, DDS_Long bCount);
