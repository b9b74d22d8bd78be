// The operations on a writer that exists: waiting for and asking about
// acknowledgments, its matched subscriptions, its discovery snapshot, keys
// and type, the original writers of its samples, its loaned samples,
// liveliness and flushing. Creation, enabling and deletion live with the
// writer's record; these only read it and call the core writer.
#include <cstring>
#include <new>
#include <optional>

#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/EndpointSnapshot.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/SequenceFill.h"
#include "src/topic/TopicImpl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

}  // namespace

// ---- Acknowledgments ------------------------------------------------------------------------

namespace {

// The guard of the writer's waiting, flushing and asserting operations:
// the worker, the enabled check and the callback guard with the writer's
// area (a callback may not block on its own writer). NULL with *result set
// (logged).
REDAWorker *guardedWorker(DDS_DataWriter *self, const char *method, DDS_ReturnCode_t *result) {
    // The worker comes first because the callback check below needs it. The enabled check precedes
    // that check, so a writer that is not enabled answers DDS_RETCODE_NOT_ENABLED even when the
    // call comes from a callback.
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, method);
    if (worker == nullptr) {
        *result = DDS_RETCODE_ERROR;
        return nullptr;
    }
    if (!DDS_Entity_is_enabled(&self->_entity)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled");
        *result = DDS_RETCODE_NOT_ENABLED;
        return nullptr;
    }
    // The area passed is the writer's own, self->_entity._ea.
    // DDS_DataWriter_get_virtual_writer_info_list passes the participant's table area instead, so
    // the two guards can answer differently for the same worker.
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(self->_entity._participant), self->_entity._ea, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        *result = DDS_RETCODE_ILLEGAL_OPERATION;
        return nullptr;
    }
    return worker;
}

}  // namespace

// Arguments are checked before the guard, so a bad duration is reported as
// DDS_RETCODE_BAD_PARAMETER even on a writer that is not enabled. The wait itself happens in the
// core, on the calling thread's worker.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_wait_for_acknowledgments(DDS_DataWriter *self,
                                                                              const DDS_Duration_t *max_wait) {
    static const char *const METHOD_NAME = "DDS_DataWriter_wait_for_acknowledgments";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(max_wait, kSubmodule, METHOD_NAME, "max_wait")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A duration must have seconds of zero or more and nanoseconds below one second: {0,
    // 999999999} passes, {0, 1000000000} is refused and has to be written as {1, 0}. A zero
    // duration passes.
    if (max_wait->sec < 0 || max_wait->nanosec > 999999999u) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "max_wait");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = guardedWorker(self, METHOD_NAME, &result);
    if (worker == nullptr) {
        return result;
    }
    // The label belongs to this scope, so it covers the duration's conversion and the whole core
    // wait. It is opened after the guard, which keeps refused calls out of it.
    OVXOsapiActivityGuard activity(0, "WAIT FOR ACKS");
    OVXNtpTime wait{};
    DDS_Duration_to_ntp_time(max_wait, &wait);
    // The core call answers only yes or no and leaves the cause of a no in reason, which
    // coreReason then turns into a DDS return code.
    std::uint32_t reason = PRES_RETCODE_OK;
    if (!PRESPsWriter_waitForAcknowledgments(self->_writer, &reason, &wait, worker)) {
        return ddsparticipant::coreReason(reason);
    }
    return DDS_RETCODE_OK;
}

// ---- Acknowledgment of one sample, asynchronous publishing, sessions ---------------------------

namespace {

// A wait's duration: given, non-negative, nanoseconds below a second.
bool badWait(const DDS_Duration_t *max_wait, const char *method) {
    // The null test has to come first because the range test below reads through the pointer. Both
    // log the argument as "timeout", while DDS_DataWriter_wait_for_acknowledgments has its own
    // copy of the range test and logs "max_wait".
    if (DDS_Argument_isMissingI(max_wait, kSubmodule, method, "timeout")) {
        return true;
    }
    if (max_wait->sec < 0 || max_wait->nanosec > 999999999u) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "timeout");
        return true;
    }
    return false;
}

