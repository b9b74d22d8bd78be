// The participant's content-filter registry and the wrappers through which
// the core calls a registered class.
#include "src/topic/ContentFilterRegistry.h"

#include <cstring>

#include "core/osapi/Guid.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/Result.h"
#include "dds_c/dds_c_string.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/sqlfilter/MultiChannelFilter.h"
#include "src/sqlfilter/SqlFilter.h"
#include "src/runtime/Arguments.h"

namespace {

// Connects content filter classes, the library's own and the application's, to the participant's
// registry, through which the core compiles and evaluates filter expressions. Registration copies
// the functions of a class into a heap record and stores that record in the table beside a set of
// wrappers. The core then calls a wrapper with the record, and the wrapper converts the arguments
// and calls the class. The builtin classes take the same path, after the step that creates the
// table. Teardown unregisters the classes, frees their records and deletes the table last.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *kSyncFilterName = DDS_SYNCFILTER_NAME;

// The library's own class names; DDS_ContentFilter_free_filter_name
// recognises the first three by address.
const char *const &kSqlName = DDS_SQLFILTER_NAME;
const char *const &kStringMatchName = DDS_STRINGMATCHFILTER_NAME;
const char *const &kPriorityName = DDS_PRIFILTER_NAME;

// The table keeps the record as an untyped pointer. The cast holds because
// DDS_ContentFilter_register_filter stores a DDS_ContentFilterInternal there.
DDS_ContentFilterInternal *internalOf(void *internal) { return static_cast<DDS_ContentFilterInternal *>(internal); }

DDS_FilterSampleInfo sampleInfoOf(const PRESFilterSampleInfo *info) {
    return DDS_FilterSampleInfo_from_presentationI(info, "DDS_FilterSampleInfo_from_presentation");
}

// A string sequence lending count strings for one call: the strings are
// never copied nor freed.
class LentStrings {
public:
    // Makes count slots to be filled by lend. A negative count, or a sequence that cannot grow,
    // leaves ok() false. The sequence is initialized before anything can fail, so the destructor
    // may run in either case.
    explicit LentStrings(DDS_Long count) {
        DDS_StringSeq_initialize(&seq_);
        ok_ = count >= 0 && DDS_StringSeq_set_maximum(&seq_, count) && DDS_StringSeq_set_length(&seq_, count);
    }
    // The slots are set to NULL before the sequence shrinks, because an owning sequence frees the
    // strings it still holds, and these belong to the caller.
    ~LentStrings() {
        const DDS_Long n = DDS_StringSeq_get_length(&seq_);
        for (DDS_Long i = 0; i < n; ++i) {
            *DDS_StringSeq_get_reference(&seq_, i) = nullptr;
        }
        DDS_StringSeq_set_length(&seq_, 0);
        DDS_StringSeq_set_maximum(&seq_, 0);
        DDS_StringSeq_finalize(&seq_);
    }
    // A copied object would hold the same lent pointers in a second owner, so copying is ruled
    // out.
    LentStrings(const LentStrings &) = delete;
    LentStrings &operator=(const LentStrings &) = delete;
    bool ok() const { return ok_; }
    // The index must be below the count given to the constructor, and ok() must have been true.
    // The const is cast away only because the sequence stores plain char pointers.
    void lend(DDS_Long i, const char *s) { *DDS_StringSeq_get_reference(&seq_, i) = const_cast<char *>(s); }
    const DDS_StringSeq *get() const { return &seq_; }

private:
    DDS_StringSeq seq_;
    bool ok_ = false;
};

// An explicit class name wins. The name inside the type code is used only when no class name is
// given, and with neither the result is NULL.
const char *classNameOf(const char *typeClassName, const void *typeCode) {
    if (typeClassName == nullptr && typeCode != nullptr) {
        DDS_TypeCodeExceptionCode ex{};
        return DDS_TypeCode_name(static_cast<const DDS_TypeCode *>(typeCode), &ex);
    }
    return typeClassName;
}

// A cookie of 16 bytes lent as a DDS_Cookie_t; false when the loan is
// refused.
bool lendCookie(DDS_Cookie_t *cookie, const DDS_Octet *bytes, const char *method) {
    // The bytes are borrowed with length and maximum both 16, so the sequence refers to the
    // caller's memory and owns nothing. After a failure there is no loan, and returnCookie must
    // not be called.
    DDS_OctetSeq_initialize(&cookie->value);
    if (bytes == nullptr || !DDS_OctetSeq_loan_contiguous(&cookie->value, const_cast<DDS_Octet *>(bytes), 16, 16)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Cookie");
        return false;
    }
    return true;
}

// Ends the loan made by lendCookie; it has to run on each path that follows a successful loan.
void returnCookie(DDS_Cookie_t *cookie) { DDS_OctetSeq_unloan(&cookie->value); }

}  // namespace

// ---- Wrappers ------------------------------------------------------------------------

