// The statuses of a data reader: the value operations of its status
// records, the conversions of the reject and loss reasons, the getters
// (each public one its _ex form with reset TRUE) and the setters that store
// a status into the core reader, on the shared status path of
// src/infrastructure/entity/EndpointStatusAccess.h.
#include <algorithm>
#include <iterator>

#include "core/pres/endpoint/PsStatus.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "src/infrastructure/entity/EndpointStatusAccess.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/infrastructure/value/StatusValue.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/reader/ReaderStatusConversion.h"

namespace {

// Moves reader statuses between the application's records and the core reader's, in both
// directions. Getters and setters describe their call with callOf and hand a lambda to the shared
// path, which supplies the worker and takes back a step telling success, a core refusal or a
// failed conversion. A getter's lambda reads a core record and converts it into the caller's
// record; a setter's lambda converts first and then stores. The constant field tables drive the
// value operations and also the word-by-word copies of the cache and protocol statuses, so one
// table edit changes both uses.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// ---- Field tables -------------------------------------------------------------------------

constexpr DDS_StatusField kDeadline[] = {
    DDS_STATUS_RUN(DDS_RequestedDeadlineMissedStatus, total_count, total_count_change, Long, 0),
    DDS_STATUS_FIELD(DDS_RequestedDeadlineMissedStatus, last_instance_handle, Handle)};
// The policies sequence has an entry kind of its own and cannot join the run of Longs before it.
// That is also why this status takes a different traits base further down.
constexpr DDS_StatusField kIncompatible[] = {
    DDS_STATUS_RUN(DDS_RequestedIncompatibleQosStatus, total_count, last_policy_id, Long, 0),
    DDS_STATUS_FIELD(DDS_RequestedIncompatibleQosStatus, policies, Policies)};
// The run in kRejected covers last_reason as a Long although its type is an enumeration. With an
// enumeration of another width the run would read or write the wrong bytes, so the build stops
// here instead.
static_assert(sizeof(DDS_SampleRejectedStatusKind) == sizeof(DDS_Long));
// A run is named by its first and last field, so it relies on the fields between them lying
// together with one width. Moving a field of another type into that span would break it.
constexpr DDS_StatusField kRejected[] = {DDS_STATUS_RUN(DDS_SampleRejectedStatus, total_count, last_reason, Long, 0),
                                         DDS_STATUS_FIELD(DDS_SampleRejectedStatus, last_instance_handle, Handle)};
// A lost sample has no instance handle in this status, so the single run up to last_reason
// describes the whole record.
constexpr DDS_StatusField kLost[] = {DDS_STATUS_RUN(DDS_SampleLostStatus, total_count, last_reason, Long, 0)};
// The run spans the alive and not-alive counts with their changes. The handle stands apart because
// it is not a Long.
constexpr DDS_StatusField kLiveliness[] = {
    DDS_STATUS_RUN(DDS_LivelinessChangedStatus, alive_count, not_alive_count_change, Long, 0),
    DDS_STATUS_FIELD(DDS_LivelinessChangedStatus, last_publication_handle, Handle)};
constexpr DDS_StatusField kMatched[] = {
    DDS_STATUS_RUN(DDS_SubscriptionMatchedStatus, total_count, current_count_peak, Long, 0),
    DDS_STATUS_FIELD(DDS_SubscriptionMatchedStatus, last_publication_handle, Handle)};
// Core word 3 is not reported.
constexpr DDS_StatusField kCache[] = {
    DDS_STATUS_RUN(DDS_DataReaderCacheStatus, cache_status_1, cache_status_1, LongLong, 2),
    DDS_STATUS_RUN(DDS_DataReaderCacheStatus, cache_status_2, cache_status_2, LongLong, 1),
    DDS_STATUS_RUN(DDS_DataReaderCacheStatus, cache_status_3, cache_status_5, LongLong, 6),
    DDS_STATUS_RUN(DDS_DataReaderCacheStatus, cache_status_6, cache_status_7, LongLong, 4),
    DDS_STATUS_RUN(DDS_DataReaderCacheStatus, cache_status_8, cache_status_21, LongLong, 9)};
// The reader's own record: counters 9 to 12 go to the core but read back
// as 0; the sequence numbers and the count have no place in it.
constexpr DDS_StatusField kProtocol[] = {
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_counter_1, protocol_counter_8, LongLong, 1),
    DDS_StatusField{offsetof(DDS_DataReaderProtocolStatus, protocol_counter_9), DDS_StatusFieldKind::LongLong, 4, 9,
                    true},
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_counter_13, protocol_counter_30, LongLong, 13),
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_sequence_1, protocol_sequence_3, Sequence, 0),
    DDS_STATUS_FIELD(DDS_DataReaderProtocolStatus, protocol_value, Long),
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_counter_31, protocol_counter_36, LongLong, 31)};
// One matched writer's record.
constexpr DDS_StatusField kProtocolOfWriter[] = {
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_counter_1, protocol_counter_8, LongLong, 1),
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_counter_9, protocol_counter_12, LongLong, 0),
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_counter_13, protocol_counter_30, LongLong, 9),
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_sequence_1, protocol_sequence_3, Sequence, 27),
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_value, protocol_value, Long, 30),
    DDS_STATUS_RUN(DDS_DataReaderProtocolStatus, protocol_counter_31, protocol_counter_36, LongLong, 31)};

