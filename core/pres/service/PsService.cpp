// The service's own record: its life (new, enable, shutdown, delete), its
// listener tables and the group counts that guard deletion. What it learns
// of remote endpoints and the plug-ins it holds live in files of their own.
#include "core/pres/service/PsService.h"

#include <atomic>
#include <mutex>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/pres/FailReason.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/pres/service/Monitoring.h"
#include "core/pres/service/PsServiceImpl.h"
#include "core/reda/LockOrder.h"

// Runs one service record from creation to deletion. PRESPsService_new builds it from a property
// and registers it as a child of the participant. Groups are then counted in and out until
// shutdown stops new ones, and PRESPsService_delete goes through once both counts are zero. The
// flags, counts and listener tables are changed under the record's mutex, while the property is
// fixed at creation and read without it. Status callbacks are copied out under the mutex and
// called after it is released.
const PRESPsServiceProperty PRES_PS_SERVICE_PROPERTY_DEFAULT = [] {
    // Value initialization leaves the members not set below zero or NULL, among them participant,
    // so a caller who starts from these defaults must fill that in before PRESPsService_new
    // accepts the record.
    PRESPsServiceProperty p{};
    p.localWriterAllocation = {16, -1, -1};
    p.localReaderAllocation = {16, -1, -1};
    p.localPublisherAllocation = {4, -1, -1};
    p.localSubscriberAllocation = {4, -1, -1};
    p.remoteWriterAllocation = {64, -1, -1};
    p.remoteReaderAllocation = {64, -1, -1};
    p.matchingWriterReaderPairAllocation = {32, -1, 32};
    p.matchingReaderWriterPairAllocation = {32, -1, 32};
    p.readConditionAllocation = {1, -1, -1};
    p.queryConditionAllocation = {1, -1, -1};
    p.remoteTopicQueryAllocation = {1, -1, -1};
    p.localWriterHashBuckets = 4;
    p.localReaderHashBuckets = 4;
    p.localPublisherHashBuckets = 1;
    p.localSubscriberHashBuckets = 1;
    p.remoteWriterHashBuckets = 16;
    p.remoteReaderHashBuckets = 16;
    p.matchingWriterReaderPairHashBuckets = 32;
    p.matchingReaderWriterPairHashBuckets = 32;
    p.remoteTopicQueryHashBuckets = 1;
    p.maxGatherDestinations = 8;
    p.topicDataMaxLength = 256;
    p.publisherGroupDataMaxLength = 256;
    p.subscriberGroupDataMaxLength = 256;
    p.writerUserDataMaxLength = 256;
    p.readerUserDataMaxLength = 256;
    p.contentfilterPropertyMaxLength = 256;
    p.channelSeqMaxLength = 32;
    p.channelFilterExpressionMaxLength = 256;
    p.writerPropertyListMaxLength = 32;
    p.writerPropertyStringMaxLength = 1024;
    p.readerPropertyListMaxLength = 32;
    p.readerPropertyStringMaxLength = 1024;
    p.maxEndpointGroups = 8;
    p.maxEndpointGroupCumulativeCharacters = 1024;
    p.writerDataTagListMaxLength = 0;
    p.writerDataTagStringMaxLength = 0;
    p.readerDataTagListMaxLength = 0;
    p.readerDataTagStringMaxLength = 0;
    p.maxLivelinessLossDetectionPeriod = {60, 0};
    p.userObject = {{0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}};
    return p;
}();

