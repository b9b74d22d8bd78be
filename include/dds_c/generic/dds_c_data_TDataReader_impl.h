/* The definitions of the typed reader operations declared by
 * dds_c_data_TDataReader.h. Written in C that also compiles as C++; the
 * definitions have C linkage either way.
 *
 *     #define TData                   Foo
 *     #define TDataSeq                FooSeq
 *     #define TDataReader             FooDataReader
 *     #define TDATAREADER_TYPE_NAME   "Foo"      (what narrow accepts)
 *     #include "dds_c/generic/dds_c_data_TDataReader_impl.h"
 *
 * or DDS_DATAREADER_DEFINE(FooDataReader, FooSeq, Foo, , "Foo") with
 * DDS_DATAREADER_DEFINE_NEXT_SAMPLE(FooDataReader, Foo, ). The element size
 * the untyped layer copies by is sizeof(TData). */
#ifndef dds_c_data_TDataReader_impl_h
#define dds_c_data_TDataReader_impl_h

#include <stddef.h>

#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_sequence_body.h"
#define TDATAREADER_IMPLEMENTING
#include "dds_c/generic/dds_c_data_TDataReader.h"
#undef TDATAREADER_IMPLEMENTING

/* A read lends to and takes back from two sequences per call. A record in
 * its marked state is read and changed in place, as the sequence's own
 * operations would change it; any other record, and any change those
 * operations would refuse, is left to them: they reset or refuse it and log.
 * The record, else NULL: */
static inline DDS_SequenceRecord *DDS_SequenceRecord_markedI(const void *seq) {
    /* The pointer is reread as the record itself, so the record's fields must sit at the very
       address of the typed sequence. That is what lets one helper serve received_data of every
       element type as well as the info sequence. The cast also drops const, because the lend and
       unlend helpers write through the result. */
    DDS_SequenceRecord *record = (DDS_SequenceRecord *)seq;
    /* The null test comes first, so a null sequence is never read for its marker. Null and
       unmarked sequences both give NULL, and callers then go to the sequence's own operations.
       Until the marker matches, no other field of the record may be relied on, since it may hold
       whatever was in memory. */
    return record != NULL && record->init_marker == DDS_SEQUENCE_MAGIC_NUMBER ? record : NULL;
}
/* Lends count elements of buffer, as loan_discontiguous does, when that
 * would accept them; false leaves the record untouched. */
static inline DDS_Boolean DDS_SequenceRecord_lendI(void *seq, void **buffer, DDS_Long count) {
    /* A null or unmarked sequence arrives here as a NULL record and fails the first test below.
       All tests run before the first write, which is how a refusal can leave the record as it was
       and let loan_discontiguous start from the same state. */
    DDS_SequenceRecord *record = DDS_SequenceRecord_markedI(seq);
    /* A maximum other than 0 means the sequence already has room of its own or a loan, which a new
       loan would overwrite. A null buffer passes only with count 0, an empty loan. The sign test
       must precede the casts: a count of -1 would turn into a huge unsigned number, while a count
       known to be at least 0 keeps its value. With maximum 0 and absolute_maximum 2, a count of 3
       is refused and a count of 2 is accepted. */
    if (record == NULL || record->maximum != 0 || count < 0 || (buffer == NULL && count > 0) ||
        (DDS_UnsignedLong)count > (DDS_UnsignedLong)record->absolute_maximum) {
        /* False is not yet a failure of the read. The caller next tries the sequence's own
           loan_discontiguous, and only when that refuses too does the loan go back to the reader
           and the read return an error. */
        return DDS_BOOLEAN_FALSE;
    }
    /* The loan is an array of element pointers, so the contiguous buffer is NULL. The count is
       given twice, as length and as maximum: 5 lent samples make a sequence of length 5 with no
       spare room. A nonempty loan therefore blocks a second one through the maximum test above
       until it is ended. */
    DDS_SequenceRecord_setLoanI(record, NULL, buffer, count, count);
    /* True stops the caller's && there, so loan_discontiguous is not run on a record that has just
       taken the loan and would now be refused. */
    return DDS_BOOLEAN_TRUE;
}
/* Ends a loan, as unloan does, when the record holds one; false leaves it
 * untouched. */
