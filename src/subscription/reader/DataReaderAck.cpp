// Application acknowledgment and waiting for historical data: requests of
// an enabled reader that the core reader answers.
#include <optional>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_time.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/reader/DataReaderRequest.h"
#include "dds_c/dds_c_builtin_topic_data.h"

namespace {

// Checks the arguments of the reader calls, turns them into the core's form and hands them to the
// core reader. The sample calls pass through acknowledgeSample to acknowledge, while the two
// acknowledge-all calls go to acknowledge directly. There, as in the historical data wait and the
// sequence number setter, the core call is a lambda run by request, with a text for its failure.
// The two related writer key functions skip request: they open their own activity and call the
// core themselves. No state is kept here; what lasts is in the core reader.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

using ddsreader::request;

// The answer given to request about the core's failure reason: false for each one, where the
// historical data wait answers true for a timeout.
bool loud(std::uint32_t) { return false; }

// Acknowledges the sample of info, or every sample of its writer up
// through it (upThrough), or (info NULL) every sample read so far, with
// the response (NULL: none). An empty response without a contiguous
// buffer is a response of no octets.
DDS_ReturnCode_t acknowledge(DDS_DataReader *self, const DDS_SampleInfo *info, bool upThrough,
                             const DDS_OctetSeq *response, const char *method) {
    MIGRtpsGuid writer{};
    // Without info the writer GUID stays zeroed, and the acknowledge-all branch below never passes
    // it on.
    if (info != nullptr) {
        DDS_GUID_copy_to_pres_guid(&info->sample_identity.writer_guid, &writer);
    }
    PRESSequenceOctet core{0, 0, nullptr};
    if (response != nullptr) {
        core.length = DDS_OctetSeq_get_length(response);
        // The buffer is asked for only when there are octets. An empty response becomes length 0,
        // no buffer, maximum 0; one of 3 octets without a contiguous buffer keeps length 3 with a
        // NULL buffer and is refused below.
        core.buffer = core.length > 0 ? DDS_OctetSeq_get_contiguous_buffer(response) : nullptr;
        core.maximum = core.buffer != nullptr ? DDS_OctetSeq_get_maximum(response) : 0;
        // Refused before request is entered, so a bad response acknowledges nothing.
        if (core.length > 0 && core.buffer == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "response_data");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    // Keeps no response apart from an empty one: NULL goes to the core as NULL, an empty sequence
    // as a pointer to a sequence of length 0.
    const PRESSequenceOctet *given = response != nullptr ? &core : nullptr;
    // The lambda refers to this call's locals (writer, given and the core sequence behind it), so
    // it must run before request returns.
    return request(
        self, method, "ACK SAMPLES", info != nullptr ? "acknowledge failed" : "acknowledge all failed",
        [&](std::uint32_t *reason, REDAWorker *worker) {
            if (info == nullptr) {
                return PRESPsReader_acknowledgeAll(self->_reader, reason, given, worker);
            }
            // This points into the caller's info instead of copying the number, so info must stay
            // alive through the core call. Writer GUID and sequence number together name the
            // sample.
            const DDS_SequenceNumber_t *sn = &info->sample_identity.sequence_number;
            return upThrough
                       ? PRESPsReader_acknowledgeUpThroughSample(self->_reader, reason, &writer, sn, given, worker)
                       : PRESPsReader_acknowledgeSample(self->_reader, reason, &writer, sn, given, worker);
        },
        loud);
}

// The shared entry of the four calls that name a sample. A missing sample_info must be stopped
// here, because acknowledge reads a NULL info as every sample read so far: without this check a
// forgotten argument would acknowledge them all.
DDS_ReturnCode_t acknowledgeSample(DDS_DataReader *self, const DDS_SampleInfo *info, bool upThrough,
                                   const DDS_OctetSeq *response, const char *method) {
    if (DDS_DataReader_is_bad_selfI(self, method) || DDS_Argument_isMissingI(info, kSubmodule, method, "sample_info")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return acknowledge(self, info, upThrough, response, method);
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_sample_w_response(DDS_DataReader *self,
                                                                                   const DDS_SampleInfo *sample_info,
                                                                                   const DDS_OctetSeq *response_data) {
    return acknowledgeSample(self, sample_info, false, response_data, "DDS_DataReader_acknowledge_sample_w_response");
}

// Passes no response at all, which the core sees as NULL, not as an empty sequence.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_sample(DDS_DataReader *self,
                                                                        const DDS_SampleInfo *sample_info) {
    return acknowledgeSample(self, sample_info, false, nullptr, "DDS_DataReader_acknowledge_sample");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample_w_response(
    DDS_DataReader *self, const DDS_SampleInfo *sample_info, const DDS_OctetSeq *response_data) {
    return acknowledgeSample(self, sample_info, true, response_data,
                             "DDS_DataReader_acknowledge_up_through_sample_w_response");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample(DDS_DataReader *self,
                                                                                   const DDS_SampleInfo *sample_info) {
    return acknowledgeSample(self, sample_info, true, nullptr, "DDS_DataReader_acknowledge_up_through_sample");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_all_w_response(DDS_DataReader *self,
                                                                                const DDS_OctetSeq *response_data) {
    static const char *const METHOD_NAME = "DDS_DataReader_acknowledge_all_w_response";
    // Goes round acknowledgeSample, which would refuse the NULL info that here means all samples.
    // The false for upThrough has no effect, since that flag is read only when there is an info.
    return DDS_DataReader_is_bad_selfI(self, METHOD_NAME)
               ? DDS_RETCODE_BAD_PARAMETER
               : acknowledge(self, nullptr, false, response_data, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_all(DDS_DataReader *self) {
    static const char *const METHOD_NAME = "DDS_DataReader_acknowledge_all";
    return DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ? DDS_RETCODE_BAD_PARAMETER
                                                          : acknowledge(self, nullptr, false, nullptr, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_wait_for_historical_data(DDS_DataReader *self,
                                                                              const DDS_Duration_t *max_wait) {
    static const char *const METHOD_NAME = "DDS_DataReader_wait_for_historical_data";
    // The checks run in order and stop at the first failure, so a reader that is not live is
    // logged as "self" and max_wait is not looked at.
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(max_wait, kSubmodule, METHOD_NAME, "max_wait")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNtpTime wait{};
    DDS_Duration_to_ntp_time(max_wait, &wait);
    // A timeout is the one reason the last predicate picks out, being an expected end of a bounded
    // wait; it answers false for other reasons, as loud does.
    return request(
        self, METHOD_NAME, "WAIT FOR HIST DATA", "wait_for_historical_data",
        [&](std::uint32_t *reason, REDAWorker *worker) {
            return PRESPsReader_waitForHistoricalData(self->_reader, reason, &wait, worker);
        },
        [](std::uint32_t reason) { return reason == PRES_RETCODE_TIMEOUT; });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_last_publication_sequence_number(
    DDS_DataReader *self, const DDS_InstanceHandle_t *publication_handle, DDS_Long value,
    const DDS_SequenceNumber_t *sequence_number) {
    static const char *const METHOD_NAME = "DDS_DataReader_set_last_publication_sequence_number";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A NULL handle and a nil handle are refused alike, as neither names a writer whose sequence
    // number could be set.
    if (publication_handle == nullptr || publication_handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "publication_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(sequence_number, kSubmodule, METHOD_NAME, "sequence_number")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The handle is turned into a GUID up front, so the lambda needs the local GUID and not the
    // caller's handle.
    const MIGRtpsGuid writer = ddsparticipant::guidFromHandle(*publication_handle);
    // Unlike the other calls through request, this one gives no activity text.
    return request(
        self, METHOD_NAME, nullptr, "set_last_publication_sequence_number",
        [&](std::uint32_t *reason, REDAWorker *worker) {
            return PRESPsReader_setLastReceivedSn(self->_reader, reason, &writer, value, sequence_number, worker);
        },
        loud);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_related_writer_keyI(DDS_DataReader *self,
                                                                             DDS_InstanceHandle_t *key) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_related_writer_keyI";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET %s KEY", "RELATED DATAWRITER");
    MIGRtpsGuid guid{};
    // The caller's key is written only after the core has answered, so a failure leaves it as it
    // was.
    if (!PRESPsReader_getRelatedWriterGuid(self->_reader, &guid, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "related writer guid");
        return DDS_RETCODE_ERROR;
    }
    *key = ddsparticipant::handleFromGuid(guid);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_related_writer_keyI(DDS_DataReader *self,
                                                                             const DDS_Octet *key) {
    static const char *const METHOD_NAME = "DDS_DataReader_set_related_writer_keyI";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET %s KEY", "RELATED DATAWRITER");
    MIGRtpsGuid guid{};
    // No length comes with key, so the caller must supply the octets of a whole GUID. The getter
    // above returns an instance handle, whereas this takes raw octets.
    OVXOsapiGuid_fromOctets(key, &guid);
    if (!PRESPsReader_setRelatedWriterGuid(self->_reader, &guid, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "related writer guid");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
