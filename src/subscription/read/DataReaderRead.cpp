// Untyped read and take of a data reader: the core's samples lent to the
// caller's sequences or copied into them, their return, one sample at a
// time, and the mapping between instance handles and keys. Every read and
// take variant goes through one checking path (readOrTake).
#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_data_TDataReader_impl.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/read/ReadConditionImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/topic/TopicImpl.h"

namespace {

// Serves reads and takes of a data reader whose sample type is unknown here. An entry point packs
// the caller's sequence into DataArguments and its choice into a selection; readSelected turns the
// selection into a ReadCall, and readOrTake checks it, asks the core for samples and passes them
// to handOver. Sequences with no room borrow the core's arrays and must be given back through the
// return call, which recognises the loan by the tokens handOver left in the info sequence's
// record. The next-sample, key and lookup calls go to the core directly, after similar checks.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
// Default for the three masks of a ReadCall. A variant that selects by condition leaves it in
// place, so the masks add no restriction of their own to the one the condition makes.
constexpr DDS_UnsignedLong kAnyStateMask = 0xffffu;

// The three strings are the argument's name, its security and its encoding. A
// DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE handle passed as a_handle is logged as 'Secure'-'xcdr2'.
const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss = {
    0x0f0403, "ERROR: Bad parameter: %s. Incompatible instance handle. Unexpected '%s'-'%s' instance handle\n"};

// True tells the caller to stop, with the reason already logged. Callers ask after their argument
// checks, so a bad argument on a disabled reader is reported as the bad argument.
bool notEnabled(const DDS_DataReader *self, const char *method) {
    if (self->_enabled) {
        return false;
    }
    DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
    return true;
}

// The worker of a call that the callback guard allows, else NULL (logged).
REDAWorker *legalWorker(DDS_DataReader *self, const char *method) {
    DDS_DomainParticipant *participant = self->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, method);
    // The guard is asked about the reader's own exclusive area, and not without a worker. Both
    // failures look the same to callers, which answer with ILLEGAL_OPERATION or, in the lookup,
    // with a NIL handle.
    if (worker == nullptr ||
        !DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), self->_entity._ea, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    return worker;
}

// The core gives XCDR, non-secure handles: a handle of another kind was
// made by something else.
bool compatibleKind(DDS_Long kind) {
    // NIL passes because whether it is acceptable depends on the call: checkArguments and the key
    // functions decide that later with isNil.
    return kind == DDS_INSTANCE_HANDLE_KIND_NIL || kind == DDS_INSTANCE_HANDLE_KIND_XCDR;
}

// True means refused and logged. The handle is dereferenced at once, so callers test it for NULL
// first.
bool incompatibleHandle(const DDS_InstanceHandle_t *handle, const char *name, const char *method) {
    const DDS_Long kind = handle->kind;
    if (compatibleKind(kind)) {
        return false;
    }
    // The kind mixes two properties, which are split here for the message:
    // DDS_INSTANCE_HANDLE_KIND_XCDR_SECURE counts as secure but not as xcdr2,
    // DDS_INSTANCE_HANDLE_KIND_XCDR2 the other way round.
    const bool secure = kind == DDS_INSTANCE_HANDLE_KIND_XCDR_SECURE || kind == DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
    const bool xcdr2 = kind == DDS_INSTANCE_HANDLE_KIND_XCDR2 || kind == DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
    DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss, name,
                     secure ? "Secure" : "Non-Secure", xcdr2 ? "xcdr2" : "xcdr");
    return true;
}

// Looks at the kind alone; the rest of the handle plays no part. The handle must not be NULL.
bool isNil(const DDS_InstanceHandle_t *handle) { return handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL; }

// The key kind of the reader's type: false (logged) without a topic
// description.
bool keyKindOf(const DDS_DataReader *self, const char *method, DDS_Long *keyKind) {
    // On this path *keyKind is left unwritten, so callers must test the result before using it. On
    // success a value of 0 stands for an unkeyed type, and callers just compare with 0.
    if (self->_topic == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, method, DDS_LOG_BAD_PARAMETER_s, "self");
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, "key kind");
        return false;
    }
    *keyKind = self->_topic->_key_kind;
    return true;
}