static inline DDS_Boolean DDS_SequenceRecord_unlendI(void *seq) {
    /* The same marker rule applies as for lending: a record that is not marked is not judged by
       its owned field. */
    DDS_SequenceRecord *record = DDS_SequenceRecord_markedI(seq);
    /* An owned buffer belongs to the sequence, and ending a loan on it would drop memory that was
       never borrowed. The record test must stay first, since owned is read through that pointer. */
    if (record == NULL || record->owned) {
        /* The caller answers false by calling the sequence's own unloan. Only if that fails as
           well does return_loan log the failure and return DDS_RETCODE_ERROR. */
        return DDS_BOOLEAN_FALSE;
    }
    /* This ends only the sequence's side of the loan. The samples must have gone back to the
       reader before it, because return_loan takes the pointer array to hand back from this same
       record; ending the loan first would lose that pointer. */
    DDS_SequenceRecord_endLoanI(record);
    /* As with lending, true keeps the caller from running the sequence's own operation, which
       would find no loan left to end. */
    return DDS_BOOLEAN_TRUE;
}

/* The selection each argument list of dds_c_data_TDataReader.h gives, in
 * the frame of the operation that has those arguments. */
#define DDS_DATAREADER_STATES_SELECTION(TAKE_) \
    { DDS_TYPED_READ_BY_STATES, max_samples, NULL, NULL, sample_states, view_states, instance_states, TAKE_ }
/* These initializers are positional: kind, max_samples, handle, condition, three state masks, then
   the take flag. Here the handle is NULL and the masks are 0, as the operation has no such
   arguments. A change to the field order of DDS_TypedReadSelection must be made in all six macros.
   Each is passed to the pair macro by bare name and expands only there, once with
   DDS_BOOLEAN_FALSE for the read and once with DDS_BOOLEAN_TRUE for the take. */
#define DDS_DATAREADER_CONDITION_SELECTION(TAKE_) \
    { DDS_TYPED_READ_BY_CONDITION, max_samples, NULL, condition, 0, 0, 0, TAKE_ }
/* The names a_handle, sample_states, view_states and instance_states are not macro parameters.
   They are picked up from the operation around the expansion, so this selection must be paired
   with the argument list that declares them under exactly these names; renaming one there breaks
   the build here. */
#define DDS_DATAREADER_INSTANCE_STATES_SELECTION(TAKE_)                                                              \
    {                                                                                                                \
        DDS_TYPED_READ_INSTANCE_BY_STATES, max_samples, a_handle, NULL, sample_states, view_states, instance_states, \
            TAKE_                                                                                                    \
    }
/* The handle and the condition are both set, and the masks are 0 because the operation takes none.
   The kind in the first slot tells this selection from the others with the same fields filled. */
#define DDS_DATAREADER_INSTANCE_CONDITION_SELECTION(TAKE_) \
    { DDS_TYPED_READ_INSTANCE_BY_CONDITION, max_samples, a_handle, condition, 0, 0, 0, TAKE_ }
/* The handle slot now carries previous_handle, the instance to move on from, instead of the
   instance to read. Nothing but the kind marks that difference, so a wrong kind with this handle
   would still compile and select other samples. */
#define DDS_DATAREADER_NEXT_INSTANCE_STATES_SELECTION(TAKE_)                                                    \
    {                                                                                                           \
        DDS_TYPED_READ_NEXT_INSTANCE_BY_STATES, max_samples, previous_handle, NULL, sample_states, view_states, \
            instance_states, TAKE_                                                                              \
    }
/* The last of the six kinds, with previous_handle and a condition. For the take, TAKE_ is
   DDS_BOOLEAN_TRUE; the other seven values are the same in both operations of the pair. */
#define DDS_DATAREADER_NEXT_INSTANCE_CONDITION_SELECTION(TAKE_) \
    { DDS_TYPED_READ_NEXT_INSTANCE_BY_CONDITION, max_samples, previous_handle, condition, 0, 0, 0, TAKE_ }

/* One read and take pair over TR_##_read_or_take_selectedI; METHOD_ is the
 * name its argument failures log under. */