void *DDS_ContentFilter_compile_wrapperI(void *, void *internal, const char *expression, const char *const *parameters,
                                         DDS_Long parameterCount, const void *typeCode, const char *typeClassName,
                                         void *oldCompiled, DDS_Long *status) {
    *status = 1;
    // The parameters are lent to the class for this one call. A class that needs them later has to
    // keep its own copies, since params gives them up on return.
    LentStrings params(parameterCount);
    if (!params.ok()) {
        *status = -1;
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, "DDS_ContentFilter_compile_wrapperI", DDS_LOG_SET_FAILURE_s,
                         "parameter sequence length");
        return nullptr;
    }
    for (DDS_Long i = 0; i < parameterCount; ++i) {
        params.lend(i, parameters[i]);
    }
    // The compile function is called without a NULL check because registration refuses a class
    // that has none.
    DDS_ContentFilterInternal *f = internalOf(internal);
    void *compiled = nullptr;
    const DDS_ReturnCode_t rc =
        f->compile(f->filter_data, &compiled, expression, params.get(), static_cast<const DDS_TypeCode *>(typeCode),
                   classNameOf(typeClassName, typeCode), oldCompiled);
    // OK gives 0 and BAD_PARAMETER gives 2; other results keep the 1 set at the start. The -1
    // above is kept for a parameter sequence that could not be built.
    if (rc == DDS_RETCODE_OK) {
        *status = 0;
    } else if (rc == DDS_RETCODE_BAD_PARAMETER) {
        *status = 2;
    }
    // The compiled pointer is returned whatever the status, so the caller has to read the status
    // before relying on it.
    return compiled;
}

void DDS_ContentFilter_writer_compile_wrapperI(void *internal, void *writerFilterData, DDS_Long *property,
                                               const char *expression, const char *parameterBlock,
                                               DDS_Long parameterCount, const void *typeCode, const char *typeClassName,
                                               const DDS_Octet *cookie, DDS_Long *status) {
    static const char *const METHOD_NAME = "DDS_ContentFilter_writer_compile_wrapperI";
    *status = 1;
    DDS_ContentFilterInternal *f = internalOf(internal);
    // A class without writer-side functions counts as a success: the status is 0 and property is
    // left untouched.
    if (f->writer_compile == nullptr) {
        *status = 0;
        return;
    }
    LentStrings params(parameterCount);
    if (!params.ok()) {
        *status = -1;
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "parameter sequence length");
        return;
    }
    // The parameters lie end to end in one block, each closed by a zero byte. For "10" followed by
    // "abc", slot 0 points at offset 0 and slot 1 at offset 2 + 1 = 3. The block must hold
    // parameterCount strings, as no total size is passed.
    const char *next = parameterBlock;
    for (DDS_Long i = 0; i < parameterCount && next != nullptr; ++i) {
        params.lend(i, next);
        next += std::strlen(next) + 1;
    }
    DDS_Cookie_t lent;
    // A refused loan returns with the status still at 1, the general failure, and the class is not
    // called.
    if (!lendCookie(&lent, cookie, METHOD_NAME)) {
        return;
    }
    // Both flags start false, so a class that does not set them claims neither property.
    DDS_ExpressionProperty flags = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    if (f->writer_compile(f->filter_data, writerFilterData, &flags, expression, params.get(),
                          static_cast<const DDS_TypeCode *>(typeCode), classNameOf(typeClassName, typeCode),
                          &lent) == DDS_RETCODE_OK) {
        *status = 0;
        // The two flags become integers, key-only first and writer-side optimization second: a
        // class that sets only the first gives 1, 0. The array is written only on success, and the
        // caller may pass NULL if it has no use for it.
        if (property != nullptr) {
            property[0] = flags.key_only_filter ? 1 : 0;
            property[1] = flags.writer_side_filter_optimization ? 1 : 0;
        }
    }
    // Reached after success and failure of the class alike, so the loan ends before lent goes out
    // of scope.
    returnCookie(&lent);
}

int DDS_ContentFilter_evaluate_wrapperI(void *, void *internal, void *compiled, const void *sample,
                                        const PRESFilterSampleInfo *info) {
    // As with compile, registration guarantees that evaluate is set. The sample information is
    // converted into a local value, which the class may read only during the call.
    DDS_ContentFilterInternal *f = internalOf(internal);
    const DDS_FilterSampleInfo ddsInfo = sampleInfoOf(info);
    return f->evaluate(f->filter_data, compiled, sample, &ddsInfo) ? 1 : 0;
}

int DDS_ContentFilter_evaluate_on_serialize_wrapperI(void *, void *internal, void *compiled,
                                                     const void *serializedSample, const PRESFilterSampleInfo *info) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    // Registration installs this wrapper only for a class that has the function, so this is a
    // second check; without the function the sample does not pass.
    if (f->evaluate_on_serialized == nullptr) {
        return 0;
    }
    const DDS_FilterSampleInfo ddsInfo = sampleInfoOf(info);
    return f->evaluate_on_serialized(f->filter_data, compiled, serializedSample, &ddsInfo) ? 1 : 0;
}

void *DDS_ContentFilter_writer_evaluate_wrapperI(void *internal, void *writerFilterData, const void *sample,
                                                 const PRESFilterSampleInfo *info, int serialized) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    // The serialized flag says which form sample has and so which function can read it. The
    // serialized variant is optional even for a class with a full writer side, hence the check
    // below.
    DDS_ContentFilterWriterEvaluateFunction evaluate =
        serialized ? f->writer_evaluate_on_serialized : f->writer_evaluate;
    if (evaluate == nullptr) {
        return nullptr;
    }
    const DDS_FilterSampleInfo ddsInfo = sampleInfoOf(info);
    return evaluate(f->filter_data, writerFilterData, sample, &ddsInfo);
}

int DDS_ContentFilter_query_wrapperI(void *, void *internal, void *compiled) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    // The condition covers both operands, so a class without a query function answers 0 and is not
    // called.
    return f->query != nullptr && f->query(f->filter_data, compiled) ? 1 : 0;
}