// The caller's data sequence taken apart, and what it gets back.
struct DataArguments {
    // Written once the checks have passed: false when samples were copied into buffer, true when
    // the core's arrays are to be lent.
    DDS_Boolean *is_loan;
    // Receives the core's array of sample pointers. After a loan this is what the caller hands
    // back as loaned_buffer; after a copy it is reset to NULL because the core read has ended.
    void ***received_data;
    // Set to 0 before the core is asked, then holds the number of samples found.
    DDS_Long *data_count;
    // Must match the data sequence in length, maximum and ownership, since both are filled side by
    // side.
    DDS_SampleInfoSeq *info_seq;
    // Serves as a check against info_seq's length and is not used as a sample count.
    DDS_Long length;
    // Chooses the mode: 0 means the samples are lent, above 0 they are copied and this is the room
    // for them.
    DDS_Long maximum;
    // False with a maximum above 0 means the sequence holds memory it does not own, such as an
    // earlier loan; such a read is refused.
    DDS_Boolean owns;
    // Contiguous storage for the copies, required when maximum is above 0 and ignored for a loan.
    void *buffer;
    DDS_UnsignedLong element_size;
    // Either DDS_LENGTH_UNLIMITED or a count from 0 up; 0 is answered without asking the core.
    DDS_Long max_samples;
};

// One variant of the family: what it selects and what it checks.
struct ReadCall {
    // The public name that failures are logged under, whichever entry point the call came through.
    // callOf sets it for each kind it accepts.
    const char *method;
    bool take;
    // The masks (converted here) unless a condition is given.
    DDS_SampleStateKind sample_states = kAnyStateMask;
    DDS_ViewStateKind view_states = kAnyStateMask;
    DDS_InstanceStateKind instance_states = kAnyStateMask;
    // The instance variants: the handle and its argument's name.
    const DDS_InstanceHandle_t *handle = nullptr;
    // Non-NULL marks an instance variant, and this is what triggers the handle checks. A NULL
    // handle can therefore be told apart from a variant that has no handle.
    const char *handle_name = nullptr;
    // True when the handle names the instance before the wanted one, false when it names the
    // wanted instance itself.
    bool next = false;
    // The plain instance variant checks the handle against the key kind.
    bool check_key_kind = false;
    // Kept apart from condition so that a NULL condition passed to a condition variant is refused,
    // and not taken for a read by states.
    bool with_condition = false;
    // Must have been created by the same reader; its core condition is what reaches the core.
    DDS_ReadCondition *condition = nullptr;
    // Core failures give ERROR, or (variants with a condition or instance)
    // the translated reason.
    bool translate_failure = false;
};

