/* The builtin data types: a string, a keyed string, a sequence of octets and
 * a keyed sequence of octets, which applications publish and subscribe
 * without generated code.
 *
 * Samples. A string sample is a char * to a heap string buffer. The other
 * samples are the structures below; every non-NULL buffer in them belongs
 * to the sample and comes from the library heap (DDS_String_alloc for
 * strings, the array kind for octets). A buffer's capacity is fixed when it
 * is allocated: the copies write into the destination's buffers and refuse
 * a source that does not fit them.
 *
 * Operations come in three layers with one behaviour: DDS_<T>_<op> (sample
 * values), DDS_<T>PluginSupport_<op> (plug-in support, DDS_Boolean results)
 * and the plug-in tables DDS_<T>Plugin_new / _delete that a participant
 * registers. The _ex and _w_params forms behave as the plain forms. */
#ifndef dds_c_builtin_types_h
#define dds_c_builtin_types_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "dds_c/generic/dds_c_data_TDataWriter.h"
#include "dds_c/generic/dds_c_data_TDataReader.h"

/* ---------------------------------------------------------------- samples */

typedef struct DDS_KeyedString {
    char *key;
    char *value;
} DDS_KeyedString;

typedef struct DDS_Octets {
    DDS_Long length;
    DDS_Octet *value;
} DDS_Octets;

typedef struct DDS_KeyedOctets {
    char *key;
    DDS_Long length;
    DDS_Octet *value;
} DDS_KeyedOctets;

/* How the string type's plug-in and sample pool hold a string sample. */
typedef struct DDS_StringWrapper {
    char *value;
} DDS_StringWrapper;

DDS_SEQUENCE_DECLARE(DDS_KeyedStringSeq, DDS_KeyedString, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_OctetsSeq, DDS_Octets, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_KeyedOctetsSeq, DDS_KeyedOctets, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_StringWrapperSeq, DDS_StringWrapper, DDS_C_API)

DDS_C_BEGIN_DECLS

/* ------------------------------------------------------ names, type codes */

extern DDS_C_API const char *const DDS_StringTYPENAME;      /* "DDS::String" */
extern DDS_C_API const char *const DDS_KeyedStringTYPENAME; /* "DDS::KeyedString" */
extern DDS_C_API const char *const DDS_OctetsTYPENAME;      /* "DDS::Octets" */
extern DDS_C_API const char *const DDS_KeyedOctetsTYPENAME; /* "DDS::KeyedOctets" */

/* The static type codes: extensible structures whose string and sequence
 * members are unbounded. Their member links are completed on first use of
 * the getters below (or of a plug-in table); read them through a getter. */
extern DDS_C_API DDS_TypeCode DDS_String_g_tc;
extern DDS_C_API DDS_TypeCode DDS_KeyedString_g_tc;
extern DDS_C_API DDS_TypeCode DDS_Octets_g_tc;
extern DDS_C_API DDS_TypeCode DDS_KeyedOctets_g_tc;

DDS_C_API DDS_TypeCode *DDS_String_get_typecode(void);
DDS_C_API DDS_TypeCode *DDS_KeyedString_get_typecode(void);
DDS_C_API DDS_TypeCode *DDS_Octets_get_typecode(void);
DDS_C_API DDS_TypeCode *DDS_KeyedOctets_get_typecode(void);

/* ---------------------------------------------------------- sample values */

/* String: self is the string buffer. initialize and finalize empty it in
 * place; nothing is allocated or freed. copy needs a dst buffer from the
 * library heap (DDS_String_alloc, create_data) and fails when it is too
 * small for src. */