PRESPsService *PRESPsService_new(const PRESPsServiceProperty *property, REDAWorker *) {
    static const char *const METHOD_NAME = "PRESPsService_new";
    if (property == nullptr || property->participant == nullptr) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             property == nullptr ? "property" : "property.participant");
        return nullptr;
    }
    PRESPsService *self = nullptr;
    // The record's own members may throw while they are constructed, so bad_alloc is turned into
    // the same NULL that the check below handles.
    try {
        self = OVXOsapiHeap_new<PRESPsService>("PRESPsService");
    } catch (const std::bad_alloc &) {
        self = nullptr;
    }
    if (self == nullptr) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "service");
        return nullptr;
    }
    self->property = *property;
    // The finalizers are copied and the stored pointer turned to that copy, so the caller's table
    // need not outlive this call. A property read back later therefore points into the service and
    // is good only while the service exists.
    if (property->finalizers != nullptr) {
        self->finalizers = *property->finalizers;
    }
    self->property.finalizers = &self->finalizers;
    // Without a listener the mask in the property is not taken over.
    if (property->listener != nullptr) {
        self->listener = *property->listener;
        self->listenerMask = property->listenerMask;
    }
    // The table was copied above; clearing the pointer keeps PRESPsService_getProperty from
    // handing out the caller's, which may be gone by then.
    self->property.listener = nullptr;
    // Comes after the last step that can fail, so no error path has to undo the registration.
    PRESParticipant_addChild(property->participant, PRES_PARTICIPANT_CHILD_SERVICE);
    return self;
}

bool PRESPsService_delete(PRESPsService *self, std::uint32_t *failReason, REDAWorker *worker) {
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    // A refusal leaves the service as it was, still registered with its participant, so the caller
    // can remove the remaining groups and try again.
    if (!PRESPsService_checkShutdownPrecondition(self, worker)) {
        PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsService_delete", OVX_LOG_DESTRUCTION_FAILURE_s,
                             "service (outstanding groups)");
        return false;
    }
    PRESParticipant_removeChild(self->property.participant, PRES_PARTICIPANT_CHILD_SERVICE);
    // Needs the service's address while the record still exists, so it goes before the heap
    // delete.
    PRESPsRemote_forgetService(self);
    OVXOsapiHeap_delete(self);
    return true;
}

bool PRESPsService_enable(PRESPsService *self, std::uint32_t *failReason, REDAWorker *) {
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Shutdown is final: no function here clears the flag, so a service that was shut down cannot
    // be enabled again. Enabling one that is already enabled succeeds and changes nothing.
    if (self->shutdown) {
        PRESFailReason_set(failReason, PRES_RETCODE_ILLEGAL_STATE);
        return false;
    }
    self->enabled = true;
    return true;
}

bool PRESPsService_isEnabled(const PRESPsService *self) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->enabled;
}

bool PRESPsService_shutdown(PRESPsService *self, std::uint32_t *failReason, REDAWorker *) {
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Both flags change under one lock, so a concurrent enable either comes first and is undone
    // here, or comes later and is refused.
    self->shutdown = true;
    self->enabled = false;
    return true;
}

// The answer holds only for the moment the mutex is held. It stays true afterwards only if
// shutdown ran first, because PRESPsService_addGroupI then refuses new groups.
bool PRESPsService_checkShutdownPrecondition(const PRESPsService *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->writerGroups == 0 && self->readerGroups == 0;
}

bool PRESPsService_getProperty(const PRESPsService *self, PRESPsServiceProperty *property) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    *property = self->property;
    return true;
}

PRESParticipant *PRESPsService_getParticipant(const PRESPsService *self) {
    return self != nullptr ? self->property.participant : nullptr;
}

// Lends the service's own table; the pointer dies with the service.
const PRESPsServiceFinalizerTable *PRESPsService_getFinalizers(const PRESPsService *self) {
    return self != nullptr ? &self->finalizers : nullptr;
}

bool PRESPsService_setListener(PRESPsService *self, const PRESPsServiceListener *listener, std::uint32_t mask,
                               REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // A NULL listener empties every slot and forces the mask to 0, whatever mask was passed.
    self->listener = listener != nullptr ? *listener : PRESPsServiceListener{};
    self->listenerMask = listener != nullptr ? mask : 0;
    return true;
}