// Refuses a call before anything is written to the caller's outputs or asked of the core. The
// order of the tests decides which code wins when several things are wrong: bad parameters first,
// then a disabled reader, then the handle against the key kind, and last the state of the
// sequences.
DDS_ReturnCode_t checkArguments(DDS_DataReader *self, const DataArguments &a, const ReadCall &call) {
    const char *method = call.method;
    if (DDS_DataReader_is_bad_selfI(self, method)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The NULL test has to come before incompatibleHandle, which reads the handle's kind.
    if (call.handle_name != nullptr && (DDS_Argument_isMissingI(call.handle, kSubmodule, method, call.handle_name) ||
                                        incompatibleHandle(call.handle, call.handle_name, method))) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // These pointers are dereferenced further on without another test: info_seq later in this
    // function, received_data, data_count and is_loan by readOrTake and handOver.
    if (DDS_Argument_isMissingI(a.received_data, kSubmodule, method, "received_data") ||
        DDS_Argument_isMissingI(a.data_count, kSubmodule, method, "data_count") ||
        DDS_Argument_isMissingI(a.is_loan, kSubmodule, method, "is_loan") ||
        DDS_Argument_isMissingI(a.info_seq, kSubmodule, method, "info_seq") ||
        (call.with_condition && DDS_Argument_isMissingI(call.condition, kSubmodule, method, "condition"))) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Only "unlimited" may be negative: any other would be read as a count.
    if (a.max_samples < 0 && a.max_samples != DDS_LENGTH_UNLIMITED) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "max_samples");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (notEnabled(self, method)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (call.check_key_kind) {
        DDS_Long keyKind = 0;
        if (!keyKindOf(self, method, &keyKind)) {
            return DDS_RETCODE_ERROR;
        }
        // A keyed type needs a real handle and an unkeyed type needs NIL. With a key kind of 1 and
        // a NIL handle both sides are true, with a key kind of 0 and a real handle both are false;
        // in either case they are equal and the call is refused.
        if ((keyKind != 0) == isNil(call.handle)) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s,
                             keyKind != 0 ? "a_handle (NIL)" : "a_handle (not NIL)");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    // If the sequence has a marked record, its fields are read directly; otherwise the sequence's
    // accessors supply the same three values.
    const DDS_SequenceRecord *infos = DDS_SequenceRecord_markedI(a.info_seq);
    // A data sequence with maximum 10 beside an info sequence with maximum 5 is refused, because
    // one count must fit both. The ownership test also stops a read into sequences that still hold
    // a loan, which would otherwise lose track of it. A condition of another reader fails here
    // too.
    if ((infos != nullptr ? infos->length : DDS_SampleInfoSeq_get_length(a.info_seq)) != a.length ||
        (infos != nullptr ? infos->maximum : DDS_SampleInfoSeq_get_maximum(a.info_seq)) != a.maximum ||
        (infos != nullptr ? infos->owned : DDS_SampleInfoSeq_has_ownership(a.info_seq)) != a.owns ||
        (a.maximum > 0 && !a.owns) || (call.with_condition && call.condition->_head._reader != self)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_PRECONDITION_NOT_MET, "");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // With room for 10, asking for 20 is refused. DDS_LENGTH_UNLIMITED is negative and so passes;
    // readOrTake then lowers it to the room there is.
    if (a.maximum > 0 && a.max_samples > a.maximum) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method,
                           "the sequences hold %d samples at most, fewer than max_samples (%d)\n", a.maximum,
                           a.max_samples);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// Lends the core's sample infos to info_seq, or copies them and the samples
// into the caller's sequences and ends the core read.
DDS_ReturnCode_t handOver(DDS_DataReader *self, const DataArguments &a, DDS_SampleInfo **infos,
                          std::uint64_t loanSerial, bool copy, const char *method, REDAWorker *worker) {
    // The core's answer. It cannot exceed the room of the sequences in copy mode, as readOrTake
    // limited its request to a.maximum.
    const DDS_Long count = *a.data_count;
    if (copy) {
        // The core read ends here, whatever the copies gave.
        bool ok = DDS_SampleInfoSeq_set_length(a.info_seq, count) == DDS_BOOLEAN_TRUE;
        // If the length could not be set, the loop is skipped, since its elements would not be
        // there to write to.
        for (DDS_Long i = 0; ok && i < count; ++i) {
            *DDS_SampleInfoSeq_get_reference(a.info_seq, i) = *infos[i];
        }
        // The call stands left of the && on purpose: the samples are copied even after the infos
        // failed, and the failure is still kept in ok.
        ok = PRESPsReader_copyToSampleArray(self->_reader, a.buffer, a.element_size, *a.received_data, count) && ok;
        // Samples are acknowledged only if the caller really got them. This must precede the
        // finish below, which gives the infos back to the core.
        if (ok) {
            PRESPsReader_acknowledgeDelivered(self->_reader, infos, count, worker);
        }
        // The core's arrays may not be used after this call, which is why the caller's pointer to
        // them is cleared right after it.
        PRESPsReader_finish(self->_reader, *a.received_data, infos, count, false, worker);
        *a.received_data = nullptr;
        if (!ok) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "copy samples");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // The record's own lending is tried first and the sequence's general loan call second; the
    // read fails only when both refuse.
    if (!DDS_SequenceRecord_lendI(a.info_seq, reinterpret_cast<void **>(infos), count) &&
        !DDS_SampleInfoSeq_loan_discontiguous(a.info_seq, infos, count, count)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "loan sample infos");
        // Nobody else could end this core read: without a recorded loan the caller has nothing it
        // could return.
        PRESPsReader_finish(self->_reader, *a.received_data, infos, count, false, worker);
        return DDS_RETCODE_ERROR;
    }
    // Lent: the record carries its marker. The token names the loan by the
    // core's serial: the arrays of a finished read serve later ones, and a
    // struct copy of these sequences keeps naming this loan after it ends.
    DDS_SequenceRecord *record = DDS_SequenceRecord_markedI(a.info_seq);
    // The return call compares this with its own reader, so a loan handed to a different reader is
    // refused.
    record->read_token1 = self;
    // The serial is stored as a pointer value, not as an address: serial 7 becomes the pointer
    // value 7, is cast back on return and must never be dereferenced.
    record->read_token2 = reinterpret_cast<void *>(static_cast<std::uintptr_t>(loanSerial));
    return DDS_RETCODE_OK;
}

