// The statuses of a data writer: the value operations of its status
// records, the getters (each public one its _ex form with clear TRUE) and
// the setters that store a status into the core writer, all on the shared
// status path of src/infrastructure/entity/EndpointStatusAccess.h.
#include "core/pres/endpoint/PsStatus.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "src/infrastructure/entity/EndpointStatusAccess.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/infrastructure/value/StatusValue.h"
#include "src/publication/PublisherImpl.h"

namespace {

// One mask serves all ten record types of this publication code: the value operations take it as a
// macro argument, and callOf puts it into the call description, so their messages are logged under
// the same submodule.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// ---- Field tables -------------------------------------------------------------------------

constexpr DDS_StatusField kLivelinessLost[] = {
    DDS_STATUS_RUN(DDS_LivelinessLostStatus, total_count, total_count_change, Long, 0)};
// A run names just its first and last field, so the fields between them must lie in memory without
// gaps and share one kind. The handle is not a Long, so it gets an entry of its own. The closing 0
// stands where the word tables further down give a core word position; this table is never handed
// to the word copy functions.
constexpr DDS_StatusField kDeadline[] = {
    DDS_STATUS_RUN(DDS_OfferedDeadlineMissedStatus, total_count, total_count_change, Long, 0),
    DDS_STATUS_FIELD(DDS_OfferedDeadlineMissedStatus, last_instance_handle, Handle)};
// The run stops at last_policy_id because policies is a sequence with storage of its own and
// cannot be treated as plain words. That is also why this record uses a different traits base from
// its neighbours.
constexpr DDS_StatusField kIncompatible[] = {
    DDS_STATUS_RUN(DDS_OfferedIncompatibleQosStatus, total_count, last_policy_id, Long, 0),
    DDS_STATUS_FIELD(DDS_OfferedIncompatibleQosStatus, policies, Policies)};
// The run must end at the last Long before the handle. Do not take the field order of the core
// record from here: the setter's initialiser for PRESPublicationMatchStatus gives
// current_count_peak before current_count_change, and it is positional.
constexpr DDS_StatusField kMatched[] = {
    DDS_STATUS_RUN(DDS_PublicationMatchedStatus, total_count, current_count_peak, Long, 0),
    DDS_STATUS_FIELD(DDS_PublicationMatchedStatus, last_subscription_handle, Handle)};
// Describes a single event count for its own equals function. The larger cache-changed record does
// not go through this table; its run covers the words of all four event counts directly.
constexpr DDS_StatusField kEventCount[] = {
    DDS_STATUS_RUN(DDS_ReliableWriterCacheEventCount, total_count, total_count_change, Long, 0)};
// The four event counts and two counts are ten 32-bit words in a row.
static_assert(offsetof(DDS_ReliableWriterCacheChangedStatus, cache_count_2) ==
              offsetof(DDS_ReliableWriterCacheChangedStatus, cache_event_1) + 9 * sizeof(DDS_Long));
// The run crosses nested structs, from the first word of cache_event_1 to cache_count_2. Four
// events of two words fill positions 0 to 7 and the two counts take 8 and 9, hence the 9 *
// sizeof(DDS_Long) in the assertion. Padding or a new field in between would break the run, and
// the assertion stops the build in that case. cache_count_3 is 64 bits wide and so stands apart.
constexpr DDS_StatusField kCacheChanged[] = {
    DDS_STATUS_RUN(DDS_ReliableWriterCacheChangedStatus, cache_event_1.total_count, cache_count_2, Long, 0),
    DDS_STATUS_FIELD(DDS_ReliableWriterCacheChangedStatus, cache_count_3, LongLong)};
// Reader activity is kept in the core as a liveliness record: active matches alive and inactive
// matches not alive. The getter and the setter below make that translation field by field, while
// this table only describes the public record.
constexpr DDS_StatusField kActivity[] = {
    DDS_STATUS_RUN(DDS_ReliableReaderActivityChangedStatus, active_count, inactive_count_change, Long, 0),
    DDS_STATUS_FIELD(DDS_ReliableReaderActivityChangedStatus, last_instance_handle, Handle)};
// service_id is a Long like the fields of the run, but it lies behind the handle, so it needs a
// separate entry.
constexpr DDS_StatusField kServiceRequest[] = {
    DDS_STATUS_RUN(DDS_ServiceRequestAcceptedStatus, total_count, current_count_change, Long, 0),
    DDS_STATUS_FIELD(DDS_ServiceRequestAcceptedStatus, last_request_handle, Handle),
    DDS_STATUS_FIELD(DDS_ServiceRequestAcceptedStatus, service_id, Long)};
// The DDS record gives the core's first two words the other way round.
constexpr DDS_StatusField kCache[] = {
    DDS_STATUS_RUN(DDS_DataWriterCacheStatus, cache_status_1, cache_status_1, LongLong, 2),
    DDS_STATUS_RUN(DDS_DataWriterCacheStatus, cache_status_2, cache_status_2, LongLong, 1),
    DDS_STATUS_RUN(DDS_DataWriterCacheStatus, cache_status_3, cache_status_8, LongLong, 3)};
// The last argument is the position of the run's first word in the core's word array, counted from
// 1. Counters 1 to 30 fill words 1 to 30, the value is word 31, sequences 1 to 6 are 32 to 37, the
// handle takes two words, 38 and 39, sequence 7 is 40, and counters 31 to 36 end at word 46.
// Inserting a field in the core moves every later position. Both the getters and the setters use
// this table, so a wrong position affects both directions.
constexpr DDS_StatusField kProtocol[] = {
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_counter_1, protocol_counter_30, LongLong, 1),
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_value, protocol_value, Long, 31),
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_sequence_1, protocol_sequence_6, Sequence, 32),
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_handle, protocol_handle, Handle, 38),
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_sequence_7, protocol_sequence_7, Sequence, 40),
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_counter_31, protocol_counter_36, LongLong, 41)};
// The table's total is 30 + 1 + 6 + 2 + 1 + 6 = 46 words. If the core array grows or shrinks, the
// build stops here, and the start positions above must then be worked out again.
static_assert(sizeof(PRESDataWriterProtocolStatus::word) / sizeof(std::uint64_t) == 46);