void DDS_ContentFilter_finalize_wrapperI(void *, void *internal, void *compiled) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    // finalize is optional. For a class that leaves it out, the compiled pointer is simply dropped
    // here.
    if (f->finalize != nullptr) {
        f->finalize(f->filter_data, compiled);
    }
}

void DDS_ContentFilter_writer_finalize_wrapperI(void *internal, void *writerFilterData, const DDS_Octet *cookie) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    DDS_Cookie_t lent;
    if (!lendCookie(&lent, cookie, "DDS_ContentFilter_writer_finalize_wrapperI")) {
        return;
    }
    // The loan is taken before this check, so both outcomes end at the same returnCookie.
    if (f->writer_finalize != nullptr) {
        f->writer_finalize(f->filter_data, writerFilterData, &lent);
    }
    returnCookie(&lent);
}

// Asks the class for its per-writer state. The error value starts at 1 and is cleared only by an
// OK result, so the caller must read it: a NULL return alone does not tell a failure from a class
// that keeps no state.
void *DDS_ContentFilter_writer_attach_wrapperI(void *internal, const void *readerAllocation, DDS_Long *error) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    *error = 1;
    void *writerFilterData = nullptr;
    if (f->writer_attach != nullptr &&
        f->writer_attach(f->filter_data, &writerFilterData, const_cast<void *>(readerAllocation)) == DDS_RETCODE_OK) {
        *error = 0;
    }
    return writerFilterData;
}

void DDS_ContentFilter_writer_detach_wrapperI(void *internal, void *writerFilterData) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    if (f->writer_detach != nullptr) {
        f->writer_detach(f->filter_data, writerFilterData);
    }
}

void DDS_ContentFilter_writer_return_loan_wrapperI(void *internal, void *writerFilterData, void *cookies) {
    DDS_ContentFilterInternal *f = internalOf(internal);
    // This wrapper is installed for classes without a writer side too, so the check is what makes
    // the call a no-op for them.
    if (f->writer_return_loan != nullptr) {
        f->writer_return_loan(f->filter_data, writerFilterData, static_cast<DDS_CookieSeq *>(cookies));
    }
}

// ---- Sample information ------------------------------------------------------------

extern "C" DDS_C_API void DDS_FilterSampleInfo_initialize(DDS_FilterSampleInfo *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, "DDS_FilterSampleInfo_initialize", DDS_LOG_BAD_PARAMETER_s,
                         "self");
        return;
    }
    *self = DDS_FILTERSAMPLEINFO_DEFAULT;
}

// Copies by plain assignment and returns self, or NULL with a log entry when either argument is
// missing.
extern "C" DDS_C_API DDS_FilterSampleInfo *DDS_FilterSampleInfo_copy(DDS_FilterSampleInfo *self,
                                                                     const DDS_FilterSampleInfo *src) {
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, "DDS_FilterSampleInfo_copy", DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "src");
        return nullptr;
    }
    *self = *src;
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_FilterSampleInfo_equals(const DDS_FilterSampleInfo *left,
                                                             const DDS_FilterSampleInfo *right) {
    // Two NULL pointers are equal, while a NULL and a real value are not; past this point both can
    // be read.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Two sample identities match when the writer GUID and both halves of the sequence number
    // match.
    auto identityEquals = [](const DDS_SampleIdentity_t &a, const DDS_SampleIdentity_t &b) {
        return OVXOsapiGuid_equalOctets(a.writer_guid.value, b.writer_guid.value) &&
               a.sequence_number.high == b.sequence_number.high && a.sequence_number.low == b.sequence_number.low;
    };
    auto guidEquals = [](const DDS_GUID_t &a, const DDS_GUID_t &b) {
        return OVXOsapiGuid_equalOctets(a.value, b.value);
    };
    // The cheap priority comparison stands last, so it is reached only when the identities and
    // GUIDs agree.
    return identityEquals(left->related_sample_identity, right->related_sample_identity) &&
                   guidEquals(left->related_source_guid, right->related_source_guid) &&
                   guidEquals(left->related_reader_guid, right->related_reader_guid) &&
                   identityEquals(left->sample_identity, right->sample_identity) &&
                   guidEquals(left->source_guid, right->source_guid) && left->priority == right->priority
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// ---- Registration --------------------------------------------------------------------

namespace {

// The six writer functions come as a set, all or none. With none, any and all are both false; with
// six, both are true. With five, any is true and all is false, so the class is refused.
bool writerSideComplete(const DDS_ContentFilter *f) {
    const bool any = f->writer_attach != nullptr || f->writer_detach != nullptr || f->writer_compile != nullptr ||
                     f->writer_evaluate != nullptr || f->writer_finalize != nullptr || f->writer_return_loan != nullptr;
    const bool all = f->writer_attach != nullptr && f->writer_detach != nullptr && f->writer_compile != nullptr &&
                     f->writer_evaluate != nullptr && f->writer_finalize != nullptr && f->writer_return_loan != nullptr;
    return any == all;
}

// The registry of a participant for one operation, with the calling
// thread's worker, once the callback guard allows the operation. NULL
// (logged) otherwise, with *refused the code an illegal call answers
// (DDS_RETCODE_ILLEGAL_OPERATION) or DDS_RETCODE_ERROR.
PRESContentFilterTypeTable *enterRegistry(DDS_DomainParticipant *p, const char *method, REDAWorker **worker,
                                          DDS_ReturnCode_t *refused) {
    *refused = DDS_RETCODE_ERROR;
    *worker = ddsparticipant::workerOf(p, method);
    // Without a worker the table cannot be used, and the caller gets the DDS_RETCODE_ERROR set
    // above.
    if (*worker == nullptr) {
        return nullptr;
    }
    // Asks the guard whether the calling thread may use the participant now. The check comes
    // before the table is touched, so an operation that is refused changes nothing.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(DDS_ParticipantHead_of(p)->globals,
                                                          DDS_ParticipantHead_of(p)->table_ea, nullptr, *worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        *refused = DDS_RETCODE_ILLEGAL_OPERATION;
        return nullptr;
    }
    // A participant whose table was not created, or is already deleted, ends here with a NULL
    // result and *refused still at DDS_RETCODE_ERROR.
    if (DDS_ParticipantHead_of(p)->content_filter_types == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "participant");
    }
    return DDS_ParticipantHead_of(p)->content_filter_types;
}

}  // namespace