// Runs one variant from its checks to the result. The checks come first and a worker second, then
// the mode is chosen, the core is asked, and handOver finishes a read that found something.
// Finding nothing is NO_DATA, not an error, and leaves the info sequence empty.
DDS_ReturnCode_t readOrTake(DDS_DataReader *self, const DataArguments &a, const ReadCall &call) {
    const char *method = call.method;
    const DDS_ReturnCode_t checked = checkArguments(self, a, call);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    // A new read forgets the loan these sequences gave back before.
    if (DDS_SequenceRecord *record = DDS_SequenceRecord_markedI(a.info_seq)) {
        // Reached after checkArguments has refused sequences still on loan, so the token of an
        // outstanding loan is not wiped here.
        record->read_token1 = nullptr;
    }
    REDAWorker *worker = legalWorker(self, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The sequence's room alone decides. The checks have already made sure that a sequence with
    // room owns it.
    const bool copy = a.maximum > 0;
    DDS_Long maxSamples = a.max_samples;
    if (copy) {
        // Copying needs somewhere to write, so a sequence that reports room without a buffer is
        // refused before the core read starts.
        if (a.buffer == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "data_seq_contiguous_buffer_for_copy");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        // Unlimited with room for 10 becomes 10, which keeps the core from returning more than the
        // copies can hold. For a loan it is passed on as it is.
        if (maxSamples == DDS_LENGTH_UNLIMITED) {
            maxSamples = a.maximum;
        }
    }
    *a.is_loan = copy ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    *a.data_count = 0;
    // Asking for no sample is answered as finding none; the core is not
    // asked for an empty read.
    if (maxSamples == 0) {
        // The caller's info sequence may still have the length of an earlier read; it must agree
        // with a data count of 0.
        DDS_SampleInfoSeq_set_length(a.info_seq, 0);
        return DDS_RETCODE_NO_DATA;
    }
    // The second argument of each conversion covers the states DDS defines: two sample states, two
    // view states and three instance states. Handle and next stay NULL and false for variants
    // without an instance.
    PRESPsReadSelection sel{DDS_StateMask_to_coreI(call.sample_states, 0x3u),
                            DDS_StateMask_to_coreI(call.view_states, 0x3u),
                            DDS_StateMask_to_coreI(call.instance_states, 0x7u), call.handle, call.next};
    // Non-NULL only for condition variants, where the checks have matched the condition to this
    // reader.
    if (call.condition != nullptr) {
        sel.condition = call.condition->_core;
    }
    // The core fills this in through the selection, so it must live until the call returns.
    // handOver uses it as the loan's identity; a copying read ignores it.
    std::uint64_t loanSerial = 0;
    sel.loanSerial = &loanSerial;
    DDS_SampleInfo **infos = nullptr;
    std::uint32_t reason = PRES_RETCODE_OK;
    // On success the core read is open and must be closed exactly once: by handOver when copying
    // or when lending fails, by the return call for a loan.
    if (!PRESPsReader_readOrTake(self->_reader, &reason, a.received_data, a.data_count, &infos, maxSamples, &sel,
                                 call.take, worker)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, call.take ? "take" : "read");
        // A shortage is told as one by every variant: the caller may try
        // again, the samples are still there.
        return call.translate_failure || reason == PRES_RETCODE_OUT_OF_RESOURCES
                   ? DDS_ReturnCode_from_presentation_return_codeI(reason)
                   : DDS_RETCODE_ERROR;
    }
    // A successful core call may still find nothing. No loan is recorded then, so the caller has
    // nothing to give back even though is_loan is true.
    if (*a.data_count == 0) {
        DDS_SampleInfoSeq_set_length(a.info_seq, 0);
        return DDS_RETCODE_NO_DATA;
    }
    return handOver(self, a, infos, loanSerial, copy, method, worker);
}