DDS_C_API DDS_Boolean DDS_String_initialize(char *self);
DDS_C_API DDS_Boolean DDS_String_initialize_ex(char *self, DDS_Boolean allocate_pointers);
DDS_C_API DDS_Boolean DDS_String_initialize_w_params(char *self, const DDS_TypeAllocationParams_t *params);
DDS_C_API DDS_Boolean DDS_String_initialize_w_size(char *self, DDS_Long size);
DDS_C_API DDS_Boolean DDS_String_initialize_w_size_ex(char *self, DDS_Long size);
DDS_C_API void DDS_String_finalize(char *self);
DDS_C_API void DDS_String_finalize_ex(char *self, DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_String_finalize_w_params(char *self, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_String_copy(char *dst, const char *src);

/* Keyed and octets types. initialize sets every pointer NULL and length 0
 * without looking at what the sample held; initialize_w_size allocates the
 * buffers (key_size and size in bytes, terminators included; size in octets
 * for octets); finalize frees the buffers and resets the sample (length 0);
 * copy writes into dst's buffers and fails, leaving dst unchanged, when one
 * is missing or too small. new / new_w_size / delete work on heap samples. */
#define DDS_BUILTIN_TYPES_DECLARE_VALUES(T_, SIZES_, SAMPLE_SIZES_)                                     \
    DDS_C_API DDS_Boolean T_##_initialize(T_ *self);                                                    \
    DDS_C_API DDS_Boolean T_##_initialize_ex(T_ *self, DDS_Boolean allocate_pointers);                  \
    DDS_C_API DDS_Boolean T_##_initialize_w_params(T_ *self, const DDS_TypeAllocationParams_t *params); \
    DDS_C_API DDS_Boolean T_##_initialize_w_size SAMPLE_SIZES_;                                         \
    DDS_C_API DDS_Boolean T_##_initialize_w_size_ex SAMPLE_SIZES_;                                      \
    DDS_C_API void T_##_finalize(T_ *self);                                                             \
    DDS_C_API void T_##_finalize_ex(T_ *self, DDS_Boolean deallocate_pointers);                         \
    DDS_C_API void T_##_finalize_w_params(T_ *self, const DDS_TypeDeallocationParams_t *params);        \
    DDS_C_API DDS_Boolean T_##_copy(T_ *dst, const T_ *src);                                            \
    DDS_C_API T_ *T_##_new(void);                                                                       \
    DDS_C_API T_ *T_##_new_w_size SIZES_;                                                               \
    DDS_C_API void T_##_delete(T_ *self);

DDS_BUILTIN_TYPES_DECLARE_VALUES(DDS_KeyedString, (DDS_Long key_size, DDS_Long size),
                                 (DDS_KeyedString * self, DDS_Long key_size, DDS_Long size))
DDS_BUILTIN_TYPES_DECLARE_VALUES(DDS_Octets, (DDS_Long size), (DDS_Octets * self, DDS_Long size))
DDS_BUILTIN_TYPES_DECLARE_VALUES(DDS_KeyedOctets, (DDS_Long key_size, DDS_Long size),
                                 (DDS_KeyedOctets * self, DDS_Long key_size, DDS_Long size))

/* Copies src's string into dst's buffer; fails when either is missing or
 * dst's buffer is too small. */
DDS_C_API DDS_Boolean DDS_StringWrapper_copy(DDS_StringWrapper *dst, const DDS_StringWrapper *src);

/* --------------------------------------------------------- plug-in support */

/* String: create_data gives an empty string buffer of the default string
 * allocation size; create_data_w_size one of size bytes (NULL for a size
 * below 1); destroy_data frees it. print_data writes the sample to the log
 * output, members one level below the description line. */
DDS_C_API char *DDS_StringPluginSupport_create_data(void);
DDS_C_API char *DDS_StringPluginSupport_create_data_ex(DDS_Boolean allocate_pointers);
DDS_C_API char *DDS_StringPluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);
DDS_C_API char *DDS_StringPluginSupport_create_data_w_size(DDS_Long size);
DDS_C_API char *DDS_StringPluginSupport_create_data_w_size_ex(DDS_Long size);
DDS_C_API void DDS_StringPluginSupport_destroy_data(char *sample);
DDS_C_API void DDS_StringPluginSupport_destroy_data_ex(char *sample, DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_StringPluginSupport_destroy_data_w_params(char *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_StringPluginSupport_copy_data(char *dst, const char *src);
DDS_C_API void DDS_StringPluginSupport_print_data(const char *sample, const char *description, DDS_UnsignedLong indent);

/* The other three types: create_data is DDS_<T>_new, create_data_w_params
 * gives NULL for NULL parameters, create_data_w_size is DDS_<T>_new_w_size,
 * destroy_data is DDS_<T>_delete and copy_data DDS_<T>_copy. */
#define DDS_BUILTIN_TYPES_DECLARE_PLUGIN_SUPPORT(T_, SIZES_)                                                        \
    DDS_C_API T_ *T_##PluginSupport_create_data(void);                                                              \
    DDS_C_API T_ *T_##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers);                                  \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);                 \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_size SIZES_;                                                      \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_size_ex SIZES_;                                                   \
    DDS_C_API void T_##PluginSupport_destroy_data(T_ *sample);                                                      \
    DDS_C_API void T_##PluginSupport_destroy_data_ex(T_ *sample, DDS_Boolean deallocate_pointers);                  \
    DDS_C_API void T_##PluginSupport_destroy_data_w_params(T_ *sample, const DDS_TypeDeallocationParams_t *params); \
    DDS_C_API DDS_Boolean T_##PluginSupport_copy_data(T_ *dst, const T_ *src);                                      \
    DDS_C_API void T_##PluginSupport_print_data(const T_ *sample, const char *description, DDS_UnsignedLong indent);

DDS_BUILTIN_TYPES_DECLARE_PLUGIN_SUPPORT(DDS_KeyedString, (DDS_Long key_size, DDS_Long size))
DDS_BUILTIN_TYPES_DECLARE_PLUGIN_SUPPORT(DDS_Octets, (DDS_Long size))
DDS_BUILTIN_TYPES_DECLARE_PLUGIN_SUPPORT(DDS_KeyedOctets, (DDS_Long key_size, DDS_Long size))

/* ----------------------------------------------------------- type support */

/* register_type hands the participant a plug-in table of the type under
 * type_name (passed as it is: use get_type_name for the builtin name) and
 * returns the participant's result; DDS_RETCODE_ERROR, nothing logged, for a
 * NULL participant or when the table cannot be made. unregister_type is the
 * participant's, DDS_RETCODE_ERROR for a NULL participant.
 *
 * The type support's name, type code and sample operations, with
 * DDS_RETCODE_OK / DDS_RETCODE_ERROR results: create_data* and delete_data*
 * are the plug-in support's create and destroy, initialize_data* and
 * finalize_data* DDS_<T>_initialize* and DDS_<T>_finalize, copy_data
 * DDS_<T>_copy. delete_data and finalize_data accept NULL. */
#define DDS_BUILTIN_TYPES_DECLARE_TYPE_SUPPORT(T_, S_, SIZES_, SAMPLE_SIZES_)                                      \
    DDS_C_API const char *T_##TypeSupport_get_type_name(void);                                                     \
    DDS_C_API DDS_TypeCode *T_##TypeSupport_get_typecode(void);                                                    \
    DDS_C_API S_ *T_##TypeSupport_create_data(void);                                                               \
    DDS_C_API S_ *T_##TypeSupport_create_data_ex(DDS_Boolean allocate_pointers);                                   \
    DDS_C_API S_ *T_##TypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);                  \
    DDS_C_API S_ *T_##TypeSupport_create_data_w_size SIZES_;                                                       \
    DDS_C_API S_ *T_##TypeSupport_create_data_w_size_ex SIZES_;                                                    \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data(S_ *sample);                                            \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_ex(S_ *sample, DDS_Boolean deallocate_pointers);        \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_w_params(S_ *sample,                                    \
                                                                    const DDS_TypeDeallocationParams_t *params);   \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data(S_ *sample);                                        \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_ex(S_ *sample, DDS_Boolean allocate_pointers);      \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_params(S_ *sample,                                \
                                                                        const DDS_TypeAllocationParams_t *params); \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_size SAMPLE_SIZES_;                               \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_size_ex SAMPLE_SIZES_;                            \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data(S_ *sample);                                          \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_ex(S_ *sample, DDS_Boolean deallocate_pointers);      \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_w_params(S_ *sample,                                  \
                                                                      const DDS_TypeDeallocationParams_t *params); \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_copy_data(S_ *dst, const S_ *src);                                  \
    DDS_C_API void T_##TypeSupport_print_data(const S_ *sample);                                                   \
    DDS_C_API void T_##TypeSupport_finalize(void);                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_register_type(DDS_DomainParticipant *participant,                   \
                                                             const char *type_name);                               \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_unregister_type(DDS_DomainParticipant *participant,                 \
                                                               const char *type_name);

/* The string type's sample is the char * itself; its create_data_w_params
 * creates the sample whatever the parameters. */
DDS_BUILTIN_TYPES_DECLARE_TYPE_SUPPORT(DDS_String, char, (DDS_Long size), (char *sample, DDS_Long size))
DDS_BUILTIN_TYPES_DECLARE_TYPE_SUPPORT(DDS_KeyedString, DDS_KeyedString, (DDS_Long key_size, DDS_Long size),
                                       (DDS_KeyedString * sample, DDS_Long key_size, DDS_Long size))
DDS_BUILTIN_TYPES_DECLARE_TYPE_SUPPORT(DDS_Octets, DDS_Octets, (DDS_Long size), (DDS_Octets * sample, DDS_Long size))
DDS_BUILTIN_TYPES_DECLARE_TYPE_SUPPORT(DDS_KeyedOctets, DDS_KeyedOctets, (DDS_Long key_size, DDS_Long size),
                                       (DDS_KeyedOctets * sample, DDS_Long key_size, DDS_Long size))

/* ------------------------------------------------------------ plug-ins */

/* The type-plug-in table through which a participant's core calls a
 * builtin type. new returns a table to hand to the participant, which keeps
 * its own copy; delete frees the table. get_key_kind gives 0 (no key) for
 * String and Octets and 2 (user key) for the keyed types. */
struct PRESTypePlugin;

DDS_C_API struct PRESTypePlugin *DDS_StringPlugin_new(void);
DDS_C_API struct PRESTypePlugin *DDS_KeyedStringPlugin_new(void);
DDS_C_API struct PRESTypePlugin *DDS_OctetsPlugin_new(void);
DDS_C_API struct PRESTypePlugin *DDS_KeyedOctetsPlugin_new(void);
DDS_C_API void DDS_StringPlugin_delete(struct PRESTypePlugin *self);
DDS_C_API void DDS_KeyedStringPlugin_delete(struct PRESTypePlugin *self);
DDS_C_API void DDS_OctetsPlugin_delete(struct PRESTypePlugin *self);
DDS_C_API void DDS_KeyedOctetsPlugin_delete(struct PRESTypePlugin *self);
DDS_C_API int DDS_StringPlugin_get_key_kind(void);
DDS_C_API int DDS_KeyedStringPlugin_get_key_kind(void);
DDS_C_API int DDS_OctetsPlugin_get_key_kind(void);
DDS_C_API int DDS_KeyedOctetsPlugin_get_key_kind(void);

/* ------------------------------------------------- CDR buffers and text */

/* Without a participant or endpoint, every member unbounded. The buffer
 * starts with the 4-byte encapsulation header: XCDR and AUTO write CDR in
 * the host's byte order, XCDR2 delimited CDR2 (identifier 8 or 9); other
 * representations are refused.
 *
 * serialize_to_cdr_buffer(_ex): buffer NULL stores the size needed in
 * *length; otherwise *length is the capacity in and the bytes written out,
 * also after a failure. deserialize_from_cdr_buffer reads any identifier of
 * the XCDR and XCDR2 families, either byte order, into the sample, whose
 * strings and octets are replaced when they do not fit (for the string type
 * the sample is the address of the char *). data_to_string renders the
 * sample through a dynamic-data object of the type (see
 * DDS_DynamicData_to_string): DDS_RETCODE_ERROR when it cannot be
 * serialized, else the code of the dynamic-data operation.
 *
 * The type supports' serialize_data_to_cdr_buffer(_ex),
 * deserialize_data_from_cdr_buffer and data_to_string forward to these
 * with DDS_RETCODE_OK / DDS_RETCODE_ERROR results (data_to_string's result
 * unchanged); the string type has no serialize_data_to_cdr_buffer_ex. */
#define DDS_BUILTIN_TYPES_DECLARE_CDR(T_, IN_, OUT_)                                                                \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, IN_ sample);   \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length, IN_ sample, \
                                                                DDS_DataRepresentationId_t representation);         \
    DDS_C_API DDS_Boolean T_##Plugin_deserialize_from_cdr_buffer(OUT_ sample, const char *buffer,                   \
                                                                 DDS_UnsignedLong length);                          \
    DDS_C_API DDS_ReturnCode_t T_##Plugin_data_to_string(IN_ sample, char *str, DDS_UnsignedLong *str_size,         \
                                                         const DDS_PrintFormatProperty *property);                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, \
                                                                            IN_ sample);                            \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_deserialize_data_from_cdr_buffer(OUT_ sample, const char *buffer,    \
                                                                                DDS_UnsignedLong length);           \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_data_to_string(IN_ sample, char *str, DDS_UnsignedLong *str_size,    \
                                                              const DDS_PrintFormatProperty *property);