#define DDS_DATAREADER_DEFINE_READ_PAIR(TR_, TSEQ_, API_, READ_, TAKE_, ARGS_, SELECTION_, METHOD_)   \
    API_ DDS_ReturnCode_t TR_##_##READ_(TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq, \
                                        DDS_Long max_samples ARGS_) {                                 \
        const DDS_TypedReadSelection selection = SELECTION_(DDS_BOOLEAN_FALSE);                       \
        return TR_##_read_or_take_selectedI(self, received_data, info_seq, &selection, #TR_ METHOD_); \
    }                                                                                                 \
    API_ DDS_ReturnCode_t TR_##_##TAKE_(TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq, \
                                        DDS_Long max_samples ARGS_) {                                 \
        const DDS_TypedReadSelection selection = SELECTION_(DDS_BOOLEAN_TRUE);                        \
        return TR_##_read_or_take_selectedI(self, received_data, info_seq, &selection, #TR_ METHOD_); \
    }

/* The shared static function comes first because the pairs below call it. No data sets the length
   to 0, so samples of an earlier read are not taken for new ones; other failures return without
   changing the data sequence here. If the untyped read reports copies with a count of 3, the
   length becomes 3. In return_loan the reader takes the samples back before the sequence lets go,
   so when the reader refuses, the sequence still holds its loan and the call can be repeated. TR_
   must already be a declared type, as no typedef is made here. */