// The variant a selection names, with the method its failures log under.
// false: no such kind.
bool callOf(const DDS_TypedReadSelection &x, ReadCall *call) {
    ReadCall &c = *call;
    // Treats a nonzero value as a take, not just DDS_BOOLEAN_TRUE.
    c.take = x.take != DDS_BOOLEAN_FALSE;
    // An unknown kind is false here and goes through the condition branch; the switch then rejects
    // it before the half-filled call is used.
    const bool byStates = x.kind == DDS_TYPED_READ_BY_STATES || x.kind == DDS_TYPED_READ_INSTANCE_BY_STATES ||
                          x.kind == DDS_TYPED_READ_NEXT_INSTANCE_BY_STATES;
    if (byStates) {
        c.sample_states = x.sample_states;
        c.view_states = x.view_states;
        c.instance_states = x.instance_states;
    } else {
        // The selection's masks are deliberately not copied: the condition entry points pass zeros
        // there, which would replace the defaults.
        c.with_condition = true;
        c.condition = x.condition;
        c.translate_failure = true;
    }
    // Kinds without an instance return from their case. Those that break go on to have the handle
    // filled in, so a new kind must leave the switch the way that suits it.
    switch (x.kind) {
        case DDS_TYPED_READ_BY_STATES:
            c.method = "DDS_DataReader_read_or_take_untypedI";
            return true;
        case DDS_TYPED_READ_BY_CONDITION:
            c.method = "DDS_DataReader_read_or_take_w_condition_untypedI";
            return true;
        case DDS_TYPED_READ_INSTANCE_BY_STATES:
            c.method = "DDS_DataReader_read_or_take_instance_untypedI";
            // Of the six kinds this is the one that has its handle compared with the key kind: NIL
            // for unkeyed types, a real handle for keyed ones.
            c.check_key_kind = true;
            c.translate_failure = true;
            break;
        case DDS_TYPED_READ_INSTANCE_BY_CONDITION:
            c.method = "DDS_DataReader_read_or_take_instance_w_condition_untypedI";
            break;
        case DDS_TYPED_READ_NEXT_INSTANCE_BY_STATES:
            c.method = "DDS_DataReader_read_or_take_next_instance_untypedI";
            // A NIL previous handle passes the checks; in DDS it starts the walk at the first
            // instance.
            c.next = true;
            break;
        case DDS_TYPED_READ_NEXT_INSTANCE_BY_CONDITION:
            c.method = "DDS_DataReader_read_or_take_next_instance_w_condition_untypedI";
            c.next = true;
            break;
        default:
            return false;
    }
    c.handle = x.handle;
    // Setting the name turns on the handle checks, and it is also the argument name their messages
    // show.
    c.handle_name = c.next ? "previous_handle" : "a_handle";
    return true;
}

