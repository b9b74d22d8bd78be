// The statuses of writers and readers that their data path does not raise
// through a listener event of its own: the extension statuses (how full a
// writer's history is, reliable-reader activity, service requests, cache
// and protocol counts), and the setters that store a status value into an
// endpoint so that its following reads and events start from it.
//
// Within one process no reliable protocol runs: the protocol records and
// the service-request status hold what a setter stored (zeros and unknown
// sequence numbers at first); a reliable reader of the process counts as
// active while it is matched. The cache records and the reliable-queue
// status follow the history and the cache.
//
// Locks: every function takes the endpoint's state mutex (a leaf) for its
// copy and nothing else.
#pragma once

#include <cstdint>

#include "core/netio/Locator.h"
#include "core/pres/endpoint/PsEndpoint.h"

// The reliable-queue status's event kinds: the history became empty,
// became full (max_samples), rose to the high watermark, fell back to the
// low watermark.
enum : DDS_Long {
    PRES_RELIABLE_QUEUE_NO_EVENT = -1,
    PRES_RELIABLE_QUEUE_EMPTY = 0,
    PRES_RELIABLE_QUEUE_FULL = 1,
    PRES_RELIABLE_QUEUE_HIGH_WATERMARK = 2,
    PRES_RELIABLE_QUEUE_LOW_WATERMARK = 3,
};

struct PRESReliableQueueEventCount {
    DDS_Long kind;
    DDS_Long totalCount;
    DDS_Long totalCountChange;
};

struct PRESReliableQueueStatus {
    DDS_Long lastEventKind;
    PRESReliableQueueEventCount events[4];  // by kind
    DDS_Long sampleCount;                   // live: the history's samples
    DDS_Long sampleCountPeak;
    std::int64_t replacedCount;  // samples a KEEP_LAST history pushed out
};

struct PRESServiceRequestAcceptedStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long currentCount;
    DDS_Long currentCountChange;
    DDS_InstanceHandle_t lastRequestHandle = PRES_NIL_INSTANCE_HANDLE;
    DDS_Long serviceId;
};

// Records of 64-bit words (word n at index n - 1). A sequence number is
// its high word above its low word; a GUID takes two words, two of its
// 32-bit words in each.
//
// Writer cache: 1 the history's sample peak, 2 its samples, 3 to 5 its
// alive, disposed and unregistered instances (1 to 5 live), 6 to 8 kept.
struct PRESDataWriterCacheStatus {
    std::uint64_t word[8];
};
// Writer protocol: 1 to 30 counters, 31 a 32-bit value, 32 to 37 sequence
// numbers, 38 and 39 a GUID, 40 a sequence number, 41 to 46 counters.
inline constexpr int kPRESWriterProtocolWords = 46;
struct PRESDataWriterProtocolStatus {
    std::uint64_t word[kPRESWriterProtocolWords];
};
// Reader cache: 1 the cache's sample peak, 2 its samples, 6 to 8 its
// alive, disposed and writerless instances (live); the others kept.
struct PRESDataReaderCacheStatus {
    std::uint64_t word[22];
};
// Reader protocol, of the reader (36 counters) or of one matched writer
// (1 to 26 counters, 27 to 29 sequence numbers, 30 a 32-bit count, 31 to
// 36 counters).
struct PRESDataReaderProtocolStatus {
    std::uint64_t word[36];
};

// Adds n events to each of a status's counts (total and change). A count
// stops at the largest value a DDS_Long holds rather than wrapping into
// negatives, however many events a peer reports at once; one a setter
// stored below zero counts on from zero.
template <typename... Counts>
void PRESPsStatus_addCount(std::uint64_t n, Counts &...counts) {
    const auto add = [n](DDS_Long &count) {
        const DDS_Long from = count > 0 ? count : 0;
        const std::uint64_t room = static_cast<std::uint64_t>(INT32_MAX - from);
        count = static_cast<DDS_Long>(from + static_cast<DDS_Long>(n < room ? n : room));
    };
    (add(counts), ...);
}

