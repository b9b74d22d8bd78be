// Writer and publisher listeners: setting and getting them, and the
// forwarding of the core writer's events to the application's callbacks.
// The core chooses, per event, the writer's table, its publisher's or the
// participant's by their masks, and calls it with the writer's area (the
// publisher's) held; each forwarder below works on a copy of the listener.
#include <optional>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/endpoint/PsStatus.h"
#include "src/infrastructure/entity/EntityListenerInstall.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/entity/ListenerEvents.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// Logged by deliver when DDS_Entity_forwardCallbackI reports that it did not run the callback.
const OVXLogMessageTemplate DDS_LOG_CALLBACK_ERROR = {0x020F00C1, "INTERNAL ERROR: user callback not called\n"};
const OVXLogMessageTemplate DDS_LOG_LISTENER_MASK_MISMATCH_ss = {
    0x020F00C2, "DDS_%s is set in status mask, but on_%s in listener is NULL\n"};

// The statuses a listener may ask for, the callback each needs, and their
// names in the mask-mismatch warning.
struct MaskEntry {
    // One or more status bits tested against the mask. The message template adds DDS_ before
    // status and on_ before callback, so the strings in the table leave those prefixes out.
    DDS_StatusMask bit;
    bool (*has)(const DDS_DataWriterListener &);
    const char *status;
    const char *callback;
};

// The member pointer is a template argument, so each instance is an ordinary function whose
// address fits MaskEntry::has.
template <auto Member>
bool has(const DDS_DataWriterListener &l) {
    return l.*Member != nullptr;
}

// The order decides which mismatch is reported when several callbacks are missing. A bit without
// an entry passes the check unseen, so a new status that needs a callback must be added here as
// well as to table(). on_destination_unreachable has no entry because it may be null.
const MaskEntry kMaskEntries[] = {
    {DDS_OFFERED_DEADLINE_MISSED_STATUS, has<&DDS_DataWriterListener::on_offered_deadline_missed>,
     "OFFERED_DEADLINE_MISSED_STATUS", "offered_deadline_missed"},
    {DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, has<&DDS_DataWriterListener::on_offered_incompatible_qos>,
     "OFFERED_INCOMPATIBLE_QOS_STATUS", "offered_incompatible_qos"},
    {DDS_LIVELINESS_LOST_STATUS, has<&DDS_DataWriterListener::on_liveliness_lost>, "LIVELINESS_LOST_STATUS",
     "liveliness_lost"},
    {DDS_PUBLICATION_MATCHED_STATUS, has<&DDS_DataWriterListener::on_publication_matched>, "PUBLICATION_MATCHED_STATUS",
     "publication_matched"},
    {DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS, has<&DDS_DataWriterListener::on_reliable_writer_cache_changed>,
     "RELIABLE_WRITER_CACHE_CHANGED_STATUS", "reliable_writer_cache_changed"},
    {DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, has<&DDS_DataWriterListener::on_reliable_reader_activity_changed>,
     "RELIABLE_READER_ACTIVITY_CHANGED_STATUS", "reliable_reader_activity_changed"},
    {DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS, has<&DDS_DataWriterListener::on_sample_removed>,
     "DATA_WRITER_SAMPLE_REMOVED_STATUS", "sample_removed"},
    {DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS, has<&DDS_DataWriterListener::on_instance_replaced>,
     "DATA_WRITER_INSTANCE_REPLACED_STATUS", "instance_replaced"},
    {DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS, has<&DDS_DataWriterListener::on_application_acknowledgment>,
     "DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS", "application_acknowledgment"},
    {DDS_SERVICE_REQUEST_ACCEPTED_STATUS, has<&DDS_DataWriterListener::on_service_request_accepted>,
     "SERVICE_REQUEST_ACCEPTED_STATUS", "service_request_accepted"},
    {DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS, has<&DDS_DataWriterListener::on_empty_virtual_writer>,
     "DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS", "empty_virtual_writer"},
};

