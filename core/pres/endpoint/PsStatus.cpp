// The extension statuses of writers and readers and the status setters.
#include "core/pres/endpoint/PsStatus.h"

#include <algorithm>
#include <cstring>

#include "core/osapi/Guid.h"
#include "core/pres/endpoint/PsEndpointImpl.h"

namespace {

// Copies status records out of and into writer and reader endpoints while holding the endpoint's
// mutex. Getters and setters pass a lambda to underMutex, which checks the pointers and the
// deleted flag before the lambda touches state; readStatus adds the optional clearing of changes,
// and peerRecord and readPeer keep per-peer records behind a check that the peer is matched. Cache
// getters start from the stored record and then lay live counts over it, so the cache setters also
// feed the live sample peak. The functions ending in Locked expect a caller that already holds the
// mutex, and a listener is told only after it is released.
constexpr std::uint64_t kUnknownSequence = ~std::uint64_t{0};

// Runs f on the endpoint's state under its mutex; false for a NULL endpoint
// or argument, and for a deleted one (reason PRECONDITION_NOT_MET).
template <typename Endpoint, typename F>
bool underMutex(Endpoint *self, const void *argument, std::uint32_t *failReason, F f) {
    // The reason starts as OK and is replaced on the two early exits. When f itself returns false
    // the reason stays OK, so a caller has to look at the returned bool first.
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    // This test comes before the lock because the mutex lives inside the endpoint. For both
    // getters and setters, argument is the status pointer; other pointers, such as a peer's GUID,
    // must be checked by the caller.
    if (self == nullptr || argument == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    // The flag is read under the mutex, so an endpoint found not deleted here cannot be marked
    // deleted by another holder of the mutex until f has finished.
    if (self->deleted) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    // f runs with the mutex still held. It should only copy or adjust state: a listener call or a
    // second lock taken in it would break the rule that this mutex is a leaf.
    return f();
}

// A read that, with clearChange, resets what reset resets and the status's
// bit, and gives the change to the status condition.
template <typename Endpoint, typename Read, typename Reset>
bool readStatus(Endpoint *self, const void *out, bool clearChange, std::uint32_t bit, Read read, Reset reset) {
    return underMutex(self, out, nullptr, [&] {
        // The copy goes out before the reset, so the caller sees the changes being cleared. With a
        // total of 5 and a change of 2, the caller gets 5 and 2, and the endpoint keeps 5 and 0.
        // The reverse order would always report a change of 0.
        read();
        if (clearChange) {
            reset();
            // Only this status's bit is dropped; other pending statuses stay raised. The condition
            // is updated afterwards, so that it works from the new mask.
            self->statusChanges &= ~bit;
            PRESPsEndpoint_updateConditionLocked(self, nullptr);
        }
        return true;
    });
}

// The per-peer record of guid among the matched peers, created on first
// use; NULL when guid names no matched peer.
template <typename Record, typename Peers, typename Matched>
Record *peerRecord(std::vector<std::pair<MIGRtpsGuid, Record>> &records, const Peers &matched, const MIGRtpsGuid &guid,
                   Matched initial) {
    // The match is tested before the records are searched, so a stored record alone does not make
    // a peer known, and setters cannot add records for arbitrary GUIDs.
    const bool isMatched = std::any_of(matched.begin(), matched.end(),
                                       [&](const auto *peer) { return OVXOsapiGuid_equals(peer->guid, guid); });
    if (!isMatched) {
        return nullptr;
    }
    for (auto &entry : records) {
        if (OVXOsapiGuid_equals(entry.first, guid)) {
            return &entry.second;
        }
    }
    // The returned pointer points into the vector, and a later insertion may move the elements.
    // Use it only under the same hold of the mutex and before another record is added.
    records.emplace_back(guid, initial());
    return &records.back().second;
}

// A read of a peer's record: the record, or its initial value while no
// setter stored one; false for a peer not matched.
template <typename Record, typename Peers, typename Initial>
bool readPeer(const std::vector<std::pair<MIGRtpsGuid, Record>> &records, const Peers &matched, const MIGRtpsGuid &guid,
              Record *out, Initial initial) {
    const bool isMatched = std::any_of(matched.begin(), matched.end(),
                                       [&](const auto *peer) { return OVXOsapiGuid_equals(peer->guid, guid); });
    // On this path the output record is left untouched.
    if (!isMatched) {
        return false;
    }
    *out = initial();
    // Unlike peerRecord, this search adds nothing: the initial value is already in the output and
    // is overwritten only if a record is found. Reading therefore never grows the vector.
    for (const auto &entry : records) {
        if (OVXOsapiGuid_equals(entry.first, guid)) {
            *out = entry.second;
        }
    }
    return true;
}

// Only the per-kind changes are zeroed. Totals, the last event kind, the sample peak and the
// replaced count survive a clearing read.
void clearQueueChanges(PRESReliableQueueStatus &s) {
    for (PRESReliableQueueEventCount &e : s.events) {
        e.totalCountChange = 0;
    }
}

}  // namespace

PRESDataWriterProtocolStatus PRESDataWriterProtocolStatus_initial() {
    PRESDataWriterProtocolStatus s{};
    // Words are numbered from 1, so words 32 to 37 are indexes 31 to 36. All bits set marks a
    // sequence number as unknown, since zero would read as a real value. Words 38 and 39 hold a
    // GUID and stay zero, which is why word 40 is set apart from the loop.
    for (int word = 32; word <= 37; ++word) {
        s.word[word - 1] = kUnknownSequence;
    }
    s.word[40 - 1] = kUnknownSequence;
    return s;
}

PRESDataReaderProtocolStatus PRESDataReaderProtocolStatus_initialForWriter() {
    PRESDataReaderProtocolStatus s{};
    // Indexes 26 to 28. This layout applies to the record of one matched writer; in the reader's
    // own record the same words are counters, so this initial value does not suit it.
    for (int word = 27; word <= 29; ++word) {
        s.word[word - 1] = kUnknownSequence;
    }
    return s;
}

// ---- Writer -----------------------------------------------------------------------------

std::uint32_t PRESPsWriter_queueEventLocked(PRESPsWriter *self, DDS_Long kind) {
    // The caller must hold the writer's mutex, because the counts and the raised status change
    // together.
    OVX_ASSERT_HELD(self->mutex);
    PRESReliableQueueStatus &q = self->reliableQueue;
    q.lastEventKind = kind;
    // The kind is used directly as an index, so it must be 0 to 3; PRES_RELIABLE_QUEUE_NO_EVENT is
    // -1 and must not be passed. A total of 4 with a change of 1 becomes 5 and 2, and a count
    // already at INT32_MAX stays there.
    PRESPsStatus_addCount(1, q.events[kind].totalCount, q.events[kind].totalCountChange);
    PRESPsEndpoint_raiseLocked(self, PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED);
    return PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED;
}

bool PRESPsWriter_getPublicationReliableQueueStatus(PRESPsWriter *self, PRESReliableQueueStatus *status,
                                                    bool clearChange, REDAWorker *) {
    return readStatus(
        self, status, clearChange, PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED,
        [&] {
            *status = self->reliableQueue;
            // The live history count replaces the stored one, so a sampleCount given to the setter
            // is not what a later read returns.
            status->sampleCount = self->historyCount;
        },
        [&] { clearQueueChanges(self->reliableQueue); });
}

bool PRESPsWriter_getLivelinessChangedStatus(PRESPsWriter *self, PRESLivelinessChangedStatus *status, bool clearChange,
                                             REDAWorker *) {
    // Despite the function's name, the bit cleared here is the reliable-reader activity one, the
    // same bit that PRESPsWriter_noteReaderActivityLocked raises.
    return readStatus(
        self, status, clearChange, PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED,
        [&] { *status = self->readerActivity; },
        [&] { self->readerActivity.aliveCountChange = self->readerActivity.notAliveCountChange = 0; });
}

void PRESPsWriter_noteReaderActivityLocked(PRESPsWriter *self, DDS_Long aliveDelta, DDS_Long notAliveDelta,
                                           const MIGRtpsGuid &reader) {
    OVX_ASSERT_HELD(self->mutex);
    PRESLivelinessChangedStatus &s = self->readerActivity;
    // In network order, as the reader's own instance handle.
    OVXOsapiGuid_toOctets(&reader, s.lastPublicationHandle.key_hash.value);
    s.lastPublicationHandle.key_hash.length = 16;
    s.lastPublicationHandle.kind = 1;
    // Deltas are signed and go into both the count and its change. With 2 alive and 0 not alive, a
    // reader that stops answering is passed as -1 and +1, giving 1 and 1. Changes are net since
    // the last clearing read, so a stop followed by a resume cancels out.
    s.aliveCount += aliveDelta;
    s.aliveCountChange += aliveDelta;
    s.notAliveCount += notAliveDelta;
    s.notAliveCountChange += notAliveDelta;
    PRESPsEndpoint_raiseLocked(self, PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED);
}

void PRESPsWriter_tellReaderActivity(PRESPsWriter *self, REDAWorker *worker) {
    PRESLivelinessChangedStatus status{};
    {
        // The status is copied under the mutex and the lock ends with this block, so the listener
        // below runs without it and may call back into this writer. A writer deleted in the
        // meantime gets no notification.
        REDALeafLock lock(self->mutex);
        if (self->deleted) {
            return;
        }
        status = self->readerActivity;
    }
    // The listener receives the local copy. Nothing is cleared here, so the changes remain for a
    // later read.
    PRESPsEndpoint_notify(self, PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED,
                          PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_WRITER, &status, worker);
}

bool PRESPsWriter_getServiceRequestAcceptedStatus(PRESPsWriter *self, PRESServiceRequestAcceptedStatus *status,
                                                  bool clearChange, REDAWorker *) {
    // Both changes are zeroed in one step while the total and current counts stay.
    return readStatus(
        self, status, clearChange, PRES_STATUS_SERVICE_REQUEST_ACCEPTED, [&] { *status = self->serviceRequest; },
        [&] { self->serviceRequest.totalCountChange = self->serviceRequest.currentCountChange = 0; });
}

bool PRESPsWriter_getDataWriterCacheStatus(PRESPsWriter *self, PRESDataWriterCacheStatus *status, REDAWorker *) {
    return underMutex(self, status, nullptr, [&] {
        *status = self->cache;
        // The live values must be written after the whole-record copy, which would otherwise
        // overwrite them. Indexes 0 to 4 are live and 5 to 7 come from the stored record.
        status->word[0] = static_cast<std::uint64_t>(self->reliableQueue.sampleCountPeak);
        status->word[1] = static_cast<std::uint64_t>(self->historyCount);
        std::uint64_t alive = 0;
        std::uint64_t disposed = 0;
        std::uint64_t unregistered = 0;
        for (const PRESPsWriterInstance *inst : self->instances) {
            // Being unregistered is tested first, so each instance is counted exactly once: one
            // that is both disposed and unregistered adds to unregistered only. A live, a disposed
            // and a disposed-then-unregistered instance give 1, 1 and 1.
            ++(!inst->registered ? unregistered : inst->disposed ? disposed : alive);
        }
        status->word[2] = alive;
        status->word[3] = disposed;
        status->word[4] = unregistered;
        return true;
    });
}

bool PRESPsWriter_getDataWriterProtocolStatus(PRESPsWriter *self, PRESDataWriterProtocolStatus *status, bool,
                                              REDAWorker *) {
    // This returns the stored record whole. The unnamed bool is clearChange, and the counters keep
    // their values whatever it is.
    return underMutex(self, status, nullptr, [&] {
        *status = self->protocol;
        return true;
    });
}

bool PRESPsWriter_getMatchedSubscriptionDataWriterProtocolStatus(PRESPsWriter *self,
                                                                 PRESDataWriterProtocolStatus *status,
                                                                 const MIGRtpsGuid *reader, bool, REDAWorker *) {
    // underMutex checks only the endpoint and the status, so the GUID pointer is tested here
    // before the lambda dereferences it.
    return reader != nullptr && underMutex(self, status, nullptr, [&] {
               return readPeer(self->readerProtocol, self->readers, *reader, status,
                               PRESDataWriterProtocolStatus_initial);
           });
}

bool PRESPsWriter_getMatchedSubscriptionDataWriterProtocolStatusByLocator(PRESPsWriter *,
                                                                          PRESDataWriterProtocolStatus *,
                                                                          const OVXNetioLocator *, bool, REDAWorker *) {
    // The status is not written, so the caller must not read it after this result.
    return false;
}

// Each generated setter replaces the whole member, change counts included, and raises no status
// and calls no listener. The next read returns the stored changes, and later events add to them.
#define PRES_PS_STATUS_SETTER(ENDPOINT, NAME, RECORD, MEMBER)                                                  \
    bool ENDPOINT##_set##NAME(ENDPOINT *self, const RECORD *status, std::uint32_t *failReason, REDAWorker *) { \
        return underMutex(self, status, failReason, [&] {                                                      \
            self->MEMBER = *status;                                                                            \
            return true;                                                                                       \
        });                                                                                                    \
    }