// Joins the entry points to the common path. An unknown kind has no method name yet, so its
// failure is logged under the name of the selection entry point.
DDS_ReturnCode_t readSelected(DDS_DataReader *self, const DataArguments &a, const DDS_TypedReadSelection &x) {
    ReadCall call{nullptr, false};
    if (!callOf(x, &call)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, "DDS_DataReader_read_or_take_selectedI", DDS_LOG_BAD_PARAMETER_s,
                         "selection->kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return readOrTake(self, a, call);
}

}  // namespace

// Builds DataArguments from the surrounding function's variables, so each user must have them
// under exactly these names. They are listed in the order of the struct's fields: changing that
// order without changing this list would mix up the values.
#define DDS_READ_DATA_ARGUMENTS                                                                               \
    DataArguments {                                                                                           \
        is_loan, received_data, data_count, info_seq, data_seq_len, data_seq_max_len, data_seq_has_ownership, \
            data_seq_contiguous_buffer_for_copy, data_size, max_samples                                       \
    }

// Reads or takes samples of any instance whose states match the three masks. A core failure other
// than a resource shortage comes back as plain ERROR.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, DDS_SampleStateKind sample_states,
    DDS_ViewStateKind view_states, DDS_InstanceStateKind instance_states, DDS_Boolean take) {
    // Filled by position: kind, limit, handle, condition, the three masks, take. The two NULLs are
    // the handle and the condition, which this kind does not use.
    const DDS_TypedReadSelection x{DDS_TYPED_READ_BY_STATES, max_samples, nullptr, nullptr, sample_states, view_states,
                                   instance_states,          take};
    return readSelected(self, DDS_READ_DATA_ARGUMENTS, x);
}

// Lets the condition choose the samples. The zeros given for the masks are placeholders that
// callOf ignores for this kind.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_w_condition_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, DDS_ReadCondition *condition, DDS_Boolean take) {
    const DDS_TypedReadSelection x{DDS_TYPED_READ_BY_CONDITION, max_samples, nullptr, condition, 0, 0, 0, take};
    return readSelected(self, DDS_READ_DATA_ARGUMENTS, x);
}

// Reads or takes from the single instance named by the handle. An unkeyed type needs a NIL handle
// here, a keyed type a real one. The reserved argument is ignored.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *a_handle,
    const unsigned char * /*reserved, 16 bytes*/, DDS_SampleStateKind sample_states, DDS_ViewStateKind view_states,
    DDS_InstanceStateKind instance_states, DDS_Boolean take) {
    const DDS_TypedReadSelection x{DDS_TYPED_READ_INSTANCE_BY_STATES,
                                   max_samples,
                                   a_handle,
                                   nullptr,
                                   sample_states,
                                   view_states,
                                   instance_states,
                                   take};
    return readSelected(self, DDS_READ_DATA_ARGUMENTS, x);
}

// Combines one instance with a condition. The handle must be present and of a compatible kind, but
// it is not compared with the key kind, so NIL reaches the core.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_w_condition_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *a_handle,
    DDS_ReadCondition *condition, DDS_Boolean take) {
    const DDS_TypedReadSelection x{
        DDS_TYPED_READ_INSTANCE_BY_CONDITION, max_samples, a_handle, condition, 0, 0, 0, take};
    return readSelected(self, DDS_READ_DATA_ARGUMENTS, x);
}

// Moves from instance to instance: the caller passes the handle of the instance it got last and
// receives samples of the one after it, until the answer is NO_DATA.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *previous_handle,
    DDS_SampleStateKind sample_states, DDS_ViewStateKind view_states, DDS_InstanceStateKind instance_states,
    DDS_Boolean take) {
    const DDS_TypedReadSelection x{DDS_TYPED_READ_NEXT_INSTANCE_BY_STATES,
                                   max_samples,
                                   previous_handle,
                                   nullptr,
                                   sample_states,
                                   view_states,
                                   instance_states,
                                   take};
    return readSelected(self, DDS_READ_DATA_ARGUMENTS, x);
}