// The DDS rejection reasons by the core's numbering.
constexpr DDS_Long kRejectedReasons[] = {0, 1, 2, 3, 6, 9, 10};
// The largest loss reason that passes unchanged in either direction. Both checks compare as
// unsigned, so one test also catches negatives: 16 passes, 17 does not, and -1 becomes 4294967295
// and does not.
constexpr DDS_Long kLostReasonMax = 16;

}  // namespace

// These specialisations tie each status type to its field table. They have to stand before the
// definitions below that use them, since C++ does not allow a specialisation after a use that has
// already instantiated the template.
template <>
struct DDS_StatusValueTraits<DDS_RequestedDeadlineMissedStatus>
    : DDS_StatusTableTraits<DDS_RequestedDeadlineMissedStatus, kDeadline> {};
// The policies field is a sequence that has to be initialised and finalised, unlike the plain
// fields of the other statuses, so this type does not use the common table traits.
template <>
struct DDS_StatusValueTraits<DDS_RequestedIncompatibleQosStatus>
    : DDS_IncompatibleQosStatusTraits<DDS_RequestedIncompatibleQosStatus, kIncompatible> {};
template <>
struct DDS_StatusValueTraits<DDS_SampleRejectedStatus> : DDS_StatusTableTraits<DDS_SampleRejectedStatus, kRejected> {};
template <>
struct DDS_StatusValueTraits<DDS_SampleLostStatus> : DDS_StatusTableTraits<DDS_SampleLostStatus, kLost> {};
template <>
struct DDS_StatusValueTraits<DDS_LivelinessChangedStatus>
    : DDS_StatusTableTraits<DDS_LivelinessChangedStatus, kLiveliness> {};
template <>
struct DDS_StatusValueTraits<DDS_SubscriptionMatchedStatus>
    : DDS_StatusTableTraits<DDS_SubscriptionMatchedStatus, kMatched> {};
// kCache serves here for the value operations and again in the cache getter and setter, where its
// word numbers matter as well.
template <>
struct DDS_StatusValueTraits<DDS_DataReaderCacheStatus> : DDS_StatusTableTraits<DDS_DataReaderCacheStatus, kCache> {};
// Two tables describe this type, but the value operations can follow only one. They use the
// matched writer's table; the reader's own table, with its special entry for counters 9 to 12, is
// used only when exchanging words with the core.
template <>
struct DDS_StatusValueTraits<DDS_DataReaderProtocolStatus>
    : DDS_StatusTableTraits<DDS_DataReaderProtocolStatus, kProtocolOfWriter> {};

// A status type added to this file needs its table and its traits above as well as a line here.
DDS_STATUS_VALUE_DEFINE(DDS_RequestedDeadlineMissedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_RequestedIncompatibleQosStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_SampleRejectedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_SampleLostStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_LivelinessChangedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_SubscriptionMatchedStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_DataReaderCacheStatus, kSubmodule)
DDS_STATUS_VALUE_DEFINE(DDS_DataReaderProtocolStatus, kSubmodule)