// Validates a class, copies its functions into a record and enters it in the table under
// class_name. The DDS_ContentFilter itself may go away afterwards, but filter_data is kept as a
// pointer and must outlive the registration. With builtin set, filter_data must be NULL or a
// heap-allocated generator QoS, since teardown frees it as one.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_ContentFilter_register_filter(
    DDS_DomainParticipant *participant, const char *class_name, const DDS_ContentFilter *filter,
    DDS_ContentFilterEvaluateFunction evaluate_on_serialized,
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate_on_serialized, DDS_ContentFilterQueryFunction query,
    DDS_Boolean builtin) {
    static const char *const METHOD_NAME = "DDS_ContentFilter_register_filter";
    if (ddsparticipant::checkSelf(participant, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (class_name == nullptr || *class_name == '\0') {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "class_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(filter, kSubmodule, METHOD_NAME, "filter")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (filter->compile == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "compile of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (filter->evaluate == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "evaluate of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The wrappers and the core treat the writer side as one unit, so a partial set is turned away
    // here, before anything is allocated.
    if (!writerSideComplete(filter)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "writer filter api");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t refused = DDS_RETCODE_ERROR;
    // The result is only tested for NULL; the table is read again from the participant when the
    // class is entered below.
    if (enterRegistry(participant, METHOD_NAME, &worker, &refused) == nullptr) {
        return refused;
    }
    // The record is what the wrappers later receive as internal. From a successful registration on
    // it belongs to the table, until unregistering hands it back.
    auto *internal = OVXOsapiHeap_allocateStructure<DDS_ContentFilterInternal>("struct DDS_ContentFilterInternal");
    if (internal == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    *internal = DDS_ContentFilterInternal{filter->compile,
                                          filter->writer_compile,
                                          filter->evaluate,
                                          filter->writer_evaluate,
                                          filter->finalize,
                                          filter->writer_finalize,
                                          filter->writer_attach,
                                          filter->writer_detach,
                                          filter->writer_return_loan,
                                          filter->filter_data,
                                          evaluate_on_serialized,
                                          writer_evaluate_on_serialized,
                                          query};
    // The entries left NULL tell the core that the class lacks the feature: serialized evaluation,
    // attaching or detaching a writer. The other optional functions always get a wrapper, which
    // checks the record for a missing function by itself.
    const PRESContentFilterType table{
        DDS_ContentFilter_compile_wrapperI,
        DDS_ContentFilter_writer_compile_wrapperI,
        DDS_ContentFilter_evaluate_wrapperI,
        DDS_ContentFilter_writer_evaluate_wrapperI,
        evaluate_on_serialized != nullptr ? DDS_ContentFilter_evaluate_on_serialize_wrapperI : nullptr,
        DDS_ContentFilter_query_wrapperI,
        DDS_ContentFilter_finalize_wrapperI,
        DDS_ContentFilter_writer_finalize_wrapperI,
        filter->writer_attach != nullptr ? DDS_ContentFilter_writer_attach_wrapperI : nullptr,
        filter->writer_detach != nullptr ? DDS_ContentFilter_writer_detach_wrapperI : nullptr,
        DDS_ContentFilter_writer_return_loan_wrapperI,
        builtin ? 1u : 0u,
        internal,
    };
    std::uint32_t reason = PRES_RETCODE_OK;
    // On failure reason holds the core's own code, which is translated into a DDS return code for
    // the caller.
    if (!PRESContentFilterTypeTable_register(DDS_ParticipantHead_of(participant)->content_filter_types, &reason,
                                             class_name, &table, worker)) {
        // Only the record is freed. The filter data stays with the caller, and registerWithQos
        // relies on this when it frees its QoS after a failure.
        OVXOsapiHeap_freeStructure(internal);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                         "cannot register content filter: ", class_name);
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

// Removes a class and frees its record. The filter data is not freed but handed out through
// filter_data_out if the caller asks, because the registry does not know how the application
// allocated it.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant,
                                                                          const char *class_name,
                                                                          void **filter_data_out) {
    static const char *const METHOD_NAME = "DDS_ContentFilter_unregister_filter";
    if (ddsparticipant::checkSelf(participant, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(class_name, kSubmodule, METHOD_NAME, "class_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t refused = DDS_RETCODE_ERROR;
    if (enterRegistry(participant, METHOD_NAME, &worker, &refused) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    void *internal = nullptr;
    // internal is filled by the table, which gives up the record with this call. After a failure
    // the record is left alone, as the class may still be registered.
    if (!PRESContentFilterTypeTable_unregister(DDS_ParticipantHead_of(participant)->content_filter_types, &reason,
                                               class_name, &internal, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                         "cannot unregister content filter: ", class_name);
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    if (internal != nullptr) {
        // The data pointer has to be read before the record that contains it is freed on the next
        // step.
        if (filter_data_out != nullptr) {
            *filter_data_out = internalOf(internal)->filter_data;
        }
        OVXOsapiHeap_freeStructure(internalOf(internal));
    }
    return DDS_RETCODE_OK;
}

// Compares the text of the name, so a copy of a builtin name is recognised as well. NULL is not a
// builtin name.
extern "C" DDS_C_API DDS_Boolean DDS_ContentFilter_is_builtin(const char *class_name) {
    if (class_name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *name : {kSqlName, kStringMatchName, kPriorityName, "OVXSQLFILTER", kSyncFilterName}) {
        if (std::strcmp(class_name, name) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Frees a filter name unless it is one of three library constants, then clears the caller's
// pointer. The constants were not allocated as strings, so freeing them would corrupt the heap.
extern "C" DDS_C_API void DDS_ContentFilter_free_filter_name(char **name_ref) {
    // The comparison is by address on purpose: a duplicate of a builtin name has the same text but
    // lives on the heap and must be freed.
    if (name_ref == nullptr || *name_ref == nullptr || *name_ref == kSqlName || *name_ref == kStringMatchName ||
        *name_ref == kPriorityName) {
        return;
    }
    DDS_String_free(*name_ref);
    *name_ref = nullptr;
}

// The registration entry with the extra functions and the builtin flag. It adds a length limit and
// an activity context to what DDS_ContentFilter_register_filter does.
DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilterI(
    DDS_DomainParticipant *self, const char *filter_name, const DDS_ContentFilter *contentFilter,
    DDS_ContentFilterEvaluateFunction evaluate_on_serialized,
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate_on_serialized, DDS_ContentFilterQueryFunction query,
    DDS_Boolean builtin) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_register_contentfilter";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A name of exactly DDS_CONTENT_FILTER_NAME_MAX_LENGTH characters is still accepted. The NULL
    // test must stand first, since the other two read the string.
    if (filter_name == nullptr || *filter_name == '\0' ||
        std::strlen(filter_name) > DDS_CONTENT_FILTER_NAME_MAX_LENGTH) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "filter_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(contentFilter, kSubmodule, METHOD_NAME, "contentFilter")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Created only after the name has been checked, because the name is formatted into the
    // activity text.
    OVXOsapiActivityGuard activity(0, "REGISTER CF %s", filter_name);
    return DDS_ContentFilter_register_filter(self, filter_name, contentFilter, evaluate_on_serialized,
                                             writer_evaluate_on_serialized, query, builtin);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilter(
    DDS_DomainParticipant *self, const char *filter_name, const DDS_ContentFilter *contentFilter) {
    // An application's class comes without serialized evaluation and query functions and without
    // the builtin flag, so teardown leaves its filter data alone.
    return DDS_DomainParticipant_register_contentfilterI(self, filter_name, contentFilter, nullptr, nullptr, nullptr,
                                                         DDS_BOOLEAN_FALSE);
}

// Returns the filter data the class was registered with. NULL covers a refused call, an unknown
// name and a class registered with no data, so it does not prove that the name is free.
extern "C" DDS_C_API void *DDS_DomainParticipant_lookup_contentfilter(DDS_DomainParticipant *self,
                                                                      const char *filter_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_lookup_contentfilter";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return nullptr;
    }
    if (DDS_Argument_isMissingI(filter_name, kSubmodule, METHOD_NAME, "name")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP CF(%s)", filter_name);
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t refused = DDS_RETCODE_ERROR;
    if (enterRegistry(self, METHOD_NAME, &worker, &refused) == nullptr) {
        return nullptr;
    }
    PRESContentFilterType type{};
    // The lookup fills a local copy of the table entry; the record behind it stays the property of
    // the table.
    if (!PRESContentFilterTypeTable_lookup(DDS_ParticipantHead_of(self)->content_filter_types, filter_name, &type,
                                           worker) ||
        type.internal == nullptr) {
        return nullptr;
    }
    return internalOf(type.internal)->filter_data;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(DDS_DomainParticipant *self,
                                                                                     const char *filter_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_unregister_contentfilter";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(filter_name, kSubmodule, METHOD_NAME, "_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Builtin names are matched by text and refused before the table is asked.
    for (const char *name : {kSqlName, kStringMatchName, kPriorityName, kSyncFilterName}) {
        if (std::strcmp(filter_name, name) == 0) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                             "Cannot unregister builtin filter: ", filter_name);
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    OVXOsapiActivityGuard activity(0, "UNREGISTER CF %s", filter_name);
    // No data pointer is requested: the application supplied the filter data and remains
    // responsible for releasing it.
    return DDS_ContentFilter_unregister_filter(self, filter_name, nullptr);
}

// Lists the names of the registered classes, builtin ones included. A sequence that owns its
// memory grows as needed and receives duplicates. A loaned one is filled up to its maximum with
// pointers to the table's own names, which the caller must not free and which last no longer than
// the class.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_registered_contentfilters(DDS_DomainParticipant *self,
                                                                                          DDS_StringSeq *filter_names) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_registered_contentfilters";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(filter_names, kSubmodule, METHOD_NAME, "filter_names")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP CF(%s)", "all filters");
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t refused = DDS_RETCODE_ERROR;
    PRESContentFilterTypeTable *table = enterRegistry(self, METHOD_NAME, &worker, &refused);
    if (table == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Read once before the loop, since it decides about sizing, copying and retrying alike.
    const bool owned = DDS_StringSeq_has_ownership(filter_names);
    // A class registered between counting and reading makes the read come
    // short: an owned sequence then counts again.
    for (;;) {
        DDS_Long count = 0;
        // Passing NULL instead of an array asks only for the number of names.
        if (!PRESContentFilterTypeTable_getNames(table, nullptr, &count, worker)) {
            return DDS_RETCODE_ERROR;
        }
        // An owned sequence makes room for all the names just counted. A loaned one cannot grow,
        // so its maximum is the limit: with a maximum of 2 and five classes, room is 2.
        DDS_Long room = owned ? count : DDS_StringSeq_get_maximum(filter_names);
        // At least one element is requested, so an empty registry or a loaned maximum of 0 does
        // not turn into an allocation of size zero.
        const char **names = OVXOsapiHeap_allocateArray<const char *>(room > 0 ? room : 1, "const char *");
        if (names == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "filter_names");
            return DDS_RETCODE_ERROR;
        }
        DDS_Long written = room;
        const bool complete = PRESContentFilterTypeTable_getNames(table, names, &written, worker);
        // Only an owned sequence tries again, as a new count gives it more room. For a loaned one
        // the room would be the same each time and the loop would not end.
        if (!complete && owned) {
            OVXOsapiHeap_freeArray(names);
            continue;
        }
        DDS_ReturnCode_t rc = DDS_RETCODE_OK;
        if (owned) {
            // Sets length and maximum to the number of names read. If that fails, the sequence is
            // emptied and an error returned, so the caller sees no partial list.
            if (!DDS_StringSeq_ensure_length(filter_names, written, written)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "filter_names");
                DDS_StringSeq_set_maximum(filter_names, 0);
                rc = DDS_RETCODE_ERROR;
            }
            // Each slot may hold a string from earlier use, so it is freed before the duplicate
            // takes its place. The condition on rc ends the loop at the first failed duplicate.
            for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < written; ++i) {
                char **slot = DDS_StringSeq_get_reference(filter_names, i);
                DDS_String_free(*slot);
                *slot = DDS_String_dup(names[i]);
                // The failed slot is NULL and later slots may hold old strings, so the whole list
                // is discarded. The length goes to 0 first, because the maximum cannot drop below
                // it.
                if (*slot == nullptr) {
                    DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "filter_names");
                    DDS_StringSeq_set_length(filter_names, 0);
                    DDS_StringSeq_set_maximum(filter_names, 0);
                    rc = DDS_RETCODE_ERROR;
                }
            }
        } else {
            // A loaned buffer gets no more than its maximum.
            DDS_StringSeq_set_length(filter_names, written);
            // The pointers are stored as they are, since the sequence does not own its elements
            // and would not free duplicates.
            for (DDS_Long i = 0; i < written; ++i) {
                *DDS_StringSeq_get_reference(filter_names, i) = const_cast<char *>(names[i]);
            }
            // The names that fit are left in the sequence and the code tells the caller that there
            // are more. Too small a loan is therefore a warning with a usable, partial result.
            if (!complete) {
                DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
                rc = DDS_RETCODE_OUT_OF_RESOURCES;
            }
        }
        // Only the array of pointers goes; the strings it pointed to belong to the table.
        OVXOsapiHeap_freeArray(names);
        return rc;
    }
}

// ---- Builtin classes ---------------------------------------------------------------------

namespace {

// A generator QoS of the participant's own, the filter data of the SQL and
// synchronization classes; NULL (logged) when the heap refuses.
DDS_SqlFilterGeneratorQos *newGeneratorQos(DDS_DomainParticipant *p) {
    // Each call makes a separate QoS. The class it is registered for takes it over, and
    // DDS_DomainParticipant_finalize_contentfiltersI frees it.
    auto *qos = OVXOsapiHeap_allocateStructure<DDS_SqlFilterGeneratorQos>("struct DDS_SqlFilterGeneratorQos");
    if (qos == nullptr) {
        return nullptr;
    }
    // The snapshot is held in a local for as long as its property member is in use. Without a
    // snapshot the generator QoS is built from no properties at all.
    const DDS_ParticipantQosSnapshot participantQos = DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(p));
    // Properties that cannot be applied do not stop the participant: the failure is logged and the
    // defaults replace whatever was filled in so far.
    if (!DDS_SqlFilterGeneratorQos_from_propertiesI(qos,
                                                    participantQos != nullptr ? &participantQos->property : nullptr)) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_initializeSqlGeneratorQos",
                         OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "SQL filter generator QoS");
        *qos = DDS_SQLFILTER_QOS_DEFAULT;
    }
    return qos;
}

// Registers one builtin class whose filter data is a generator QoS.
bool registerWithQos(DDS_DomainParticipant *p, const char *name, DDS_ContentFilter filter,
                     DDS_ContentFilterEvaluateFunction onSerialized, DDS_ContentFilterQueryFunction query,
                     DDS_ContentFilterWriterEvaluateFunction writerOnSerialized = nullptr) {
    auto *qos = newGeneratorQos(p);
    if (qos == nullptr) {
        return false;
    }
    // filter is passed by value, so this does not reach the caller's structure, which can be used
    // again for another class.
    filter.filter_data = qos;
    // A failed registration leaves the QoS with this function, which has to free it; after a
    // success the class holds it.
    if (DDS_ContentFilter_register_filter(p, name, &filter, onSerialized, writerOnSerialized, query,
                                          DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        OVXOsapiHeap_freeStructure(qos);
        return false;
    }
    return true;
}

}  // namespace

// Registers the priority class, which works without filter data. Teardown therefore has to allow
// for a builtin class whose filter_data is NULL.
DDS_ReturnCode_t DDS_DomainParticipant_register_priority_filterI(DDS_DomainParticipant *self) {
    DDS_ContentFilter filter{};
    filter.compile = DDS_PriFilter_compile;
    filter.evaluate = DDS_PriFilter_evaluate;
    filter.finalize = DDS_PriFilter_finalize;
    // The same evaluate function serves deserialized and serialized samples, so it is passed
    // twice.
    if (DDS_ContentFilter_register_filter(self, kPriorityName, &filter, DDS_PriFilter_evaluate, nullptr,
                                          DDS_PriFilter_query, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_register_priority_filterI", OVX_LOG_CREATION_FAILURE_s,
                         "priority filter");
        return DDS_RETCODE_ERROR;
    }
    // Set only after the registration succeeded; teardown sets it back to 0.
    DDS_ParticipantHead_of(self)->content_filters->priority_filter_registered = 1;
    return DDS_RETCODE_OK;
}

// Registers the synchronization class with a generator QoS of its own. It has no writer-side
// functions, which the all-or-none rule of registration allows.
DDS_ReturnCode_t DDS_DomainParticipant_register_sync_filterI(DDS_DomainParticipant *self, REDAWorker *) {
    DDS_ContentFilter filter{};
    filter.compile = DDS_SyncFilter_compile;
    filter.evaluate = DDS_SyncFilter_evaluate;
    filter.finalize = DDS_SyncFilter_filterFinalize;
    if (!registerWithQos(self, kSyncFilterName, filter, DDS_SyncFilter_evaluateOnSerialized, DDS_SyncFilter_query)) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_register_sync_filterI", OVX_LOG_FAILED_TO_CREATE_TEMPLATE,
                         "sync content filter");
        return DDS_RETCODE_ERROR;
    }
    DDS_ParticipantHead_of(self)->content_filters->sync_filter_registered = 1;
    return DDS_RETCODE_OK;
}

// Creates the registry and enters the four builtin classes. It must run before other operations
// here, which need the table. False leaves the table and the classes entered so far in place, and
// DDS_DomainParticipant_finalize_contentfiltersI can take them down.
bool DDS_DomainParticipant_register_builtin_filtersI(DDS_DomainParticipant *self, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_createI";
    // The table is stored in the participant at once, because the registrations below find it
    // there through enterRegistry.
    DDS_ParticipantHead_of(self)->content_filter_types = PRESContentFilterTypeTable_new();
    if (DDS_ParticipantHead_of(self)->content_filter_types == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "content filter registry");
        return false;
    }
    DDS_ContentFilter sql{};
    sql.compile = DDS_SqlFilter_compile;
    sql.evaluate = DDS_SqlFilter_evaluate;
    sql.finalize = DDS_SqlFilter_finalize;
    sql.writer_attach = DDS_SqlFilter_writerAttach;
    sql.writer_detach = DDS_SqlFilter_writerDetach;
    sql.writer_compile = DDS_SqlFilter_writerCompile;
    sql.writer_evaluate = DDS_SqlFilter_writerEvaluate;
    sql.writer_finalize = DDS_SqlFilter_writerFinalize;
    sql.writer_return_loan = DDS_SqlFilter_writerReturnLoan;
    // The only builtin class that is given a complete writer side is this set of functions, used
    // here and again for the string match class.
    if (!registerWithQos(self, kSqlName, sql, DDS_SqlFilter_evaluateOnSerialized, DDS_SqlFilter_query,
                         DDS_SqlFilter_writerEvaluateOnSerialized)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "register sql filter");
        return false;
    }
    DDS_ParticipantHead_of(self)->content_filters->sql_filter_registered = 1;
    // The same functions under a second name, but with a second generator QoS. Teardown frees the
    // data of each class separately, so one shared QoS would be freed twice.
    if (!registerWithQos(self, kStringMatchName, sql, DDS_SqlFilter_evaluateOnSerialized, DDS_SqlFilter_query,
                         DDS_SqlFilter_writerEvaluateOnSerialized)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "register stringmatch filter");
        return false;
    }
    DDS_ParticipantHead_of(self)->content_filters->stringmatch_filter_registered = 1;
    if (DDS_DomainParticipant_register_priority_filterI(self) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "register priority filter");
        return false;
    }
    if (DDS_DomainParticipant_register_sync_filterI(self, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "sync filter");
        return false;
    }
    return true;
}