// The same walk over instances, with a condition in place of the masks to decide which samples
// count.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_w_condition_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *previous_handle,
    DDS_ReadCondition *condition, DDS_Boolean take) {
    const DDS_TypedReadSelection x{
        DDS_TYPED_READ_NEXT_INSTANCE_BY_CONDITION, max_samples, previous_handle, condition, 0, 0, 0, take};
    return readSelected(self, DDS_READ_DATA_ARGUMENTS, x);
}

// The typed readers' one entry: the selection goes straight to the checks
// and the core, with no untyped entry point between.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_selectedI(
    DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
    DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
    void *data_seq_contiguous_buffer_for_copy, DDS_UnsignedLong data_size, const DDS_TypedReadSelection *selection) {
    // Must come before the next step, which reads the sample limit out of the selection.
    if (selection == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, "DDS_DataReader_read_or_take_selectedI", DDS_LOG_BAD_PARAMETER_s,
                         "selection");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Looks redundant but is needed: the macro below picks up a variable of this name, which the
    // other entry points have as a parameter.
    const DDS_Long max_samples = selection->max_samples;
    return readSelected(self, DDS_READ_DATA_ARGUMENTS, *selection);
}

// Ends a loan made by handOver: it proves the loan is still out, detaches the info sequence, then
// closes the core read. Until that last step the samples stay valid for the caller.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_return_loan_untypedI(DDS_DataReader *self, void **loaned_buffer,
                                                                          DDS_SampleInfoSeq *info_seq) {
    static const char *const METHOD_NAME = "DDS_DataReader_return_loan_untypedI";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(info_seq, kSubmodule, METHOD_NAME, "info_seq")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (notEnabled(self, METHOD_NAME)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    REDAWorker *worker = legalWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // A loan is only ever lent to a marked record. Its token travels with
    // every struct copy of the sequences: only the core's own list of
    // unfinished reads tells a loan still out from one given back already
    // through another copy.
    DDS_SequenceRecord *record = DDS_SequenceRecord_markedI(info_seq);
    // Array and count are taken now because detaching the sequence below gives them up, while the
    // core still needs both afterwards. The lent count is the record's maximum.
    auto **infos = record != nullptr ? reinterpret_cast<DDS_SampleInfo **>(record->discontiguous_buffer) : nullptr;
    const DDS_Long count = record != nullptr ? record->maximum : 0;
    // The NULL tests guard the later ones, which read through the record. The core is asked last,
    // with the serial, both arrays and the count, so that a matching serial with the wrong arrays
    // can be noticed.
    if (record == nullptr || record->read_token1 != self || loaned_buffer == nullptr ||
        !PRESPsReader_isLoanOutstanding(self->_reader, reinterpret_cast<std::uintptr_t>(record->read_token2),
                                        loaned_buffer, infos, count)) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, "%s\n",
                           "ERROR: the loan given back is not outstanding on this reader: it was given back "
                           "already, or this reader did not lend it");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The token stays while the sequence still holds the loan.
    if (!DDS_SequenceRecord_unlendI(info_seq) && !DDS_SampleInfoSeq_unloan(info_seq)) {
        // The core has not been told anything yet, so the loan remains outstanding and the caller
        // can try the return again.
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unloan sample infos");
        return DDS_RETCODE_ERROR;
    }
    // The reader stays in the token until the next read: a second return of
    // these sequences is told from sequences that never held a loan.
    record->read_token2 = nullptr;
    // For a loan the acknowledgement waits until the caller is done with the samples, while a
    // copying read acknowledges at once. It comes before the finish because it still uses the
    // infos.
    PRESPsReader_acknowledgeDelivered(self->_reader, infos, count, worker);
    PRESPsReader_finish(self->_reader, loaned_buffer, infos, count, true, worker);
    return DDS_RETCODE_OK;
}

