// Remote-writer queues of a data reader: the library puts samples into a
// reader's cache as if a writer of a given GUID had sent them (the builtin
// channels feed the application's readers of the channel topics so).
#include <cstring>

#include "core/osapi/Guid.h"
#include "core/pres/PsWriterQueue.h"
#include "core/pres/endpoint/PsTopicQuery.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_time.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/reader/DataReaderRemoteWriterQueue.h"
#include "src/subscription/reader/DataReaderRequest.h"

namespace {

// Creates and deletes queues in a reader that stand for remote writers, and puts samples,
// disposals and unregistrations into them under a writer's GUID. The public functions check their
// arguments, convert the GUID and run the core call as a lambda inside ddsreader::request, which
// also receives log texts and a predicate on the failure reason. Write parameters are translated
// by the same two helpers on both feeding paths. The internal feed function stands apart: it skips
// request, works with the caller's worker and creates the queue itself, whereas the public add
// calls do not create one.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// Predicates on a failure reason, given to ddsreader::request as its last argument. Deleting a
// single queue passes this one, true for an unmet precondition only; the other requests here pass
// `loud`, which is false for every reason.
bool quietPrecondition(std::uint32_t reason) { return reason == PRES_RETCODE_PRECONDITION_NOT_MET; }
bool loud(std::uint32_t) { return false; }

// Compares all octets with a value-initialized GUID, so a single nonzero octet makes the GUID
// count as set.
bool isZero(const DDS_GUID_t &g) {
    static const DDS_GUID_t zero{};
    return OVXOsapiGuid_equalOctets(g.value, zero.value);
}

// Both halves must match: {-1, 0xffffffff} is unknown, while {-1, 0} and {0, 5} count as real
// numbers.
bool isUnknown(const DDS_SequenceNumber_t &sn) { return sn.high == -1 && sn.low == 0xffffffffu; }

// What the write parameters give the change beyond its writer.
PRESPsFeedInfo feedInfoOf(const DDS_WriteParams_t &params) {
    // What the branches below skip keeps the defaults of PRESPsFeedInfo, so those defaults must
    // mean "not given".
    PRESPsFeedInfo info;
    // Negative seconds mean that no source timestamp was given. Zero is a valid time: sec = 0 is
    // converted, sec = -1 is skipped.
    if (params.source_timestamp.sec >= 0) {
        info.hasSourceTimestamp = true;
        DDS_Time_to_ntp_time(&params.source_timestamp, &info.sourceTimestamp);
    }
    // An identity needs both parts. A nonzero GUID with an unknown sequence number, or the
    // reverse, is ignored as a whole and hasIdentity stays unset.
    if (!isZero(params.identity.writer_guid) && !isUnknown(params.identity.sequence_number)) {
        info.hasIdentity = true;
        DDS_GUID_copy_to_pres_guid(&params.identity.writer_guid, &info.identityGuid);
        info.identitySn = params.identity.sequence_number;
    }
    // Here the sequence number alone decides, and the GUID is copied even when it is zero. No flag
    // records the choice; without a number the related fields keep their defaults.
    if (!isUnknown(params.related_sample_identity.sequence_number)) {
        DDS_GUID_copy_to_pres_guid(&params.related_sample_identity.writer_guid, &info.relatedGuid);
        info.relatedSn = params.related_sample_identity.sequence_number;
    }
    // Copied without a condition, so a zero GUID is passed on as zero.
    DDS_GUID_copy_to_pres_guid(&params.related_source_guid, &info.relatedSourceGuid);
    // The auxiliary GUID is read only when this flag bit is set; other bits in `flag` do not
    // matter here.
    if ((params.flag & PRES_TOPIC_QUERY_REPLY_SAMPLE_FLAG) != 0) {
        info.topicQueryReply = true;
        std::memcpy(info.topicQueryGuid, params.auxiliary_guid.value, 16);
    }
    return info;
}

// The instance a change names through its handle, NULL for none.
const unsigned char *handleKeyOf(const DDS_WriteParams_t &params) {
    const DDS_InstanceHandle_t &h = params.handle;
    // Needs a non-nil handle with a full 16-octet key hash; a length of 0 or 8, say, gives null.
    // The pointer leads into the caller's parameters, not to a copy, so they must outlive its use.
    return h.kind != DDS_INSTANCE_HANDLE_KIND_NIL && h.key_hash.length == 16 ? h.key_hash.value : nullptr;
}

// Shared by add and assert, which differ only when the core reports an unmet precondition: add
// fails with that reason, assert counts it as success. Calling assert again for the same writer is
// therefore harmless.
DDS_ReturnCode_t createQueue(DDS_DataReader *self, const DDS_GUID_t *guid, const DDS_DataWriterQos *qos, bool assert,
                             const char *method) {
    if (DDS_DataReader_is_bad_selfI(self, method) ||
        DDS_Argument_isMissingI(guid, kSubmodule, method, "queue_writer_guid") ||
        DDS_Argument_isMissingI(qos, kSubmodule, method, "datawriterQos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Converted outside the lambda, which captures it by reference and so must run before this
    // function returns.
    MIGRtpsGuid writer{};
    DDS_GUID_copy_to_pres_guid(guid, &writer);
    return ddsreader::request(
        self, method, assert ? "ASSERT REMOTE DW" : "ADD REMOTE DW", "create remote writer queue",
        [&](std::uint32_t *reason, REDAWorker *) {
            *reason = PRESPsReader_addRemoteWriterQueue(self->_reader, &writer);
            // The reason itself is overwritten, not just the result, because the return below is
            // computed from it and request sees it too.
            if (assert &&*reason == PRES_RETCODE_PRECONDITION_NOT_MET) {
                *reason = PRES_RETCODE_OK;  // one queue per writer
            }
            return *reason == PRES_RETCODE_OK;
        },
        loud);
}

// Common path for all three kinds of change. Only a write must bring a sample; a disposal or
// unregistration comes with a null one and can name its instance through the handle in the
// parameters.
DDS_ReturnCode_t addChange(DDS_DataReader *self, const void *sample, const DDS_GUID_t *guid,
                           const DDS_WriteParams_t *params, PRESPsChangeKind kind, const char *method) {
    // The kind is tested before the sample, so a null sample is reported as missing for writes
    // only.
    if (DDS_DataReader_is_bad_selfI(self, method) ||
        (kind == PRES_PS_CHANGE_WRITE && DDS_Argument_isMissingI(sample, kSubmodule, method, "local_data")) ||
        DDS_Argument_isMissingI(guid, kSubmodule, method, "queue_writer_guid") ||
        DDS_Argument_isMissingI(params, kSubmodule, method, "write_params")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    MIGRtpsGuid writer{};
    DDS_GUID_copy_to_pres_guid(guid, &writer);
    // Reads through `params`, so it has to follow the null checks above.
    const PRESPsFeedInfo info = feedInfoOf(*params);
    return ddsreader::request(
        self, method, nullptr, "add sample to remote writer queue",
        [&](std::uint32_t *reason, REDAWorker *worker) {
            // The core call answers only yes or no, so any failure is given to request as the
            // general PRES_RETCODE_ERROR.
            if (PRESPsReader_addChangeToRemoteWriterQueue(self->_reader, &writer, kind, sample, handleKeyOf(*params),
                                                          &info, worker)) {
                return true;
            }
            *reason = PRES_RETCODE_ERROR;
            return false;
        },
        loud);
}

}  // namespace

// Feeds one change without going through request: it logs nothing itself and reports every failure
// as plain false. The worker must come from the caller, and the reader must already be enabled.
bool DDS_DataReader_feed_remote_writer_queueI(DDS_DataReader *self, const DDS_GUID_t *writer, const void *sample,
                                              const DDS_WriteParams_t *params, DDS_Long kind, REDAWorker *worker) {
    // The kind arrives as a plain integer, so it is limited to the three known values before being
    // cast to the enum below.
    if (self == nullptr || writer == nullptr || params == nullptr || !self->_enabled ||
        (kind != PRES_PS_CHANGE_WRITE && kind != PRES_PS_CHANGE_DISPOSE && kind != PRES_PS_CHANGE_UNREGISTER)) {
        return false;
    }
    MIGRtpsGuid guid{};
    DDS_GUID_copy_to_pres_guid(writer, &guid);
    // Tried on every feed, which spares callers a separate creation step. The first change for a
    // writer creates the queue; for later ones the unmet precondition means it is already there,
    // and feeding goes on. Any other reason stops before the change is added.
    const std::uint32_t created = PRESPsReader_addRemoteWriterQueue(self->_reader, &guid);
    if (created != PRES_RETCODE_OK && created != PRES_RETCODE_PRECONDITION_NOT_MET) {
        return false;
    }
    const PRESPsFeedInfo info = feedInfoOf(*params);
    return PRESPsReader_addChangeToRemoteWriterQueue(self->_reader, &guid, static_cast<PRESPsChangeKind>(kind), sample,
                                                     handleKeyOf(*params), &info, worker);
}

extern "C" {

DDS_ReturnCode_t DDS_DataReader_add_remote_writer_queue(DDS_DataReader *self, const DDS_GUID_t *queue_writer_guid,
                                                        const DDS_DataWriterQos *datawriter_qos) {
    return createQueue(self, queue_writer_guid, datawriter_qos, false, "DDS_DataReader_add_remote_writer_queue");
}

DDS_ReturnCode_t DDS_DataReader_assert_remote_writer_queue(DDS_DataReader *self, const DDS_GUID_t *queue_writer_guid,
                                                           const DDS_DataWriterQos *datawriter_qos) {
    return createQueue(self, queue_writer_guid, datawriter_qos, true, "DDS_DataReader_assert_remote_writer_queue");
}

// Unlike assert, this does not turn an unmet precondition into success: the lambda still returns
// false, and only the predicate handed to request sets that reason apart from others.
DDS_ReturnCode_t DDS_DataReader_delete_remote_writer_queue(DDS_DataReader *self, const DDS_GUID_t *queue_writer_guid) {
    static const char *const METHOD_NAME = "DDS_DataReader_delete_remote_writer_queue";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(queue_writer_guid, kSubmodule, METHOD_NAME, "queue_writer_guid")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    MIGRtpsGuid writer{};
    DDS_GUID_copy_to_pres_guid(queue_writer_guid, &writer);
    return ddsreader::request(
        self, METHOD_NAME, "ASSERT REMOTE DW", "delete remote writer queue",
        [&](std::uint32_t *reason, REDAWorker *) {
            *reason = PRESPsReader_deleteRemoteWriterQueue(self->_reader, &writer);
            return *reason == PRES_RETCODE_OK;
        },
        quietPrecondition);
}

DDS_ReturnCode_t DDS_DataReader_delete_all_remote_writer_queues(DDS_DataReader *self) {
    static const char *const METHOD_NAME = "DDS_DataReader_delete_all_remote_writer_queues";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Tested before request is entered, so a reader that is not enabled gets a warning and
    // NOT_ENABLED here.
    if (!self->_enabled) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    // The core's result is dropped and the lambda returns true each time, so repeating the call on
    // an emptied reader is no error. The reason is left untouched.
    return ddsreader::request(
        self, METHOD_NAME, nullptr, "delete remote writer queues",
        [&](std::uint32_t *, REDAWorker *) {
            (void)PRESPsReader_deleteAllRemoteWriterQueues(self->_reader);
            return true;  // a reader without queues has them all deleted
        },
        loud);
}

// Untyped: the sample is passed as a bare pointer, so the caller must make sure that it has the
// reader's data type.
DDS_ReturnCode_t DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(DDS_DataReader *self, const void *local_data,
                                                                           const DDS_GUID_t *queue_writer_guid,
                                                                           const DDS_WriteParams_t *write_params) {
    return addChange(self, local_data, queue_writer_guid, write_params, PRES_PS_CHANGE_WRITE,
                     "DDS_DataReader_add_sample_to_remote_writer_queue_untypedI");
}

DDS_ReturnCode_t DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(DDS_DataReader *self,
                                                                                 const DDS_GUID_t *queue_writer_guid,
                                                                                 const DDS_WriteParams_t *write_params,
                                                                                 DDS_Long kind) {
    static const char *const METHOD_NAME = "DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue";
    // Comes before the reader is checked, so a wrong kind is reported first even when the reader
    // is bad too. PRES_PS_CHANGE_WRITE is refused as well, since the call below passes no sample.
    if (kind != PRES_PS_CHANGE_DISPOSE && kind != PRES_PS_CHANGE_UNREGISTER) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return addChange(self, nullptr, queue_writer_guid, write_params, static_cast<PRESPsChangeKind>(kind), METHOD_NAME);
}

// Fixes the kind to a disposal. Errors are logged under the name of the shared function it calls,
// not under its own.
DDS_ReturnCode_t DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(DDS_DataReader *self,
                                                                            const DDS_GUID_t *queue_writer_guid,
                                                                            const DDS_WriteParams_t *write_params) {
    return DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(self, queue_writer_guid, write_params,
                                                                           PRES_PS_CHANGE_DISPOSE);
}

// The counterpart for unregistering; it takes the same path and differs only in the kind.
DDS_ReturnCode_t DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(DDS_DataReader *self,
                                                                               const DDS_GUID_t *queue_writer_guid,
                                                                               const DDS_WriteParams_t *write_params) {
    return DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(self, queue_writer_guid, write_params,
                                                                           PRES_PS_CHANGE_UNREGISTER);
}

}  // extern "C"
