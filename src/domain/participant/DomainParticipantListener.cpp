// The participant's listener: the check of a listener against a mask,
// setting and getting it, and the forwarders through which the core hands
// a topic, writer or reader event to it when neither the entity nor its
// group listens for that status.
//
// The stored record is guarded by the participant's listener mutex (a leaf
// lock): each forwarder copies it and calls the application without any
// lock of this library held.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/endpoint/PsStatus.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/reader/ReaderStatusConversion.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/topic/TopicImpl.h"
#include "src/infrastructure/entity/Entity.h"

using ddsparticipant::kSubmodule;

// Carries events from the core to the application's participant listener. Setting a listener
// checks it against the mask, lets the factory's hooks adjust it under the entity lock, installs
// two function tables in the core and then stores the record. For an event, a table entry finds
// the DDS entity behind the core object, copies the stored record, converts the core status and
// runs the callback through the guard; the writer and reader entries then consume the status. The
// assert stops the build when the listener's size changes, because these parts are addressed
// separately below.
static_assert(sizeof(DDS_DomainParticipantListener) == 28 * sizeof(void *),
              "the participant listener's data, topic, publisher and subscriber parts and its own callback");

namespace {

// Logged when a callback is missing and also when the guard did not run one.
const OVXLogMessageTemplate kCallbackNotCalled = {0x020F00D1, "INTERNAL ERROR: user callback not called\n"};

// Returning by value ends the lock before any callback runs. std::mutex is not recursive, so a
// callback that sets or reads the participant's listener would deadlock if it were still held. A
// forwarder keeps working on its copy even when another record is stored meanwhile.
DDS_DomainParticipantListener storedListener(DDS_DomainParticipant *p) {
    std::lock_guard<std::mutex> lock(*p->life.listener_mutex);
    return p->life.listener;
}

void logNotCalled(const char *method) {
    DDSLog_exception(kSubmodule, method, OVX_LOG_FAILURE_TEMPLATE, "user callback not called.");
}

// Runs the callback with the worker bound to the thread and the callback
// recorded on it, so that the guard refuses what may not be called from
// inside.
template <typename Call>
bool runGuarded(DDS_DomainParticipant *p, DDS_Entity *entity, DDS_StatusMask bit, REDAWorker *worker, Call call) {
    // Bound before the callback, because operations the application calls from inside it look up
    // their worker by thread.
    DDS_DomainParticipant_set_workerI(p, worker);
    // False means the callback did not run, and callers must then leave the status unconsumed.
    // Whether recursion is forbidden is derived from the status bit, for reader and topic events
    // as well as for writer events.
    if (!DDS_Entity_forwardCallbackI(entity, bit, DDS_DataWriter_callback_forbids_recursionI(bit), worker, call)) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantListener_forward", kCallbackNotCalled, 0);
        return false;
    }
    return true;
}

// ---- The writer and reader sides -------------------------------------------------------------

struct WriterSide {
    using Entity = DDS_DataWriter;
    using Part = DDS_PublisherListener;
    static constexpr const char *METHOD_NAME = "DDS_DomainParticipantListener_forward_writer";
    static DDS_DataWriter *entityOf(void *core) {
        if (core == nullptr) {
            return nullptr;
        }
        // The core writer's user object holds a pointer to the DDS writer, not the writer itself,
        // hence the extra dereference. A writer that fails the validity check turns into NULL, and
        // forward drops the event.
        auto *w = *static_cast<DDS_DataWriter **>(PRESPsWriter_getUserObject(static_cast<PRESPsWriter *>(core)));
        return DDS_DataWriter_is_validI(w) ? w : nullptr;
    }
    // A callback that ran has taken the change.
    static void consume(DDS_DataWriter *w, DDS_StatusMask bit, REDAWorker *worker) {
        // The core numbers its status bits differently from DDS, so the mask has to be translated
        // before the core is told what to clear.
        PRESPsWriter_consumeStatus(w->_writer, DDS_StatusMask_get_presentation_maskI(bit), worker);
    }
    static const Part &part(const DDS_DomainParticipantListener &l) { return l.publisher; }
};