// What a matched destination's share reports: its core record carries
// counters 1 to 16, 25 to 28 and 31 to 36 only.
constexpr DDS_StatusField kProtocolByLocator[] = {
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_counter_1, protocol_counter_16, LongLong, 1),
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_counter_25, protocol_counter_28, LongLong, 25),
    DDS_STATUS_RUN(DDS_DataWriterProtocolStatus, protocol_counter_31, protocol_counter_36, LongLong, 41)};

}  // namespace

// Each of these specialisations ties a record type to its field table. They have to stand before
// the DDS_STATUS_VALUE_DEFINE lines, because a template may not be specialised after it has
// already been instantiated.
template <>
struct DDS_StatusValueTraits<DDS_LivelinessLostStatus>
    : DDS_StatusTableTraits<DDS_LivelinessLostStatus, kLivelinessLost> {};
template <>
struct DDS_StatusValueTraits<DDS_OfferedDeadlineMissedStatus>
    : DDS_StatusTableTraits<DDS_OfferedDeadlineMissedStatus, kDeadline> {};
// Uses the traits made for incompatible-QoS records instead of the plain table traits, since the
// policies sequence needs handling that a copy of fixed-size fields cannot give.
template <>
struct DDS_StatusValueTraits<DDS_OfferedIncompatibleQosStatus>
    : DDS_IncompatibleQosStatusTraits<DDS_OfferedIncompatibleQosStatus, kIncompatible> {};
template <>
struct DDS_StatusValueTraits<DDS_PublicationMatchedStatus>
    : DDS_StatusTableTraits<DDS_PublicationMatchedStatus, kMatched> {};
template <>
struct DDS_StatusValueTraits<DDS_ReliableWriterCacheChangedStatus>
    : DDS_StatusTableTraits<DDS_ReliableWriterCacheChangedStatus, kCacheChanged> {};
// Needed by DDS_ReliableWriterCacheEventCount_equals, which is written out by hand below. This
// type has no DDS_STATUS_VALUE_DEFINE line.
template <>
struct DDS_StatusValueTraits<DDS_ReliableWriterCacheEventCount>
    : DDS_StatusTableTraits<DDS_ReliableWriterCacheEventCount, kEventCount> {};
template <>
struct DDS_StatusValueTraits<DDS_ReliableReaderActivityChangedStatus>
    : DDS_StatusTableTraits<DDS_ReliableReaderActivityChangedStatus, kActivity> {};
template <>
struct DDS_StatusValueTraits<DDS_DataWriterProtocolStatus>
    : DDS_StatusTableTraits<DDS_DataWriterProtocolStatus, kProtocol> {};
template <>
struct DDS_StatusValueTraits<DDS_DataWriterCacheStatus> : DDS_StatusTableTraits<DDS_DataWriterCacheStatus, kCache> {};
template <>
struct DDS_StatusValueTraits<DDS_ServiceRequestAcceptedStatus>
    : DDS_StatusTableTraits<DDS_ServiceRequestAcceptedStatus, kServiceRequest> {};