// ---- Reasons ------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_SampleRejectedStatus_from_presentation_status(DDS_SampleRejectedStatus *status,
                                                                   const PRESSampleRejectedStatus *core) {
    // The counts and the handle are copied before the reason is looked at, so a caller who gets an
    // error still finds them filled in.
    status->total_count = core->totalCount;
    status->total_count_change = core->totalCountChange;
    status->last_instance_handle = core->lastInstanceHandle;
    // The core's reason is an index into kRejectedReasons, which has seven entries, so 0 to 6 are
    // known. The value is signed, hence the separate test against 0: without it, -1 would read in
    // front of the table.
    const bool known = core->lastReason >= 0 && core->lastReason < static_cast<DDS_Long>(std::size(kRejectedReasons));
    // The numberings agree up to 3 and then part: core reason 4 gives 6, 5 gives 9 and 6 gives 10.
    // The table is indexed only when the reason is known; any other gives 0.
    status->last_reason = static_cast<DDS_SampleRejectedStatusKind>(known ? kRejectedReasons[core->lastReason] : 0);
    if (!known) {
        DDSLog_exception(kSubmodule, "DDS_SampleRejectedStatus_from_presentation_status", DDS_LOG_GET_FAILURE_s,
                         "SampleRejectedStatus (unknown kind)");
        // The record is complete by now, with 0 as its reason. The sample_rejected getter turns
        // this code into a failed conversion, although its core read, with any reset asked for,
        // has already taken place.
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SampleLostStatus_from_presentation_status(DDS_SampleLostStatus *status,
                                                               const PRESSampleLostStatus *core) {
    // Copied ahead of the reason check, so the counts reach the caller even when the reason is
    // unknown.
    status->total_count = core->totalCount;
    status->total_count_change = core->totalCountChange;
    // The cast to unsigned folds both bounds into one comparison, because a negative reason
    // becomes a very large number.
    const bool known = static_cast<DDS_UnsignedLong>(core->lastReason) <= kLostReasonMax;
    // Loss reasons have the same number on both sides, so no table is needed. One out of range is
    // replaced by 0 and does not reach the caller.
    status->last_reason = known ? core->lastReason : 0;
    if (!known) {
        DDSLog_exception(kSubmodule, "DDS_SampleLostStatus_from_presentation_status", DDS_LOG_GET_FAILURE_s,
                         "SampleLostStatus (unknown kind)");
        // The sample_lost getter ignores this code and still succeeds, while a direct caller of
        // this conversion sees the error.
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// ---- Getters --------------------------------------------------------------------------------

namespace {

// Gives null for a reader that fails the validity check, so that its entity is not touched. The
// lambdas below use self->_reader without a check of their own and so depend on the shared path
// not running them when the entity is null.
DDS_Entity *entityOf(DDS_DataReader *self) {
    return DDS_DataReader_is_validI(self, nullptr) ? &self->_entity : nullptr;
}

// The null test has to come first, because kind is read through the pointer. A handle whose kind
// is 0 counts as nil just as a null pointer does.
bool nilHandle(const DDS_InstanceHandle_t *handle) { return handle == nullptr || handle->kind == 0; }

// Getters pair this template with a plain word such as "status", most setters with the name of the
// core record.
const OVXLogMessageTemplate *const kOvxGet = &OVX_LOG_GET_FAILURE_s;
// The cache and protocol calls use this one, paired with the name of the operation, such as
// "getDataReaderCacheStatus".
const OVXLogMessageTemplate *const kAny = &OVX_LOG_ANY_FAILURE_s;

// Builds the description that the shared path works from. The status travels as a const void
// pointer so that one form fits a getter's output and a setter's input. The last two arguments
// name one more parameter and say whether it is bad; calls without such a parameter leave them at
// their defaults.
DDS_StatusCall callOf(DDS_DataReader *self, const void *status, const char *method, const char *label,
                      DDS_StatusFailure failure, const char *extraName = nullptr, bool extraBad = false) {
    // The values go in by position, so their order has to match that of the members of
    // DDS_StatusCall.
    return DDS_StatusCall{entityOf(self), status, method, label, kSubmodule, failure, extraName, extraBad};
}

// A conversion's result: the caller's record keeps what it wrote.
DDS_StatusStep converted(DDS_ReturnCode_t code, DDS_ReturnCode_t *result) {
    *result = code == DDS_RETCODE_OK ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    // ConvertFailed goes together with a code already placed in *result, where any failure has
    // become DDS_RETCODE_ERROR. A getter that returns CoreFailed leaves *result alone.
    return code == DDS_RETCODE_OK ? DDS_StatusStep::Done : DDS_StatusStep::ConvertFailed;
}

}  // namespace

// One _ex getter and its public form; BODY reads the core with `reset` and
// `worker` into `status` and gives a DDS_StatusStep.
#define DDS_DATAREADER_GETTER(NAME, STATUS, LABEL, MESSAGE, PARAM, ...)                                               \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_##NAME##_status_ex(DDS_DataReader *self, STATUS *status, \
                                                                                DDS_Boolean reset_flag) {             \
        const bool reset = reset_flag != DDS_BOOLEAN_FALSE;                                                           \
        return DDS_EndpointStatus_getT(                                                                               \
            callOf(self, status, "DDS_DataReader_get_" #NAME "_status_ex", LABEL, {MESSAGE, PARAM}),                  \
            [&](REDAWorker * worker, DDS_ReturnCode_t * result) -> DDS_StatusStep __VA_ARGS__);                       \
    }                                                                                                                 \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_##NAME##_status(DDS_DataReader *self, STATUS *status) {  \
        return DDS_DataReader_get_##NAME##_status_ex(self, status, DDS_BOOLEAN_TRUE);                                 \
    }

// Reads CORE with GETTER; CONVERT fills `status` and gives a step.
#define DDS_DATAREADER_CORE_GETTER(NAME, STATUS, LABEL, MESSAGE, PARAM, CORE, GETTER, CONVERT) \
    DDS_DATAREADER_GETTER(NAME, STATUS, LABEL, MESSAGE, PARAM, {                               \
        CORE core{};                                                                           \
        if (!GETTER(self->_reader, &core, reset, worker)) {                                    \
            return DDS_StatusStep::CoreFailed;                                                 \
        }                                                                                      \
        (void)result;                                                                          \
        CONVERT;                                                                               \
    })

// The expansions differ in how a conversion may fail. Incompatible QoS and sample rejected pass
// their code through converted and can fail after a good core read; sample lost drops its code;
// the rest have none. The conversion is one macro argument, so a comma in it must stand inside
// parentheses. The reader's own protocol status is decoded with kProtocol, not with the table its
// value operations use.
DDS_DATAREADER_CORE_GETTER(requested_deadline_missed, DDS_RequestedDeadlineMissedStatus, "DEADLINE", kOvxGet, "status",
                           PRESRequestedDeadlineMissedStatus, PRESPsReader_getRequestedDeadlineMissedStatus,
                           *status = DDS_RequestedDeadlineMissedStatus_from_coreI(core);
                           return DDS_StatusStep::Done)
DDS_DATAREADER_CORE_GETTER(requested_incompatible_qos, DDS_RequestedIncompatibleQosStatus, "INCOMPATIBLE QOS", kOvxGet,
                           "status", PRESRequestedIncompatibleQosStatus, PRESPsReader_getRequestedIncompatibleQosStatus,
                           return converted(DDS_RequestedIncompatibleQosStatus_from_presentation_status(status, &core),
                                            result))
DDS_DATAREADER_CORE_GETTER(sample_rejected, DDS_SampleRejectedStatus, "SAMPLE REJECTED", kOvxGet, "status",
                           PRESSampleRejectedStatus, PRESPsReader_getSampleRejectedStatus,
                           return converted(DDS_SampleRejectedStatus_from_presentation_status(status, &core), result))
// An unknown loss reason is logged and reported as 0.
DDS_DATAREADER_CORE_GETTER(sample_lost, DDS_SampleLostStatus, "SAMPLE LOST", kOvxGet, "status", PRESSampleLostStatus,
                           PRESPsReader_getSampleLostStatus,
                           DDS_SampleLostStatus_from_presentation_status(status, &core);
                           return DDS_StatusStep::Done)
DDS_DATAREADER_CORE_GETTER(liveliness_changed, DDS_LivelinessChangedStatus, "LIVELINESS CHANGED", kOvxGet, "status",
                           PRESLivelinessChangedStatus, PRESPsReader_getLivelinessChangedStatus,
                           *status = DDS_LivelinessChangedStatus_from_coreI(core);
                           return DDS_StatusStep::Done)
DDS_DATAREADER_CORE_GETTER(subscription_matched, DDS_SubscriptionMatchedStatus, "SUBSCRIPTION MATCHED",
                           &DDS_LOG_GET_FAILURE_s, "status", PRESSubscriptionMatchStatus,
                           PRESPsReader_getSubscriptionMatchStatus,
                           *status = DDS_SubscriptionMatchedStatus_from_coreI(core);
                           return DDS_StatusStep::Done)
DDS_DATAREADER_CORE_GETTER(datareader_protocol, DDS_DataReaderProtocolStatus, "PROTOCOL", kAny,
                           "getDataReaderProtocolStatus", PRESDataReaderProtocolStatus,
                           PRESPsReader_getDataReaderProtocolStatus,
                           DDS_StatusFields_fromWordsI(status, core.word, kProtocol);
                           return DDS_StatusStep::Done)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status_ex(DDS_DataReader *self,
                                                                                    DDS_DataReaderCacheStatus *status) {
    // Written out instead of using the getter macro because the core's cache read takes no reset
    // argument, and so neither does this function.
    return DDS_EndpointStatus_getT(callOf(self, status, "DDS_DataReader_get_datareader_cache_status_ex", "CACHE",
                                          {kAny, "getDataReaderCacheStatus"}),
                                   [&](REDAWorker *worker, DDS_ReturnCode_t *) {
                                       // Zeroed first, so that a word the core leaves unset is
                                       // reported as 0 and not as leftover stack contents.
                                       PRESDataReaderCacheStatus core{};
                                       if (!PRESPsReader_getDataReaderCacheStatus(self->_reader, &core, worker)) {
                                           // Leaves before the conversion, so the caller's record
                                           // is not written here when the core refuses.
                                           return DDS_StatusStep::CoreFailed;
                                       }
                                       // The copy is not positional: cache_status_1 comes from
                                       // word 2, cache_status_2 from word 1, cache_status_3 from
                                       // word 6 and cache_status_21 from word 22. A change in the
                                       // core's layout has to be followed in kCache.
                                       DDS_StatusFields_fromWordsI(status, core.word, kCache);
                                       return DDS_StatusStep::Done;
                                   });
}

// Equivalent to the _ex form, unlike the other getter pairs, since there is no reset to choose.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status(DDS_DataReader *self,
                                                                                 DDS_DataReaderCacheStatus *status) {
    return DDS_DataReader_get_datareader_cache_status_ex(self, status);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(
    DDS_DataReader *self, DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle,
    DDS_Boolean reset) {
    // The verdict on the handle is worked out before the shared path is entered and travels with
    // the call, so a null or nil publication_handle can be refused before the lambda dereferences
    // it.
    return DDS_EndpointStatus_getT(
        callOf(self, status, "DDS_DataReader_get_matched_publication_datareader_protocol_status_ex", "PROTOCOL",
               {kAny, "getMatchedPublicationDataReaderProtocolStatus"}, "publication_handle",
               nilHandle(publication_handle)),
        [&](REDAWorker *worker, DDS_ReturnCode_t *) {
            PRESDataReaderProtocolStatus core{};
            // The core identifies a matched writer by its GUID, so the handle is converted first.
            // This dereference relies on the nilHandle verdict given in the call above.
            const MIGRtpsGuid writer = ddsparticipant::guidFromHandle(*publication_handle);
            // Comparing with DDS_BOOLEAN_FALSE makes any nonzero reset count as true.
            if (!PRESPsReader_getMatchedPublicationDataReaderProtocolStatus(self->_reader, &core, &writer,
                                                                            reset != DDS_BOOLEAN_FALSE, worker)) {
                return DDS_StatusStep::CoreFailed;
            }
            // The writer's record numbers its words differently from the reader's own. Word 9 is
            // protocol_counter_13 here but protocol_counter_9 in kProtocol, and words 27 to 29
            // hold the sequence numbers here but counters there. Exchanging the tables would
            // compile and give shifted values.
            DDS_StatusFields_fromWordsI(status, core.word, kProtocolOfWriter);
            return DDS_StatusStep::Done;
        });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status(
    DDS_DataReader *self, DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle) {
    // A caller that wants to read without a reset has to use the _ex form.
    return DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(self, status, publication_handle,
                                                                                DDS_BOOLEAN_TRUE);
}

// ---- Setters --------------------------------------------------------------------------------

// A setter: the trailing statements fill `core` from `status` (false: refused, *result set);
// STORE hands it to the core reader.
#define DDS_DATAREADER_SETTER(NAME, STATUS, LABEL, FORM, MESSAGE, PARAM, CORE, STORE, ...)                        \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_##NAME##_statusT(DDS_DataReader *self,               \
                                                                              const STATUS *status) {             \
        static const char *const METHOD_NAME = "DDS_DataReader_set_" #NAME "_statusT";                            \
        return DDS_EndpointStatus_setT(callOf(self, status, METHOD_NAME, LABEL, {MESSAGE, PARAM}),                \
                                       DDS_StatusAdmission::FORM, "SET %s STATUS",                                \
                                       [&](REDAWorker *worker, std::uint32_t *reason, DDS_ReturnCode_t *result) { \
                                           (void)reason;                                                          \
                                           (void)result;                                                          \
                                           CORE core{};                                                           \
                                           __VA_ARGS__;                                                           \
                                           return DDS_StatusStep_of(STORE);                                       \
                                       });                                                                        \
    }

namespace {

// The core's number of a DDS rejection reason; -1 for none.
DDS_Long coreRejectedReason(DDS_Long reason) {
    // Searches the table the getter indexes, which makes this the exact inverse of that lookup:
    // DDS reason 6 is found at position 4 and reason 10 at position 6.
    const auto *found = std::find(std::begin(kRejectedReasons), std::end(kRejectedReasons), reason);
    // Reasons missing from the table, such as 4 or 7, give -1. That is no valid position, so the
    // setter can test for a negative number.
    return found == std::end(kRejectedReasons) ? -1 : static_cast<DDS_Long>(found - std::begin(kRejectedReasons));
}

}  // namespace

// Six setters ask for Enabled admission and hand the core a place for its reason; the cache and
// protocol setters ask for Guard, and their core calls take no reason. The braced lists fill the
// core record by position, so they have to follow its member order: two swapped counts would still
// compile. The cache and protocol setters use the same tables as their getters.
DDS_DATAREADER_SETTER(requested_deadline_missed, DDS_RequestedDeadlineMissedStatus, "DEADLINE", Enabled, kOvxGet,
                      "PRESRequestedDeadlineMissedStatus", PRESRequestedDeadlineMissedStatus,
                      PRESPsReader_setRequestedDeadlineMissedStatus(self->_reader, &core, reason, worker),
                      (core = {status->total_count, status->total_count_change, status->last_instance_handle}))
DDS_DATAREADER_SETTER(
    requested_incompatible_qos, DDS_RequestedIncompatibleQosStatus, "INCOMPATIBLE QOS", Enabled, kOvxGet,
    "PRESRequestedIncompatibleQosStatus", PRESRequestedIncompatibleQosStatus,
    PRESPsReader_setRequestedIncompatibleQosStatus(self->_reader, &core, reason, worker),
    if ((*result = DDS_RequestedIncompatibleQosStatus_to_presentation_status(status, &core)) != DDS_RETCODE_OK) {
        // The conversion's own code stays in *result, whereas the getter for this status reduces
        // any failure to DDS_RETCODE_ERROR.
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "DDS_RequestedIncompatibleQosStatus");
        // Returning from inside the lambda skips the store, so the core reader keeps the status it
        // had.
        return DDS_StatusStep::ConvertFailed;
    })
DDS_DATAREADER_SETTER(
    sample_rejected, DDS_SampleRejectedStatus, "SAMPLE REJECTED", Enabled, kOvxGet, "PRESSampleRejectedStatus",
    PRESSampleRejectedStatus, PRESPsReader_setSampleRejectedStatus(self->_reader, &core, reason, worker),
    core = {status->total_count, status->total_count_change, coreRejectedReason(status->last_reason),
            status->last_instance_handle};
    if (core.lastReason < 0) {
        // Reached when coreRejectedReason found no core number, for example for reason 5. The
        // first message names the cause, the second the record that could not be converted.
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "SampleRejectedStatus (unknown kind)");
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "DDS_SampleRejectedStatus");
        *result = DDS_RETCODE_ERROR;
        // An unknown rejection reason refuses the whole status: nothing is stored, not even the
        // valid counts.
        return DDS_StatusStep::ConvertFailed;
    })
