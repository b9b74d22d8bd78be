/* The typed data reader: one family of operations for every data type.
 *
 * A typed reader is the DDS_DataReader itself under the type's name; it
 * holds nothing. A read or take takes the caller's data sequence apart,
 * calls the untyped read family (dds_c_subscription.h) and completes the
 * sequence: a sequence of maximum 0 borrows the reader's samples until
 * return_loan, any other receives copies into its own buffer.
 *
 * Declaring the reader of your own type Foo, whose sequence is FooSeq
 * (dds_c_sequence_TSeq.h), in C or C++:
 *
 *     #define TData        Foo
 *     #define TDataSeq     FooSeq
 *     #define TDataReader  FooDataReader
 *     #include "dds_c/generic/dds_c_data_TDataReader.h"
 *
 * or DDS_DATAREADER_DECLARE(FooDataReader, FooSeq, Foo, ) in one line. The
 * header #undefs its switches, so it can be included again for the next
 * type. The operations that take one sample (key_holder, and received_data
 * of the next-sample operations) take a TData *. The one-line form declares
 * the next-sample operations apart (DDS_DATAREADER_DECLARE_NEXT_SAMPLE), for
 * a type that hands its samples on differently.
 * Defining them, in exactly one .c or .cpp file, is the job of
 * dds_c_data_TDataReader_impl.h. */
#ifndef dds_c_data_TDataReader_h
#define dds_c_data_TDataReader_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_sample_info.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/generic/dds_c_data_TData.h"

/* The arguments after max_samples of each read and take form. */
#define DDS_DATAREADER_STATES_ARGUMENTS \
    , DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states
#define DDS_DATAREADER_CONDITION_ARGUMENTS , DDS_ReadCondition *condition
#define DDS_DATAREADER_INSTANCE_STATES_ARGUMENTS , const DDS_InstanceHandle_t *a_handle DDS_DATAREADER_STATES_ARGUMENTS
#define DDS_DATAREADER_INSTANCE_CONDITION_ARGUMENTS \
    , const DDS_InstanceHandle_t *a_handle DDS_DATAREADER_CONDITION_ARGUMENTS
#define DDS_DATAREADER_NEXT_INSTANCE_STATES_ARGUMENTS \
    , const DDS_InstanceHandle_t *previous_handle DDS_DATAREADER_STATES_ARGUMENTS
#define DDS_DATAREADER_NEXT_INSTANCE_CONDITION_ARGUMENTS \
    , const DDS_InstanceHandle_t *previous_handle DDS_DATAREADER_CONDITION_ARGUMENTS

/* One read and take pair: READ_ and TAKE_ name them, ARGS_ is one of the
 * argument lists above. */
#define DDS_DATAREADER_DECLARE_READ_PAIR(TR_, TSEQ_, API_, READ_, TAKE_, ARGS_)                       \
    API_ DDS_ReturnCode_t TR_##_##READ_(TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq, \
                                        DDS_Long max_samples ARGS_);                                  \
    API_ DDS_ReturnCode_t TR_##_##TAKE_(TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq, \
                                        DDS_Long max_samples ARGS_);

/* The typed reader TR_ of samples T_ held in sequences TSEQ_; API_ is put
 * before every declaration. */
#define DDS_DATAREADER_DECLARE(TR_, TSEQ_, T_, API_)                                                                   \
    typedef struct DDS_DataReaderImpl TR_;                                                                             \
    DDS_C_BEGIN_DECLS                                                                                                  \
    API_ TR_ *TR_##_narrow(DDS_DataReader *reader);                                                                    \
    API_ DDS_DataReader *TR_##_as_datareader(TR_ *self);                                                               \
    DDS_DATAREADER_DECLARE_READ_PAIR(TR_, TSEQ_, API_, read, take, DDS_DATAREADER_STATES_ARGUMENTS)                    \
    DDS_DATAREADER_DECLARE_READ_PAIR(TR_, TSEQ_, API_, read_w_condition, take_w_condition,                             \
                                     DDS_DATAREADER_CONDITION_ARGUMENTS)                                               \
    DDS_DATAREADER_DECLARE_READ_PAIR(TR_, TSEQ_, API_, read_instance, take_instance,                                   \
                                     DDS_DATAREADER_INSTANCE_STATES_ARGUMENTS)                                         \
    DDS_DATAREADER_DECLARE_READ_PAIR(TR_, TSEQ_, API_, read_instance_w_condition, take_instance_w_condition,           \
                                     DDS_DATAREADER_INSTANCE_CONDITION_ARGUMENTS)                                      \
    DDS_DATAREADER_DECLARE_READ_PAIR(TR_, TSEQ_, API_, read_next_instance, take_next_instance,                         \
                                     DDS_DATAREADER_NEXT_INSTANCE_STATES_ARGUMENTS)                                    \
    DDS_DATAREADER_DECLARE_READ_PAIR(TR_, TSEQ_, API_, read_next_instance_w_condition, take_next_instance_w_condition, \
                                     DDS_DATAREADER_NEXT_INSTANCE_CONDITION_ARGUMENTS)                                 \
    API_ DDS_ReturnCode_t TR_##_return_loan(TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq);             \
    API_ DDS_ReturnCode_t TR_##_get_key_value(TR_ *self, T_ *key_holder, const DDS_InstanceHandle_t *handle);          \
    API_ DDS_InstanceHandle_t TR_##_lookup_instance(TR_ *self, const T_ *key_holder);                                  \
    DDS_C_END_DECLS

/* read_next_sample and take_next_sample, copying into one sample. */
#define DDS_DATAREADER_DECLARE_NEXT_SAMPLE(TR_, T_, API_)                                                    \
    DDS_C_BEGIN_DECLS                                                                                        \
    API_ DDS_ReturnCode_t TR_##_read_next_sample(TR_ *self, T_ *received_data, DDS_SampleInfo *sample_info); \
    API_ DDS_ReturnCode_t TR_##_take_next_sample(TR_ *self, T_ *received_data, DDS_SampleInfo *sample_info); \
    DDS_C_END_DECLS

#define DDS_DATAREADER_DECLARE_X(TR_, TSEQ_, T_, API_) DDS_DATAREADER_DECLARE(TR_, TSEQ_, T_, API_)
#define DDS_DATAREADER_DECLARE_NEXT_SAMPLE_X(TR_, T_, API_) DDS_DATAREADER_DECLARE_NEXT_SAMPLE(TR_, T_, API_)

#endif /* dds_c_data_TDataReader_h */

/* The include form. */
#if defined(TData) && defined(TDataSeq) && defined(TDataReader) && !defined(TDATAREADER_IMPLEMENTING)
#ifndef TDATAREADER_API
#define TDATAREADER_API
#endif
DDS_DATAREADER_DECLARE_X(TDataReader, TDataSeq, TData, TDATAREADER_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE_X(TDataReader, TData, TDATAREADER_API)
#undef TData
#undef TDataSeq
#undef TDataReader
#undef TDATAREADER_API
#endif
