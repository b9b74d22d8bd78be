// Operations an application asks of a group or endpoint at once: a reader
// group's access brackets, and running an entity's listener now for the
// statuses that have changed.
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/LockGuard.h"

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
    bool (*read)(Endpoint *, void *record, REDAWorker *);
};

template <typename Endpoint, typename Status, bool (*Get)(Endpoint *, Status *, bool, REDAWorker *)>
bool readStatus(Endpoint *self, void *record, REDAWorker *worker) {
    return Get(self, static_cast<Status *>(record), false, worker);
}

// Room for the largest status record.
union StatusRecord {
    PRESPublicationMatchStatus matched;
    PRESDeadlineMissedStatus deadline;
    PRESIncompatibleQosStatus incompatible;
    PRESLivelinessLostStatus livelinessLost;
    PRESLivelinessChangedStatus livelinessChanged;
    PRESSampleRejectedStatus rejected;
    PRESSampleLostStatus lost;
};

const StatusRow<PRESPsWriter> kWriterRows[] = {
    {PRES_STATUS_OFFERED_DEADLINE_MISSED, PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED,
     readStatus<PRESPsWriter, PRESOfferedDeadlineMissedStatus, PRESPsWriter_getOfferedDeadlineMissedStatus>},
    {PRES_STATUS_OFFERED_INCOMPATIBLE_QOS, PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS,
     readStatus<PRESPsWriter, PRESOfferedIncompatibleQosStatus, PRESPsWriter_getOfferedIncompatibleQosStatus>},
    {PRES_STATUS_LIVELINESS_LOST, PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST,
     readStatus<PRESPsWriter, PRESLivelinessLostStatus, PRESPsWriter_getLivelinessLostStatus>},
    {PRES_STATUS_PUBLICATION_MATCHED, PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED,
     readStatus<PRESPsWriter, PRESPublicationMatchStatus, PRESPsWriter_getPublicationMatchStatus>},
};

const StatusRow<PRESPsReader> kReaderRows[] = {
    {PRES_STATUS_REQUESTED_DEADLINE_MISSED, PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED,
     readStatus<PRESPsReader, PRESRequestedDeadlineMissedStatus, PRESPsReader_getRequestedDeadlineMissedStatus>},
    {PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS, PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS,
     readStatus<PRESPsReader, PRESRequestedIncompatibleQosStatus, PRESPsReader_getRequestedIncompatibleQosStatus>},
    {PRES_STATUS_SAMPLE_REJECTED, PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED,
     readStatus<PRESPsReader, PRESSampleRejectedStatus, PRESPsReader_getSampleRejectedStatus>},
    {PRES_STATUS_LIVELINESS_CHANGED, PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER,
     readStatus<PRESPsReader, PRESLivelinessChangedStatus, PRESPsReader_getLivelinessChangedStatus>},
    {PRES_STATUS_SAMPLE_LOST, PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST,
     readStatus<PRESPsReader, PRESSampleLostStatus, PRESPsReader_getSampleLostStatus>},
    {PRES_STATUS_SUBSCRIPTION_MATCHED, PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED,
     readStatus<PRESPsReader, PRESSubscriptionMatchStatus, PRESPsReader_getSubscriptionMatchStatus>},
    {PRES_STATUS_DATA_AVAILABLE, PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE, nullptr},
};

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
        REDALeafLock lock(self->mutex);
        if (self->deleted) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
            return false;
        }
        changed = self->statusChanges & mask;
        own = self->listener;
    }
    for (const StatusRow<Endpoint> &row : rows) {
        if ((changed & row.bit) == 0) {
            continue;
        }
        StatusRecord record{};
        if (row.read != nullptr && !row.read(self, &record, worker)) {
            continue;
        }
        PRESPsEndpoint_callListener(self, own, row.bit, row.slot, row.read != nullptr ? &record : nullptr, worker);
    }
    return true;
}

}  // namespace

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
    if ((mask & PRES_STATUS_DATA_ON_READERS) != 0) {
        PRESPsGroup_notifyDataOnReaders(self, worker);
    }
    return true;
}