// A new status record needs three things in this order: a field table, a traits specialisation
// that names it, and a line here. The table must list each field that the value operations are to
// cover, as a field left out of it is unknown to them.
DDS_STATUS_VALUE_DEFINE(DDS_LivelinessLostStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_OfferedDeadlineMissedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_OfferedIncompatibleQosStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_PublicationMatchedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_ReliableWriterCacheChangedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_ReliableReaderActivityChangedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_DataWriterProtocolStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_DataWriterCacheStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_ServiceRequestAcceptedStatus, kSubmodule)

extern "C" DDS_C_API DDS_Boolean DDS_ReliableWriterCacheEventCount_equals(
    const DDS_ReliableWriterCacheEventCount *left, const DDS_ReliableWriterCacheEventCount *right) {
    // Hands both pointers on as they are, so a null argument gets whatever treatment the shared
    // equals gives it. The fields compared come from kEventCount.
    return ddsstatusvalue::equals(left, right);
}

// ---- Conversions ------------------------------------------------------------------------

namespace {

// The last event is the first count whose change is pending.
PRESReliableQueueStatus reliableQueueOf(const DDS_ReliableWriterCacheChangedStatus &s) {
    // The position in this array is the event kind stored in the core: cache_event_1 is kind 0 and
    // cache_event_4 is kind 3. DDS_ReliableWriterCacheChanged_from_coreI reads the same positions
    // back, so the two orders must stay equal.
    const DDS_ReliableWriterCacheEventCount *events[] = {&s.cache_event_1, &s.cache_event_2, &s.cache_event_3,
                                                         &s.cache_event_4};
    PRESReliableQueueStatus c{};
    // Stays in force when no event has a pending change.
    c.lastEventKind = PRES_RELIABLE_QUEUE_NO_EVENT;
    // Runs from the highest kind down, so that the last assignment, and with it the lowest pending
    // kind, wins. With changes 1, 0, 0, 5 the loop first picks kind 3 and then overwrites it with
    // kind 0. Counting upwards would report kind 3.
    for (DDS_Long kind = 3; kind >= 0; --kind) {
        const DDS_ReliableWriterCacheEventCount &e = *events[kind];
        c.events[kind] = {kind, e.total_count, e.total_count_change};
        // Kinds 0 and 1 are pending only on a positive change, kinds 2 and 3 on a negative one as
        // well. With changes 0, -1, -2, 0 the result is kind 2: its -2 counts, while the -1 of
        // kind 1 does not.
        if (kind < 2 ? e.total_count_change > 0 : e.total_count_change != 0) {
            c.lastEventKind = kind;
        }
    }
    // These three assignments mirror the end of DDS_ReliableWriterCacheChanged_from_coreI: count 1
    // is the sample count, count 2 its peak and count 3 the replaced count. A change to one side
    // needs the same change on the other.
    c.sampleCount = s.cache_count_1;
    c.sampleCountPeak = s.cache_count_2;
    c.replacedCount = s.cache_count_3;
    return c;
}

// Converts a public locator to the core's form, for both the by-locator getter and its setter. The
// copy length is the size of the core's address array, so the public array must be at least that
// long. The argument is a reference, so callers must have ruled out a null pointer before they
// dereference it.
OVXNetioLocator coreLocatorOf(const DDS_Locator_t &locator) {
    OVXNetioLocator core{};
    core.kind = locator.kind;
    std::memcpy(core.address, locator.address, sizeof core.address);
    core.port = locator.port;
    return core;
}

// A handle counts as nil when the pointer is null or when its kind is 0. The null test must come
// first, because the second test reads through the pointer.
bool nilHandle(const DDS_InstanceHandle_t *handle) { return handle == nullptr || handle->kind == 0; }

// Gives null for a writer that fails the validity check, so the shared path gets no entity to work
// with. The getter and setter bodies read self->_writer without a test of their own and depend on
// the path refusing such a call before it runs them.
DDS_Entity *entityOf(DDS_DataWriter *self) { return DDS_DataWriter_is_validI(self) ? &self->_entity : nullptr; }

// The log templates that the calls below pair with a parameter text to form a DDS_StatusFailure.
// Some setters use kOvxGet too, so a message made from a get template does not prove that a getter
// failed.
const OVXLogMessageTemplate *const kOvxGet = &OVX_LOG_GET_FAILURE_s;
const OVXLogMessageTemplate *const kDdsGet = &DDS_LOG_GET_FAILURE_s;
const OVXLogMessageTemplate *const kAny = &OVX_LOG_ANY_FAILURE_s;

// Gathers what the shared path needs for its checks and its log messages, and calls nothing in the
// core. The status pointer is passed on unchecked. Functions with one more argument to check set
// extraName and extraBad on the result before they hand it over.
DDS_StatusCall callOf(DDS_DataWriter *self, const void *status, const char *method, const char *label,
                      DDS_StatusFailure failure) {
    return DDS_StatusCall{entityOf(self), status, method, label, kSubmodule, failure};
}

}  // namespace