DDS_DATAREADER_SETTER(
    sample_lost, DDS_SampleLostStatus, "SAMPLE LOST", Enabled, kOvxGet, "PRESPsReader_setSampleLostStatus",
    PRESSampleLostStatus, PRESPsReader_setSampleLostStatus(self->_reader, &core, reason, worker),
    core = {status->total_count, status->total_count_change, status->last_reason};
    if (static_cast<DDS_UnsignedLong>(core.lastReason) > kLostReasonMax) {
        // An unknown loss reason is only logged. There is no return here, so control goes on to
        // the store and the setter can still succeed.
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "SampleLostStatus (unknown kind)");
        // Reason 17, for example, is stored as 0 together with the caller's counts, which mirrors
        // what the getter does with an unknown reason.
        core.lastReason = 0;
    })
DDS_DATAREADER_SETTER(liveliness_changed, DDS_LivelinessChangedStatus, "LIVELINESS CHANGED", Enabled, kOvxGet,
                      "PRESLivelinessChangedStatus", PRESLivelinessChangedStatus,
                      PRESPsReader_setLivelinessChangedStatus(self->_reader, &core, reason, worker),
                      (core = {status->alive_count, status->not_alive_count, status->alive_count_change,
                               status->not_alive_count_change, status->last_publication_handle}))
