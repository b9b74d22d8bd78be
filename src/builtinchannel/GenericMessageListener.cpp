// The listeners of the security exchange's generic message endpoints:
// apart from the endpoints' making, since they run on the readers'
// threads and only hand messages to the core.
#include "src/builtinchannel/GenericMessageListener.h"

#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/BuiltinListeners.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/domain/ParticipantAccess.h"
#include "src/publication/PublisherImpl.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"

namespace {

// Moves security exchange messages between the endpoints and the core. On the reader side
// everything available is taken as loans, the class id of each message with data is turned into a
// number, and message and number go to the core's channel dispatch. On the writer side a reliable
// reader that went inactive is reported to the core by its GUID. Neither callback can return a
// result, so failures end in the log. The two listener constants at the end connect these
// functions to the endpoints.
constexpr const char *kDispatchMethod = "DDS_DomainParticipantGenericMessageDispatcher_dispatchSample";

// One row of the lookup: a class id, compared as a whole string, and the number the core is given
// for it.
struct MessageKind {
    const char *classId;
    DDS_Long kind;
};

// First match wins; kind 8 is never produced.
constexpr MessageKind kKinds[] = {
    {"dds.sec.auth", 1},
    {"dds.sec.auth_request", 6},
    {"com.ovx.sec.auth.request", 2},
    {"dds.sec.participant_crypto_tokens", 3},
    {"dds.sec.datawriter_crypto_tokens", 4},
    {"dds.sec.datareader_crypto_tokens", 5},
    {"dds.sec.key_revision_tokens", 7},
    {"dds.sec.identity_credential_token", 9},
    {"dds.sec.identity_status_token", 10},
    {"dds.sec.permissions_credential_token", 11},
};

// The messages of one take, dispatched in order; true when the last
// dispatched one was accepted (or none was dispatched).
bool dispatchAll(DDS_DomainParticipant *participant, DDS_ParticipantGenericMessageSeq &messages,
                 DDS_SampleInfoSeq &infos) {
    // Starts as true so that a batch made up of samples without data counts as accepted.
    bool lastAccepted = true;
    for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
        // A sample without data lends no message: skipped before the
        // message is looked for.
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        // A null info is let through here on purpose: the check below logs it, while a sample
        // without data is passed over silently.
        if (info != nullptr && !info->valid_data) {
            continue;
        }
        const DDS_ParticipantGenericMessage *message = DDS_ParticipantGenericMessageSeq_get_reference(&messages, i);
        // A missing info or message ends the batch, and the samples after it are not dispatched.
        // The result is true because the failure is already logged here; false would make the
        // listener log the same line again.
        if (info == nullptr || message == nullptr) {
            DDS_ChannelLog_exception(kDispatchMethod, DDS_LOG_GET_FAILURE_s, info == nullptr ? "info" : "message");
            DDS_ChannelLog_exception(kDispatchMethod, OVX_LOG_ANY_FAILURE_s, "dispatch participant generic message");
            return true;
        }
        PRESParticipant *core = DDS_ParticipantHead_of(participant)->core;
        // The worker is looked up only when there is a core participant, so the log can name the
        // one that is missing.
        REDAWorker *worker = core != nullptr ? ddsparticipant::workerOf(participant, kDispatchMethod) : nullptr;
        if (core == nullptr || worker == nullptr) {
            DDS_ChannelLog_exception(kDispatchMethod, DDS_LOG_GET_FAILURE_s,
                                     core == nullptr ? "presentation participant" : "worker");
            DDS_ChannelLog_exception(kDispatchMethod, OVX_LOG_ANY_FAILURE_s, "dispatch participant generic message");
            return true;
        }
        // The call needs a place for its return code, but the code is not read afterwards; the
        // returned bool decides.
        std::uint32_t out = PRES_RETCODE_OK;
        lastAccepted = PRESParticipant_dispatchBuiltinChannelSample(
            core, &out, DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME,
            DDS_ParticipantGenericMessage_kindOfI(message->message_class_id), message, worker);
    }
    return lastAccepted;
}

}  // namespace