DDS_BUILTIN_TYPES_DECLARE_CDR(DDS_String, const char *, char **)
DDS_BUILTIN_TYPES_DECLARE_CDR(DDS_KeyedString, const DDS_KeyedString *, DDS_KeyedString *)
DDS_BUILTIN_TYPES_DECLARE_CDR(DDS_Octets, const DDS_Octets *, DDS_Octets *)
DDS_BUILTIN_TYPES_DECLARE_CDR(DDS_KeyedOctets, const DDS_KeyedOctets *, DDS_KeyedOctets *)

DDS_C_API DDS_ReturnCode_t DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_KeyedString *sample, DDS_DataRepresentationId_t representation);
DDS_C_API DDS_ReturnCode_t DDS_OctetsTypeSupport_serialize_data_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_Octets *sample, DDS_DataRepresentationId_t representation);
DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsTypeSupport_serialize_data_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_KeyedOctets *sample, DDS_DataRepresentationId_t representation);

DDS_C_END_DECLS

/* ------------------------------------------------- typed writers, readers */

/* A typed writer or reader is the DDS_DataWriter or DDS_DataReader of a
 * topic of the type (see dds_c_data_TDataWriter.h and
 * dds_c_data_TDataReader.h). The string writer takes the string itself where
 * the others take a pointer to a sample; its create_data gives an empty
 * string of the default allocation size and its delete_data accepts NULL.
 * The string reader collects char * samples in a DDS_StringSeq. */