// The member named last must have exactly the record's type. The reliable-queue entry also
// replaces sampleCountPeak, which PRESPsWriter_getDataWriterCacheStatus reports as its first word.
PRES_PS_STATUS_SETTER(PRESPsWriter, LivelinessLostStatus, PRESLivelinessLostStatus, livelinessLost)
PRES_PS_STATUS_SETTER(PRESPsWriter, OfferedDeadlineMissedStatus, PRESOfferedDeadlineMissedStatus, deadlineMissed)
PRES_PS_STATUS_SETTER(PRESPsWriter, OfferedIncompatibleQosStatus, PRESOfferedIncompatibleQosStatus, incompatible)
PRES_PS_STATUS_SETTER(PRESPsWriter, PublicationMatchStatus, PRESPublicationMatchStatus, matched)
PRES_PS_STATUS_SETTER(PRESPsWriter, PublicationReliableQueueStatus, PRESReliableQueueStatus, reliableQueue)
PRES_PS_STATUS_SETTER(PRESPsWriter, LivelinessChangedStatus, PRESLivelinessChangedStatus, readerActivity)
PRES_PS_STATUS_SETTER(PRESPsReader, RequestedDeadlineMissedStatus, PRESRequestedDeadlineMissedStatus, deadlineMissed)
PRES_PS_STATUS_SETTER(PRESPsReader, RequestedIncompatibleQosStatus, PRESRequestedIncompatibleQosStatus, incompatible)
PRES_PS_STATUS_SETTER(PRESPsReader, SampleRejectedStatus, PRESSampleRejectedStatus, rejected)
PRES_PS_STATUS_SETTER(PRESPsReader, SampleLostStatus, PRESSampleLostStatus, lost)
PRES_PS_STATUS_SETTER(PRESPsReader, SubscriptionMatchStatus, PRESSubscriptionMatchStatus, matched)
#undef PRES_PS_STATUS_SETTER