// Offers the same member names as WriterSide, since forward is written once against Entity, Part,
// METHOD_NAME, entityOf, consume and part. A member renamed on one side has to be renamed on the
// other.
struct ReaderSide {
    using Entity = DDS_DataReader;
    using Part = DDS_DataReaderListener;
    static constexpr const char *METHOD_NAME = "DDS_DomainParticipantListener_forward_reader";
    static DDS_DataReader *entityOf(void *core) {
        if (core == nullptr) {
            return nullptr;
        }
        auto *r = *static_cast<DDS_DataReader **>(PRESPsReader_getUserObject(static_cast<PRESPsReader *>(core)));
        return DDS_DataReader_is_validI(r, nullptr) ? r : nullptr;
    }
    static void consume(DDS_DataReader *r, DDS_StatusMask bit, REDAWorker *worker) {
        PRESPsReader_consumeStatus(r->_reader, DDS_StatusMask_get_presentation_maskI(bit), worker);
    }
    // The subscriber listener wraps a reader listener, so the reader callbacks and their
    // listener_data lie one level deeper than the writer's.
    static const Part &part(const DDS_DomainParticipantListener &l) { return l.subscriber.as_datareaderlistener; }
};

// ---- Status conversions: each hands the DDS status to `call`, or answers false -----------------

template <typename Core, auto Convert>
struct Converted {
    template <typename Call>
    static bool with(const void *core, Call call) {
        const auto status = Convert(*static_cast<const Core *>(core));
        // The status is a local of this function, so the pointer is good only during the callback;
        // an application that wants the values later has to copy them.
        call(&status);
        return true;
    }
};

// The policy counts are owned by the status for the callback's duration.
template <typename Status, auto FromCore>
struct Incompatible {
    template <typename Call>
    static bool with(const void *core, Call call) {
        Status status;
        std::memset(&status, 0, sizeof status);
        // Initialised before the conversion so that the finalize below has a proper sequence to
        // work on even when the conversion fails.
        DDS_QosPolicyCountSeq_initialize(&status.policies);
        const bool made = FromCore(&status, static_cast<const PRESIncompatibleQosStatus *>(core)) == DDS_RETCODE_OK;
        if (made) {
            call(&status);
        }
        // Runs after the callback and on the failure path too, so the policy counts are released
        // on both and must not be kept by the application.
        DDS_QosPolicyCountSeq_finalize(&status.policies);
        return made;
    }
};

// For an event that carries no data. The empty argument list makes forward call the callback with
// just listener_data and the entity.
struct NoStatus {
    template <typename Call>
    static bool with(const void *, Call call) {
        call();
        return true;
    }
};

// Passes the core's pointer straight through without a copy, so the slot using it must be one
// whose status is an instance handle.
struct HandleAsGiven {
    template <typename Call>
    static bool with(const void *core, Call call) {
        call(static_cast<const DDS_InstanceHandle_t *>(core));
        return true;
    }
};

struct LentCookie {
    template <typename Call>
    static bool with(const void *core, Call call) {
        DDS_Cookie_t cookie;
        // The cookie borrows the core's buffer instead of copying it. It has to be returned after
        // the callback, not before, and the application must copy the bytes it wants to keep.
        DDS_Cookie_lend_from_coreI(&cookie, *static_cast<const PRESCookieBuffer *>(core));
        call(&cookie);
        DDS_Cookie_return_to_coreI(&cookie);
        return true;
    }
};

// The reader's handle as the core gives it and the destination's locator;
// no status bit asks for the event, so a missing callback goes unlogged.
struct UnreachableDestination {
    // forward tests whether this member exists, not its value, so setting it to false would still
    // suppress the log; remove it to get the log back.
    static constexpr bool silentWithoutCallback = true;
    template <typename Call>
    static bool with(const void *core, Call call) {
        const auto &event = *static_cast<const PRESDestinationUnreachableEvent *>(core);
        // The lent locator stays alive until this function returns, which covers the callback that
        // receives a pointer into it.
        const DDS_LentLocatorI locator(event.locator);
        call(&event.readerHandle, &locator.value);
        return true;
    }
};