// The reverse of reliableQueueOf, but not a complete one: the kind stored with each event and
// lastEventKind have no place in the public record and are dropped. A status that is read and then
// set again therefore gets its last event worked out anew from the pending changes. The
// initialiser is positional and depends on the field order of the public struct.
DDS_ReliableWriterCacheChangedStatus DDS_ReliableWriterCacheChanged_from_coreI(const PRESReliableQueueStatus *core) {
    auto event = [&](int kind) {
        return DDS_ReliableWriterCacheEventCount{core->events[kind].totalCount, core->events[kind].totalCountChange};
    };
    return {event(0), event(1), event(2), event(3), core->sampleCount, core->sampleCountPeak, core->replacedCount};
}

// ---- Getters --------------------------------------------------------------------------------

// One _ex getter and its public form; BODY reads the core with `clear` and
// `worker` into `status` and gives a DDS_StatusStep.
#define DDS_DATAWRITER_GETTER(NAME, STATUS, LABEL, MESSAGE, PARAM, ...)                                               \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_##NAME##_status_ex(DDS_DataWriter *self, STATUS *status, \
                                                                                DDS_Boolean clear_flag) {             \
        const bool clear = clear_flag != DDS_BOOLEAN_FALSE;                                                           \
        return DDS_EndpointStatus_getT(                                                                               \
            callOf(self, status, "DDS_DataWriter_get_" #NAME "_status_ex", LABEL, {MESSAGE, PARAM}),                  \
            [&](REDAWorker * worker, DDS_ReturnCode_t * result) -> DDS_StatusStep __VA_ARGS__);                       \
    }                                                                                                                 \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_##NAME##_status(DDS_DataWriter *self, STATUS *status) {  \
        return DDS_DataWriter_get_##NAME##_status_ex(self, status, DDS_BOOLEAN_TRUE);                                 \
    }

// Reads the core record CORE with GETTER and makes the status with MAKE.
#define DDS_DATAWRITER_COPY_GETTER(NAME, STATUS, LABEL, MESSAGE, PARAM, CORE, GETTER, MAKE) \
    DDS_DATAWRITER_GETTER(NAME, STATUS, LABEL, MESSAGE, PARAM, {                            \
        (void)result;                                                                       \
        CORE core{};                                                                        \
        if (!GETTER(self->_writer, &core, clear, worker)) {                                 \
            return DDS_StatusStep::CoreFailed;                                              \
        }                                                                                   \
        *status = MAKE;                                                                     \
        return DDS_StatusStep::Done;                                                        \
    })

// In these getters the body reads into a local core record and assigns *status only after the core
// reports success, so a failed read does not pass on half-filled values. Any clear_flag other than
// DDS_BOOLEAN_FALSE counts as set. The parentheses around the braced initialisers are required:
// without them the preprocessor would take their commas as separators of macro arguments. The
// initialisers are positional, so their order must follow the fields of the public struct.
DDS_DATAWRITER_COPY_GETTER(liveliness_lost, DDS_LivelinessLostStatus, "LIVELINESS LOST", kOvxGet, "status",
                           PRESLivelinessLostStatus, PRESPsWriter_getLivelinessLostStatus,
                           (DDS_LivelinessLostStatus{core.totalCount, core.totalCountChange}))
DDS_DATAWRITER_COPY_GETTER(offered_deadline_missed, DDS_OfferedDeadlineMissedStatus, "DEADLINE", kOvxGet, "status",
                           PRESOfferedDeadlineMissedStatus, PRESPsWriter_getOfferedDeadlineMissedStatus,
                           (DDS_OfferedDeadlineMissedStatus{core.totalCount, core.totalCountChange,
                                                            core.lastInstanceHandle}))
DDS_DATAWRITER_COPY_GETTER(publication_matched, DDS_PublicationMatchedStatus, "PUBLICATION MATCHED", kDdsGet, "status",
                           PRESPublicationMatchStatus, PRESPsWriter_getPublicationMatchStatus,
                           DDS_PublicationMatched_from_coreI(&core))
DDS_DATAWRITER_COPY_GETTER(reliable_writer_cache_changed, DDS_ReliableWriterCacheChangedStatus, "RELIABLE CACHE",
                           kDdsGet, "status", PRESReliableQueueStatus, PRESPsWriter_getPublicationReliableQueueStatus,
                           DDS_ReliableWriterCacheChanged_from_coreI(&core))