DDS_DATAREADER_SETTER(subscription_matched, DDS_SubscriptionMatchedStatus, "SUBSCRIPTION MATCHED", Enabled,
                      &DDS_LOG_SET_FAILURE_s, "status", PRESSubscriptionMatchStatus,
                      PRESPsReader_setSubscriptionMatchStatus(self->_reader, &core, reason, worker),
                      (core = {status->total_count, status->total_count_change, status->current_count,
                               status->current_count_peak, status->current_count_change,
                               status->last_publication_handle}))
DDS_DATAREADER_SETTER(datareader_cache, DDS_DataReaderCacheStatus, "CACHE", Guard, kAny, "setDataReaderCacheStatus",
                      PRESDataReaderCacheStatus, PRESPsReader_setDataReaderCacheStatus(self->_reader, &core, worker),
                      DDS_StatusFields_toWordsI(status, core.word, kCache))
DDS_DATAREADER_SETTER(datareader_protocol, DDS_DataReaderProtocolStatus, "PROTOCOL", Guard, kAny,
                      "setDataReaderProtocolStatus", PRESDataReaderProtocolStatus,
                      PRESPsReader_setDataReaderProtocolStatus(self->_reader, &core, worker),
                      DDS_StatusFields_toWordsI(status, core.word, kProtocol))