std::uint32_t PRESPsService_getListenerMask(const PRESPsService *self) {
    // Read without the mutex, so during a PRESPsService_setListener call it may not yet agree with
    // the table. PRESPsService_getListener returns the two as a consistent pair.
    return self != nullptr ? self->listenerMask.load(std::memory_order_acquire) : 0;
}

// Either output may be NULL when the caller wants only the other. With a NULL service neither is
// written.
void PRESPsService_getListener(const PRESPsService *self, PRESPsServiceListener *listener, std::uint32_t *mask) {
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

void PRESPsService_setSpinPerMicrosecond(PRESPsService *self, std::uint64_t spinCount) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        self->spinPerMicrosecond = spinCount;
    }
}

std::uint64_t PRESPsService_getSpinPerMicrosecond(const PRESPsService *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->spinPerMicrosecond;
}

bool PRESPsService_setStatusListener(PRESPsService *self, const PRESPsServiceStatusListener *listener, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->hasStatusListener = listener != nullptr;
    self->statusListener = listener != nullptr ? *listener : PRESPsServiceStatusListener{};
    return true;
}

bool PRESPsService_hasStatusListener(PRESPsService *self) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->hasStatusListener;
}

namespace {

// Calls the listener's callback (by member) outside the service's mutex.
template <void (*PRESPsServiceStatusListener::*Made)(void *, const void *),
          void (*PRESPsServiceStatusListener::*Gone)(void *, const void *)>
void notifyPair(PRESPsService *self, const void *pair, bool made) {
    if (self == nullptr) {
        return;
    }
    PRESPsServiceStatusListener listener{};
    {
        REDALeafLock lock(self->mutex);
        if (!self->hasStatusListener) {
            return;
        }
        // Copied so that the callback runs without the mutex and may itself call back into the
        // service. A callback can therefore still run just after the listener was replaced, and
        // its data must stay valid that long.
        listener = self->statusListener;
    }
    // The member pointers fixed at compile time pick the slot: for a matching pair, made true
    // gives onNewMatchingPair and false gives onDeletedMatchingPair. A slot left NULL is skipped.
    auto call = made ? listener.*Made : listener.*Gone;
    if (call != nullptr) {
        call(listener.data, pair);
    }
}

}  // namespace

void PRESPsService_notifyMatchingPair(PRESPsService *self, const void *pair, bool made) {
    notifyPair<&PRESPsServiceStatusListener::onNewMatchingPair, &PRESPsServiceStatusListener::onDeletedMatchingPair>(
        self, pair, made);
}

void PRESPsService_notifyWriterLocatorPair(PRESPsService *self, const void *pair, bool made) {
    notifyPair<&PRESPsServiceStatusListener::onNewWriterLocatorPair,
               &PRESPsServiceStatusListener::onDeletedWriterLocatorPair>(self, pair, made);
}

DDS_Long PRESPsService_getMatchedEndpointCountByOid(const PRESPsService *, DDS_UnsignedLong, REDAWorker *) { return 0; }

DDS_Long PRESPsService_getWriterGroupCount(const PRESPsService *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->writerGroups;
}

DDS_Long PRESPsService_getReaderGroupCount(const PRESPsService *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->readerGroups;
}

bool PRESPsService_addGroupI(PRESPsService *self, bool writerGroup) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Tested under the same lock as the increment, so once shutdown has returned neither count can
    // rise. Each true result must be paired with one PRESPsService_removeGroupI call with the same
    // writerGroup value.
    if (self->shutdown) {
        return false;
    }
    ++(writerGroup ? self->writerGroups : self->readerGroups);
    return true;
}

// Works after shutdown too, which is how the counts drain to the zero that deletion waits for.
void PRESPsService_removeGroupI(PRESPsService *self, bool writerGroup) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    DDS_Long &count = writerGroup ? self->writerGroups : self->readerGroups;
    // A removal without a matching add leaves the count at 0. At -1 the test for zero in
    // PRESPsService_checkShutdownPrecondition would fail and block deletion.
    if (count > 0) {
        --count;
    }
}