DDS_DATAWRITER_COPY_GETTER(reliable_reader_activity_changed, DDS_ReliableReaderActivityChangedStatus,
                           "RELIABLE ACTIVITY", kDdsGet, "status", PRESLivelinessChangedStatus,
                           PRESPsWriter_getLivelinessChangedStatus,
                           (DDS_ReliableReaderActivityChangedStatus{core.aliveCount, core.notAliveCount,
                                                                    core.aliveCountChange, core.notAliveCountChange,
                                                                    core.lastPublicationHandle}))
DDS_DATAWRITER_COPY_GETTER(service_request_accepted, DDS_ServiceRequestAcceptedStatus, "SERVICE REQUEST", kAny,
                           "PRESPsWriter_getServiceRequestAcceptedStatus", PRESServiceRequestAcceptedStatus,
                           PRESPsWriter_getServiceRequestAcceptedStatus,
                           (DDS_ServiceRequestAcceptedStatus{core.totalCount, core.totalCountChange, core.currentCount,
                                                             core.currentCountChange, core.lastRequestHandle,
                                                             core.serviceId}))

// The policies go into the caller's sequence, which may have to grow.
DDS_DATAWRITER_GETTER(offered_incompatible_qos, DDS_OfferedIncompatibleQosStatus, "INCOMPATIBLE QOS", kOvxGet, "status",
                      {
                          PRESOfferedIncompatibleQosStatus core{};
                          if (!PRESPsWriter_getOfferedIncompatibleQosStatus(self->_writer, &core, clear, worker)) {
                              // Leaves *result alone; the step value by itself tells the shared
                              // path that the core read failed.
                              return DDS_StatusStep::CoreFailed;
                          }
                          *result = DDS_OfferedIncompatibleQosStatus_from_presentation_status(status, &core);
                          if (*result != DDS_RETCODE_OK) {
                              *result = DDS_RETCODE_ERROR;
                              // The converter's own code has just been replaced, so whatever went
                              // wrong in the conversion, such as a sequence that could not grow,
                              // is handed on as DDS_RETCODE_ERROR. A caller cannot tell the causes
                              // apart by the return code.
                              return DDS_StatusStep::ConvertFailed;
                          }
                          return DDS_StatusStep::Done;
                      })