DDS_DATAWRITER_DECLARE(DDS_StringDataWriter, char, DDS_C_API)
DDS_DATAWRITER_DECLARE_CREATE_DATA(DDS_StringDataWriter, char, DDS_C_API)
DDS_DATAWRITER_DECLARE(DDS_KeyedStringDataWriter, DDS_KeyedString, DDS_C_API)
DDS_DATAWRITER_DECLARE_CREATE_DATA(DDS_KeyedStringDataWriter, DDS_KeyedString, DDS_C_API)
DDS_DATAWRITER_DECLARE(DDS_OctetsDataWriter, DDS_Octets, DDS_C_API)
DDS_DATAWRITER_DECLARE_CREATE_DATA(DDS_OctetsDataWriter, DDS_Octets, DDS_C_API)
DDS_DATAWRITER_DECLARE(DDS_KeyedOctetsDataWriter, DDS_KeyedOctets, DDS_C_API)
DDS_DATAWRITER_DECLARE_CREATE_DATA(DDS_KeyedOctetsDataWriter, DDS_KeyedOctets, DDS_C_API)

DDS_DATAREADER_DECLARE(DDS_StringDataReader, DDS_StringSeq, char *, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_KeyedStringDataReader, DDS_KeyedStringSeq, DDS_KeyedString, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_OctetsDataReader, DDS_OctetsSeq, DDS_Octets, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_KeyedOctetsDataReader, DDS_KeyedOctetsSeq, DDS_KeyedOctets, DDS_C_API)
/* The string reader's next-sample operations take the string buffer itself,
 * which must be a library heap buffer (DDS_String_alloc, create_data) large
 * enough for the string: a string that does not fit is not written into it
 * (DDS_RETCODE_OUT_OF_RESOURCES) and the buffer stays the caller's. */
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_StringDataReader, char, DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_KeyedStringDataReader, DDS_KeyedString, DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_OctetsDataReader, DDS_Octets, DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_KeyedOctetsDataReader, DDS_KeyedOctets, DDS_C_API)