// One service-table forwarder: the entity behind the core object, the
// callback of its side's part of the participant's listener, the status.
template <typename Side, auto Member, DDS_StatusMask Bit, typename Conversion>
void forward(void *, void *core, const void *status, REDAWorker *worker) {
    // An event whose entity is gone or not valid is dropped without a log entry.
    typename Side::Entity *entity = Side::entityOf(core);
    if (entity == nullptr) {
        return;
    }
    DDS_DomainParticipant *p = entity->_entity._participant;
    // The copy must live to the end of the function: part refers into it, and the callback below
    // reads listener_data through part.
    const DDS_DomainParticipantListener listener = storedListener(p);
    const typename Side::Part &part = Side::part(listener);
    const auto callback = part.*Member;
    if (callback == nullptr) {
        // The participant's mask asked for the status.
        if constexpr (!requires { Conversion::silentWithoutCallback; }) {
            logNotCalled(Side::METHOD_NAME);
        }
        return;
    }
    // The conversion decides how many pointers the lambda receives, and they follow listener_data
    // and the entity. NoStatus gives none, so on_data_available gets two arguments;
    // UnreachableDestination gives the handle and the locator, so its callback gets four.
    const bool made = Conversion::with(status, [&](const auto *...converted) {
        if (runGuarded(p, &entity->_entity, Bit, worker, [&] { callback(part.listener_data, entity, converted...); })) {
            // Reached only when the callback ran. A refused callback leaves the change in the core
            // instead of losing it.
            Side::consume(entity, Bit, worker);
        }
    });
    // Tells of a failed conversion, which among the conversions above only Incompatible can
    // report. A callback refused by the guard does not come here, since runGuarded has logged it.
    if (!made) {
        DDSLog_exception(kSubmodule, Side::METHOD_NAME, DDS_LOG_GET_FAILURE_s, "status");
    }
}

// Accepts the event and drops it: nothing is converted, logged or consumed.
void forwardLivelinessUpdated(void *, void *, const void *, REDAWorker *) {}

void forwardDataOnReaders(void *, void *coreGroup, const void *, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantListener_forward_onDataOnReaders";
    if (coreGroup == nullptr) {
        return;
    }
    // As with writers and readers, the group's user object holds a pointer to the DDS subscriber.
    auto *subscriber =
        *static_cast<DDS_Subscriber **>(PRESPsReaderGroup_getUserObject(static_cast<PRESPsReaderGroup *>(coreGroup)));
    if (!DDS_Subscriber_is_validI(subscriber, nullptr)) {
        return;
    }
    DDS_DomainParticipant *p = subscriber->_entity._participant;
    const DDS_DomainParticipantListener listener = storedListener(p);
    if (listener.subscriber.on_data_on_readers == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kCallbackNotCalled, 0);
        return;
    }
    // Calls with the listener_data of the nested reader part, which the subscriber callback
    // shares. Unlike forward, it consumes nothing afterwards.
    runGuarded(p, &subscriber->_entity, DDS_DATA_ON_READERS_STATUS, worker, [&] {
        listener.subscriber.on_data_on_readers(listener.subscriber.as_datareaderlistener.listener_data, subscriber);
    });
}