DDS_DATAWRITER_GETTER(datawriter_protocol, DDS_DataWriterProtocolStatus, "PROTOCOL", kAny,
                      "getDataWriterProtocolStatus", {
                          (void)result;
                          PRESDataWriterProtocolStatus core{};
                          if (!PRESPsWriter_getDataWriterProtocolStatus(self->_writer, &core, clear, worker)) {
                              // Leaves before the word copy, so the zeroed local record is not
                              // copied over the caller's status after a failed read.
                              return DDS_StatusStep::CoreFailed;
                          }
                          DDS_StatusFields_fromWordsI(status, core.word, kProtocol);
                          return DDS_StatusStep::Done;
                      })

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_InstanceHandle_t *subscription_handle,
    DDS_Boolean clear) {
    // Reports the protocol status for one matched reader, chosen by its instance handle. It is
    // written out instead of using the getter macro because it has a third argument to check and
    // has to adjust one field after the copy.
    DDS_StatusCall call = callOf(self, status, "DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex",
                                 "PROTOCOL", {kAny, "getMatchedSubscriptionDataWriterProtocolStatus"});
    call.extraName = "subscription_handle";
    // Worked out before the shared path starts, so that the path can refuse a nil handle under the
    // name set above.
    call.extraBad = nilHandle(subscription_handle);
    return DDS_EndpointStatus_getT(call, [&](REDAWorker *worker, DDS_ReturnCode_t *) {
        PRESDataWriterProtocolStatus core{};
        // The handle is dereferenced inside the body and not before the call, since it may be null
        // until extraBad has been examined. Moving this line out of the lambda would read through
        // a null pointer.
        const MIGRtpsGuid reader = ddsparticipant::guidFromHandle(*subscription_handle);
        if (!PRESPsWriter_getMatchedSubscriptionDataWriterProtocolStatus(self->_writer, &core, &reader,
                                                                         clear != DDS_BOOLEAN_FALSE, worker)) {
            return DDS_StatusStep::CoreFailed;
        }
        // The full table also copies word 31 into protocol_value, so the reset below has to follow
        // this call. In the opposite order the core's word would overwrite the zero.
        DDS_StatusFields_fromWordsI(status, core.word, kProtocol);
        // One reader's share has no value of its own.
        status->protocol_value = 0;
        return DDS_StatusStep::Done;
    });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_InstanceHandle_t *subscription_handle) {
    // As in the other short forms, the call always asks for clearing; a caller who wants to read
    // without it must use the _ex form with DDS_BOOLEAN_FALSE.
    return DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(self, status, subscription_handle,
                                                                                 DDS_BOOLEAN_TRUE);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_Locator_t *locator, DDS_Boolean clear) {
    // The same course as the getter by handle, but the destination is chosen by its locator and
    // the result is copied with the shorter table.
    DDS_StatusCall call =
        callOf(self, status, "DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex",
               "PROTOCOL", {kAny, "getMatchedSubscriptionDataWriterProtocolStatusByLocator"});
    call.extraName = "locator";
    // Only a null pointer is refused here. Unlike the test for handles, the locator's kind is not
    // looked at, so a locator of any kind goes on to the core.
    call.extraBad = locator == nullptr;
    return DDS_EndpointStatus_getT(call, [&](REDAWorker *worker, DDS_ReturnCode_t *) {
        PRESDataWriterProtocolStatus core{};
        // Made inside the body because the locator may be dereferenced only once the null check
        // has passed.
        const OVXNetioLocator destination = coreLocatorOf(*locator);
        if (!PRESPsWriter_getMatchedSubscriptionDataWriterProtocolStatusByLocator(self->_writer, &core, &destination,
                                                                                  clear != DDS_BOOLEAN_FALSE, worker)) {
            return DDS_StatusStep::CoreFailed;
        }
        // Copies 16 + 4 + 6 = 26 counters. The remaining counters, the value, the sequences and
        // the handle are not in this table, so this copy brings no core data for them. Using
        // kProtocol here would present words that the core does not fill for a locator.
        DDS_StatusFields_fromWordsI(status, core.word, kProtocolByLocator);
        return DDS_StatusStep::Done;
    });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_Locator_t *locator) {
    return DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(self, status, locator,
                                                                                            DDS_BOOLEAN_TRUE);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_datawriter_cache_status(DDS_DataWriter *self,
                                                                                 DDS_DataWriterCacheStatus *status) {
    // This status has no _ex form: the core getter takes no clear argument, so there is no choice
    // to offer. It calls the shared path directly because the getter macro would create both
    // forms.
    return DDS_EndpointStatus_getT(
        callOf(self, status, "DDS_DataWriter_get_datawriter_cache_status", "CACHE", {kAny, "getDataWriterCacheStatus"}),
        [&](REDAWorker *worker, DDS_ReturnCode_t *) {
            PRESDataWriterCacheStatus core{};
            if (!PRESPsWriter_getDataWriterCacheStatus(self->_writer, &core, worker)) {
                return DDS_StatusStep::CoreFailed;
            }
            // The table swaps the first two words. If the core holds 10, 20, 30 in words 1 to 3,
            // cache_status_1 becomes 20, cache_status_2 becomes 10 and cache_status_3 becomes 30.
            // The setter uses the same table, so a value that is read and set again returns to its
            // own word.
            DDS_StatusFields_fromWordsI(status, core.word, kCache);
            return DDS_StatusStep::Done;
        });
}

// ---- Setters --------------------------------------------------------------------------------

namespace {

// Converts the status to CORE with MAKE (which may set *result and give
// ConvertFailed) and stores it with the core's setter.
template <typename Status, typename Core, typename Make, typename Store>
DDS_ReturnCode_t setStatus(DDS_DataWriter *self, const Status *status, const char *method, const char *label,
                           DDS_StatusFailure failure, DDS_StatusAdmission admission, Make make, Store store,
                           const char *extraName = nullptr, bool extraBad = false) {
    // All setters pass through here. extraName and extraBad keep their defaults when there is no
    // further argument to check. The label does more than name the status: its text is compared
    // below to choose the message format, so rewording the service-request label would also change
    // its message from GET to SET.
    DDS_StatusCall call = callOf(self, status, method, label, failure);
    call.extraName = extraName;
    call.extraBad = extraBad;
    // The service-request setter pushes the getter's activity.
    const char *format = std::strcmp(label, "SERVICE REQUEST") == 0 ? "GET %s STATUS" : "SET %s STATUS";
    // The shared path applies the admission rule and runs the body. The body has two stages, first
    // make and then store, and both work on the one local core record, which lives only as long as
    // the call.
    return DDS_EndpointStatus_setT(call, admission, format,
                                   [&](REDAWorker *worker, std::uint32_t *reason, DDS_ReturnCode_t *result) {
                                       // Starts from zero, so members that make does not fill
                                       // reach the core as zero and not as leftover stack
                                       // contents.
                                       Core core{};
                                       // When the conversion fails, store is not called, and a
                                       // partly filled record cannot reach the core writer. A make
                                       // function that returns false should have put its code into
                                       // *result.
                                       if (!make(&core, result)) {
                                           return DDS_StatusStep::ConvertFailed;
                                       }
                                       // Turns the core setter's answer into a step. The core's
                                       // reason code goes back through the pointer, but only the
                                       // setters with the Enabled form pass it to the core; the
                                       // Guard ones leave it untouched.
                                       return DDS_StatusStep_of(store(&core, reason, worker));
                                   });
}

}  // namespace

// A setter whose conversion cannot fail: CORE made from `status` by MAKE.
#define DDS_DATAWRITER_SETTER(NAME, STATUS, LABEL, FORM, MESSAGE, PARAM, CORE, MAKE, STORE)                           \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_##NAME##_statusT(DDS_DataWriter *self,                   \
                                                                              const STATUS *status) {                 \
        return setStatus<STATUS, CORE>(                                                                               \
            self, status, "DDS_DataWriter_set_" #NAME "_statusT", LABEL, {MESSAGE, PARAM}, DDS_StatusAdmission::FORM, \
            [&](CORE *core, DDS_ReturnCode_t *) {                                                                     \
                MAKE;                                                                                                 \
                return true;                                                                                          \
            },                                                                                                        \
            [&](CORE *core, std::uint32_t *reason, REDAWorker *worker) {                                              \
                (void)reason;                                                                                         \
                return STORE;                                                                                         \
            });                                                                                                       \
    }