bool PRESPsWriter_setDataWriterCacheStatus(PRESPsWriter *self, const PRESDataWriterCacheStatus *status, REDAWorker *) {
    return underMutex(self, status, nullptr, [&] {
        self->cache = *status;
        // The peak is kept in the queue status, and the getter takes word 1 from there, so without
        // this line a stored peak would be lost. Storing a peak of 10 makes both the cache status
        // and the queue status report 10. Stored words 2 to 5 have no such effect, as reads
        // replace them with live counts.
        self->reliableQueue.sampleCountPeak = static_cast<DDS_Long>(status->word[0]);
        return true;
    });
}

bool PRESPsWriter_setDataWriterProtocolStatus(PRESPsWriter *self, const PRESDataWriterProtocolStatus *status,
                                              REDAWorker *) {
    return underMutex(self, status, nullptr, [&] {
        self->protocol = *status;
        return true;
    });
}

bool PRESPsWriter_setMatchedSubscriptionDataWriterProtocolStatus(PRESPsWriter *self,
                                                                 const PRESDataWriterProtocolStatus *status,
                                                                 const MIGRtpsGuid *reader, REDAWorker *) {
    return reader != nullptr && underMutex(self, status, nullptr, [&] {
               // The record is found or created and then filled under one hold of the mutex, which
               // keeps the pointer valid for the assignment.
               PRESDataWriterProtocolStatus *record =
                   peerRecord(self->readerProtocol, self->readers, *reader, PRESDataWriterProtocolStatus_initial);
               if (record != nullptr) {
                   *record = *status;
               }
               // False here means that the reader is not matched and nothing was stored.
               return record != nullptr;
           });
}