// A publisher's listener has the writer listener's shape.
const DDS_DataWriterListener *asWriterListener(const DDS_PublisherListener *listener) {
    // The cast is also used on the listener passed to setListener. The assertion stops the build
    // when one struct grows alone, but equal size says nothing about member order, so a change to
    // either struct must be made at the same place in the other.
    static_assert(sizeof(DDS_PublisherListener) == sizeof(DDS_DataWriterListener));
    return reinterpret_cast<const DDS_DataWriterListener *>(listener);
}

DDS_DataWriter *writerOfCore(void *coreWriter) {
    // The core's user object is a slot holding the DDS_DataWriter pointer, not the writer itself,
    // hence the extra dereference. A null core writer gives null, which forward passes to its
    // validity check before using any field.
    return coreWriter != nullptr
               ? *static_cast<DDS_DataWriter **>(PRESPsWriter_getUserObject(static_cast<PRESPsWriter *>(coreWriter)))
               : nullptr;
}

// ---- Events --------------------------------------------------------------------------------

using W = DDS_DataWriterListener;
using DeadlineEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED, DDS_OFFERED_DEADLINE_MISSED_STATUS,
                                &W::on_offered_deadline_missed, PRESOfferedDeadlineMissedStatus,
                                DDS_OfferedDeadlineMissed_from_coreI>;
using IncompatibleEvent =
    DDS_IncompatibleListenerEventI<PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS,
                                   DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, &W::on_offered_incompatible_qos,
                                   DDS_OfferedIncompatibleQosStatus, PRESOfferedIncompatibleQosStatus,
                                   DDS_OfferedIncompatibleQosStatus_from_presentation_status>;
using LivelinessLostEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST, DDS_LIVELINESS_LOST_STATUS,
                                &W::on_liveliness_lost, PRESLivelinessLostStatus, DDS_LivelinessLost_from_coreI>;
using MatchedEvent = DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED,
                                                 DDS_PUBLICATION_MATCHED_STATUS, &W::on_publication_matched,
                                                 PRESPublicationMatchStatus, DDS_PublicationMatched_from_coreRefI>;
using ReliableQueueEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_RELIABLE_QUEUE,
                                DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS, &W::on_reliable_writer_cache_changed,
                                PRESReliableQueueStatus, DDS_ReliableWriterCacheChanged_from_coreRefI>;

// The event template wants a converter from the core's status to the application's. Here both are
// the same handle type, so the converter only copies it.
DDS_InstanceHandle_t handleAsGiven(const DDS_InstanceHandle_t &h) { return h; }
using ReaderActivityEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_WRITER,
                                DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, &W::on_reliable_reader_activity_changed,
                                PRESLivelinessChangedStatus, DDS_ReliableReaderActivityChanged_from_coreI>;
using AcknowledgmentEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_APPLICATION_ACKNOWLEDGMENT,
                                DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS, &W::on_application_acknowledgment,
                                PRESAcknowledgmentInfo, DDS_AcknowledgmentInfo_from_coreI>;
using ServiceRequestEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_SERVICE_REQUEST_ACCEPTED,
                                DDS_SERVICE_REQUEST_ACCEPTED_STATUS, &W::on_service_request_accepted,
                                PRESServiceRequestAcceptedStatus, DDS_ServiceRequestAccepted_from_coreI>;
using InstanceReplacedEvent =
    DDS_ConvertedListenerEventI<PRES_PS_SERVICE_LISTENER_ON_INSTANCE_REPLACED, DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS,
                                &W::on_instance_replaced, DDS_InstanceHandle_t, handleAsGiven>;