#define DDS_DATAREADER_DEFINE(TR_, TSEQ_, T_, API_, TYPE_NAME_)                                                        \
    DDS_C_BEGIN_DECLS                                                                                                  \
    /* Every read and take: the sequence's state in, then the loan adopted or                                          \
     * the copies counted. A loan the sequence refuses goes back at once. */                                           \
    static DDS_ReturnCode_t TR_##_read_or_take_selectedI(TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq, \
                                                         const DDS_TypedReadSelection *selection,                      \
                                                         const char *method) {                                         \
        DDS_Boolean is_loan = DDS_BOOLEAN_TRUE;                                                                        \
        void **data = NULL;                                                                                            \
        DDS_Long count = 0;                                                                                            \
        DDS_ReturnCode_t rc;                                                                                           \
        const DDS_SequenceRecord *record;                                                                              \
        if (received_data == NULL) {                                                                                   \
            (void)DDS_TypedData_is_missingI(received_data, method, "received_data");                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                          \
        }                                                                                                              \
        record = DDS_SequenceRecord_markedI(received_data);                                                            \
        rc = record != NULL                                                                                            \
                 ? DDS_DataReader_read_or_take_selectedI(self, &is_loan, &data, &count, info_seq, record->length,      \
                                                         record->maximum, record->owned, record->contiguous_buffer,    \
                                                         (DDS_UnsignedLong)sizeof(T_), selection)                      \
                 : DDS_DataReader_read_or_take_selectedI(                                                              \
                       self, &is_loan, &data, &count, info_seq, TSEQ_##_get_length(received_data),                     \
                       TSEQ_##_get_maximum(received_data), TSEQ_##_has_ownership(received_data),                       \
                       TSEQ_##_get_contiguous_bufferI(received_data), (DDS_UnsignedLong)sizeof(T_), selection);        \
        if (rc == DDS_RETCODE_NO_DATA) {                                                                               \
            (void)TSEQ_##_set_length(received_data, 0);                                                                \
            return rc;                                                                                                 \
        }                                                                                                              \
        if (rc != DDS_RETCODE_OK) {                                                                                    \
            return rc;                                                                                                 \
        }                                                                                                              \
        if (is_loan) {                                                                                                 \
            if (!DDS_SequenceRecord_lendI(received_data, data, count) &&                                               \
                !TSEQ_##_loan_discontiguous(received_data, (T_ **)data, count, count)) {                               \
                (void)DDS_DataReader_return_loan_untypedI(self, data, info_seq);                                       \
                return DDS_RETCODE_ERROR;                                                                              \
            }                                                                                                          \
            return DDS_RETCODE_OK;                                                                                     \
        }                                                                                                              \
        return TSEQ_##_set_length(received_data, count) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                          \
    }                                                                                                                  \
    API_ TR_ *TR_##_narrow(DDS_DataReader *reader) {                                                                   \
        return DDS_DataReader_narrow_to_typeI(reader, TYPE_NAME_, #TR_ "_narrow");                                     \
    }                                                                                                                  \
    API_ DDS_DataReader *TR_##_as_datareader(TR_ *self) {                                                              \
        return DDS_TypedData_is_missingI(self, #TR_ "_as_datareader", "null reader") ? NULL : self;                    \
    }                                                                                                                  \
    DDS_DATAREADER_DEFINE_READ_PAIR(TR_, TSEQ_, API_, read, take, DDS_DATAREADER_STATES_ARGUMENTS,                     \
                                    DDS_DATAREADER_STATES_SELECTION, "_read_or_takeI")                                 \
    DDS_DATAREADER_DEFINE_READ_PAIR(TR_, TSEQ_, API_, read_w_condition, take_w_condition,                              \
                                    DDS_DATAREADER_CONDITION_ARGUMENTS, DDS_DATAREADER_CONDITION_SELECTION,            \
                                    "_read_or_take_w_conditionI")                                                      \
    DDS_DATAREADER_DEFINE_READ_PAIR(TR_, TSEQ_, API_, read_instance, take_instance,                                    \
                                    DDS_DATAREADER_INSTANCE_STATES_ARGUMENTS,                                          \
                                    DDS_DATAREADER_INSTANCE_STATES_SELECTION, "_read_or_take_instanceI")               \
    DDS_DATAREADER_DEFINE_READ_PAIR(TR_, TSEQ_, API_, read_instance_w_condition, take_instance_w_condition,            \
                                    DDS_DATAREADER_INSTANCE_CONDITION_ARGUMENTS,                                       \
                                    DDS_DATAREADER_INSTANCE_CONDITION_SELECTION,                                       \
                                    "_read_or_take_instance_w_conditionI")                                             \
    DDS_DATAREADER_DEFINE_READ_PAIR(TR_, TSEQ_, API_, read_next_instance, take_next_instance,                          \
                                    DDS_DATAREADER_NEXT_INSTANCE_STATES_ARGUMENTS,                                     \
                                    DDS_DATAREADER_NEXT_INSTANCE_STATES_SELECTION, "_read_or_take_next_instanceI")     \
    DDS_DATAREADER_DEFINE_READ_PAIR(TR_, TSEQ_, API_, read_next_instance_w_condition, take_next_instance_w_condition,  \
                                    DDS_DATAREADER_NEXT_INSTANCE_CONDITION_ARGUMENTS,                                  \
                                    DDS_DATAREADER_NEXT_INSTANCE_CONDITION_SELECTION,                                  \
                                    "_read_or_take_next_instance_w_conditionI")                                        \
    API_ DDS_ReturnCode_t TR_##_get_key_value(TR_ *self, T_ *key_holder, const DDS_InstanceHandle_t *handle) {         \
        return DDS_DataReader_get_key_value_untypedI(self, key_holder, handle);                                        \
    }                                                                                                                  \
    API_ DDS_InstanceHandle_t TR_##_lookup_instance(TR_ *self, const T_ *key_holder) {                                 \
        return DDS_DataReader_lookup_instance_untypedI(self, key_holder);                                              \
    }                                                                                                                  \
    /* Nothing is on loan while both sequences own their buffers (a sequence                                           \
     * never initialized counts as owning one), unless the infos still name the                                        \
     * reader: their loan was given back already. */                                                                   \
    API_ DDS_ReturnCode_t TR_##_return_loan(TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq) {            \
        DDS_ReturnCode_t rc;                                                                                           \
        const DDS_SequenceRecord *record;                                                                              \
        const DDS_SequenceRecord *infos;                                                                               \
        if (DDS_TypedData_is_missingI(received_data, #TR_ "_return_loan", "received_data")) {                          \
            return DDS_RETCODE_BAD_PARAMETER;                                                                          \
        }                                                                                                              \
        record = DDS_SequenceRecord_markedI(received_data);                                                            \
        infos = DDS_SequenceRecord_markedI(info_seq);                                                                  \
        if ((record != NULL ? record->owned : TSEQ_##_has_ownership(received_data)) && info_seq != NULL &&             \
            (infos != NULL ? infos->owned && infos->read_token1 == NULL                                                \
                           : DDS_SampleInfoSeq_has_ownership(info_seq))) {                                             \
            return DDS_RETCODE_OK;                                                                                     \
        }                                                                                                              \
        rc = DDS_DataReader_return_loan_untypedI(                                                                      \
            self,                                                                                                      \
            record != NULL ? record->discontiguous_buffer : (void **)TSEQ_##_get_discontiguous_bufferI(received_data), \
            info_seq);                                                                                                 \
        if (rc != DDS_RETCODE_OK) {                                                                                    \
            return rc;                                                                                                 \
        }                                                                                                              \
        if (!DDS_SequenceRecord_unlendI(received_data) && !TSEQ_##_unloan(received_data)) {                            \
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, #TR_ "_return_loan", OVX_LOG_ANY_FAILURE_s, "unloan sequence");  \
            return DDS_RETCODE_ERROR;                                                                                  \
        }                                                                                                              \
        return DDS_RETCODE_OK;                                                                                         \
    }                                                                                                                  \
    DDS_C_END_DECLS

/* The next sample copied into the caller's sample. */
#define DDS_DATAREADER_DEFINE_NEXT_SAMPLE(TR_, T_, API_)                                                              \
    DDS_C_BEGIN_DECLS                                                                                                 \
    API_ DDS_ReturnCode_t TR_##_read_next_sample(TR_ *self, T_ *received_data, DDS_SampleInfo *sample_info) {         \
        return DDS_DataReader_read_or_take_next_sample_untypedI(self, received_data, sample_info, DDS_BOOLEAN_FALSE); \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TR_##_take_next_sample(TR_ *self, T_ *received_data, DDS_SampleInfo *sample_info) {         \
        return DDS_DataReader_read_or_take_next_sample_untypedI(self, received_data, sample_info, DDS_BOOLEAN_TRUE);  \
    }                                                                                                                 \
    DDS_C_END_DECLS