bool PRESPsWriter_setMatchedSubscriptionDataWriterProtocolStatusByLocator(PRESPsWriter *,
                                                                          const PRESDataWriterProtocolStatus *,
                                                                          const OVXNetioLocator *, REDAWorker *) {
    return false;
}

bool PRESPsWriter_setServiceRequestAcceptedStatus(PRESPsWriter *self, const PRESServiceRequestAcceptedStatus *status,
                                                  REDAWorker *) {
    // The given changes are stored too, and the status's bit is left as it was.
    return underMutex(self, status, nullptr, [&] {
        self->serviceRequest = *status;
        return true;
    });
}

// ---- Reader -----------------------------------------------------------------------------

void PRESPsReader_noteSampleCountLocked(PRESPsReader *self) {
    OVX_ASSERT_HELD(self->mutex);
    // The peak only rises here: with a peak of 7, a count of 5 leaves 7 and a count of 9 makes it
    // 9. Call this after sampleCount has been raised and before the mutex is released, or a
    // short-lived maximum is missed.
    self->sampleCountPeak = std::max(self->sampleCountPeak, self->sampleCount);
}

bool PRESPsReader_getDataReaderCacheStatus(PRESPsReader *self, PRESDataReaderCacheStatus *status, REDAWorker *) {
    return underMutex(self, status, nullptr, [&] {
        *status = self->cache;
        // As for the writer, live values go over the copied record. Words 1, 2 and 6 to 8 are
        // live; words 3 to 5 and 9 to 22 are returned as stored.
        status->word[0] = static_cast<std::uint64_t>(self->sampleCountPeak);
        status->word[1] = static_cast<std::uint64_t>(self->sampleCount);
        std::uint64_t byState[3] = {};  // alive, disposed, without writers
        for (const PRESPsReaderInstance *inst : self->instances) {
            const std::uint32_t state = inst->instanceState;
            // A state that is neither alive nor disposed falls into the third count, so the three
            // counts add up to the number of instances.
            ++byState[state == PRES_ALIVE_INSTANCE_STATE ? 0 : state == PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? 1 : 2];
        }
        // Starting at index 5 fills words 6 to 8, in the order of byState.
        std::copy(std::begin(byState), std::end(byState), status->word + 5);
        return true;
    });
}