// The slots whose events the core raises. The writer's request/return and
// virtual-writer events are never raised: their slots stay empty.
PRESPsServiceListener makeServiceTable() {
    using D = DDS_DataReaderListener;
    using W = DDS_PublisherListener;
    // The braces set each slot to NULL, so a slot not assigned below stays empty.
    PRESPsServiceListener t{};
    PRESPsServiceListenerFunction *s = t.slots;
    // Each assignment picks a separate instance of forward at compile time. The compiler checks
    // that the converted status suits the callback, but not that the slot, the core type behind
    // the void pointer and the status bit belong together; a new entry must match those by hand.
    s[PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED] =
        forward<ReaderSide, &D::on_requested_deadline_missed, DDS_REQUESTED_DEADLINE_MISSED_STATUS,
                Converted<PRESRequestedDeadlineMissedStatus, DDS_RequestedDeadlineMissedStatus_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS] = forward<
        ReaderSide, &D::on_requested_incompatible_qos, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
        Incompatible<DDS_RequestedIncompatibleQosStatus, DDS_RequestedIncompatibleQosStatus_from_presentation_status>>;
    s[PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED] =
        forward<ReaderSide, &D::on_sample_rejected, DDS_SAMPLE_REJECTED_STATUS,
                Converted<PRESSampleRejectedStatus, DDS_SampleRejectedStatus_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER] =
        forward<ReaderSide, &D::on_liveliness_changed, DDS_LIVELINESS_CHANGED_STATUS,
                Converted<PRESLivelinessChangedStatus, DDS_LivelinessChangedStatus_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST] =
        forward<ReaderSide, &D::on_sample_lost, DDS_SAMPLE_LOST_STATUS,
                Converted<PRESSampleLostStatus, DDS_SampleLostStatus_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED] =
        forward<ReaderSide, &D::on_subscription_matched, DDS_SUBSCRIPTION_MATCHED_STATUS,
                Converted<PRESSubscriptionMatchStatus, DDS_SubscriptionMatchedStatus_from_coreI>>;
    // Data-available has no status structure, but its bit is still consumed once the callback has
    // run.
    s[PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE] =
        forward<ReaderSide, &D::on_data_available, DDS_DATA_AVAILABLE_STATUS, NoStatus>;
    s[PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_UPDATED] = forwardLivelinessUpdated;
    s[PRES_PS_SERVICE_LISTENER_ON_DATA_ON_READERS] = forwardDataOnReaders;
    s[PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED] =
        forward<WriterSide, &W::on_offered_deadline_missed, DDS_OFFERED_DEADLINE_MISSED_STATUS,
                Converted<PRESOfferedDeadlineMissedStatus, DDS_OfferedDeadlineMissed_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS] = forward<
        WriterSide, &W::on_offered_incompatible_qos, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
        Incompatible<DDS_OfferedIncompatibleQosStatus, DDS_OfferedIncompatibleQosStatus_from_presentation_status>>;
    s[PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST] =
        forward<WriterSide, &W::on_liveliness_lost, DDS_LIVELINESS_LOST_STATUS,
                Converted<PRESLivelinessLostStatus, DDS_LivelinessLost_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED] =
        forward<WriterSide, &W::on_publication_matched, DDS_PUBLICATION_MATCHED_STATUS,
                Converted<PRESPublicationMatchStatus, DDS_PublicationMatched_from_coreRefI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_RELIABLE_QUEUE] =
        forward<WriterSide, &W::on_reliable_writer_cache_changed, DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS,
                Converted<PRESReliableQueueStatus, DDS_ReliableWriterCacheChanged_from_coreRefI>>;
    // The core reports this with the same status type as the reader's liveliness slot. On the
    // writer side it is converted to the reliable-reader-activity status instead, so the two slots
    // must not share a conversion.
    s[PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_WRITER] =
        forward<WriterSide, &W::on_reliable_reader_activity_changed, DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS,
                Converted<PRESLivelinessChangedStatus, DDS_ReliableReaderActivityChanged_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_APPLICATION_ACKNOWLEDGMENT] =
        forward<WriterSide, &W::on_application_acknowledgment, DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS,
                Converted<PRESAcknowledgmentInfo, DDS_AcknowledgmentInfo_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_SERVICE_REQUEST_ACCEPTED] =
        forward<WriterSide, &W::on_service_request_accepted, DDS_SERVICE_REQUEST_ACCEPTED_STATUS,
                Converted<PRESServiceRequestAcceptedStatus, DDS_ServiceRequestAccepted_from_coreI>>;
    s[PRES_PS_SERVICE_LISTENER_ON_INSTANCE_REPLACED] =
        forward<WriterSide, &W::on_instance_replaced, DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS, HandleAsGiven>;
    s[PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REMOVED] =
        forward<WriterSide, &W::on_sample_removed, DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS, LentCookie>;
    // With no status bit of its own, the event uses the general service-callbacks bit for the
    // guard and for the consume call.
    s[PRES_PS_SERVICE_LISTENER_ON_DESTINATION_UNREACHABLE] =
        forward<WriterSide, &W::on_destination_unreachable, DDS_WRITER_SERVICE_CALLBACKS_STATUS_BIT,
                UnreachableDestination>;
    return t;
}

