// A data reader's listener: the forwarders the core reader calls, which
// hand the event to the application's callbacks in the DDS form.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/DataReaderImpl.h"
#include "src/subscription/ReaderStatusConversion.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// The callbacks as they are now, copied so that none runs under the mutex.
DDS_DataReaderListener listenerOf(DDS_DataReader *reader) {
    // The setter writes under this same mutex, so the copy never mixes callbacks of an old and a
    // new listener. Since the lock ends on return, a callback may itself set or get the listener
    // of its reader without blocking on this mutex.
    std::lock_guard<std::mutex> lock(reader->_listener_mutex);
    return reader->_listener;
}

// Calls member of the reader's listener with the status made by convert.
template <typename Callback, typename Make>
void forward(void *listenerData, DDS_StatusMask statusKind, Callback DDS_DataReaderListener::*member,
             REDAWorker *worker, Make make) {
    auto *reader = static_cast<DDS_DataReader *>(listenerData);
    const DDS_DataReaderListener listener = listenerOf(reader);
    const Callback callback = listener.*member;
    // The core's slots were filled when the listener was set, but the callbacks are read now. If
    // the listener was replaced in between, the new one may lack this callback, and the event is
    // then dropped here.
    if (callback == nullptr) {
        return;
    }
    // The lambda holds this frame's locals by reference, so it is valid only until forward
    // returns. It passes the application's own listener_data, not the listenerData the core handed
    // in, which is the reader.
    DDS_Entity_forwardCallbackI(&reader->_entity, statusKind, DDS_BOOLEAN_FALSE, worker,
                                [&] { make(callback, listener.listener_data, reader); });
}

// This and the forwarders below share one pattern: the status conversion sits inside the lambda,
// so it is not done when forward finds no callback. The callback gets a pointer to a local, which
// it must copy if it wants to keep the status after returning.
void onDeadline(void *data, void *, const void *status, REDAWorker *worker) {
    forward(data, DDS_REQUESTED_DEADLINE_MISSED_STATUS, &DDS_DataReaderListener::on_requested_deadline_missed, worker,
            [&](auto cb, void *ld, DDS_DataReader *r) {
                const auto s = DDS_RequestedDeadlineMissedStatus_from_coreI(
                    *static_cast<const PRESRequestedDeadlineMissedStatus *>(status));
                cb(ld, r, &s);
            });
}

void onIncompatible(void *data, void *, const void *status, REDAWorker *worker) {
    forward(data, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, &DDS_DataReaderListener::on_requested_incompatible_qos,
            worker, [&](auto cb, void *ld, DDS_DataReader *r) {
                // Unlike the other statuses this one carries a sequence that needs finalizing.
                // Zeroing first gives the finalize call defined contents whatever the conversion
                // has filled in.
                DDS_RequestedIncompatibleQosStatus s;
                std::memset(&s, 0, sizeof s);
                // When the conversion fails the application is not called, as the status would be
                // incomplete.
                if (DDS_RequestedIncompatibleQosStatus_from_presentation_status(
                        &s, static_cast<const PRESRequestedIncompatibleQosStatus *>(status)) == DDS_RETCODE_OK) {
                    cb(ld, r, &s);
                }
                // Runs whether or not the callback was called. The policies belong to this frame,
                // so a callback must copy the sequence to keep it.
                DDS_QosPolicyCountSeq_finalize(&s.policies);
            });
}

void onRejected(void *data, void *, const void *status, REDAWorker *worker) {
    forward(data, DDS_SAMPLE_REJECTED_STATUS, &DDS_DataReaderListener::on_sample_rejected, worker,
            [&](auto cb, void *ld, DDS_DataReader *r) {
                const auto s = DDS_SampleRejectedStatus_from_coreI(*static_cast<const PRESSampleRejectedStatus *>(status));
                cb(ld, r, &s);
            });
}

void onLiveliness(void *data, void *, const void *status, REDAWorker *worker) {
    forward(data, DDS_LIVELINESS_CHANGED_STATUS, &DDS_DataReaderListener::on_liveliness_changed, worker,
            [&](auto cb, void *ld, DDS_DataReader *r) {
                const auto s =
                    DDS_LivelinessChangedStatus_from_coreI(*static_cast<const PRESLivelinessChangedStatus *>(status));
                cb(ld, r, &s);
            });
}

