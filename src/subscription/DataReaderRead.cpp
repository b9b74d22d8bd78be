// Untyped read and take of a data reader: the core's samples lent to the
// caller's sequences, and their return.
#include "core/log/CommonTemplates.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
constexpr DDS_UnsignedLong kAnyStateMask = 0xffffu;

// The any-state value is matched whole, before masking: with bits 0x3, 0xffff gives PRES_ANY_STATE
// rather than 0x3, while 0x5 gives 0x1 because unknown bits are dropped.
std::uint32_t coreMask(DDS_UnsignedLong mask, DDS_UnsignedLong bits) {
    return mask == kAnyStateMask ? PRES_ANY_STATE : static_cast<std::uint32_t>(mask & bits);
}

// The worker of a legal call on an enabled reader, else NULL with *result set (logged).
REDAWorker *callWorker(DDS_DataReader *self, const char *method, DDS_ReturnCode_t *result) {
    // Tested first, so a reader that is not enabled reports that, even where the operation would
    // also be illegal. On success *result is left untouched, which is why callers start it at OK.
    if (!self->_enabled) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
        *result = DDS_RETCODE_NOT_ENABLED;
        return nullptr;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, method);
    if (worker == nullptr ||
        !DDS_DomainParticipantGlobals_is_operation_legalI(participant->globals, participant->concurrency.table_ea,
                                                          nullptr, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        *result = DDS_RETCODE_ILLEGAL_OPERATION;
        return nullptr;
    }
    return worker;
}

}  // namespace