// The cookie of the write whose sample left the writer's history.
struct SampleRemovedEvent : DDS_ListenerEventI<PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REMOVED,
                                               DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS, &W::on_sample_removed> {
    using Status = DDS_Cookie_t;
    // The cookie is lent from the core's buffer, so it is good only until finish gives it back.
    // deliver calls finish on both paths after make, whether or not the callback ran.
    static bool make(Status *out, const void *core) {
        DDS_Cookie_lend_from_coreI(out, *static_cast<const PRESCookieBuffer *>(core));
        return true;
    }
    static void finish(Status *cookie) { DDS_Cookie_return_to_coreI(cookie); }
};

// A destination the writer's sends cannot reach: the reader's handle as the
// core gives it and the locator. No status bit asks for it, so a listener
// without the callback simply does not take it.
struct DestinationUnreachableEvent
    : DDS_ListenerEventI<PRES_PS_SERVICE_LISTENER_ON_DESTINATION_UNREACHABLE, DDS_WRITER_SERVICE_CALLBACKS_STATUS_BIT,
                         &W::on_destination_unreachable> {
    // deliver reads this when the callback is null and then returns without logging an error.
    static constexpr bool silentWithoutCallback = true;
    // The handle points into the core's event and must not be kept after the callback. The locator
    // is optional so that deliver can create an empty Status first and make can build the lent
    // locator in place once the event is known.
    struct Status {
        const DDS_InstanceHandle_t *handle = nullptr;
        std::optional<DDS_LentLocatorI> locator;
    };
    static bool make(Status *out, const void *core) {
        const auto &event = *static_cast<const PRESDestinationUnreachableEvent *>(core);
        out->handle = &event.readerHandle;
        out->locator.emplace(event.locator);
        return true;
    }
    // Ends the life of the lent locator before deliver goes on to the core calls. Resetting an
    // empty optional does nothing, so this also holds for a Status that make never filled.
    static void finish(Status *s) { s->locator.reset(); }
    // The callback takes the handle and the locator as two arguments, so this event has its own
    // call instead of passing the Status. The locator is dereferenced unchecked, which relies on
    // make having filled it.
    template <typename F>
    static void call(F f, void *listenerData, DDS_DataWriter *writer, const Status *s) {
        f(listenerData, writer, s->handle, &s->locator->value);
    }
};

// Calls the event's callback of the listener copy for the writer.
template <typename Event>
void deliver(const DDS_DataWriterListener &listener, DDS_DataWriter *writer, const void *core, REDAWorker *worker,
             const char *method) {
    // Event supplies the member pointer, the status type, the conversion and the call, so this one
    // body serves every slot of table(). The listener is the caller's copy, and its callback is
    // read once, before any status is built.
    const auto callback = listener.*Event::callback;
    if (callback == nullptr) {
        // set_listener refuses a mask bit whose callback is null, so for events with an entry in
        // kMaskEntries a null here means the core's mask and the listener copy disagree. That is
        // worth an error; the unreachable-destination event is simply dropped.
        if (!Event::silentWithoutCallback) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_FAILURE_TEMPLATE, "user callback not called.");
        }
        return;
    }
    typename Event::Status status{};
    // finish runs even after a failed make, so every event's finish must accept a status that is
    // empty or only partly filled.
    if (!Event::make(&status, core)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "status");
        Event::finish(&status);
        return;
    }
    // The lambda captures the status and the listener by reference, and both live on this stack.
    // It must therefore run before the call returns, not be queued. The recursion flag depends on
    // the status bit, so it is looked up for each event.
    const bool ran = DDS_Entity_forwardCallbackI(
        &writer->_entity, Event::bit, DDS_DataWriter_callback_forbids_recursionI(Event::bit), worker,
        [&] { Event::call(callback, listener.listener_data, writer, &status); });
    // Done before ran is looked at, so that whatever the status borrowed from the core is given
    // back on both outcomes.
    Event::finish(&status);
    // Leaving here skips the consume step, so a change the application was not told about stays
    // pending in the core.
    if (!ran) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_CALLBACK_ERROR, 0);
        return;
    }
    // A callback that ran has taken the change.
    PRESPsWriter_consumeStatus(writer->_writer, DDS_StatusMask_get_presentation_maskI(Event::bit), worker);
    // Consuming comes first, so that the condition is worked out again from a status that no
    // longer holds the change just delivered.
    PRESPsWriter_refreshStatusCondition(writer->_writer, worker);
}