// Takes the registry down: the application's classes first, then the builtin ones, then the table.
// It does nothing if the table was never created or is already gone, so a second call does no
// harm.
void DDS_DomainParticipant_finalize_contentfiltersI(DDS_DomainParticipant *self, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_destroyI";
    PRESContentFilterTypeTable *table = DDS_ParticipantHead_of(self)->content_filter_types;
    if (table == nullptr) {
        return;
    }
    // Through the table itself: the callback guard has no say in a
    // participant's destruction. The application's classes go first.
    DDS_Long count = 0;
    // A failed count is logged and the work goes on, so that the flags are still cleared and the
    // table is still deleted.
    if (!PRESContentFilterTypeTable_getNames(table, nullptr, &count, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "lookup content filters");
    }
    // Without this array the classes cannot be visited one by one; the code then logs the failure
    // and goes straight to deleting the table.
    const char **names = OVXOsapiHeap_allocateArray<const char *>(count > 0 ? count : 1, "const char *");
    if (names != nullptr) {
        DDS_Long written = count;
        PRESContentFilterTypeTable_getNames(table, names, &written, worker);
        // Pass 0 handles classes without the builtin flag and pass 1 those with it. Given one
        // application class and the SQL class, pass 0 removes the first and clears its entry, and
        // pass 1 skips that empty entry and removes the SQL class.
        for (int pass = 0; pass < 2; ++pass) {
            for (DDS_Long i = 0; i < written; ++i) {
                const char *name = names[i];
                if (name == nullptr) {
                    continue;
                }
                // The builtin flag, not the name, tells whose filter data it
                // is: a builtin class's generator QoS is this participant's.
                PRESContentFilterType type{};
                // The entry is read before unregistering, as it supplies the builtin flag and also
                // the record needed if unregistering fails.
                if (!PRESContentFilterTypeTable_lookup(table, name, &type, worker)) {
                    continue;
                }
                const bool builtin = type.builtin != 0;
                // The class belongs to the other pass. Its name stays in the array, so a builtin
                // class skipped in pass 0 is found again in pass 1.
                if (builtin != (pass == 1)) {
                    continue;
                }
                std::uint32_t reason = PRES_RETCODE_OK;
                void *internal = nullptr;
                // The table frees the name with the class.
                names[i] = nullptr;
                // name is still used as the argument here, but must not be read afterwards, which
                // is why its array entry was cleared beforehand.
                if (!PRESContentFilterTypeTable_unregister(table, &reason, name, &internal, worker)) {
                    // Still in use: the record goes with the table all the same.
                    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                                     "unregister content filters");
                    internal = type.internal;
                }
                if (internal != nullptr) {
                    // Only a builtin class has its data freed, and the cast holds because such
                    // data comes from newGeneratorQos. The priority class has none, hence the NULL
                    // test. An application's data is left to the application.
                    if (builtin && internalOf(internal)->filter_data != nullptr) {
                        OVXOsapiHeap_freeStructure(
                            static_cast<DDS_SqlFilterGeneratorQos *>(internalOf(internal)->filter_data));
                    }
                    // The record goes after the data, since the pointer to the data is read from
                    // it.
                    OVXOsapiHeap_freeStructure(internalOf(internal));
                }
            }
        }
        OVXOsapiHeap_freeArray(names);
    } else {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "lookup content filters");
    }
    // The flags are cleared even if the names could not be listed, because no class remains
    // available once the table is deleted.
    DDS_ParticipantHead_of(self)->content_filters->sql_filter_registered = 0;
    DDS_ParticipantHead_of(self)->content_filters->stringmatch_filter_registered = 0;
    DDS_ParticipantHead_of(self)->content_filters->priority_filter_registered = 0;
    DDS_ParticipantHead_of(self)->content_filters->sync_filter_registered = 0;
    // The participant's pointer is cleared after the deletion, so later calls find no table
    // instead of a dangling one.
    PRESContentFilterTypeTable_delete(table);
    DDS_ParticipantHead_of(self)->content_filter_types = nullptr;
}