// The AUTO and UNKNOWN identities (one value) never name a sample.
bool badIdentity(const DDS_SampleIdentity_t *identity, const char *method) {
    // Used by the call that waits for one sample: an identity that names no sample is refused
    // before the wait begins. The null test must precede the comparison, which reads the identity.
    if (DDS_Argument_isMissingI(identity, kSubmodule, method, "identity")) {
        return true;
    }
    if (DDS_SampleIdentity_equals(identity, &DDS_UNKNOWN_SAMPLE_IDENTITY)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "identity");
        return true;
    }
    return false;
}

// Worker, enabled check and callback guard, then the core call (worker) ->
// core code under the activity label (NULL: none), its code translated.
template <typename Call>
DDS_ReturnCode_t guardedCoreCall(DDS_DataWriter *self, const char *method, const char *activity, Call call) {
    // The callable receives the worker that the guard approved and must return a core code, not a
    // DDS one. It runs at most once, and before this function returns, so it may capture the
    // caller's locals by reference.
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = guardedWorker(self, method, &result);
    if (worker == nullptr) {
        return result;
    }
    // The label has to stay open until the core call below has returned. A guard declared inside
    // the if block would end with that block, so an optional in the outer scope holds it and stays
    // empty when no label is given.
    std::optional<OVXOsapiActivityGuard> guard;
    if (activity != nullptr) {
        // The label goes through "%s" so that a percent sign in it would be printed and not read
        // as a format.
        guard.emplace(0, "%s", activity);
    }
    const std::uint32_t code = call(worker);
    // PRES_RETCODE_OK is mapped here directly; only other codes go to coreReason for translation.
    return code == PRES_RETCODE_OK ? DDS_RETCODE_OK : ddsparticipant::coreReason(code);
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_wait_for_sample_acknowledgment(
    DDS_DataWriter *self, const DDS_SampleIdentity_t *identity, const DDS_Duration_t *max_wait) {
    static const char *const METHOD_NAME = "DDS_DataWriter_wait_for_sample_acknowledgment";
    // The tests run left to right and stop at the first failure, so one bad argument is logged per
    // call: the writer first, then the duration, then the identity.
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr || badWait(max_wait, METHOD_NAME) ||
        badIdentity(identity, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The core has its own GUID and time forms, so both values are converted into locals before
    // the call. The lambda refers to these locals, while the sequence number is passed straight
    // from the caller's identity.
    MIGRtpsGuid guid{};
    DDS_GUID_copy_to_pres_guid(&identity->writer_guid, &guid);
    OVXNtpTime wait{};
    DDS_Duration_to_ntp_time(max_wait, &wait);
    return guardedCoreCall(self, METHOD_NAME, "WAIT FOR ACKS", [&](REDAWorker *worker) {
        return PRESPsWriter_waitForSampleAcknowledgment(self->_writer, &guid, &identity->sequence_number, &wait,
                                                        worker);
    });
}

// Asks without waiting whether the sample has been acknowledged by the application. The identity
// is checked only for null here; the refusal of the unknown identity in badIdentity is not
// applied.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_is_sample_app_acknowledged(DDS_DataWriter *self,
                                                                                DDS_Boolean *is_acknowledged,
                                                                                const DDS_SampleIdentity_t *identity) {
    static const char *const METHOD_NAME = "DDS_DataWriter_is_sample_app_acknowledged";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(is_acknowledged, kSubmodule, METHOD_NAME, "is_acknowledged") ||
        DDS_Argument_isMissingI(identity, kSubmodule, METHOD_NAME, "identity")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    MIGRtpsGuid guid{};
    DDS_GUID_copy_to_pres_guid(&identity->writer_guid, &guid);
    // Starts false because it is copied to *is_acknowledged whatever the result. On a writer that
    // is not enabled, for example, the caller gets DDS_RETCODE_NOT_ENABLED and a stored FALSE, so
    // the return code must be read before the flag.
    bool acknowledged = false;
    const DDS_ReturnCode_t result = guardedCoreCall(self, METHOD_NAME, "IS SAMPLE ACKS", [&](REDAWorker *worker) {
        return PRESWriter_isSampleAppAck(self->_writer, &acknowledged, &guid, &identity->sequence_number, worker);
    });
    *is_acknowledged = acknowledged ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return result;
}

// Takes the same path as the wait for one sample, with no identity: badWait checks the duration,
// guardedCoreCall applies the guard and label, and the core code comes back translated.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_wait_for_asynchronous_publishing(DDS_DataWriter *self,
                                                                                      const DDS_Duration_t *max_wait) {
    static const char *const METHOD_NAME = "DDS_DataWriter_wait_for_asynchronous_publishing";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr || badWait(max_wait, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNtpTime wait{};
    DDS_Duration_to_ntp_time(max_wait, &wait);
    return guardedCoreCall(self, METHOD_NAME, "WAIT FOR ASYNC_PUB", [&](REDAWorker *worker) {
        return PRESPsWriter_waitForAsynchPub(self->_writer, &wait, worker);
    });
}

// The core writes straight into the caller's count, so a call refused by the guard leaves it as it
// was. The session number is handed on without a range check, and the core's code decides the
// result.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_session_sample_count(DDS_DataWriter *self,
                                                                              DDS_UnsignedLongLong *count,
                                                                              DDS_UnsignedLong session) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_session_sample_count";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(count, kSubmodule, METHOD_NAME, "count")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The null label means no activity is opened around this call.
    return guardedCoreCall(self, METHOD_NAME, nullptr, [&](REDAWorker *worker) {
        return PRESWriter_getSessionSampleCount(self->_writer, count, session, worker);
    });
}

