/* What the typed writer and reader templates (dds_c_data_TDataWriter.h,
 * dds_c_data_TDataReader.h) call in the library besides the untyped write
 * and read families: argument checks that log in the typed data submodule,
 * the type check of narrow, and the one entry to every untyped read or take
 * form. */
#ifndef dds_c_data_TData_h
#define dds_c_data_TData_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_sample_info.h"
#include "dds_c/dds_c_subscription.h"

DDS_C_BEGIN_DECLS

/* TRUE, after logging a bad parameter name under method, when argument is
 * NULL. */
DDS_C_API DDS_Boolean DDS_TypedData_is_missingI(const void *argument, const char *method, const char *name);

/* UNSUPPORTED, after logging under method that operation ("get_loan" or
 * "discard_loan") needs a type whose writers lend samples. */
DDS_C_API DDS_ReturnCode_t DDS_TypedData_refuse_loanI(const char *method, const char *operation);

/* The entity when its topic's endpoints carry type_name; NULL otherwise,
 * logged under method ("null writer" / "null reader" for NULL, "wrong type
 * writer" / "wrong type reader" for another type). */
DDS_C_API DDS_DataWriter *DDS_DataWriter_narrow_to_typeI(DDS_DataWriter *writer, const char *type_name,
                                                         const char *method);
DDS_C_API DDS_DataReader *DDS_DataReader_narrow_to_typeI(DDS_DataReader *reader, const char *type_name,
                                                         const char *method);

/* Which samples a typed read or take asks for: by the three state masks or
 * a read condition, from every instance, one instance (handle) or the
 * instance after one (handle). */
typedef enum DDS_TypedReadKind {
    DDS_TYPED_READ_BY_STATES,
    DDS_TYPED_READ_BY_CONDITION,
    DDS_TYPED_READ_INSTANCE_BY_STATES,
    DDS_TYPED_READ_INSTANCE_BY_CONDITION,
    DDS_TYPED_READ_NEXT_INSTANCE_BY_STATES,
    DDS_TYPED_READ_NEXT_INSTANCE_BY_CONDITION
} DDS_TypedReadKind;

typedef struct DDS_TypedReadSelection {
    DDS_TypedReadKind kind;
    DDS_Long max_samples;
    const DDS_InstanceHandle_t *handle;
    DDS_ReadCondition *condition;
    DDS_SampleStateMask sample_states;
    DDS_ViewStateMask view_states;
    DDS_InstanceStateMask instance_states;
    DDS_Boolean take;
} DDS_TypedReadSelection;

/* The untyped read or take of the selection's kind, with the data
 * sequence's state taken apart as DDS_DataReader_read_or_take_untypedI
 * describes. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_selectedI(
    DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
    DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
    void *data_seq_contiguous_buffer, DDS_UnsignedLong data_size, const DDS_TypedReadSelection *selection);

DDS_C_END_DECLS

#endif