// ---- The participant table --------------------------------------------------------------------

void forwardInconsistentTopic(PRESTopic *core, const PRESInconsistentTopicStatus *status, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantListener_forwardOnInconsistentTopic";
    // Here the user object is the topic itself, so there is no second dereference as for writers
    // and readers.
    auto *topic = core != nullptr ? static_cast<DDS_Topic *>(PRESTopic_getUserObject(core)) : nullptr;
    // Only a topic whose _self points back to itself is used; for any other the event is dropped
    // silently.
    if (topic == nullptr || topic->_self != topic) {
        return;
    }
    DDS_DomainParticipant *p = topic->_description._participant;
    const DDS_DomainParticipantListener listener = storedListener(p);
    if (listener.topic.on_inconsistent_topic == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kCallbackNotCalled, 0);
        return;
    }
    // Lives on this stack frame, so the application may use it only during the callback.
    const DDS_InconsistentTopicStatus dds{status->totalCount, status->totalCountChange};
    runGuarded(p, &topic->_entity, DDS_INCONSISTENT_TOPIC_STATUS, worker,
               [&] { listener.topic.on_inconsistent_topic(listener.topic.listener_data, topic, &dds); });
}

// The expiration as UTC text ("YYYY-MM-DD HH:MM:SS.nnnnnnnnn UTC"); false
// when the time cannot be shown.
bool utcText(const DDS_Time_t &time, char (&text)[40]) {
    const std::time_t seconds = static_cast<std::time_t>(time.sec);
    std::tm parts{};
    // gmtime_r fills the local parts, while gmtime would share one static buffer between threads.
    // Times before 1970 are refused.
    if (time.sec < 0 || gmtime_r(&seconds, &parts) == nullptr) {
        return false;
    }
    char date[24];
    if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &parts) == 0) {
        return false;
    }
    // The nanoseconds are padded to nine digits, so sec 0 with nanosec 5 gives "1970-01-01
    // 00:00:00.000000005 UTC". That is 33 characters and fits the 40 with its terminator.
    return std::snprintf(text, sizeof text, "%s.%09u UTC", date, static_cast<unsigned>(time.nanosec)) > 0;
}

void forwardInvalidLocalAdvanceNotice(PRESParticipant *core, const PRESInvalidLocalAdvanceNoticeStatus *status,
                                      REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantListener_forwardOnInvalidLocalStatusAdvanceNotice";
    auto *p = core != nullptr ? static_cast<DDS_DomainParticipant *>(PRESParticipant_getUserObject(core)) : nullptr;
    // storedListener dereferences the mutex, so a participant without one has to be turned away
    // first.
    if (p == nullptr || p->life.listener_mutex == nullptr) {
        return;
    }
    const DDS_DomainParticipantListener listener = storedListener(p);
    if (listener.on_invalid_local_status_advance_notice == nullptr) {
        logNotCalled(METHOD_NAME);
        return;
    }
    DDS_InvalidLocalAdvanceNoticeStatus dds{};
    DDS_Time_from_ntp_time(&dds.expiration_time, &status->expirationTime);
    dds.notice_value = status->noticeValue;
    dds.notice_data = status->noticeData;
    char text[40];
    // The text is made before the application is called, so an expiration that cannot be shown
    // ends the event without a callback.
    if (!utcText(dds.expiration_time, text)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "UTC time\n");
        return;
    }
    char message[80];
    // The fixed words take 33 characters and text at most 39, so the message always fits into 80.
    // The warning is logged only when a callback is set, because a missing one has returned above.
    std::snprintf(message, sizeof message, "Artifact is about to expire on %s.\n", text);
    DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, message);
    runGuarded(p, &p->entity, DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS, worker,
               [&] { listener.on_invalid_local_status_advance_notice(listener.listener_data, p, &dds); });
}

