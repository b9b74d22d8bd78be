// Operations an application asks of a group or endpoint at once: a reader
// group's access brackets, and running an entity's listener now for the
// statuses that have changed.
#include <cstring>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsStatus.h"
#include "core/reda/LockGuard.h"

// Tracks nested access brackets on a reader group and delivers changed statuses to listeners on
// demand. Two constant tables, one for writers and one for readers, tie a status bit to a listener
// slot and to the typed getter for its record, so the templates below serve both kinds of
// endpoint. A listener run copies the changed bits and the listener under the endpoint's mutex,
// releases it, then walks the table reading records and dispatching. Reading that way leaves a
// change pending; the consume functions are the path that asks a getter to clear it.
bool PRESPsReaderGroup_beginAccess(PRESPsReaderGroup *self, std::uint32_t *failReason, REDAWorker *) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    ++self->accessDepth;
    return true;
}

bool PRESPsReaderGroup_endAccess(PRESPsReaderGroup *self, std::uint32_t *failReason, REDAWorker *) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    // An end without a matching begin is refused, so the depth never drops below zero. After
    // begin, begin, end the depth is 1; a second end brings it to 0 and a third fails here.
    if (self->accessDepth == 0) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    --self->accessDepth;
    return true;
}

namespace {

// One status an endpoint's listener may be run for: its bit, its slot and
// how its record is read (without clearing its change); NULL: the event
// carries no record.
template <typename Endpoint>
struct StatusRow {
    std::uint32_t bit;
    PRESPsServiceListenerSlot slot;
    // A row with no getter still gets its listener called, but with a null record.
    bool (*read)(Endpoint *, void *record, REDAWorker *);
    // Reads it clearing its change.
    void (*consume)(Endpoint *, REDAWorker *);
    // Compared with the caller's buffer size before a copy, and used as the copy length.
    std::size_t size;  // of its record
};

// The getter is a template argument, so each instance is a plain function that fits the table's
// untyped pointer. The caller must pass storage big enough for Status, since the cast checks
// nothing.
template <typename Endpoint, typename Status, bool (*Get)(Endpoint *, Status *, bool, REDAWorker *)>
bool readStatus(Endpoint *self, void *record, REDAWorker *worker) {
    return Get(self, static_cast<Status *>(record), false, worker);
}

template <typename Endpoint, typename Status, bool (*Get)(Endpoint *, Status *, bool, REDAWorker *)>
void consumeStatus(Endpoint *self, REDAWorker *worker) {
    // The record is thrown away; the getter is called only for its clearing effect, and its result
    // is ignored.
    Status status{};
    Get(self, &status, true, worker);
}

// Derives both functions and the size from one Status and getter, so a row's parts cannot disagree
// about the record type.
template <typename Endpoint, typename Status, bool (*Get)(Endpoint *, Status *, bool, REDAWorker *)>
constexpr StatusRow<Endpoint> row(std::uint32_t bit, PRESPsServiceListenerSlot slot) {
    return {bit, slot, readStatus<Endpoint, Status, Get>, consumeStatus<Endpoint, Status, Get>, sizeof(Status)};
}

// Room for the largest status record.
union StatusRecord {
    // Getters write into this union through an untyped pointer, so a new row whose record is
    // larger than all of these needs its own member here.
    PRESPublicationMatchStatus matched;
    PRESDeadlineMissedStatus deadline;
    PRESIncompatibleQosStatus incompatible;
    PRESLivelinessLostStatus livelinessLost;
    PRESLivelinessChangedStatus livelinessChanged;
    PRESSampleRejectedStatus rejected;
    PRESSampleLostStatus lost;
    PRESReliableQueueStatus reliableQueue;
    PRESServiceRequestAcceptedStatus serviceRequest;
};

using W = PRESPsWriter;
using R = PRESPsReader;

// Table order is also the order in which listeners are called when several statuses have changed.
const StatusRow<W> kWriterRows[] = {
    row<W, PRESOfferedDeadlineMissedStatus, PRESPsWriter_getOfferedDeadlineMissedStatus>(
        PRES_STATUS_OFFERED_DEADLINE_MISSED, PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED),
    row<W, PRESOfferedIncompatibleQosStatus, PRESPsWriter_getOfferedIncompatibleQosStatus>(
        PRES_STATUS_OFFERED_INCOMPATIBLE_QOS, PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS),
    row<W, PRESLivelinessLostStatus, PRESPsWriter_getLivelinessLostStatus>(PRES_STATUS_LIVELINESS_LOST,
                                                                           PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST),
    row<W, PRESPublicationMatchStatus, PRESPsWriter_getPublicationMatchStatus>(
        PRES_STATUS_PUBLICATION_MATCHED, PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED),
    row<W, PRESReliableQueueStatus, PRESPsWriter_getPublicationReliableQueueStatus>(
        PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED, PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_RELIABLE_QUEUE),
    row<W, PRESLivelinessChangedStatus, PRESPsWriter_getLivelinessChangedStatus>(
        PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED, PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_WRITER),
    row<W, PRESServiceRequestAcceptedStatus, PRESPsWriter_getServiceRequestAcceptedStatus>(
        PRES_STATUS_SERVICE_REQUEST_ACCEPTED, PRES_PS_SERVICE_LISTENER_ON_SERVICE_REQUEST_ACCEPTED),
};

// Data available comes last, so its callback follows those of the other changed statuses. It has
// neither getter nor consumer, and each user of the table has to allow for that.
const StatusRow<R> kReaderRows[] = {
    row<R, PRESRequestedDeadlineMissedStatus, PRESPsReader_getRequestedDeadlineMissedStatus>(
        PRES_STATUS_REQUESTED_DEADLINE_MISSED, PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED),
    row<R, PRESRequestedIncompatibleQosStatus, PRESPsReader_getRequestedIncompatibleQosStatus>(
        PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS, PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS),
    row<R, PRESSampleRejectedStatus, PRESPsReader_getSampleRejectedStatus>(PRES_STATUS_SAMPLE_REJECTED,
                                                                           PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED),
    row<R, PRESLivelinessChangedStatus, PRESPsReader_getLivelinessChangedStatus>(
        PRES_STATUS_LIVELINESS_CHANGED, PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER),
    row<R, PRESSampleLostStatus, PRESPsReader_getSampleLostStatus>(PRES_STATUS_SAMPLE_LOST,
                                                                   PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST),
    row<R, PRESSubscriptionMatchStatus, PRESPsReader_getSubscriptionMatchStatus>(
        PRES_STATUS_SUBSCRIPTION_MATCHED, PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED),
    {PRES_STATUS_DATA_AVAILABLE, PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE, nullptr, nullptr, 0},
};

template <typename Endpoint, std::size_t N>
const StatusRow<Endpoint> *rowOf(const StatusRow<Endpoint> (&rows)[N], PRESPsServiceListenerSlot slot) {
    for (const StatusRow<Endpoint> &row : rows) {
        // A row without a getter counts as not found, so asking for the data available slot gives
        // null just as an unknown slot does.
        if (row.slot == slot && row.read != nullptr) {
            return &row;
        }
    }
    return nullptr;
}

template <typename Endpoint, std::size_t N>
bool readRow(PRESPsEndpointBase *self, const StatusRow<Endpoint> (&rows)[N], PRESPsServiceListenerSlot slot,
             void *record, std::size_t room, REDAWorker *worker) {
    const StatusRow<Endpoint> *row = rowOf(rows, slot);
    StatusRecord read{};
    // The order matters: the row must exist before its size is read, and the size must fit before
    // the getter runs. A 24-byte record with room for 16 fails without calling the getter. The
    // downcast relies on the caller having picked the table that matches the endpoint's real kind.
    if (row == nullptr || row->size > room || !row->read(static_cast<Endpoint *>(self), &read, worker)) {
        return false;
    }
    // Copying only after success leaves the caller's buffer untouched on failure, and bytes beyond
    // the record's size are never written.
    std::memcpy(record, &read, row->size);
    return true;
}

template <typename Endpoint, std::size_t N>
bool callListener(Endpoint *self, std::uint32_t *failReason, std::uint32_t mask, const StatusRow<Endpoint> (&rows)[N],
                  REDAWorker *worker) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    std::uint32_t changed = 0;
    PRESPsEndpointListener own{};
    {
        // The lock covers only this block. Listeners run after it is released, because one that
        // calls back into this function for the same endpoint needs the same mutex.
        REDALeafLock lock(self->mutex);
        if (self->deleted) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
            return false;
        }
        // With changes 0110 and mask 0011, only 0010 is delivered. A status that first changes
        // after this point waits for a later call.
        changed = self->statusChanges & mask;
        // A copy, so every callback in this run uses the same listener even if the endpoint's is
        // replaced meanwhile.
        own = self->listener;
    }
    for (const StatusRow<Endpoint> &row : rows) {
        if ((changed & row.bit) == 0) {
            continue;
        }
        StatusRecord record{};
        // A failed read skips just this status; the remaining rows are still tried and the call
        // still returns true.
        if (row.read != nullptr && !row.read(self, &record, worker)) {
            continue;
        }
        // The record lives in this loop pass, so the pointer is good only until the pass ends.
        PRESPsEndpoint_callListener(self, own, row.bit, row.slot, row.read != nullptr ? &record : nullptr, worker);
    }
    return true;
}