// Works in one of two modes, chosen by data_seq_max_len. At zero the core's samples are lent: the
// caller gets their pointers and gives them back through DDS_DataReader_return_loan_untypedI.
// Above zero they are copied into the caller's buffer and the core gets its samples back before
// the return.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_untypedI(
    DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
    DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len,
    DDS_Boolean data_seq_has_ownership, void *data_seq_contiguous_buffer, DDS_UnsignedLong data_size,
    DDS_Long max_samples,
    DDS_SampleStateKind sample_states, DDS_ViewStateKind view_states, DDS_InstanceStateKind instance_states,
    DDS_Boolean take) {
    static const char *const METHOD_NAME = "DDS_DataReader_read_or_take_untypedI";
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(received_data, kSubmodule, METHOD_NAME, "received_data") ||
        DDS_Argument_isMissingI(data_count, kSubmodule, METHOD_NAME, "data_count") ||
        DDS_Argument_isMissingI(is_loan, kSubmodule, METHOD_NAME, "is_loan") ||
        DDS_Argument_isMissingI(info_seq, kSubmodule, METHOD_NAME, "info_seq")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // DDS_LENGTH_UNLIMITED is the one negative value accepted.
    if (max_samples < 0 && max_samples != DDS_LENGTH_UNLIMITED) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "max_samples");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = callWorker(self, METHOD_NAME, &result);
    if (worker == nullptr) {
        return result;
    }
    const bool copy = data_seq_max_len > 0;
    // The info sequence must mirror the data sequence in length, maximum and ownership. Copying
    // also needs owned storage that is large enough: with a maximum of 10, asking for 20 is
    // refused, while unlimited, being negative, passes and becomes 10 below. A sequence still
    // holding a loan has a maximum above zero without ownership, so it is refused until the loan
    // is returned.
    if (DDS_SampleInfoSeq_get_length(info_seq) != data_seq_len ||
        DDS_SampleInfoSeq_get_maximum(info_seq) != data_seq_max_len ||
        DDS_SampleInfoSeq_has_ownership(info_seq) != data_seq_has_ownership ||
        (copy && (!data_seq_has_ownership || max_samples > data_seq_max_len))) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_PRECONDITION_NOT_MET, "");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (copy) {
        if (data_seq_contiguous_buffer == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "data_seq_contiguous_buffer_for_copy");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        if (max_samples == DDS_LENGTH_UNLIMITED) {
            max_samples = data_seq_max_len;
        }
    }
    *is_loan = copy ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    DDS_SampleInfo **infos = nullptr;
    *data_count = 0;
    const std::uint32_t sampleMask = coreMask(sample_states, 0x3u);
    const std::uint32_t viewMask = coreMask(view_states, 0x3u);
    const std::uint32_t instanceMask = coreMask(instance_states, 0x7u);
    const bool ok =
        take ? PRESPsReader_take(self->_reader, nullptr, received_data, data_count, &infos, max_samples, sampleMask,
                                 viewMask, instanceMask, worker)
             : PRESPsReader_read(self->_reader, nullptr, received_data, data_count, &infos, max_samples, sampleMask,
                                 viewMask, instanceMask, worker);
    if (!ok) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, take ? "take" : "read");
        return DDS_RETCODE_ERROR;
    }
    // Clears the length so that infos of an earlier read do not look current. *is_loan is already
    // set by now, so the caller must go by the return code.
    if (*data_count == 0) {
        DDS_SampleInfoSeq_set_length(info_seq, 0);
        return DDS_RETCODE_NO_DATA;
    }
    if (copy) {
        // The core read ends here, whatever the copies gave.
        bool ok = DDS_SampleInfoSeq_set_length(info_seq, *data_count) == DDS_BOOLEAN_TRUE;
        // The infos belong to the core's read, so they are copied by value before
        // PRESPsReader_finish gives them back.
        for (DDS_Long i = 0; ok && i < *data_count; ++i) {
            *DDS_SampleInfoSeq_get_reference(info_seq, i) = *infos[i];
        }
        ok = ok && PRESPsReader_copyToSampleArray(self->_reader, data_seq_contiguous_buffer, data_size,
                                                  *received_data, *data_count);
        // Reached on success and failure alike, so a failed copy does not keep the core's samples
        // held. The pointer is then cleared, as the caller has nothing to return in this mode.
        PRESPsReader_finish(self->_reader, *received_data, infos, *data_count, false, worker);
        *received_data = nullptr;
        if (!ok) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy samples");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Length and maximum are both the sample count: a loan of 3 gives a maximum of 3, which the
    // return reads back as its count.
    if (!DDS_SampleInfoSeq_loan_discontiguous(info_seq, infos, *data_count, *data_count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "loan sample infos");
        // No token has been set yet, so the caller could not return this loan; it is given back
        // here.
        PRESPsReader_finish(self->_reader, *received_data, infos, *data_count, false, worker);
        return DDS_RETCODE_ERROR;
    }
    // Records which reader and which buffer the loan came from, for the return to check.
    DDS_SampleInfoSeq_set_read_tokenI(info_seq, self, *received_data);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_return_loan_untypedI(DDS_DataReader *self,
                                                                         void **loaned_buffer,
                                                                         DDS_SampleInfoSeq *info_seq) {
    static const char *const METHOD_NAME = "DDS_DataReader_return_loan_untypedI";
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(info_seq, kSubmodule, METHOD_NAME, "info_seq")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = callWorker(self, METHOD_NAME, &result);
    if (worker == nullptr) {
        return result;
    }
    void *reader = nullptr;
    void *buffer = nullptr;
    DDS_SampleInfoSeq_get_read_tokenI(info_seq, &reader, &buffer);
    // Refuses a loan from another reader or a buffer that is not the one lent with these infos. A
    // second return fails here too, because the first one cleared the token and the reader no
    // longer matches.
    if (reader != self || buffer != loaned_buffer || loaned_buffer == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_PRECONDITION_NOT_MET, "");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Both values are read before the unloan, which detaches the buffer from the sequence. The
    // maximum is used rather than the length, because the length can be changed while the loan is
    // out.
    DDS_SampleInfo **infos = DDS_SampleInfoSeq_get_discontiguous_bufferI(info_seq);
    const DDS_Long count = DDS_SampleInfoSeq_get_maximum(info_seq);
    // The token stays while the sequence still holds the loan.
    if (!DDS_SampleInfoSeq_unloan(info_seq)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unloan sample infos");
        return DDS_RETCODE_ERROR;
    }
    DDS_SampleInfoSeq_set_read_tokenI(info_seq, nullptr, nullptr);
    // Comes last, once the sequence no longer refers to the infos that go back to the core.
    PRESPsReader_finish(self->_reader, loaned_buffer, infos, count, true, worker);
    return DDS_RETCODE_OK;
}
