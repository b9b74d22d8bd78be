/* The typed data writer: one family of operations for every data type.
 *
 * A typed writer is the DDS_DataWriter itself under the type's name; it
 * holds nothing. Each operation hands the untyped write family
 * (dds_c_publication.h) a pointer to one sample of the type and returns its
 * result unchanged.
 *
 * Declaring the writer of your own type Foo (C or C++):
 *
 *     #define TData        Foo
 *     #define TDataWriter  FooDataWriter
 *     #include "dds_c/generic/dds_c_data_TDataWriter.h"
 *
 * or DDS_DATAWRITER_DECLARE(FooDataWriter, Foo, ) in one line. Define
 * TDATAWRITER_HAS_CREATE_DATA before the include (or add
 * DDS_DATAWRITER_DECLARE_CREATE_DATA) for create_data and delete_data. The
 * header #undefs its switches, so it can be included again for the next type.
 *
 * get_loan lends a sample from the writer's pool, filled in place and
 * given back by writing it or by discard_loan (UNSUPPORTED for the
 * library's own builtin and channel types, whose writers lend nothing).
 *
 * The operations take the sample as const TData * (instance_data) and
 * TData * (key_holder). Defining them, in exactly one .c or .cpp file, is
 * the job of dds_c_data_TDataWriter_impl.h. */
#ifndef dds_c_data_TDataWriter_h
#define dds_c_data_TDataWriter_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/generic/dds_c_data_TData.h"

/* The typed writer TW_ of samples T_; API_ is put before every declaration. */
#define DDS_DATAWRITER_DECLARE(TW_, T_, API_)                                                                        \
    typedef struct DDS_DataWriterImpl TW_;                                                                           \
    DDS_C_BEGIN_DECLS                                                                                                \
    API_ TW_ *TW_##_narrow(DDS_DataWriter *writer);                                                                  \
    API_ DDS_DataWriter *TW_##_as_datawriter(TW_ *self);                                                             \
    API_ DDS_InstanceHandle_t TW_##_register_instance(TW_ *self, const T_ *instance_data);                           \
    API_ DDS_InstanceHandle_t TW_##_register_instance_w_timestamp(TW_ *self, const T_ *instance_data,                \
                                                                  const DDS_Time_t *source_timestamp);               \
    API_ DDS_InstanceHandle_t TW_##_register_instance_w_params(TW_ *self, const T_ *instance_data,                   \
                                                               DDS_WriteParams_t *params);                           \
    API_ DDS_ReturnCode_t TW_##_unregister_instance(TW_ *self, const T_ *instance_data,                              \
                                                    const DDS_InstanceHandle_t *handle);                             \
    API_ DDS_ReturnCode_t TW_##_unregister_instance_w_timestamp(                                                     \
        TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp); \
    API_ DDS_ReturnCode_t TW_##_unregister_instance_w_params(TW_ *self, const T_ *instance_data,                     \
                                                             DDS_WriteParams_t *params);                             \
    API_ DDS_ReturnCode_t TW_##_write(TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle);       \
    API_ DDS_ReturnCode_t TW_##_write_w_timestamp(                                                                   \
        TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp); \
    API_ DDS_ReturnCode_t TW_##_write_w_params(TW_ *self, const T_ *instance_data, DDS_WriteParams_t *params);       \
    API_ DDS_ReturnCode_t TW_##_dispose(TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle);     \
    API_ DDS_ReturnCode_t TW_##_dispose_w_timestamp(                                                                 \
        TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp); \
    API_ DDS_ReturnCode_t TW_##_dispose_w_params(TW_ *self, const T_ *instance_data, DDS_WriteParams_t *params);     \
    API_ DDS_ReturnCode_t TW_##_get_key_value(TW_ *self, T_ *key_holder, const DDS_InstanceHandle_t *handle);        \
    API_ DDS_InstanceHandle_t TW_##_lookup_instance(TW_ *self, const T_ *key_holder);                                \
    API_ DDS_ReturnCode_t TW_##_get_loan(TW_ *self, T_ **sample);                                                    \
    API_ DDS_ReturnCode_t TW_##_discard_loan(TW_ *self, T_ *sample);                                                 \
    DDS_C_END_DECLS

/* create_data and delete_data: samples of the type support's. */
#define DDS_DATAWRITER_DECLARE_CREATE_DATA(TW_, T_, API_)                                            \
    DDS_C_BEGIN_DECLS                                                                                \
    API_ T_ *TW_##_create_data(TW_ *self);                                                           \
    API_ T_ *TW_##_create_data_w_params(TW_ *self, const DDS_TypeAllocationParams_t *alloc_params);  \
    API_ DDS_Boolean TW_##_delete_data(TW_ *self, T_ *sample);                                       \
    API_ DDS_Boolean TW_##_delete_data_w_params(TW_ *self, T_ *sample,                               \
                                                const DDS_TypeDeallocationParams_t *dealloc_params); \
    DDS_C_END_DECLS

/* Expand macro arguments (TData, TDataWriter, TDATAWRITER_API) first. */
#define DDS_DATAWRITER_DECLARE_X(TW_, T_, API_) DDS_DATAWRITER_DECLARE(TW_, T_, API_)
#define DDS_DATAWRITER_DECLARE_CREATE_DATA_X(TW_, T_, API_) DDS_DATAWRITER_DECLARE_CREATE_DATA(TW_, T_, API_)

#endif /* dds_c_data_TDataWriter_h */

/* The include form. */
#if defined(TData) && defined(TDataWriter) && !defined(TDATAWRITER_IMPLEMENTING)
#ifndef TDATAWRITER_API
#define TDATAWRITER_API
#endif
DDS_DATAWRITER_DECLARE_X(TDataWriter, TData, TDATAWRITER_API)
#ifdef TDATAWRITER_HAS_CREATE_DATA
DDS_DATAWRITER_DECLARE_CREATE_DATA_X(TDataWriter, TData, TDATAWRITER_API)
#endif
#undef TData
#undef TDataWriter
#undef TDATAWRITER_API
#undef TDATAWRITER_HAS_CREATE_DATA
#endif
