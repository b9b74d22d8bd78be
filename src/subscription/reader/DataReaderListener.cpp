// Reader and subscriber listeners: installing, reading and checking them,
// and the forwarders the core calls, which hand an event to the
// application's callback in the DDS form. The core chooses, per event, the
// reader's table, its subscriber's or the participant's by their masks; the
// forwarders never look at a mask. A subscriber's listener answers for its
// readers' events with the reader as the entity, and alone receives data on
// readers.
#include <mutex>
#include <type_traits>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/EntityListenerInstall.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/entity/ListenerEvents.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/reader/DataReaderRequest.h"
#include "src/subscription/reader/ReaderStatusConversion.h"
#include "src/subscription/SubscriberImpl.h"

namespace {

// Keeps the core's table of forwarders in step with the listener stored in the record, and carries
// core events to that listener. Setting runs from a public set_listener through setListener, which
// checks the mask, to an install function that gives the core its table first and stores the
// listener second. An event enters at forward, which finds the reader behind the core reader and
// copies the listener; deliver then converts the status, runs the callback and consumes the
// status. The stored listener and its mask are the shared state, written under the record's
// listener mutex. DDS_Subscriber_notify_datareaders comes from the other side, asking the core to
// notify each reader in the subscriber's list.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

const OVXLogMessageTemplate DDS_LOG_CALLBACK_ERROR = {0x020F00C1, "INTERNAL ERROR: user callback not called\n"};

// The reader listener's callbacks in the order the mask check tests them,
// with the text it refuses an uncovered bit with.
struct MaskEntry {
    DDS_StatusMask bit;
    // A plain function pointer, because the callbacks have different signatures and their member
    // pointers could not share one array.
    bool (*has)(const DDS_DataReaderListener &);
    const char *message;
};

// Each callback member gets its own instance, yet all have the same signature, which is what lets
// them sit in MaskEntry::has.
template <auto Member>
bool has(const DDS_DataReaderListener &l) {
    return l.*Member != nullptr;
}

// Builds bit, test and text from the same two names so that they cannot drift apart.
// SAMPLE_LOST_STATUS with on_sample_lost gives the bit DDS_SAMPLE_LOST_STATUS, a test of that
// member, and a text naming both.
#define DDS_READER_MASK_ENTRY(BIT, MEMBER)                                              \
    {                                                                                   \
        DDS_##BIT, has<&DDS_DataReaderListener::MEMBER>,                                \
            "DDS_" #BIT " is set in status mask, but " #MEMBER " in listener is NULL\n" \
    }
// The order decides which gap is logged: with the deadline and sample lost callbacks both missing,
// only the deadline is reported. A bit without an entry passes unchecked, so a new reader status
// needs a line here. Data on readers is left to the subscriber's own check.
const MaskEntry kMaskEntries[] = {
    DDS_READER_MASK_ENTRY(REQUESTED_DEADLINE_MISSED_STATUS, on_requested_deadline_missed),
    DDS_READER_MASK_ENTRY(REQUESTED_INCOMPATIBLE_QOS_STATUS, on_requested_incompatible_qos),
    DDS_READER_MASK_ENTRY(SAMPLE_REJECTED_STATUS, on_sample_rejected),
    DDS_READER_MASK_ENTRY(LIVELINESS_CHANGED_STATUS, on_liveliness_changed),
    DDS_READER_MASK_ENTRY(DATA_AVAILABLE_STATUS, on_data_available),
    DDS_READER_MASK_ENTRY(SUBSCRIPTION_MATCHED_STATUS, on_subscription_matched),
    DDS_READER_MASK_ENTRY(SAMPLE_LOST_STATUS, on_sample_lost),
};
#undef DDS_READER_MASK_ENTRY

// What every mask check accepts at once: no listener, or an empty mask
// (warned about when asked).
bool acceptedAtOnce(const void *listener, DDS_StatusMask mask, DDS_Boolean warnEmpty, const char *method) {
    // The warning does not alter the answer: an empty mask is still accepted.
    if (warnEmpty && listener != nullptr && mask == 0) {
        DDSLog_warn(kSubmodule, method, OVX_LOG_ANY_s, "listener given with an empty status mask\n");
    }
    // When this is false, the listener is not NULL and the mask has at least one bit; both mask
    // checks rely on that to dereference the listener without testing it again.
    return listener == nullptr || mask == 0;
}

// ---- Events --------------------------------------------------------------------------------

using R = DDS_DataReaderListener;
using DeadlineEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED,
                                DDS_REQUESTED_DEADLINE_MISSED_STATUS, &R::on_requested_deadline_missed,
                                PRESRequestedDeadlineMissedStatus, DDS_RequestedDeadlineMissedStatus_from_coreI>;
using IncompatibleEvent =
    DDS_IncompatibleListenerEventI<PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS,
                                   DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, &R::on_requested_incompatible_qos,
                                   DDS_RequestedIncompatibleQosStatus, PRESRequestedIncompatibleQosStatus,
                                   DDS_RequestedIncompatibleQosStatus_from_presentation_status>;
using RejectedEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED, DDS_SAMPLE_REJECTED_STATUS,
                                &R::on_sample_rejected, PRESSampleRejectedStatus, DDS_SampleRejectedStatus_from_coreI>;
using LivelinessEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER, DDS_LIVELINESS_CHANGED_STATUS,
                                &R::on_liveliness_changed, PRESLivelinessChangedStatus,
                                DDS_LivelinessChangedStatus_from_coreI>;
using LostEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST, DDS_SAMPLE_LOST_STATUS, &R::on_sample_lost,
                                PRESSampleLostStatus, DDS_SampleLostStatus_from_coreI>;
using MatchedEvent = DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED,
                                                 DDS_SUBSCRIPTION_MATCHED_STATUS, &R::on_subscription_matched,
                                                 PRESSubscriptionMatchStatus, DDS_SubscriptionMatchedStatus_from_coreI>;

// Data available carries no status.
struct DataAvailableEvent {
    // Has the members that forward, deliver and table expect of an event type (slot, bit,
    // callback, Status, make, finish), so data available takes the same path as the events with a
    // status.
    static constexpr PRESPsServiceListenerSlot slot = PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE;
    static constexpr DDS_StatusMask bit = DDS_DATA_AVAILABLE_STATUS;
    static constexpr auto callback = &DDS_DataReaderListener::on_data_available;
    // Empty, but needed: deliver declares an Event::Status for whatever event it handles.
    struct Status {};
    // Cannot fail and never looks at the core's status pointer.
    static bool make(Status *, const void *) { return true; }
    static void finish(Status *) {}
};

// Runs call between the callback record's set and clear. A refused set is
// logged and the callback still runs, but only a record that was set is
// cleared: an enclosing callback's record stays as it was.
template <typename Call>
void runCallback(DDS_Entity *entity, DDS_StatusMask bit, REDAWorker *worker, const char *method, Call call) {
    // The result is kept because it decides two things: whether to log now, and whether there is a
    // record of our own to clear after the callback.
    const bool recorded = DDS_Entity_set_callback_infoI(entity, bit, DDS_BOOLEAN_FALSE, worker) != DDS_BOOLEAN_FALSE;
    if (!recorded) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_CALLBACK_ERROR, 0);
    }
    call();
    if (recorded) {
        DDS_Entity_clear_callback_infoI(entity, worker);
    }
}