DDS_C_BEGIN_DECLS

/* Writes of octets given apart: a temporary sample points at them. The
 * _seq forms write straight from the sequence's contiguous buffer; from a
 * sequence without one (a discontiguous loan) they write a copy, and give
 * DDS_RETCODE_OUT_OF_RESOURCES, writing nothing, when the copy cannot be
 * made. A NULL sequence is a bad parameter. */
DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets(DDS_OctetsDataWriter *self, const DDS_Octet *octets,
                                                             DDS_Long length, const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_timestamp(DDS_OctetsDataWriter *self,
                                                                         const DDS_Octet *octets, DDS_Long length,
                                                                         const DDS_InstanceHandle_t *handle,
                                                                         const DDS_Time_t *source_timestamp);
DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_params(DDS_OctetsDataWriter *self,
                                                                      const DDS_Octet *octets, DDS_Long length,
                                                                      DDS_WriteParams_t *params);
DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq(DDS_OctetsDataWriter *self, const DDS_OctetSeq *octets,
                                                                 const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_timestamp(DDS_OctetsDataWriter *self,
                                                                             const DDS_OctetSeq *octets,
                                                                             const DDS_InstanceHandle_t *handle,
                                                                             const DDS_Time_t *source_timestamp);
DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_params(DDS_OctetsDataWriter *self,
                                                                          const DDS_OctetSeq *octets,
                                                                          DDS_WriteParams_t *params);

/* The keyed writers' operations on a key given apart: a temporary sample
 * holds the key (and, for the writes, the value; otherwise an empty string
 * or no octets). get_key_value_w_key writes the key of the instance into
 * key, a library heap buffer large enough for it. */
#define DDS_BUILTIN_TYPES_DECLARE_KEY_OPERATIONS(TW_)                                                               \
    DDS_C_API DDS_InstanceHandle_t TW_##_register_instance_w_key(TW_ *self, const char *key);                       \
    DDS_C_API DDS_InstanceHandle_t TW_##_register_instance_w_key_w_timestamp(TW_ *self, const char *key,            \
                                                                             const DDS_Time_t *source_timestamp);   \
    DDS_C_API DDS_InstanceHandle_t TW_##_register_instance_w_key_w_params(TW_ *self, const char *key,               \
                                                                          DDS_WriteParams_t *params);               \
    DDS_C_API DDS_ReturnCode_t TW_##_unregister_instance_w_key(TW_ *self, const char *key,                          \
                                                               const DDS_InstanceHandle_t *handle);                 \
    DDS_C_API DDS_ReturnCode_t TW_##_unregister_instance_w_key_w_timestamp(                                         \
        TW_ *self, const char *key, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp);        \
    DDS_C_API DDS_ReturnCode_t TW_##_unregister_instance_w_key_w_params(TW_ *self, const char *key,                 \
                                                                        DDS_WriteParams_t *params);                 \
    DDS_C_API DDS_ReturnCode_t TW_##_dispose_w_key(TW_ *self, const char *key, const DDS_InstanceHandle_t *handle); \
    DDS_C_API DDS_ReturnCode_t TW_##_dispose_w_key_w_timestamp(                                                     \
        TW_ *self, const char *key, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp);        \
    DDS_C_API DDS_ReturnCode_t TW_##_dispose_w_key_w_params(TW_ *self, const char *key, DDS_WriteParams_t *params); \
    DDS_C_API DDS_InstanceHandle_t TW_##_lookup_instance_w_key(TW_ *self, const char *key);                         \
    DDS_C_API DDS_ReturnCode_t TW_##_get_key_value_w_key(TW_ *self, char *key, const DDS_InstanceHandle_t *handle);