bool PRESPsReader_getDataReaderProtocolStatus(PRESPsReader *self, PRESDataReaderProtocolStatus *status, bool,
                                              REDAWorker *) {
    return underMutex(self, status, nullptr, [&] {
        *status = self->protocol;
        return true;
    });
}

bool PRESPsReader_getMatchedPublicationDataReaderProtocolStatus(PRESPsReader *self,
                                                                PRESDataReaderProtocolStatus *status,
                                                                const MIGRtpsGuid *writer, bool, REDAWorker *) {
    // The writer's GUID is checked here for the same reason as in the writer's per-reader getter.
    // A matched writer with no stored record reads as the initial value, with words 27 to 29
    // unknown.
    return writer != nullptr && underMutex(self, status, nullptr, [&] {
               return readPeer(self->writerProtocol, self->writers, *writer, status,
                               PRESDataReaderProtocolStatus_initialForWriter);
           });
}

bool PRESPsReader_setLivelinessChangedStatus(PRESPsReader *self, const PRESLivelinessChangedStatus *status,
                                             std::uint32_t *failReason, REDAWorker *) {
    return underMutex(self, status, failReason, [&] {
        // The alive count itself is not stored; what is kept is the count that was last reported.
        // A status with 5 alive and a change of 2 stores 3, so while 5 writers are matched the
        // next change measures 2 again.
        self->reportedAliveCount = status->aliveCount - status->aliveCountChange;
        // The not-alive counts have no such live source here, so both are taken over directly.
        self->notAliveCount = status->notAliveCount;
        self->notAliveCountChange = status->notAliveCountChange;
        return true;
    });
}

bool PRESPsReader_setDataReaderCacheStatus(PRESPsReader *self, const PRESDataReaderCacheStatus *status, REDAWorker *) {
    return underMutex(self, status, nullptr, [&] {
        self->cache = *status;
        // The peak is a field of its own, from which the getter fills word 1. A later
        // PRESPsReader_noteSampleCountLocked continues from this value, so storing a low peak lets
        // it climb again.
        self->sampleCountPeak = static_cast<DDS_Long>(status->word[0]);
        return true;
    });
}

bool PRESPsReader_setDataReaderProtocolStatus(PRESPsReader *self, const PRESDataReaderProtocolStatus *status,
                                              REDAWorker *) {
    return underMutex(self, status, nullptr, [&] {
        // This sets the reader's own record only; the records of single matched writers are
        // separate and are not adjusted to agree with it.
        self->protocol = *status;
        return true;
    });
}

bool PRESPsReader_setMatchedPublicationDataReaderProtocolStatus(PRESPsReader *self,
                                                                const PRESDataReaderProtocolStatus *status,
                                                                const MIGRtpsGuid *writer, REDAWorker *) {
    return writer != nullptr && underMutex(self, status, nullptr, [&] {
               // The first store for a matched writer creates its record, and later ones overwrite
               // it in place, so there is at most one record for each GUID.
               PRESDataReaderProtocolStatus *record = peerRecord(self->writerProtocol, self->writers, *writer,
                                                                 PRESDataReaderProtocolStatus_initialForWriter);
               if (record != nullptr) {
                   *record = *status;
               }
               return record != nullptr;
           });
}