template <typename Event>
void deliver(const DDS_DataReaderListener &listener, DDS_DataReader *reader, const void *core, REDAWorker *worker,
             const char *method) {
    // Event::callback is a pointer to member, so this picks the event's function out of the copied
    // listener.
    const auto callback = listener.*Event::callback;
    // The mask was checked when the listener was set, but the core's table and the stored listener
    // change in two separate steps, so the pointer is tested again before use. Returning here
    // leaves the status unconsumed in the core.
    if (callback == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILURE_TEMPLATE, "user callback not called.");
        return;
    }
    typename Event::Status status{};
    // A failed make may have filled part of the status, so finish runs on this path too. The
    // finish of an event type must therefore cope with a status that is only zeroed or half made.
    if (!Event::make(&status, core)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, "status");
        Event::finish(&status);
        return;
    }
    // The callback record is set on the reader's entity even when the callback belongs to the
    // subscriber's listener, as the reader is the entity the callback is given.
    runCallback(&reader->_entity, Event::bit, worker, method, [&] {
        // The choice has to be made at compile time: the data available callback takes two
        // arguments and the others three, so an ordinary if would not compile.
        if constexpr (std::is_same_v<Event, DataAvailableEvent>) {
            callback(listener.listener_data, reader);
        } else {
            callback(listener.listener_data, reader, &status);
        }
    });
    // What the status holds is released as soon as the callback is back, so the application may
    // use the status pointer only during the call and must copy what it wants to keep.
    Event::finish(&status);
    // A callback that ran has taken the change.
    PRESPsReader_consumeStatus(reader->_reader, DDS_StatusMask_get_presentation_maskI(Event::bit), worker);
}