// Ends with an empty list whenever it succeeds, whatever is matched. An empty result therefore
// does not mean that the writer has no matched subscriptions;
// DDS_DataWriter_get_matched_subscriptions answers that.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_locators(DDS_DataWriter *self,
                                                                                       DDS_LocatorSeq *locators) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_matched_subscription_locators";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(locators, kSubmodule, METHOD_NAME, "locators")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET MATCHED %s", "Subs");
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Only the guard's verdict matters here. The worker it returns is not kept, because no core
    // call follows.
    if (guardedWorker(self, METHOD_NAME, &result) == nullptr) {
        return result;
    }
    // Readers of this process are reached without a transport.
    if (!DDS_LocatorSeq_set_length(locators, 0)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Decides activity by membership: the handle is looked for among the readers matched now.
// *is_active is written only when it is found, so after any error the caller's variable holds its
// earlier value.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_is_matched_subscription_active(
    DDS_DataWriter *self, DDS_Boolean *is_active, const DDS_InstanceHandle_t *subscription_handle) {
    static const char *const METHOD_NAME = "DDS_DataWriter_is_matched_subscription_active";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET REMOTE %s LIVELINESS", "DR");
    if (DDS_Argument_isMissingI(is_active, kSubmodule, METHOD_NAME, "is_active") ||
        DDS_Argument_isMissingI(subscription_handle, kSubmodule, METHOD_NAME, "subscription_handle")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A nil handle names no reader, so it is refused as a bad argument before the guard is asked
    // and the list is built.
    if (subscription_handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "subscription_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = guardedWorker(self, METHOD_NAME, &result);
    if (worker == nullptr) {
        return result;
    }
    try {
        // The handle list is built once for the loop, and building it can throw std::bad_alloc.
        // The try block around it keeps that exception from leaving a function with C linkage.
        for (const DDS_InstanceHandle_t &h :
             ddsparticipant::listHandles(PRESPsWriter_getMatchedReaders, self->_writer, worker)) {
            if (DDS_InstanceHandle_equals(&h, subscription_handle)) {
                // A reader of this process is active while it is matched.
                *is_active = DDS_BOOLEAN_TRUE;
                return DDS_RETCODE_OK;
            }
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported as DDS_RETCODE_ERROR here, while
        // DDS_DataWriter_get_matched_subscriptions reports the same condition as
        // DDS_RETCODE_OUT_OF_RESOURCES.
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "subscription activity");
        return DDS_RETCODE_ERROR;
    }
    // The list was read but holds no such handle. That is a warning and DDS_RETCODE_BAD_PARAMETER,
    // not a success with FALSE, so callers must be ready for this code when a reader has just been
    // unmatched.
    DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "subscription activity");
    return DDS_RETCODE_BAD_PARAMETER;
}

// Returns the related reader's GUID packed as an instance handle. There is no enabled check and no
// callback guard here, so the key can also be read before the writer is enabled.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_related_reader_keyI(DDS_DataWriter *self,
                                                                             DDS_InstanceHandle_t *handle) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_related_reader_keyI";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(handle, kSubmodule, METHOD_NAME, "handle")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET %s KEY", "RELATED DATAREADER");
    MIGRtpsGuid guid{};
    if (!PRESPsWriter_getRelatedReaderGuid(self->_writer, &guid, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "related reader guid");
        return DDS_RETCODE_ERROR;
    }
    *handle = DDS_InstanceHandle_t{};
    // The core GUID is turned into its octet form first, because the key hash holds plain octets
    // and not the core's fields. The handle was cleared just before, so its length and kind must
    // both be set below.
    DDS_GUID_t octets{};
    DDS_GUID_copy_from_pres_guid(&octets, &guid);
    std::memcpy(handle->key_hash.value, octets.value, 16);
    handle->key_hash.length = 16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    return DDS_RETCODE_OK;
}