// Copies one sample and its info straight into the caller's storage. No loan arises, so nothing
// has to be returned. Any core failure is reported as ERROR, without the translation other
// variants do.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_next_sample_untypedI(DDS_DataReader *self,
                                                                                       void *received_data,
                                                                                       DDS_SampleInfo *sample_info,
                                                                                       DDS_Boolean take) {
    static const char *const METHOD_NAME = "DDS_DataReader_read_or_take_next_sample_untypedI";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(received_data, kSubmodule, METHOD_NAME, "received_data") ||
        DDS_Argument_isMissingI(sample_info, kSubmodule, METHOD_NAME, "sample_info")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (notEnabled(self, METHOD_NAME)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    REDAWorker *worker = legalWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DDS_Long count = 0;
    if (!PRESPsReader_readOrTakeNextSample(self->_reader, nullptr, &count, received_data, sample_info,
                                           take != DDS_BOOLEAN_FALSE, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         take ? "take next sample" : "read next sample");
        return DDS_RETCODE_ERROR;
    }
    // Success with a count of 0 means there was no next sample; there is then nothing to
    // acknowledge.
    if (count == 0) {
        return DDS_RETCODE_NO_DATA;
    }
    // The address of the single info pointer serves as an array with one element.
    PRESPsReader_acknowledgeDelivered(self->_reader, &sample_info, 1, worker);
    return DDS_RETCODE_OK;
}

// Fills key_holder with the key of the instance a handle stands for. It is the opposite direction
// of the lookup below.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_key_value_untypedI(DDS_DataReader *self, void *key_holder,
                                                                            const DDS_InstanceHandle_t *handle) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_key_value_untypedI";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(key_holder, kSubmodule, METHOD_NAME, "key_holder") ||
        DDS_Argument_isMissingI(handle, kSubmodule, METHOD_NAME, "handle (NULL)") ||
        incompatibleHandle(handle, "handle", METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (notEnabled(self, METHOD_NAME)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_Long keyKind = 0;
    if (!keyKindOf(self, METHOD_NAME, &keyKind)) {
        return DDS_RETCODE_ERROR;
    }
    // Not an error: the call succeeds with a warning and key_holder stays untouched, so a caller
    // cannot take OK as proof that a key was written.
    if (keyKind == 0) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "get key for unkeyed type");
        return DDS_RETCODE_OK;
    }
    // Tested after the key kind on purpose, so that a NIL handle on an unkeyed type gets the
    // warning above and not this error.
    if (isNil(handle)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "handle (NIL)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = legalWorker(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The core's own reason is translated for the caller, for example to distinguish an unknown
    // instance from a shortage.
    std::uint32_t reason = PRES_RETCODE_OK;
    if (!PRESPsReader_getKey(self->_reader, &reason, key_holder, handle, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "get key");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

// Finds the handle for a key. With no return code to use, each failure gives NIL, just as a key
// the core cannot find does; the log tells them apart.
extern "C" DDS_C_API DDS_InstanceHandle_t DDS_DataReader_lookup_instance_untypedI(DDS_DataReader *self,
                                                                                  const void *key_holder) {
    static const char *const METHOD_NAME = "DDS_DataReader_lookup_instance_untypedI";
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(key_holder, kSubmodule, METHOD_NAME, "key_holder") || notEnabled(self, METHOD_NAME)) {
        return handle;
    }
    DDS_Long keyKind = 0;
    if (!keyKindOf(self, METHOD_NAME, &keyKind)) {
        return handle;
    }
    if (keyKind == 0) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "lookup instance for unkeyed type");
        return handle;
    }
    REDAWorker *worker = legalWorker(self, METHOD_NAME);
    // The core's result is not examined: the handle starts as NIL and changes only if the core
    // writes to it.
    if (worker != nullptr) {
        PRESPsReader_lookupInstance(self->_reader, &handle, key_holder, worker);
    }
    return handle;
}

// Needs no reader, so the first argument is ignored. NULL is incompatible, a NIL handle is
// compatible, and the secure and XCDR2 kinds are not.
extern "C" DDS_C_API DDS_Boolean DDS_DataReader_is_instance_handle_compatibleI(DDS_DataReader *,
                                                                               const DDS_InstanceHandle_t *handle) {
    return handle != nullptr && compatibleKind(handle->kind) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