// Installs the forwarders for mask (none for a NULL listener) in the core
// participant and the publish/subscribe service; both are always asked.
bool installForwarders(DDS_DomainParticipant *self, bool present, DDS_StatusMask mask, REDAWorker *worker) {
    // The core gets its own mask and raises events by it, so the bits must be translated here just
    // as they are when a status is consumed.
    const std::uint32_t coreMask = DDS_StatusMask_get_presentation_maskI(mask);
    const bool participantSet = PRESParticipant_setListener(
        self->transports.presentation.participant,
        present ? &DDS_DomainParticipant_g_presentationParticipantListener : nullptr, coreMask, worker);
    // A participant that has no publish/subscribe service counts as success, since there is
    // nothing to install there.
    const bool serviceSet =
        self->ps_service == nullptr ||
        PRESPsService_setListener(self->ps_service,
                                  present ? &DDS_DomainParticipant_g_presentationPsServiceListener : nullptr, coreMask,
                                  worker);
    return participantSet && serviceSet;
}

// What get_listener answers: the factory hook's record, else the stored one.
DDS_DomainParticipantListener currentListener(DDS_DomainParticipant *self) {
    // When the factory has a get hook, its answer replaces the stored record completely and the
    // listener mutex is not taken here.
    const DDS_FactoryEntityListener &hooks = DDS_DomainParticipant_get_participant_factoryI(self)->entityListener;
    return hooks.on_participant_get_listener != nullptr
               ? hooks.on_participant_get_listener(&self->entity, hooks.listener_data)
               : storedListener(self);
}

void store(DDS_DomainParticipant *self, const DDS_DomainParticipantListener &listener, DDS_StatusMask mask) {
    // Record and mask change under one lock, so a thread that holds the mutex sees both old or
    // both new.
    std::lock_guard<std::mutex> lock(*self->life.listener_mutex);
    self->life.listener = listener;
    self->life.listener_mask = mask;
}

}  // namespace

// The entries are positional and must follow the field order of PRESParticipantListener.
const PRESParticipantListener DDS_DomainParticipant_g_presentationParticipantListener = {
    forwardInvalidLocalAdvanceNotice, forwardInconsistentTopic};

// Filled by a function call during static initialisation, so static initialisers in other source
// files must not count on the slots being set.
const PRESPsServiceListener DDS_DomainParticipant_g_presentationPsServiceListener = makeServiceTable();