DDS_BUILTIN_TYPES_DECLARE_KEY_OPERATIONS(DDS_KeyedStringDataWriter)
DDS_BUILTIN_TYPES_DECLARE_KEY_OPERATIONS(DDS_KeyedOctetsDataWriter)

/* The keyed readers' key operations: get_key_value_w_key writes the key of
 * the instance into key, a library heap buffer large enough for it. */
#define DDS_BUILTIN_TYPES_DECLARE_READER_KEY_OPERATIONS(TR_)                                                        \
    DDS_C_API DDS_ReturnCode_t TR_##_get_key_value_w_key(TR_ *self, char *key, const DDS_InstanceHandle_t *handle); \
    DDS_C_API DDS_InstanceHandle_t TR_##_lookup_instance_w_key(TR_ *self, const char *key);

DDS_BUILTIN_TYPES_DECLARE_READER_KEY_OPERATIONS(DDS_KeyedStringDataReader)
DDS_BUILTIN_TYPES_DECLARE_READER_KEY_OPERATIONS(DDS_KeyedOctetsDataReader)

DDS_C_API DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter *self,
                                                                        const char *key, const char *str,
                                                                        const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_timestamp(DDS_KeyedStringDataWriter *self,
                                                                                    const char *key, const char *str,
                                                                                    const DDS_InstanceHandle_t *handle,
                                                                                    const DDS_Time_t *source_timestamp);