/* The macro behind this one pastes TR_ into function names, and pasted arguments are not expanded.
   This extra step expands them first, so that TDataReader defined as FooDataReader gives
   FooDataReader_read_next_sample and not TDataReader_read_next_sample. */
#define DDS_DATAREADER_DEFINE_NEXT_SAMPLE_X(TR_, T_, API_) DDS_DATAREADER_DEFINE_NEXT_SAMPLE(TR_, T_, API_)
/* The same step for the main family, where it matters twice: TR_ and TSEQ_ are pasted into names,
   and TR_ is also turned into text for the log. Without it the definitions would call
   TDataSeq_set_length, and messages would name TDataReader instead of the user's reader. */
#define DDS_DATAREADER_DEFINE_X(TR_, TSEQ_, T_, API_, TYPE_NAME_) \
    DDS_DATAREADER_DEFINE(TR_, TSEQ_, T_, API_, TYPE_NAME_)

#endif /* dds_c_data_TDataReader_impl_h */

/* The include form. */
#if defined(TData) && defined(TDataSeq) && defined(TDataReader) && defined(TDATAREADER_TYPE_NAME)
#ifndef TDATAREADER_API
#define TDATAREADER_API
#endif
/* This part lies outside the include guard, so the macros above are defined once while the
   functions are generated on each include that sets all four switches. If one is missing, nothing
   is generated and those that were set stay defined. The switches are cleared afterwards, so the
   next type must set its own. An unset TDATAREADER_API becomes empty, which leaves the functions
   with plain external linkage; a second expansion for the same type in another source file would
   clash at link time. */
DDS_DATAREADER_DEFINE_X(TDataReader, TDataSeq, TData, TDATAREADER_API, TDATAREADER_TYPE_NAME)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE_X(TDataReader, TData, TDATAREADER_API)
#undef TData
#undef TDataSeq
#undef TDataReader
#undef TDATAREADER_API
#undef TDATAREADER_TYPE_NAME
#endif