// Goes by the requested bits alone, without checking which statuses have really changed. Bits with
// no row, or whose row has no consumer, are ignored.
template <typename Endpoint, std::size_t N>
void consume(Endpoint *self, std::uint32_t bits, const StatusRow<Endpoint> (&rows)[N], REDAWorker *worker) {
    for (const StatusRow<Endpoint> &r : rows) {
        if ((bits & r.bit) != 0 && r.consume != nullptr) {
            r.consume(self, worker);
        }
    }
}

}  // namespace

void PRESPsWriter_consumeStatus(PRESPsWriter *self, std::uint32_t statuses, REDAWorker *worker) {
    if (self != nullptr) {
        consume(self, statuses, kWriterRows, worker);
    }
}

// Asking to consume data available does nothing here, as its row has no consumer.
void PRESPsReader_consumeStatus(PRESPsReader *self, std::uint32_t statuses, REDAWorker *worker) {
    if (self != nullptr) {
        consume(self, statuses, kReaderRows, worker);
    }
}

// A null writer is reported as a bad parameter by the shared template, which also returns true
// when nothing in the mask has changed.
bool PRESPsWriter_callListener(PRESPsWriter *self, std::uint32_t *failReason, std::uint32_t mask, REDAWorker *worker) {
    return callListener(self, failReason, mask, kWriterRows, worker);
}