// The inverse of DDS_DataWriter_get_related_reader_keyI. The guid argument must point to at least
// 16 readable octets in the order of DDS_GUID_t; a bare pointer carries no length, so only null
// can be refused.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_related_reader_keyI(DDS_DataWriter *self,
                                                                             const DDS_Octet *guid) {
    static const char *const METHOD_NAME = "DDS_DataWriter_set_related_reader_keyI";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(guid, kSubmodule, METHOD_NAME, "guid")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET %s KEY", "RELATED DATAREADER");
    DDS_GUID_t octets{};
    // The copy into a DDS_GUID_t gives the conversion a properly typed value, since the caller's
    // octets come with no promise of type or alignment.
    std::memcpy(octets.value, guid, 16);
    MIGRtpsGuid core{};
    DDS_GUID_copy_to_pres_guid(&octets, &core);
    if (!PRESPsWriter_setRelatedReaderGuid(self->_writer, &core, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "related reader guid");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// ---- Matched subscriptions' data ---------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DataWriter_get_matched_subscription_data(DDS_DataWriter *self, DDS_SubscriptionBuiltinTopicData *subscription_data,
                                             const DDS_InstanceHandle_t *subscription_handle) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_matched_subscription_data";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The work is done by a function in the participant head's operation table, which gets the
    // entity and the core writer. The data and handle arguments are passed on as given; only the
    // writer itself is checked here.
    const DDS_ParticipantOps *ops = DDS_Entity_participantHeadI(&self->_entity)->ops;
    return ops->matchedData(&self->_entity, self->_writer, false, subscription_data, subscription_handle, kSubmodule,
                            METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_participant_data(
    DDS_DataWriter *self, DDS_ParticipantBuiltinTopicData *participant_data,
    const DDS_InstanceHandle_t *subscription_handle) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_matched_subscription_participant_data";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Goes through the same operation table as DDS_DataWriter_get_matched_subscription_data, but
    // without the core writer: the entity and the subscription handle are what the function works
    // from.
    const DDS_ParticipantOps *ops = DDS_Entity_participantHeadI(&self->_entity)->ops;
    return ops->matchedParticipantData(&self->_entity, participant_data, subscription_handle, "subscription_handle",
                                       kSubmodule, METHOD_NAME);
}

// The result has no room for an error, so FALSE stands both for no such subscription and for a
// refused check. A caller cannot tell the two apart from the value.
extern "C" DDS_C_API DDS_Boolean DDS_DataWriter_has_matched_subscriptions_with_related_writerI(DDS_DataWriter *self) {
    static const char *const METHOD_NAME = "DDS_DataWriter_has_matched_subscriptions_with_related_writerI";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    OVXOsapiActivityGuard activity(0, "GET MATCHED %s", "Subs");
    // The participant's check hands back the worker to use, or null when it refuses. The return
    // expression tests that first, so the core is not asked without a worker.
    REDAWorker *worker = DDS_Entity_participantHeadI(&self->_entity)
                             ->ops->checkMatchedRelated(&self->_entity, "DataWriter", kSubmodule, METHOD_NAME);
    return worker != nullptr && PRESPsWriter_hasMatchedSubscriptionsWithRelatedWriter(self->_writer, worker)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// ---- Discovery snapshot ------------------------------------------------------------------------

namespace {

// What the writer's snapshot shows. False when the publisher's QoS or the
// reader lists cannot be read (logged).
bool gatherSnapshot(void *endpoint, DDS_EndpointSnapshotSource *source, const char *method) {
    // Passed as a function pointer to the snapshot calls below, which hand the endpoint back as
    // void*. It must be given a DDS_DataWriter, because the cast is unchecked.
    auto *self = static_cast<DDS_DataWriter *>(endpoint);
    source->isWriter = true;
    PRESPsWriter_getGuid(self->_writer, &source->guid);
    DDS_TopicDescription *topic = DDS_Topic_as_topicdescription(self->_topic);
    source->topicName = DDS_TopicDescription_get_name(topic);
    source->typeName = DDS_TopicDescription_get_type_name(topic);
    source->name = self->_qos.publication_name.name;
    // The shared gatherer is parameterized by the publisher's QoS functions and by the two reader
    // getters, so initialize, get and finalize must all belong to the same QoS type. Matched and
    // unmatched readers are both collected for the writer.
    return DDS_EndpointSnapshot_gatherSharedT<DDS_PublisherQos>(
        source, self->_publisher, DDS_PublisherQos_initialize, DDS_Publisher_get_qos, DDS_PublisherQos_finalize,
        "localPublisherQos", self->_writer, PRESPsWriter_getMatchedReaders, PRESPsWriter_getUnmatchedReaders,
        "matched readers", kSubmodule, method);
}

}  // namespace

// Only size is required here. A null buffer is passed on unchanged, and
// DDS_EndpointSnapshot_toStringI settles what it means.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_discovery_snapshot_as_string(DDS_DataWriter *self,
                                                                                      char *buffer,
                                                                                      DDS_UnsignedLong *size) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_discovery_snapshot_as_string";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(size, kSubmodule, METHOD_NAME, "size")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_EndpointSnapshot_toStringI(self, gatherSnapshot, buffer, size, kSubmodule, METHOD_NAME);
}