// Acquires a class by name and returns its record, or NULL for a missing table, worker or name or
// when the table refuses. It does not go through enterRegistry, so the callback guard is not
// asked. A successful call is to be matched by DDS_DomainParticipant_release_contentfilterI with
// the same name.
DDS_ContentFilterInternal *DDS_DomainParticipant_acquire_contentfilterI(DDS_DomainParticipant *self, const char *name) {
    PRESContentFilterTypeTable *table = DDS_DomainParticipant_get_contentfilter_typesI(self);
    REDAWorker *worker = ddsparticipant::workerOf(self, "DDS_DomainParticipant_acquire_contentfilterI");
    PRESContentFilterType type{};
    // The three NULL tests come before the acquire call, so the table is entered only with
    // complete arguments.
    if (table == nullptr || worker == nullptr || name == nullptr ||
        !PRESContentFilterTypeTable_acquire(table, name, &type, worker)) {
        return nullptr;
    }
    // The record still belongs to the table; the caller uses it but must not free it.
    return internalOf(type.internal);
}

// Gives back what DDS_DomainParticipant_acquire_contentfilterI took. Nothing is reported to the
// caller, and without a table, worker or name the call has no effect on the registry.
void DDS_DomainParticipant_release_contentfilterI(DDS_DomainParticipant *self, const char *name) {
    PRESContentFilterTypeTable *table = DDS_DomainParticipant_get_contentfilter_typesI(self);
    REDAWorker *worker = ddsparticipant::workerOf(self, "DDS_DomainParticipant_release_contentfilterI");
    if (table != nullptr && worker != nullptr && name != nullptr) {
        PRESContentFilterTypeTable_release(table, name, worker);
    }
}