// From the core reader to its DDS record, or NULL when there is none or it is not live.
DDS_DataReader *readerOfCore(void *coreReader) {
    void *area = coreReader != nullptr ? PRESPsReader_getUserObject(static_cast<PRESPsReader *>(coreReader)) : nullptr;
    // The user object area holds a pointer to the record, not the record itself, hence the extra
    // dereference. NULL falls through to the validity check, which refuses it.
    DDS_DataReader *reader = area != nullptr ? *static_cast<DDS_DataReader **>(area) : nullptr;
    return DDS_DataReader_is_validI(reader, nullptr) ? reader : nullptr;
}

// The return value is copied before the lock is released, so callback and listener_data come from
// the same listener even if another thread is replacing it.
DDS_DataReaderListener readerListenerOf(DDS_DataReader *reader) {
    std::lock_guard<std::mutex> lock(reader->_listener_mutex);
    return reader->_listener;
}

// Copies the whole subscriber listener under the subscriber's mutex, including the reader
// callbacks nested in it.
DDS_SubscriberListener subscriberListenerOf(DDS_Subscriber *subscriber) {
    std::lock_guard<std::mutex> lock(subscriber->_listener_mutex);
    return subscriber->_listener;
}

// The forwarder of the reader's table (FromSubscriber false) or the
// subscriber's: the callbacks as they are now, run without the mutex.
template <typename Event, bool FromSubscriber>
void forward(void *, void *coreReader, const void *status, REDAWorker *worker) {
    // Each instance has its own name, so a log line tells which of the two tables the event came
    // through.
    static const char *const METHOD_NAME = FromSubscriber ? "DDS_Subscriber_forward" : "DDS_DataReader_forward";
    DDS_DataReader *reader = readerOfCore(coreReader);
    if (reader == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Only the source of the callbacks differs between the two tables. Since this is a copy, a
    // callback may set a new listener without disturbing the one being run.
    const DDS_DataReaderListener listener =
        FromSubscriber ? subscriberListenerOf(reader->_subscriber).as_datareaderlistener : readerListenerOf(reader);
    deliver<Event>(listener, reader, status, worker, METHOD_NAME);
}

// Not an instance of forward, because the core passes a reader group here and not a reader. The
// subscriber is found in the same way, through a pointer held in the group's user object area.
void forwardDataOnReaders(void *, void *coreGroup, const void *, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Subscriber_forward_onDataOnReaders";
    void *area =
        coreGroup != nullptr ? PRESPsReaderGroup_getUserObject(static_cast<PRESPsReaderGroup *>(coreGroup)) : nullptr;
    DDS_Subscriber *subscriber = area != nullptr ? *static_cast<DDS_Subscriber **>(area) : nullptr;
    if (!DDS_Subscriber_is_validI(subscriber, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    const DDS_SubscriberListener listener = subscriberListenerOf(subscriber);
    // Tested before the callback record is set, so this early return has nothing to clear.
    if (listener.on_data_on_readers == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILURE_TEMPLATE, "user callback not called.");
        return;
    }
    // Unlike the reader events, a refused record calls nothing.
    if (!DDS_Entity_set_callback_infoI(&subscriber->_entity, DDS_DATA_ON_READERS_STATUS, DDS_BOOLEAN_FALSE, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CALLBACK_ERROR, 0);
        return;
    }
    // The nested reader listener holds the listener_data used here, so one pointer serves both the
    // subscriber's callback and the reader callbacks. Unlike deliver, this forwarder consumes no
    // status afterwards.
    listener.on_data_on_readers(listener.as_datareaderlistener.listener_data, subscriber);
    DDS_Entity_clear_callback_infoI(&subscriber->_entity, worker);
}

// The core has a slot for this event, but no event type above maps it to an application callback.
// The slot gets a function that drops the event instead of staying empty.
void ignoreLivelinessUpdated(void *, void *, const void *, REDAWorker *) {}

// Builds the core's table for a reader (false) or a subscriber (true); the flag also selects the
// forward instances, and so whose listener is read when an event comes.
template <bool FromSubscriber>
PRESPsServiceListener table() {
    // Starts with all slots empty, so a slot not assigned below stays that way.
    PRESPsServiceListener t{};
    // The same event type supplies both slot and forwarder, which keeps an event's status from
    // reaching the conversion of another.
    t.slots[DeadlineEvent::slot] = forward<DeadlineEvent, FromSubscriber>;
    t.slots[IncompatibleEvent::slot] = forward<IncompatibleEvent, FromSubscriber>;
    t.slots[RejectedEvent::slot] = forward<RejectedEvent, FromSubscriber>;
    t.slots[LivelinessEvent::slot] = forward<LivelinessEvent, FromSubscriber>;
    t.slots[LostEvent::slot] = forward<LostEvent, FromSubscriber>;
    t.slots[MatchedEvent::slot] = forward<MatchedEvent, FromSubscriber>;
    t.slots[DataAvailableEvent::slot] = forward<DataAvailableEvent, FromSubscriber>;
    t.slots[PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_UPDATED] = ignoreLivelinessUpdated;
    // A reader's table leaves this slot empty, as DDS_DataReaderListener has no such callback.
    if constexpr (FromSubscriber) {
        t.slots[PRES_PS_SERVICE_LISTENER_ON_DATA_ON_READERS] = forwardDataOnReaders;
    }
    return t;
}

// ---- Setting and reading -------------------------------------------------------------------

// set_listener of a reader or a subscriber: the mask check, the callback
// guard, then install (the core's table and the record's copy) under the
// entity's lock.
template <typename Kind, typename Check, typename Install>
DDS_ReturnCode_t setListener(DDS_Entity *entity, const char *method, const typename Kind::Listener *listener,
                             DDS_StatusMask mask, Check check, Install install) {
    // Without a worker nothing has been checked or changed yet, so the listener in place stays.
    REDAWorker *worker = ddsparticipant::workerOf(entity->_participant, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "SET LISTENER");
    // The check comes before installListener, so a mask that names a missing callback is refused
    // with the old listener still in force.
    if (!check()) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Kind selects the listener type and the rules for the entity; the install callback passed on
    // does the actual change.
    return ddsparticipant::installListener<Kind>(entity, worker, kSubmodule, method, listener, mask, install);
}

template <typename Listener>
DDS_ReturnCode_t getListener(std::mutex *mutex, const Listener *stored, Listener *out) {
    OVXOsapiActivityGuard activity(0, "GET LISTENER");
    // An install takes the same mutex, so the copy cannot mix a new callback with the old
    // listener_data.
    std::lock_guard<std::mutex> lock(*mutex);
    *out = *stored;
    return DDS_RETCODE_OK;
}

}  // namespace

DDS_Boolean DDS_DataReader_check_listener_maskI(const DDS_DataReaderListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warnEmpty) {
    static const char *const METHOD_NAME = "DDS_DataReader_check_listener_maskI";
    if (acceptedAtOnce(listener, mask, warnEmpty, METHOD_NAME)) {
        return DDS_BOOLEAN_TRUE;
    }
    for (const MaskEntry &e : kMaskEntries) {
        // Only a bit without its callback is an error; a callback whose bit is not set is
        // accepted. With the bits for sample rejected and sample lost but only on_sample_rejected
        // given, the first entry passes, the second logs its text and the answer is false.
        if ((mask & e.bit) != 0 && !e.has(*listener)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE, e.message);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Subscriber_check_listener_maskI(const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warnEmpty) {
    static const char *const METHOD_NAME = "DDS_Subscriber_check_listener_maskI";
    if (acceptedAtOnce(listener, mask, warnEmpty, METHOD_NAME)) {
        return DDS_BOOLEAN_TRUE;
    }
    // Tested before the reader callbacks, so when several are missing this is the one logged.
    if ((mask & DDS_DATA_ON_READERS_STATUS) != 0 && listener->on_data_on_readers == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                         "DDS_DATA_ON_READERS_STATUS is set in status mask, but on_data_on_readers in listener is "
                         "NULL\n");
        return DDS_BOOLEAN_FALSE;
    }
    // The other bits are checked by the reader's rules on the nested listener. The data on readers
    // bit has no entry there and is ignored. No warning is asked for, since the mask cannot be
    // empty at this point.
    return DDS_DataReader_check_listener_maskI(&listener->as_datareaderlistener, mask, DDS_BOOLEAN_FALSE);
}

// A refused change leaves table, mask and stored listener as they were.
bool DDS_DataReader_install_listenerI(DDS_DataReader *self, const DDS_DataReaderListener *listener,
                                      DDS_StatusMask mask) {
    // The table is built even for a NULL listener, but then the core is given NULL in its place.
    const PRESPsEndpointListener core{table<false>(), DDS_StatusMask_get_presentation_maskI(mask)};
    // The core goes first because it is the step that can refuse. Storing first would leave a
    // listener in the record that the core never accepted.
    if (!PRESPsReader_setListener(self->_reader, listener != nullptr ? &core : nullptr)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->_listener_mutex);
    // Removing a listener stores an empty one and a mask of 0 whatever mask was passed, so a mask
    // given along with NULL leaves no trace.
    self->_listener = listener != nullptr ? *listener : DDS_DataReaderListener{};
    self->_mask = listener != nullptr ? mask : 0;
    return true;
}

// The same order as for a reader: core first, then the record. The table goes to the core's reader
// group and has the data on readers slot as well.
bool DDS_Subscriber_install_listenerI(DDS_Subscriber *self, const DDS_SubscriberListener *listener,
                                      DDS_StatusMask mask) {
    const PRESPsEndpointListener core{table<true>(), DDS_StatusMask_get_presentation_maskI(mask)};
    if (!PRESPsReaderGroup_setListener(self->_group, listener != nullptr ? &core : nullptr)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->_listener_mutex);
    self->_listener = listener != nullptr ? *listener : DDS_SubscriberListener{};
    self->_mask = listener != nullptr ? mask : 0;
    return true;
}

// ---- Public operations ----------------------------------------------------------------------

// Callbacks that do nothing, for listeners that take a status without
// acting on it.
extern "C" DDS_C_API void DDS_DataReaderListener_on_requested_deadline_missed_noop(
    void *, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *) {}
// Since these are real functions and not NULL, a listener that uses them passes the mask check for
// their bits.
extern "C" DDS_C_API void DDS_DataReaderListener_on_requested_incompatible_qos_noop(
    void *, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *) {}
extern "C" DDS_C_API void DDS_DataReaderListener_on_sample_rejected_noop(void *, DDS_DataReader *,
                                                                         const DDS_SampleRejectedStatus *) {}
extern "C" DDS_C_API void DDS_DataReaderListener_on_liveliness_changed_noop(void *, DDS_DataReader *,
                                                                            const DDS_LivelinessChangedStatus *) {}
// Doing nothing still counts as a callback that ran: deliver consumes the data available status
// after it as after any other.
extern "C" DDS_C_API void DDS_DataReaderListener_on_data_available_noop(void *, DDS_DataReader *) {}
extern "C" DDS_C_API void DDS_DataReaderListener_on_subscription_matched_noop(void *, DDS_DataReader *,
                                                                              const DDS_SubscriptionMatchedStatus *) {}
extern "C" DDS_C_API void DDS_DataReaderListener_on_sample_lost_noop(void *, DDS_DataReader *,
                                                                     const DDS_SampleLostStatus *) {}
// It does not call DDS_Subscriber_notify_datareaders either, so an application using it must do so
// itself if it wants its readers notified that way.
extern "C" DDS_C_API void DDS_SubscriberListener_on_data_on_readers_noop(void *, DDS_Subscriber *) {}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_listener(DDS_DataReader *self,
                                                                  const DDS_DataReaderListener *listener,
                                                                  DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DataReader_set_listener";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The install lambda uses the listener and mask handed to it, not the caller's own, because
    // installListener decides which pair is put in place.
    return setListener<ddshooks::ReaderKind>(
        &self->_entity, METHOD_NAME, listener, mask,
        [&] { return DDS_DataReader_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE; },
        [&](const DDS_DataReaderListener *chosen, DDS_StatusMask m) {
            return DDS_DataReader_install_listenerI(self, chosen, m);
        });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_listenerX(DDS_DataReader *self,
                                                                   DDS_DataReaderListener *listener) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_listenerX";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(listener, kSubmodule, METHOD_NAME, "listener")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The copy is made under the reader's listener mutex by the helper shared with the subscriber.
    return getListener(&self->_listener_mutex, &self->_listener, listener);
}

extern "C" DDS_C_API DDS_DataReaderListener DDS_DataReader_get_listener(DDS_DataReader *self) {
    DDS_DataReaderListener listener{};
    // The return code is dropped, so a reader that is not live gives the same empty listener as a
    // reader without one. A caller that must tell them apart needs DDS_DataReader_get_listenerX.
    DDS_DataReader_get_listenerX(self, &listener);
    return listener;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_listener(DDS_Subscriber *self,
                                                                  const DDS_SubscriberListener *listener,
                                                                  DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_Subscriber_set_listener";
    if (DDS_Subscriber_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // As for a reader, with the subscriber's kind, check and install; the check also covers the
    // reader callbacks nested in the listener.
    return setListener<ddshooks::SubscriberKind>(
        &self->_entity, METHOD_NAME, listener, mask,
        [&] { return DDS_Subscriber_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE; },
        [&](const DDS_SubscriberListener *chosen, DDS_StatusMask m) {
            return DDS_Subscriber_install_listenerI(self, chosen, m);
        });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_listenerX(DDS_Subscriber *self,
                                                                   DDS_SubscriberListener *listener) {
    static const char *const METHOD_NAME = "DDS_Subscriber_get_listenerX";
    if (DDS_Subscriber_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(listener, kSubmodule, METHOD_NAME, "listener")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return getListener(&self->_listener_mutex, &self->_listener, listener);
}

extern "C" DDS_C_API DDS_SubscriberListener DDS_Subscriber_get_listener(DDS_Subscriber *self) {
    DDS_SubscriberListener listener{};
    // On failure the listener stays empty, just as when none is installed;
    // DDS_Subscriber_get_listenerX reports the difference.
    DDS_Subscriber_get_listenerX(self, &listener);
    return listener;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_notify_datareaders(DDS_Subscriber *self) {
    static const char *const METHOD_NAME = "DDS_Subscriber_notify_datareaders";
    if (DDS_Subscriber_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "NOTIFY READERS");
    // Asked before the entity lock is taken, so a refusal returns with nothing to release and no
    // reader notified.
    if (const DDS_ReturnCode_t refused = ddsreader::callable(&self->_entity, self->_enabled, METHOD_NAME, worker);
        refused != DDS_RETCODE_OK) {
        return refused;
    }
    // The entity lock keeps the readers from going while they are told; it
    // is the area their callbacks hold anyway, so a callback may take or
    // delete its reader.
    DDS_EntityLock locked(&self->_entity);
    // The list of readers is walked only with the lock held; without it a reader could be removed
    // in the middle of the walk.
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    for (DDS_DataReaderImpl *reader = self->_readers; reader != nullptr;) {
        // Read before the reader is notified, because a callback may delete that reader and its
        // _next with it.
        DDS_DataReaderImpl *const next = reader->_next;
        PRESPsReader_notifyDataAvailable(reader->_reader, worker);
        reader = next;
    }
    // Notifying reports no result per reader, so an empty list also ends in OK.
    return DDS_RETCODE_OK;
}