// The file name is not checked here, so null reaches DDS_EndpointSnapshot_takeI as it is. The
// snapshot's contents come from the same gatherSnapshot as in the string form.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_take_discovery_snapshot(DDS_DataWriter *self,
                                                                             const char *file_name) {
    static const char *const METHOD_NAME = "DDS_DataWriter_take_discovery_snapshot";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_EndpointSnapshot_takeI(self, gatherSnapshot, file_name, "DataWriter", kSubmodule, METHOD_NAME);
}

// ---- Keys and type -----------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_builtin_topic_key(DDS_DataWriter *self,
                                                                           DDS_BuiltinTopicKey_t *key) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_builtin_topic_key";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The key is the writer's GUID as four words in the order host, application, instance, object.
    // Code that compares keys relies on that order, so it must match the way other keys are built.
    MIGRtpsGuid guid{};
    PRESPsWriter_getGuid(self->_writer, &guid);
    *key = DDS_BuiltinTopicKey_t{{guid.hostId, guid.appId, guid.instanceId, guid.objectId}};
    return DDS_RETCODE_OK;
}

// Works from a key alone and needs no writer. A null key is logged and answers FALSE, the same
// value as for a writer without keys.
extern "C" DDS_C_API DDS_Boolean DDS_DataWriter_is_keyed(const DDS_BuiltinTopicKey_t *key) {
    if (DDS_Argument_isMissingI(key, kSubmodule, "DDS_DataWriter_is_keyed", "key")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_Entity_is_keyed_endpoint_keyI(key, DDS_DATAWRITER_ENTITY_KIND) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Internal accessor with no argument check: self is read at once, so it must not be null.
extern "C" DDS_C_API void *DDS_DataWriter_get_endpoint_dataI(DDS_DataWriter *self) {
    return PRESPsWriter_getEndpointData(self->_writer, nullptr);
}

extern "C" DDS_C_API DDS_Boolean DDS_DataWriter_compare_typeI(DDS_DataWriter *self, const char *type_name) {
    // The topic may be null, and a null pointer must not go through the conversion to a
    // description. Null is passed on in its place, together with the type name.
    DDS_Topic *topic = DDS_DataWriter_get_topic(self);
    return DDS_TopicDescription_has_endpoint_type_nameI(
        topic != nullptr ? DDS_Topic_as_topicdescription(topic) : nullptr, type_name);
}

// ---- Original writers -----------------------------------------------------------------------

extern "C" DDS_C_API DDS_VirtualWriterInfo *DDS_VirtualWriterInfo_copy(DDS_VirtualWriterInfo *dst,
                                                                       const DDS_VirtualWriterInfo *src) {
    // A copy happens only when both pointers are given. The return value is dst in every case, so
    // a non-null result does not prove that anything was copied.
    if (dst != nullptr && src != nullptr) {
        *dst = *src;
    }
    return dst;
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DataWriter_get_virtual_writer_info_list(DDS_DataWriter *self, DDS_VirtualWriterInfoSeq *virtual_writer_info_list) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_virtual_writer_info_list";
    // Checks its two arguments by hand and does not ask whether the writer is enabled. If both are
    // null, the log names self, because that is tested first.
    if (self == nullptr || virtual_writer_info_list == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         self == nullptr ? "self" : "virtual_writer_info_list");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), DDS_ParticipantHead_of(participant)->table_ea,
                                    worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DDS_Long count = 0;
    PRESPsOriginalWriterInfo *array = nullptr;
    // On success the core hands over an array that must go back through
    // PRESPsWriter_freeOriginalWriterInfoArray. From here on errors are kept in result and no path
    // returns early, so that the release at the end is reached.
    if (!PRESPsWriter_getOriginalWriterInfoArray(self->_writer, worker, &count, &array)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "original writer info array");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Length and maximum are both asked to be count. If the sequence cannot hold that many,
    // nothing is filled in, and the array is still released below.
    if (!DDS_VirtualWriterInfoSeq_ensure_length(virtual_writer_info_list, count, count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "virtual_writer_info_list maximum");
        result = DDS_RETCODE_ERROR;
    } else {
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_VirtualWriterInfo *info = DDS_VirtualWriterInfoSeq_get_reference(virtual_writer_info_list, i);
            const MIGRtpsGuid guid{array[i].guid[0], array[i].guid[1], array[i].guid[2], array[i].guid[3]};
            DDS_GUID_copy_from_pres_guid(&info->virtual_guid, &guid);
            // The sequence number is kept as a high and a low half of 32 bits: high 1 and low 5
            // mean 4294967296 + 5 = 4294967301. Swapping the two would still compile.
            info->virtual_sequence_number = {array[i].snHigh, array[i].snLow};
        }
    }
    PRESPsWriter_freeOriginalWriterInfoArray(array);
    return result;
}