bool PRESPsReader_callListener(PRESPsReader *self, std::uint32_t *failReason, std::uint32_t mask, REDAWorker *worker) {
    return callListener(self, failReason, mask, kReaderRows, worker);
}

bool PRESPsReaderGroup_callListener(PRESPsReaderGroup *self, std::uint32_t *failReason, std::uint32_t mask,
                                    REDAWorker *worker) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    // The only status acted on for a group; other bits in the mask are ignored and the call still
    // succeeds.
    if ((mask & PRES_STATUS_DATA_ON_READERS) != 0) {
        PRESPsGroup_notifyDataOnReaders(self, worker);
    }
    return true;
}

// True only for slots that carry a record, so data available gives false. The endpoint must not be
// null, as it is read straight away.
bool PRESPsEndpoint_hasListenerStatus(const PRESPsEndpointBase *self, PRESPsServiceListenerSlot slot) {
    return self->busEntry.isWriter ? rowOf(kWriterRows, slot) != nullptr : rowOf(kReaderRows, slot) != nullptr;
}

// The writer flag picks the table and with it the type the base pointer is cast to, so it must
// match the object's real type. The read leaves the status change pending.
bool PRESPsEndpoint_readListenerStatus(PRESPsEndpointBase *self, PRESPsServiceListenerSlot slot, void *record,
                                       std::size_t room, REDAWorker *worker) {
    return self->busEntry.isWriter ? readRow(self, kWriterRows, slot, record, room, worker)
                                   : readRow(self, kReaderRows, slot, record, room, worker);
}