DDS_C_API DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_params(DDS_KeyedStringDataWriter *self,
                                                                                 const char *key, const char *str,
                                                                                 DDS_WriteParams_t *params);

DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key(DDS_KeyedOctetsDataWriter *self,
                                                                        const char *key, const DDS_Octet *octets,
                                                                        DDS_Long length,
                                                                        const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_timestamp(
    DDS_KeyedOctetsDataWriter *self, const char *key, const DDS_Octet *octets, DDS_Long length,
    const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp);
DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_params(DDS_KeyedOctetsDataWriter *self,
                                                                                 const char *key,
                                                                                 const DDS_Octet *octets,
                                                                                 DDS_Long length,
                                                                                 DDS_WriteParams_t *params);
DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key(DDS_KeyedOctetsDataWriter *self,
                                                                            const char *key, const DDS_OctetSeq *octets,
                                                                            const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_timestamp(
    DDS_KeyedOctetsDataWriter *self, const char *key, const DDS_OctetSeq *octets, const DDS_InstanceHandle_t *handle,
    const DDS_Time_t *source_timestamp);
DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_params(DDS_KeyedOctetsDataWriter *self,
                                                                                     const char *key,
                                                                                     const DDS_OctetSeq *octets,
                                                                                     DDS_WriteParams_t *params);

DDS_C_END_DECLS

#endif