// ---- Writer-loaned samples ------------------------------------------------------------------

namespace {

// The worker once the callback guard allows the writer's area; NULL
// (logged) otherwise.
REDAWorker *loanWorker(DDS_DataWriter *self, const char *method) {
    // Unlike guardedWorker, this does not ask whether the writer is enabled. A worker that cannot
    // be had and a refused callback check both come back as null, so the callers answer both with
    // the same code.
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, method);
    if (worker != nullptr &&
        !DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(self->_entity._participant), self->_entity._ea, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    return worker;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_loan_untypedI(DDS_DataWriter *self, void **sample,
                                                                       DDS_Boolean *initialize) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_loan_untypedI";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(sample, kSubmodule, METHOD_NAME, "sample")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = loanWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        // A refused loan answers as the other guard refusals do.
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The flag is optional for the caller. It is stored before the loan is tried, so it is set
    // even when the loan then fails.
    if (initialize != nullptr) {
        *initialize = self->_initialize_writer_loaned_sample;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    if (PRESPsWriter_getLoan(self->_writer, &reason, sample, worker)) {
        return DDS_RETCODE_OK;
    }
    // The cases differ only in the message. Running out of loanable samples is named as such, and
    // the return code comes from reason either way.
    if (reason == PRES_RETCODE_OUT_OF_RESOURCES) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "writer loaned samples");
    } else {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "get loan");
    }
    return ddsparticipant::coreReason(reason);
}