extern "C" {

// The comparison covers the whole string, so a shared beginning does not matter:
// "dds.sec.auth_request" differs from the first row, "dds.sec.auth", and yields 6 rather than 1.
// An unlisted id runs through the table and yields 0, as does null, which matches no row.
DDS_C_API DDS_Long DDS_ParticipantGenericMessage_kindOfI(const char *class_id) {
    for (const MessageKind &k : kKinds) {
        if (class_id != nullptr && std::strcmp(class_id, k.classId) == 0) {
            return k.kind;
        }
    }
    return 0;
}

DDS_C_API void DDS_ParticipantGenericMessageListener_onDataAvailable(void *, DDS_DataReader *reader) {
    static const char *const METHOD_NAME = "DDS_ParticipantGenericMessageListener_onDataAvailable";
    DDS_ParticipantGenericMessageDataReader *typed = DDS_ParticipantGenericMessageDataReader_narrow(reader);
    // The subscriber is needed too, since the batch handler below reaches the participant through
    // it.
    if (typed == nullptr || reader->_subscriber == nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "narrow reader");
        return;
    }
    // Preset to true, so a take that never touches the flag is not reported as a failed loan
    // return.
    bool returned = true;
    const DDS_ReturnCode_t rc =
        DDS_Builtin_takeAllLoanedI<DDS_ParticipantGenericMessageDataReader, DDS_ParticipantGenericMessageSeq>(
            typed, &DDS_ParticipantGenericMessageDataReader_take, &DDS_ParticipantGenericMessageDataReader_return_loan,
            [&](DDS_ParticipantGenericMessageSeq &messages, DDS_SampleInfoSeq &infos) {
                if (!dispatchAll(reader->_subscriber->_entity._participant, messages, infos)) {
                    DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                             "dispatch participant generic message");
                }
            },
            &returned);
    // No data is the ordinary outcome when nothing is left to take, so it is not logged.
    if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_NO_DATA) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "take");
    }
    if (!returned) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "return loan");
    }
}

DDS_C_API void DDS_ParticipantGenericMessageListener_onReliableReaderActivityChanged(
    void *, DDS_DataWriter *writer, const DDS_ReliableReaderActivityChangedStatus *status) {
    static const char *const METHOD_NAME = "DDS_ParticipantGenericMessageListener_onReliableReaderActivityChanged";
    // A change below 1 means that no reader has newly gone inactive: 0 is no change, and a
    // negative value is a falling count. Such calls need no action from the core.
    if (status == nullptr || status->inactive_count_change < 1 || writer == nullptr || writer->_publisher == nullptr) {
        return;
    }
    DDS_DomainParticipant *participant = writer->_publisher->_entity._participant;
    MIGRtpsGuid reader{};
    // The handle's key hash carries the remote reader's GUID as octets; the core wants it in its
    // own structure.
    OVXOsapiGuid_fromOctets(status->last_instance_handle.key_hash.value, &reader);
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    // A missing worker short-circuits the core call, so both kinds of failure share the log line
    // below.
    if (worker == nullptr || !PRESParticipant_onAfterRemoteParticipantSecureVolatileReaderInactivated(
                                 DDS_ParticipantHead_of(participant)->core, &reader, worker)) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                 "Actions after remote participant secure volatile reader inactivated");
    }
}

// Matching needs no action on this channel, hence the no-op; the work starts when data arrives.
const DDS_DataReaderListener DDS_PARTICIPANT_GENERIC_MESSAGE_SUBSCRIPTION_LISTENER_GLOBAL = DDS_Builtin_readerListener(
    &DDS_ParticipantGenericMessageListener_onDataAvailable, &DDS_Builtin_onSubscriptionMatchedNoop);

// Value initialization leaves every other callback null, so a new callback must be set here by
// name to take effect.
const DDS_DataWriterListener DDS_PARTICIPANT_GENERIC_MESSAGE_PUBLICATION_LISTENER_GLOBAL = [] {
    DDS_DataWriterListener l{};
    l.on_reliable_reader_activity_changed = &DDS_ParticipantGenericMessageListener_onReliableReaderActivityChanged;
    return l;
}();

}  // extern "C"