void onLost(void *data, void *, const void *status, REDAWorker *worker) {
    forward(data, DDS_SAMPLE_LOST_STATUS, &DDS_DataReaderListener::on_sample_lost, worker,
            [&](auto cb, void *ld, DDS_DataReader *r) {
                const auto s = DDS_SampleLostStatus_from_coreI(*static_cast<const PRESSampleLostStatus *>(status));
                cb(ld, r, &s);
            });
}

void onMatched(void *data, void *, const void *status, REDAWorker *worker) {
    forward(data, DDS_SUBSCRIPTION_MATCHED_STATUS, &DDS_DataReaderListener::on_subscription_matched, worker,
            [&](auto cb, void *ld, DDS_DataReader *r) {
                const auto s =
                    DDS_SubscriptionMatchedStatus_from_coreI(*static_cast<const PRESSubscriptionMatchStatus *>(status));
                cb(ld, r, &s);
            });
}

// The status argument is left unnamed because this callback takes none: the application learns
// only which reader has data.
void onDataAvailable(void *data, void *, const void *, REDAWorker *worker) {
    forward(data, DDS_DATA_AVAILABLE_STATUS, &DDS_DataReaderListener::on_data_available, worker,
            [&](auto cb, void *ld, DDS_DataReader *r) { cb(ld, r); });
}

// Compares the whole structure with the initializer, listener_data included. A listener without
// callbacks whose listener_data differs from the initializer's is therefore not empty, and still
// reaches the core with a table of null slots.
bool isEmpty(const DDS_DataReaderListener &l) {
    const DDS_DataReaderListener none = DDS_DataReaderListener_INITIALIZER;
    return std::memcmp(&l, &none, sizeof l) == 0;
}

}  // namespace

bool DDS_DataReader_set_listenerI(DDS_DataReader *self, const DDS_DataReaderListener *listener, DDS_StatusMask mask) {
    // A null listener becomes the initializer value, which isEmpty recognises below, so passing
    // null removes the listener.
    const DDS_DataReaderListener chosen =
        listener != nullptr ? *listener : DDS_DataReaderListener DDS_DataReaderListener_INITIALIZER;
    {
        // Callbacks and mask change together under the lock, and before the core gets its new
        // table: a forwarder reached through that table already finds the new callbacks. The lock
        // is released before the core is called.
        std::lock_guard<std::mutex> lock(self->_listener_mutex);
        self->_listener = chosen;
        self->_mask = mask;
    }
    // The core then has no table to call through; the mask is still kept in the reader.
    if (isEmpty(chosen)) {
        return PRESPsReader_setListener(self->_reader, nullptr);
    }
    // Only the callbacks the application gave: the others fall through to
    // the subscriber's and the participant's.
    PRESPsEndpointListener core{};
    PRESPsServiceListenerFunction *slots = core.table.slots;
    // Each slot is decided by its own callback. A listener with only on_data_available set fills
    // just the data-available slot with onDataAvailable, and the other six stay null.
    slots[PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED] =
        chosen.on_requested_deadline_missed != nullptr ? onDeadline : nullptr;
    slots[PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS] =
        chosen.on_requested_incompatible_qos != nullptr ? onIncompatible : nullptr;
    slots[PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED] = chosen.on_sample_rejected != nullptr ? onRejected : nullptr;
    slots[PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER] =
        chosen.on_liveliness_changed != nullptr ? onLiveliness : nullptr;
    slots[PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST] = chosen.on_sample_lost != nullptr ? onLost : nullptr;
    slots[PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED] =
        chosen.on_subscription_matched != nullptr ? onMatched : nullptr;
    slots[PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE] = chosen.on_data_available != nullptr ? onDataAvailable : nullptr;
    // Must be the reader itself, since forward casts this pointer back to DDS_DataReader.
    core.table.listenerData = self;
    // The core gets the mask in its own bits, while the reader's _mask keeps the DDS form.
    core.mask = DDS_StatusMask_get_presentation_maskI(mask);
    return PRESPsReader_setListener(self->_reader, &core);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_listener(DDS_DataReader *self,
                                                                 const DDS_DataReaderListener *listener,
                                                                 DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DataReader_set_listener";
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DataReader_set_listenerI(self, listener, mask)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "listener");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_DataReaderListener DDS_DataReader_get_listener(DDS_DataReader *self) {
    // An invalid reader yields the same value as a reader without a listener; only the log tells
    // the two apart.
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, "DDS_DataReader_get_listener", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_DataReaderListener DDS_DataReaderListener_INITIALIZER;
    }
    return listenerOf(self);
}