// Gives back a sample obtained from DDS_DataWriter_get_loan_untypedI without writing it. It passes
// the same guard as the loan, so it is refused in the same callbacks.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_discard_loan_untypedI(DDS_DataWriter *self, void *sample) {
    static const char *const METHOD_NAME = "DDS_DataWriter_discard_loan_untypedI";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(sample, kSubmodule, METHOD_NAME, "sample")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = loanWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    if (PRESPsWriter_discardLoan(self->_writer, &reason, sample, worker)) {
        return DDS_RETCODE_OK;
    }
    // The core's bad-parameter answer is logged against sample, the only value the caller supplied
    // besides the writer.
    if (reason == PRES_RETCODE_BAD_PARAMETER) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "sample");
    } else {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "discard loan");
    }
    return ddsparticipant::coreReason(reason);
}

// FALSE is also the answer for a writer that fails its check, so it does not prove that the
// setting is off.
extern "C" DDS_C_API DDS_Boolean DDS_DataWriter_is_initialize_writer_loaned_sample(DDS_DataWriter *self) {
    if (DDS_DataWriter_checkI(self, "DDS_DataWriter_is_initialize_writer_loaned_sample") == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return self->_initialize_writer_loaned_sample;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_assert_liveliness(DDS_DataWriter *self) {
    static const char *const METHOD_NAME = "DDS_DataWriter_assert_liveliness";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = guardedWorker(self, METHOD_NAME, &result);
    if (worker == nullptr) {
        return result;
    }
    OVXOsapiActivityGuard activity(0, "ASSERT LIVELINESS");
    // This core call is given no reason to fill in, so whatever stopped it, the caller sees
    // DDS_RETCODE_ERROR.
    if (!PRESPsWriter_assertLiveliness(self->_writer, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "assert liveliness");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Writers here send each sample as it is written: nothing waits in a batch.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_flush(DDS_DataWriter *self) {
    static const char *const METHOD_NAME = "DDS_DataWriter_flush";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The worker is dropped because no core call follows. The guard is still run for its verdict,
    // so flushing a writer that is not enabled, or from a callback that may not use it, fails as
    // the other operations do.
    guardedWorker(self, METHOD_NAME, &result);
    return result;
}

// Fills the caller's sequence with the handles of the readers matched at the time of the call.
// DDS_DataWriter_is_matched_subscription_active searches the same core list, so a handle taken
// from here can be asked about there.
extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DataWriter_get_matched_subscriptions(DDS_DataWriter *self, DDS_InstanceHandleSeq *subscription_handles) {
    static const char *const METHOD_NAME = "DDS_DataWriter_get_matched_subscriptions";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(subscription_handles, kSubmodule, METHOD_NAME, "subscription_handles")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET MATCHED %s", "Subs");
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = guardedWorker(self, METHOD_NAME, &result);
    if (worker == nullptr) {
        return result;
    }
    try {
        // The temporary handle list lives until the fill has finished, because it is part of the
        // same full expression. Building it can throw, and the catch turns that into a return code
        // at the C boundary.
        return DDS_Sequence_fillI(subscription_handles, DDS_SEQUENCE_FILL_OPS(DDS_InstanceHandleSeq),
                                  ddsparticipant::listHandles(PRESPsWriter_getMatchedReaders, self->_writer, worker),
                                  kSubmodule, "matchingPsReadersCount inconsistent with sequenceMaxLength",
                                  METHOD_NAME);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "handle list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
}