// Protocol records in their initial state: zeros, sequence numbers unknown.
PRESDataWriterProtocolStatus PRESDataWriterProtocolStatus_initial();
PRESDataReaderProtocolStatus PRESDataReaderProtocolStatus_initialForWriter();

// ---- Writer ----

// With clearChange the event counts' changes and the status's bit are
// cleared.
bool PRESPsWriter_getPublicationReliableQueueStatus(PRESPsWriter *self, PRESReliableQueueStatus *status,
                                                    bool clearChange, REDAWorker *worker);
// The reliable readers' activity.
bool PRESPsWriter_getLivelinessChangedStatus(PRESPsWriter *self, PRESLivelinessChangedStatus *status, bool clearChange,
                                             REDAWorker *worker);
bool PRESPsWriter_getServiceRequestAcceptedStatus(PRESPsWriter *self, PRESServiceRequestAcceptedStatus *status,
                                                  bool clearChange, REDAWorker *worker);
bool PRESPsWriter_getDataWriterCacheStatus(PRESPsWriter *self, PRESDataWriterCacheStatus *status, REDAWorker *worker);
bool PRESPsWriter_getDataWriterProtocolStatus(PRESPsWriter *self, PRESDataWriterProtocolStatus *status,
                                              bool clearChange, REDAWorker *worker);
// False for a reader the writer has not matched.
bool PRESPsWriter_getMatchedSubscriptionDataWriterProtocolStatus(PRESPsWriter *self,
                                                                 PRESDataWriterProtocolStatus *status,
                                                                 const MIGRtpsGuid *reader, bool clearChange,
                                                                 REDAWorker *worker);
// False: within a process no reader is reached through a locator.
bool PRESPsWriter_getMatchedSubscriptionDataWriterProtocolStatusByLocator(PRESPsWriter *self,
                                                                          PRESDataWriterProtocolStatus *status,
                                                                          const OVXNetioLocator *locator,
                                                                          bool clearChange, REDAWorker *worker);