// The core's forwarder of the writer's table (fromPublisher false) or the
// publisher's.
template <typename Event, bool FromPublisher>
void forward(void *, void *coreWriter, const void *status, REDAWorker *worker) {
    // The text is chosen when the template is instantiated, so the log tells which of the two
    // tables the core used.
    static const char *const METHOD_NAME = FromPublisher ? "DDS_Publisher_forward" : "DDS_DataWriter_forward";
    DDS_DataWriter *writer = writerOfCore(coreWriter);
    // The publisher is tested only for its own table, because only then is its listener read
    // below. On failure the event is dropped before the callback, and its status is not consumed.
    if (!DDS_DataWriter_is_validI(writer) || (FromPublisher && writer->_publisher == nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "ddsListener");
        return;
    }
    // The core holds the writer's area: the copy is consistent.
    const DDS_DataWriterListener listener =
        FromPublisher ? *asWriterListener(&writer->_publisher->_listener) : writer->_listener;
    // The copy is passed on, so a change of the stored listener while the callback runs does not
    // affect the call in progress.
    deliver<Event>(listener, writer, status, worker, METHOD_NAME);
}

// Builds the core's callback table. It holds functions only: forward ignores its first argument
// and finds the listener through the writer, so the table does not depend on which listener is
// installed.
template <bool FromPublisher>
PRESPsServiceListener table() {
    // Value initialization clears the slots that are not assigned below. A new event needs its
    // alias or struct above and its slot here; without the slot the core has no forwarder to call
    // for it.
    PRESPsServiceListener t{};
    t.slots[DeadlineEvent::slot] = forward<DeadlineEvent, FromPublisher>;
    t.slots[IncompatibleEvent::slot] = forward<IncompatibleEvent, FromPublisher>;
    t.slots[LivelinessLostEvent::slot] = forward<LivelinessLostEvent, FromPublisher>;
    t.slots[MatchedEvent::slot] = forward<MatchedEvent, FromPublisher>;
    t.slots[ReliableQueueEvent::slot] = forward<ReliableQueueEvent, FromPublisher>;
    t.slots[ReaderActivityEvent::slot] = forward<ReaderActivityEvent, FromPublisher>;
    t.slots[AcknowledgmentEvent::slot] = forward<AcknowledgmentEvent, FromPublisher>;
    t.slots[ServiceRequestEvent::slot] = forward<ServiceRequestEvent, FromPublisher>;
    t.slots[InstanceReplacedEvent::slot] = forward<InstanceReplacedEvent, FromPublisher>;
    t.slots[SampleRemovedEvent::slot] = forward<SampleRemovedEvent, FromPublisher>;
    t.slots[DestinationUnreachableEvent::slot] = forward<DestinationUnreachableEvent, FromPublisher>;
    return t;
}

// Pairs the table for the writer or the publisher with the mask translated to the core's bits. The
// mask the application gave is kept apart, in the entity's _mask.
PRESPsEndpointListener coreListener(bool fromPublisher, DDS_StatusMask mask) {
    return PRESPsEndpointListener{fromPublisher ? table<true>() : table<false>(),
                                  DDS_StatusMask_get_presentation_maskI(mask)};
}