// The Enabled setters here call core functions that take a reason, the Guard ones call functions
// that do not, so the two choices have to be changed together. Braced initialisers follow the
// field order of the core record, which can differ from the public one. The cache and protocol
// setters fill the core by word position instead, with the tables their getters use. For the
// reliable cache the last event kind is derived from the changes, as the public status has no
// field for it.
DDS_DATAWRITER_SETTER(liveliness_lost, DDS_LivelinessLostStatus, "LIVELINESS LOST", Enabled, kOvxGet,
                      "PRESLivelinessLostStatus", PRESLivelinessLostStatus,
                      (*core = {status->total_count, status->total_count_change}),
                      PRESPsWriter_setLivelinessLostStatus(self->_writer, core, reason, worker))
DDS_DATAWRITER_SETTER(offered_deadline_missed, DDS_OfferedDeadlineMissedStatus, "DEADLINE", Enabled, kOvxGet,
                      "PRESOfferedDeadlineMissedStatus", PRESOfferedDeadlineMissedStatus,
                      (*core = {status->total_count, status->total_count_change, status->last_instance_handle}),
                      PRESPsWriter_setOfferedDeadlineMissedStatus(self->_writer, core, reason, worker))
DDS_DATAWRITER_SETTER(publication_matched, DDS_PublicationMatchedStatus, "PUBLICATION MATCHED", Enabled,
                      &DDS_LOG_SET_FAILURE_s, "status", PRESPublicationMatchStatus,
                      (*core = {status->total_count, status->total_count_change, status->current_count,
                                status->current_count_peak, status->current_count_change,
                                status->last_subscription_handle}),
                      PRESPsWriter_setPublicationMatchStatus(self->_writer, core, reason, worker))
DDS_DATAWRITER_SETTER(reliable_writer_cache_changed, DDS_ReliableWriterCacheChangedStatus, "RELIABLE CACHE", Enabled,
                      &DDS_LOG_SET_FAILURE_s, "status", PRESReliableQueueStatus, (*core = reliableQueueOf(*status)),
                      PRESPsWriter_setPublicationReliableQueueStatus(self->_writer, core, reason, worker))
DDS_DATAWRITER_SETTER(reliable_reader_activity_changed, DDS_ReliableReaderActivityChangedStatus, "RELIABLE ACTIVITY",
                      Enabled, &DDS_LOG_SET_FAILURE_s, "status", PRESLivelinessChangedStatus,
                      (*core = {status->active_count, status->inactive_count, status->active_count_change,
                                status->inactive_count_change, status->last_instance_handle}),
                      PRESPsWriter_setLivelinessChangedStatus(self->_writer, core, reason, worker))
DDS_DATAWRITER_SETTER(datawriter_cache, DDS_DataWriterCacheStatus, "CACHE", Guard, kAny, "setDataWriterCacheStatus",
                      PRESDataWriterCacheStatus, DDS_StatusFields_toWordsI(status, core->word, kCache),
                      PRESPsWriter_setDataWriterCacheStatus(self->_writer, core, worker))
DDS_DATAWRITER_SETTER(datawriter_protocol, DDS_DataWriterProtocolStatus, "PROTOCOL", Guard, kAny,
                      "setDataWriterProtocolStatus", PRESDataWriterProtocolStatus,
                      DDS_StatusFields_toWordsI(status, core->word, kProtocol),
                      PRESPsWriter_setDataWriterProtocolStatus(self->_writer, core, worker))