#undef DDS_DATAREADER_SETTER

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_matched_publication_datareader_protocol_statusT(
    DDS_DataReader *self, const DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle) {
    // As in the getter for a matched writer, the nil check on the handle travels with the call and
    // has to be settled before the lambda runs.
    return DDS_EndpointStatus_setT(
        callOf(self, status, "DDS_DataReader_set_matched_publication_datareader_protocol_statusT", "PROTOCOL",
               {kAny, "setMatchedPublicationDataReaderProtocolStatus"}, "publication_handle",
               nilHandle(publication_handle)),
        DDS_StatusAdmission::Guard, "SET %s STATUS", [&](REDAWorker *worker, std::uint32_t *, DDS_ReturnCode_t *) {
            // Starts from the initial record for a writer, where the setter for the reader's own
            // status starts from zeros. It has to come before the copy, which writes the caller's
            // values over it.
            PRESDataReaderProtocolStatus core = PRESDataReaderProtocolStatus_initialForWriter();
            // Uses the getter's table, so a value set here lands in the word it is later read
            // from. Counters 9 to 12 have no word in this table and are not passed on.
            DDS_StatusFields_toWordsI(status, core.word, kProtocolOfWriter);
            const MIGRtpsGuid writer = ddsparticipant::guidFromHandle(*publication_handle);
            // This core call reports no reason, so the step rests on its result alone and the
            // lambda leaves both output parameters unnamed.
            return DDS_StatusStep_of(
                PRESPsReader_setMatchedPublicationDataReaderProtocolStatus(self->_reader, &core, &writer, worker));
        });
}