// Setters of the standard statuses and the two reliable ones: false with
// the reason (PRES_RETCODE_BAD_PARAMETER, PRES_RETCODE_PRECONDITION_NOT_MET).
bool PRESPsWriter_setLivelinessLostStatus(PRESPsWriter *self, const PRESLivelinessLostStatus *status,
                                          std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriter_setOfferedDeadlineMissedStatus(PRESPsWriter *self, const PRESOfferedDeadlineMissedStatus *status,
                                                 std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriter_setOfferedIncompatibleQosStatus(PRESPsWriter *self, const PRESOfferedIncompatibleQosStatus *status,
                                                  std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriter_setPublicationMatchStatus(PRESPsWriter *self, const PRESPublicationMatchStatus *status,
                                            std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriter_setPublicationReliableQueueStatus(PRESPsWriter *self, const PRESReliableQueueStatus *status,
                                                    std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriter_setLivelinessChangedStatus(PRESPsWriter *self, const PRESLivelinessChangedStatus *status,
                                             std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsWriter_setDataWriterCacheStatus(PRESPsWriter *self, const PRESDataWriterCacheStatus *status,
                                           REDAWorker *worker);
bool PRESPsWriter_setDataWriterProtocolStatus(PRESPsWriter *self, const PRESDataWriterProtocolStatus *status,
                                              REDAWorker *worker);
bool PRESPsWriter_setMatchedSubscriptionDataWriterProtocolStatus(PRESPsWriter *self,
                                                                 const PRESDataWriterProtocolStatus *status,
                                                                 const MIGRtpsGuid *reader, REDAWorker *worker);
bool PRESPsWriter_setMatchedSubscriptionDataWriterProtocolStatusByLocator(PRESPsWriter *self,
                                                                          const PRESDataWriterProtocolStatus *status,
                                                                          const OVXNetioLocator *locator,
                                                                          REDAWorker *worker);
bool PRESPsWriter_setServiceRequestAcceptedStatus(PRESPsWriter *self, const PRESServiceRequestAcceptedStatus *status,
                                                  REDAWorker *worker);

// The writer's reliable readers, under its mutex: one joined or left
// (aliveDelta), or one stopped or resumed answering (both deltas); reader
// is the one the status names last. Raises the reader-activity status; its
// listener is told by PRESPsWriter_tellReaderActivity once the mutex is
// given back.
void PRESPsWriter_noteReaderActivityLocked(PRESPsWriter *self, DDS_Long aliveDelta, DDS_Long notAliveDelta,
                                           const MIGRtpsGuid &reader);
void PRESPsWriter_tellReaderActivity(PRESPsWriter *self, REDAWorker *worker);

// An application acknowledgment as the writer's listener is told of it:
// the acknowledging reader's handle and the last sample it covers.
struct PRESAcknowledgmentInfo {
    DDS_InstanceHandle_t subscriptionHandle;
    MIGRtpsGuid writerGuid;
    DDS_SequenceNumber_t sn;
    std::uint32_t validResponseData;  // 1: the response data is valid
    const DDS_Octet *responseData;
    DDS_Long responseLength;
};

// A writer's send found a destination unreachable: the locator and the
// handle of the matched reader reached there (nil when none is known).
struct PRESDestinationUnreachableEvent {
    DDS_InstanceHandle_t readerHandle = PRES_NIL_INSTANCE_HANDLE;
    OVXNetioLocator locator;
};

// The write path's bookkeeping of the reliable-queue status, under the
// writer's mutex: PRESPsWriter_noteHistoryLocked (PsEndpointImpl.h) follows
// the history's count; an event of the given kind is counted and raised
// here; the bits to raise (PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED).
std::uint32_t PRESPsWriter_queueEventLocked(PRESPsWriter *self, DDS_Long kind);

// ---- Reader ----

bool PRESPsReader_getDataReaderCacheStatus(PRESPsReader *self, PRESDataReaderCacheStatus *status, REDAWorker *worker);
bool PRESPsReader_getDataReaderProtocolStatus(PRESPsReader *self, PRESDataReaderProtocolStatus *status,
                                              bool clearChange, REDAWorker *worker);
// False for a writer the reader has not matched.
bool PRESPsReader_getMatchedPublicationDataReaderProtocolStatus(PRESPsReader *self,
                                                                PRESDataReaderProtocolStatus *status,
                                                                const MIGRtpsGuid *writer, bool clearChange,
                                                                REDAWorker *worker);

bool PRESPsReader_setRequestedDeadlineMissedStatus(PRESPsReader *self, const PRESRequestedDeadlineMissedStatus *status,
                                                   std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsReader_setRequestedIncompatibleQosStatus(PRESPsReader *self,
                                                    const PRESRequestedIncompatibleQosStatus *status,
                                                    std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsReader_setSampleRejectedStatus(PRESPsReader *self, const PRESSampleRejectedStatus *status,
                                          std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsReader_setSampleLostStatus(PRESPsReader *self, const PRESSampleLostStatus *status, std::uint32_t *failReason,
                                      REDAWorker *worker);
// The alive count stays the matched writers' count: the status sets the
// count the next change is measured from, and the not-alive counts.
bool PRESPsReader_setLivelinessChangedStatus(PRESPsReader *self, const PRESLivelinessChangedStatus *status,
                                             std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsReader_setSubscriptionMatchStatus(PRESPsReader *self, const PRESSubscriptionMatchStatus *status,
                                             std::uint32_t *failReason, REDAWorker *worker);
bool PRESPsReader_setDataReaderCacheStatus(PRESPsReader *self, const PRESDataReaderCacheStatus *status,
                                           REDAWorker *worker);
bool PRESPsReader_setDataReaderProtocolStatus(PRESPsReader *self, const PRESDataReaderProtocolStatus *status,
                                              REDAWorker *worker);
bool PRESPsReader_setMatchedPublicationDataReaderProtocolStatus(PRESPsReader *self,
                                                                const PRESDataReaderProtocolStatus *status,
                                                                const MIGRtpsGuid *writer, REDAWorker *worker);

// The reader's cache bookkeeping, under its mutex: its sample count rose.
void PRESPsReader_noteSampleCountLocked(PRESPsReader *self);