DDS_DATAWRITER_SETTER(service_request_accepted, DDS_ServiceRequestAcceptedStatus, "SERVICE REQUEST", Guard, kAny,
                      "setServiceRequestAcceptedStatus", PRESServiceRequestAcceptedStatus,
                      (*core = {status->total_count, status->total_count_change, status->current_count,
                                status->current_count_change, status->last_request_handle, status->service_id}),
                      PRESPsWriter_setServiceRequestAcceptedStatus(self->_writer, core, worker))
#undef DDS_DATAWRITER_SETTER

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_offered_incompatible_qos_statusT(
    DDS_DataWriter *self, const DDS_OfferedIncompatibleQosStatus *status) {
    // Kept in a variable because the name is needed twice, in the call description and in the
    // message that the conversion logs itself.
    static const char *const METHOD_NAME = "DDS_DataWriter_set_offered_incompatible_qos_statusT";
    // Written out because this conversion can fail, while the setter macro's make step always
    // returns true.
    return setStatus<DDS_OfferedIncompatibleQosStatus, PRESOfferedIncompatibleQosStatus>(
        self, status, METHOD_NAME, "INCOMPATIBLE QOS", {kOvxGet, "PRESOfferedIncompatibleQosStatus"},
        DDS_StatusAdmission::Enabled,
        [&](PRESOfferedIncompatibleQosStatus *core, DDS_ReturnCode_t *result) {
            *result = DDS_OfferedIncompatibleQosStatus_to_presentation_status(status, core);
            // Unlike the getter, which replaces the code with DDS_RETCODE_ERROR, this leaves the
            // converter's own code in *result. The message is logged here because it names the
            // public status type, whereas the failure text in the call names the core type.
            if (*result != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "DDS_OfferedIncompatibleQosStatus");
                return false;
            }
            return true;
        },
        [&](PRESOfferedIncompatibleQosStatus *core, std::uint32_t *reason, REDAWorker *worker) {
            // Reached only after a successful conversion, so the core never gets a record whose
            // policies were converted in part.
            return PRESPsWriter_setOfferedIncompatibleQosStatus(self->_writer, core, reason, worker);
        });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(
    DDS_DataWriter *self, const DDS_DataWriterProtocolStatus *status, const DDS_InstanceHandle_t *subscription_handle) {
    // Stores the protocol status for one matched reader. The conversion works on the status alone;
    // the handle is needed only when the record is stored.
    return setStatus<DDS_DataWriterProtocolStatus, PRESDataWriterProtocolStatus>(
        self, status, "DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT", "PROTOCOL",
        {kAny, "setMatchedSubscriptionDataWriterProtocolStatus"}, DDS_StatusAdmission::Guard,
        [&](PRESDataWriterProtocolStatus *core, DDS_ReturnCode_t *) {
            // Fills all 46 words, including word 31 from protocol_value. The getter for a matched
            // reader reports that field as 0, so a value set here does not come back through it.
            DDS_StatusFields_toWordsI(status, core->word, kProtocol);
            return true;
        },
        [&](PRESDataWriterProtocolStatus *core, std::uint32_t *, REDAWorker *worker) {
            // Runs within the shared path, after the nil test passed in the last argument. That
            // test is evaluated before setStatus is entered, whereas this dereference has to wait
            // for its outcome.
            const MIGRtpsGuid reader = ddsparticipant::guidFromHandle(*subscription_handle);
            return PRESPsWriter_setMatchedSubscriptionDataWriterProtocolStatus(self->_writer, core, &reader, worker);
        },
        "subscription_handle", nilHandle(subscription_handle));
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(
    DDS_DataWriter *self, const DDS_DataWriterProtocolStatus *status, const DDS_Locator_t *locator) {
    // Follows the setter by handle, with a locator as the key and only a null test on it.
    return setStatus<DDS_DataWriterProtocolStatus, PRESDataWriterProtocolStatus>(
        self, status, "DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT", "PROTOCOL",
        {kAny, "setMatchedSubscriptionDataWriterProtocolStatusByLocator"}, DDS_StatusAdmission::Guard,
        [&](PRESDataWriterProtocolStatus *core, DDS_ReturnCode_t *) {
            // Uses the full table, not the shorter one of the by-locator getter, so the record
            // handed to the core also holds the words which that getter does not report.
            DDS_StatusFields_toWordsI(status, core->word, kProtocol);
            return true;
        },
        [&](PRESDataWriterProtocolStatus *core, std::uint32_t *, REDAWorker *worker) {
            // A local copy in the core's form; the core gets its address, and it ends with this
            // lambda.
            const OVXNetioLocator destination = coreLocatorOf(*locator);
            return PRESPsWriter_setMatchedSubscriptionDataWriterProtocolStatusByLocator(self->_writer, core,
                                                                                        &destination, worker);
        },
        "locator", locator == nullptr);
}