// set_listener of a writer or a publisher: the checks, the callback guard,
// then the core's table and the record's copy under the entity's area.
template <typename Kind, typename Install>
DDS_ReturnCode_t setListener(DDS_Entity *entity, typename Kind::Listener *stored, DDS_StatusMask *storedMask,
                             const typename Kind::Listener *listener, DDS_StatusMask mask, const char *method,
                             Install install) {
    using Listener = typename Kind::Listener;
    OVXOsapiActivityGuard activity(0, "SET LISTENER");
    // Checked before the worker is fetched or anything is changed, so a bad mask leaves the
    // installed listener as it was. An empty mask passes with a warning. The cast serves publisher
    // listeners too, by the shared layout.
    if (listener != nullptr &&
        !DDS_DataWriter_check_listener_maskI(reinterpret_cast<const DDS_DataWriterListener *>(listener), mask,
                                             DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // installListener needs the calling thread's worker; without one nothing has been changed yet
    // and the call ends with an error.
    REDAWorker *worker = ddsparticipant::workerOf(entity->_participant, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // installListener gets the listener and mask and hands the lambda the pair to install. The
    // lambda works from chosen and chosenMask, not from the outer arguments, so that the core and
    // the record receive the same pair.
    return ddsparticipant::installListener<Kind>(entity, worker, kSubmodule, method, listener, mask,
                                                 [&](const Listener *chosen, DDS_StatusMask chosenMask) {
                                                     // The core goes first and the record follows only on
                                                     // success, so after a failure the stored listener
                                                     // and mask still match what the core has. Without a
                                                     // listener the mask becomes 0, whatever the caller
                                                     // passed. For a publisher the install step has
                                                     // already stored the same values, and the
                                                     // assignments below repeat them.
                                                     if (!install(chosen, chosen != nullptr ? chosenMask : 0)) {
                                                         return false;
                                                     }
                                                     *stored = chosen != nullptr ? *chosen : Listener{};
                                                     *storedMask = chosen != nullptr ? chosenMask : 0;
                                                     return true;
                                                 });
}

template <typename Listener>
DDS_ReturnCode_t getListener(DDS_Entity *entity, const Listener *stored, Listener *out, const char *method) {
    OVXOsapiActivityGuard activity(0, "GET LISTENER");
    // The lock is held until return, so the structure is copied as a whole and not halfway through
    // a set_listener that holds the same area.
    DDS_EntityLock locked(entity);
    // On failure out is left untouched, and the by-value getters rely on that.
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    *out = *stored;
    return DDS_RETCODE_OK;
}

}  // namespace

// The initializers are positional and must follow the member order of
// DDS_PublicationMatchedStatus. The counts are neighbours of like kind, so a swapped pair could
// compile unnoticed.
DDS_PublicationMatchedStatus DDS_PublicationMatched_from_coreI(const PRESPublicationMatchStatus *core) {
    return DDS_PublicationMatchedStatus{core->totalCount,         core->totalCountChange, core->currentCount,
                                        core->currentCountChange, core->currentCountPeak, core->lastHandle};
}

// Checks that each requested status in kMaskEntries has a callback. It returns true for a null
// listener, since there is nothing to check.
DDS_Boolean DDS_DataWriter_check_listener_maskI(const DDS_DataWriterListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warnEmpty) {
    static const char *const METHOD_NAME = "DDS_DataWriter_check_listener_maskI";
    if (listener == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // A listener with no status asked for is legal, so this is at most a warning, given only if
    // the caller wants it.
    if (mask == 0) {
        if (warnEmpty) {
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "listener given with an empty status mask");
        }
        return DDS_BOOLEAN_TRUE;
    }
    // The first mismatch ends the loop. With the liveliness-lost and sample-removed bits set and
    // both callbacks null, only on_liveliness_lost is reported, as it stands earlier in the table.
    // Callbacks set without their bit are accepted.
    for (const MaskEntry &e : kMaskEntries) {
        if ((mask & e.bit) != 0 && !e.has(*listener)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LISTENER_MASK_MISMATCH_ss, e.status, e.callback);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Changes the core only. _listener and _mask are left to the caller, unlike in the publisher's
// version below; setListener updates them after this returns true.
bool DDS_DataWriter_install_listenerI(DDS_DataWriter *self, const DDS_DataWriterListener *listener,
                                      DDS_StatusMask mask) {
    const PRESPsEndpointListener core = coreListener(false, mask);
    // Without a listener the core gets null instead of a table with an empty mask.
    return PRESPsWriter_setListener(self->_writer, listener != nullptr ? &core : nullptr);
}

// Installs in the core's writer group and also updates the publisher's own record, so a caller
// other than setListener need not store the values itself.
bool DDS_Publisher_install_listenerI(DDS_Publisher *self, const DDS_PublisherListener *listener, DDS_StatusMask mask) {
    const PRESPsEndpointListener core = coreListener(true, mask);
    // A refusal by the core returns before the record is touched.
    if (!PRESPsWriterGroup_setListener(self->_group, listener != nullptr ? &core : nullptr)) {
        return false;
    }
    // forward copies this field when the core uses the publisher's table, so it must change
    // together with the core's setting. Clearing it leaves no stale callback behind.
    self->_listener = listener != nullptr ? *listener : DDS_PublisherListener{};
    self->_mask = listener != nullptr ? mask : 0;
    return true;
}

// ---- Public operations ----------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_listener(DDS_DataWriter *self,
                                                                  const DDS_DataWriterListener *listener,
                                                                  DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DataWriter_set_listener";
    // The writer must pass this check first, because the next call takes the addresses of its
    // fields.
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setListener<ddshooks::WriterKind>(&self->_entity, &self->_listener, &self->_mask, listener, mask,
                                             METHOD_NAME, [&](const DDS_DataWriterListener *chosen, DDS_StatusMask m) {
                                                 return DDS_DataWriter_install_listenerI(self, chosen, m);
                                             });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_listenerX(DDS_DataWriter *self,
                                                                   DDS_DataWriterListener *listener) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_listenerX";
    // The writer is checked before the output pointer, so with both wrong the writer's failure
    // ends the call.
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(listener, kSubmodule, METHOD_NAME, "listener")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return getListener(&self->_entity, &self->_listener, listener, METHOD_NAME);
}

extern "C" DDS_C_API DDS_DataWriterListener DDS_DataWriter_get_listener(DDS_DataWriter *self) {
    DDS_DataWriterListener listener{};
    // The return code is dropped. After a failure the caller gets the empty listener from above,
    // which looks the same as a writer with no listener; DDS_DataWriter_get_listenerX tells the
    // two apart.
    DDS_DataWriter_get_listenerX(self, &listener);
    return listener;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_listener(DDS_Publisher *self,
                                                                 const DDS_PublisherListener *listener,
                                                                 DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_Publisher_set_listener";
    // The null test stands first, so that the validity check sees only a non-null publisher.
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") || !DDS_Publisher_is_validI(self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setListener<ddshooks::PublisherKind>(&self->_entity, &self->_listener, &self->_mask, listener, mask,
                                                METHOD_NAME,
                                                [&](const DDS_PublisherListener *chosen, DDS_StatusMask m) {
                                                    // The lambda binds the publisher, so that the shared
                                                    // setListener can install without knowing the
                                                    // entity's type.
                                                    return DDS_Publisher_install_listenerI(self, chosen, m);
                                                });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_listenerX(DDS_Publisher *self,
                                                                  DDS_PublisherListener *listener) {
    static const char *const METHOD_NAME = "DDS_Publisher_get_listenerX";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") || !DDS_Publisher_is_validI(self) ||
        DDS_Argument_isMissingI(listener, kSubmodule, METHOD_NAME, "listener")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return getListener(&self->_entity, &self->_listener, listener, METHOD_NAME);
}

extern "C" DDS_C_API DDS_PublisherListener DDS_Publisher_get_listener(DDS_Publisher *self) {
    DDS_PublisherListener listener{};
    // As with the writer, an empty result can mean a failure as well as no listener.
    DDS_Publisher_get_listenerX(self, &listener);
    return listener;
}