// Gives a listener a callback that does nothing, for a mask that includes this status: the check
// below refuses the bit with a NULL callback.
extern "C" DDS_C_API void DDS_DomainParticipantListener_on_invalid_local_status_advance_notice_noop(
    void *, DDS_DomainParticipant *, const DDS_InvalidLocalAdvanceNoticeStatus *) {}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_check_listener_maskI(
    const DDS_DomainParticipantListener *listener, DDS_StatusMask mask, DDS_Boolean warn_empty_mask, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_check_listener_maskI";
    // No listener is valid with any mask; set_listenerI then installs nothing unless a factory
    // hook steps in.
    if (listener == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // A listener with an empty mask is legal but would receive nothing, so it earns at most a
    // warning and the callbacks are not checked.
    if (mask == 0) {
        if (warn_empty_mask) {
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "listener given with an empty status mask\n");
        }
        return DDS_BOOLEAN_TRUE;
    }
    // Each contained part is checked by the code of its own entity kind, and the first mismatch
    // ends the check.
    if (!DDS_Topic_check_listener_maskI(&listener->topic, mask, METHOD_NAME) ||
        !DDS_DataWriter_check_listener_maskI(reinterpret_cast<const DDS_DataWriterListener *>(&listener->publisher),
                                             mask, DDS_BOOLEAN_FALSE) ||
        !DDS_Subscriber_check_listener_maskI(&listener->subscriber, mask, DDS_BOOLEAN_FALSE)) {
        return DDS_BOOLEAN_FALSE;
    }
    // This callback belongs to the participant listener itself, so none of the checks above covers
    // it.
    if ((mask & DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS) != 0 &&
        listener->on_invalid_local_status_advance_notice == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                         "DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS is set in status mask, but "
                         "on_invalid_local_status_advance_notice in listener is NULL");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_listenerI(DDS_DomainParticipant *self,
                                                                          const DDS_DomainParticipantListener *listener,
                                                                          DDS_StatusMask mask,
                                                                          DDS_Boolean warn_empty_mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_listener";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "SET LISTENER");
    const DDS_FactoryEntityListener &hooks = DDS_DomainParticipant_get_participant_factoryI(self)->entityListener;
    // Checked before the lock and before the hook, and not again afterwards. A hook that changes
    // the record or the mask must itself keep a callback behind every bit it sets.
    if (!DDS_DomainParticipant_check_listener_maskI(listener, mask, warn_empty_mask, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The legality test must precede the lock: it asks whether this worker may enter the entity's
    // area at all.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->entity._ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    DDS_DomainParticipantListener chosen{};
    if (listener != nullptr) {
        // The application's record is copied, so the hook edits the copy and the caller's
        // structure stays unchanged.
        chosen = *listener;
    }
    // With the hook the record it may have changed is installed, even when
    // the caller gave none.
    bool present = listener != nullptr;
    if (hooks.on_before_participant_set_listener != nullptr) {
        // The hook may rewrite the record and the mask, and may veto by setting result, in which
        // case nothing is installed or stored. Its cookie is handed to the after hook.
        cookie = hooks.on_before_participant_set_listener(&self->entity, &chosen, &mask, &result, hooks.listener_data);
        present = true;
    }
    if (result == DDS_RETCODE_OK) {
        // The core comes first and the record is stored only once both installs succeeded, so a
        // failure leaves the stored listener and mask as they were. With a NULL listener and no
        // hook, the tables are removed and an empty record with mask 0 is stored.
        if (installForwarders(self, present, present ? mask : 0, worker)) {
            store(self, present ? chosen : DDS_DomainParticipantListener{}, present ? mask : 0);
        } else {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "listener");
            result = DDS_RETCODE_ERROR;
        }
    }
    // Runs on failure as well, with the final result and still under the entity lock, so the hook
    // can finish or undo what it began.
    if (hooks.on_after_participant_set_listener != nullptr) {
        hooks.on_after_participant_set_listener(&self->entity, result, cookie, hooks.listener_data);
    }
    // Released explicitly so that a failure can be logged. It does not change the result, because
    // the listener is already in place or already refused.
    if (!locked.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
    }
    return result;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_listener(DDS_DomainParticipant *self,
                                                                         const DDS_DomainParticipantListener *listener,
                                                                         DDS_StatusMask mask) {
    // The public call asks for the empty-mask warning; internal callers of set_listenerI can turn
    // it off.
    return DDS_DomainParticipant_set_listenerI(self, listener, mask, DDS_BOOLEAN_TRUE);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_listenerX(DDS_DomainParticipant *self,
                                                                          DDS_DomainParticipantListener *listener) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_listenerX";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (listener == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET LISTENER");
    *listener = currentListener(self);
    return DDS_RETCODE_OK;
}

// Answers an empty listener for a bad participant, the same as when none is set. A caller that
// must tell the two apart can use get_listenerX, which reports a return code.
extern "C" DDS_C_API DDS_DomainParticipantListener DDS_DomainParticipant_get_listener(DDS_DomainParticipant *self) {
    DDS_DomainParticipantListener listener{};
    if (ddsparticipant::checkSelf(self, "DDS_DomainParticipant_get_listener") != nullptr) {
        listener = currentListener(self);
    }
    return listener;
}
