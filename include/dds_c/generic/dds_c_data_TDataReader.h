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
 * type. The operations that take one sample (key_holder) take a TData *.
 * Defining them, in exactly one .c or .cpp file, is the job of
 * dds_c_data_TDataReader_impl.h. */
#ifndef dds_c_data_TDataReader_h
#define dds_c_data_TDataReader_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_sample_info.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/generic/dds_c_data_TData.h"

/* The typed reader TR_ of samples T_ held in sequences TSEQ_; API_ is put
 * before every declaration. */
#define DDS_DATAREADER_DECLARE(TR_, TSEQ_, T_, API_)                           \
    typedef struct DDS_DataReaderImpl TR_;                                    \
    DDS_C_BEGIN_DECLS                                                         \
    API_ TR_ *TR_##_narrow(DDS_DataReader *reader);                           \
    API_ DDS_DataReader *TR_##_as_datareader(TR_ *self);                      \
    API_ DDS_ReturnCode_t TR_##_read(                                        \
        TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq, DDS_Long max_samples, \
        DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,     \
        DDS_InstanceStateMask instance_states);                               \
    API_ DDS_ReturnCode_t TR_##_take(                                        \
        TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq, DDS_Long max_samples, \
        DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,     \
        DDS_InstanceStateMask instance_states);                               \
    API_ DDS_ReturnCode_t TR_##_return_loan(                                 \
        TR_ *self, TSEQ_ *received_data, DDS_SampleInfoSeq *info_seq);        \
    DDS_C_END_DECLS

#define DDS_DATAREADER_DECLARE_X(TR_, TSEQ_, T_, API_) DDS_DATAREADER_DECLARE(TR_, TSEQ_, T_, API_)

#endif /* dds_c_data_TDataReader_h */

/* The include form. */
#if defined(TData) && defined(TDataSeq) && defined(TDataReader) && !defined(TDATAREADER_IMPLEMENTING)
#ifndef TDATAREADER_API
#define TDATAREADER_API
#endif
DDS_DATAREADER_DECLARE_X(TDataReader, TDataSeq, TData, TDATAREADER_API)
#undef TData
#undef TDataSeq
#undef TDataReader
#undef TDATAREADER_API
#endif
