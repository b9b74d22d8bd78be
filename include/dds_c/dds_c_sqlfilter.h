/* The builtin content filters that this library implements itself: the SQL
 * filter (class names "DDSSQL" and "DDSSTRINGMATCH") and the priority filter
 * ("DDSPRIFLTR"), with the per-sample information a filter is given.
 *
 * SQL filter expressions compare members of the sample (x, pos.y, list[2],
 * u._d, color = 'RED'), literals, parameters %0 to %99 and the sample's
 * filter information (@priority, @sample_identity.writer_guid.value, or the
 * short names @py, @si.wg.v ...) with = <> < <= > >=, BETWEEN, LIKE, MATCH
 * and the NULL tests, joined by AND, OR, NOT and parentheses. A member that
 * is absent (an unset optional member, a union branch not selected, a
 * sequence element past the length, a NULL string) makes its comparison
 * unknown, which counts as false; "= NULL" holds exactly for such a member.
 *
 * Patterns of LIKE and MATCH (one matcher serves both): '%' matches any run
 * of characters and '_' one character (the SQL wildcards); '*' and '?' do
 * the same (the shell wildcards), and "[...]" matches one character of a
 * class ("[abc]", ranges "[a-z]", negation "[!a-z]" or "[^a-z]"). A ','
 * separates alternatives: the value matches when it matches one of them.
 * When the filter allows escaped characters (the default) a backslash makes
 * the next pattern character literal ("50\%", "a\,b").
 *
 * Values are compared by value: a signed member holding -1 is less than an
 * unsigned member holding 5, whatever their widths.
 *
 * A compiled filter is read-only while samples are evaluated: any number of
 * threads may evaluate with one compiled filter at once, each evaluation
 * keeping its working state on its own stack (and, for a serialized sample,
 * the deserialized sample in its own heap block). The sample and its
 * information are only read. */
#ifndef dds_c_sqlfilter_h
#define dds_c_sqlfilter_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

DDS_C_BEGIN_DECLS

/* ------------------------------------------------- filter sample information */

/* What a filter learns about a sample besides its data. */
typedef struct DDS_FilterSampleInfo {
    DDS_SampleIdentity_t related_sample_identity;
    DDS_GUID_t related_source_guid;
    DDS_GUID_t related_reader_guid;
    DDS_SampleIdentity_t sample_identity;
    DDS_GUID_t source_guid;
    DDS_Long priority;
} DDS_FilterSampleInfo;

/* Unknown identities, zero GUIDs, priority 0. */
extern DDS_C_API const DDS_FilterSampleInfo DDS_FILTERSAMPLEINFO_DEFAULT;

/* The builtin filter class names (DDS_SQLFILTER_NAME and the others) are
 * the exported constants of dds_c_qos_transport.h, recognised by address. */

/* ------------------------------------------------------------ SQL filter */

/* One operand of the filter program (opaque). */
struct DDS_SqlFilterSymbol;

/* Member-name resolution: the name is the span [start, end) of the
 * expression; context is the filter's own type description; the flag is 1
 * when the member is compared with NULL. */
typedef struct DDS_SqlFilterSymbol *(*DDS_SqlFilterSymbolLookupFnc)(const char *start, const char *end, void *context,
                                                                    int null_comparison);
typedef struct DDS_SqlFilterSymbol *(*DDS_SqlFilterEnumLookupFnc)(const char *start, const char *end,
                                                                  const struct DDS_SqlFilterSymbol *member);
typedef void (*DDS_SqlFilterSymbolFreeFnc)(struct DDS_SqlFilterSymbol *symbol);

/* Settings of the SQL filter's compiler (the filter data of its
 * registration). Compile writes the alignment defaults into it. */
typedef struct DDS_SqlFilterGeneratorQos {
    DDS_Long max_nodes;            /* at least 8 */
    DDS_Long nodes_increment;      /* at least 1 */
    DDS_Long max_labels;           /* at least 2 */
    DDS_Long labels_increment;     /* at least 1 */
    DDS_Long max_symbols;          /* at least 0 */
    DDS_Long symbols_increment;    /* at least 1 */
    DDS_Long initial_program_size; /* at least 0 */
    DDS_Long program_increment;    /* at least 8 */
    DDS_Long deserialize_sample;
    /* Alignments of the primitive classes: 1-byte, 2-byte, 4-byte, float,
     * double, 8-byte integers, long double, pointers; 0 means the default
     * (1, 2, 4, 4, 8, 8, 1, 8). Compile fills in the defaults; samples are
     * read in the generated-type layout whatever these hold. */
    DDS_UnsignedShort alignment[8];
    DDS_Long min_buffer_size;
    DDS_Boolean trim_to_size;
    DDS_SqlFilterSymbolLookupFnc symbol_lookup;
    DDS_SqlFilterEnumLookupFnc enum_lookup;
    DDS_SqlFilterSymbolFreeFnc symbol_free;
    DDS_Long character_encoding;    /* 0: UTF-8 */
    DDS_Long unicode_normalization; /* 0: none */
    DDS_Long escaped_characters;    /* non-zero: '\' escapes in patterns */
    DDS_Octet assignability[2];
} DDS_SqlFilterGeneratorQos;

extern DDS_C_API const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_DEFAULT;
extern DDS_C_API const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_MIN;

/* Error codes of the SQL filter's compiler (DDS_SqlFilter_getRetcodeString
 * names them). */
#define DDS_SQLFILTER_ERROR_SYNTAX (-1)
#define DDS_SQLFILTER_ERROR_TYPES_NOT_COMPATIBLE (-2)
#define DDS_SQLFILTER_ERROR_PARAM_EXHAUSTED (-3)
#define DDS_SQLFILTER_ERROR_LABEL_EXHAUSTED (-4)
#define DDS_SQLFILTER_ERROR_PARSE_EXHAUSTED (-5)
#define DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED (-6)
#define DDS_SQLFILTER_ERROR_UNKNOWN_PARAM (-7)
#define DDS_SQLFILTER_ERROR_COMPARISON_INVALID (-8)
#define DDS_SQLFILTER_ERROR_INVALID_LOOKUP (-9)
#define DDS_SQLFILTER_ERROR_INVALID_FREE (-10)
#define DDS_SQLFILTER_ERROR_INVALID_QOS (-11)
#define DDS_SQLFILTER_ERROR_INVALID_COMPILER (-12)
#define DDS_SQLFILTER_ERROR_INVALID_PARAMETER_STRING (-13)
#define DDS_SQLFILTER_ERROR_INVALID_EXPRESSION (-14)
#define DDS_SQLFILTER_ERROR_INVALID_SYMBOL (-15)
#define DDS_SQLFILTER_ERROR_INVALID_NODE (-16)
#define DDS_SQLFILTER_ERROR_EMPTY_EXPRESSION (-17)
#define DDS_SQLFILTER_ERROR_NO_TYPECODE (-18)
#define DDS_SQLFILTER_ERROR_INVALID_MEMORY_ACCESS (-19)
#define DDS_SQLFILTER_ERROR_OUT_OF_MEMORY (-20)

/* A compiled expression (opaque): its program and what it reads. */
struct DDS_SqlFilterCompiledData;

/* Compiles expression with its parameters (each one literal: a number, a
 * quoted string, TRUE, FALSE or NULL) against type_code. OK: *compiled_out
 * holds the new compiled filter. BAD_PARAMETER: no type code, or a literal
 * or index that does not fit its type. OUT_OF_RESOURCES: the parameters
 * could not be prepared. ERROR: any other compilation failure, logged with
 * its error code. type_class_name and old_compiled are not used. */
DDS_C_API DDS_ReturnCode_t DDS_SqlFilter_compile(void *filter_data, void **compiled_out, const char *expression,
                                                 const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                 const char *type_class_name, void *old_compiled);

/* TRUE when the sample with its information passes. The sample has the
 * in-memory layout of the generated type, the one the sample interpreter
 * gives it (dds_c_interpreter.h): a C record with natural alignment,
 * strings and wide strings as pointers, an optional member as a pointer to
 * its value, a sequence as its sequence record (contiguous or
 * discontiguous), an enumeration as a 32-bit value, and a union as its
 * discriminator followed by its cases overlaid. NULL compiled data gives
 * FALSE; a NULL sample makes every data member absent. filter_data is not
 * used. */
DDS_C_API DDS_Boolean DDS_SqlFilter_evaluate(void *filter_data, void *compiled, const void *sample,
                                             const DDS_FilterSampleInfo *sample_info);

/* The same for a sample held only in serialized form. serialized_sample is
 * the core's CDR stream (OVXCdrStream, core/cdr/CdrStream.h) positioned at
 * the sample's data, after the encapsulation header: XCDR1 or XCDR2 in
 * either byte order. The sample is deserialized with the sample interpreter
 * into a sample of the evaluation's own, then evaluated as above; the
 * stream is only read, through a copy. A program whose comparisons all read
 * one GUID of the information runs without deserializing (data members are
 * then absent). FALSE for NULL compiled data or stream and for data that
 * cannot be deserialized (logged). filter_data is not used. */
DDS_C_API DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(void *filter_data, void *compiled,
                                                         const void *serialized_sample,
                                                         const DDS_FilterSampleInfo *sample_info);

/* Releases a compiled filter; NULL does nothing. */
DDS_C_API void DDS_SqlFilter_finalize(void *filter_data, void *compiled);

/* Whether the compiled expression reads key members only (FALSE for NULL). */
DDS_C_API DDS_Boolean DDS_SqlFilter_query(void *filter_data, void *compiled);

/* The text of a compiler error code ("Unknown error" for others). */
DDS_C_API const char *DDS_SqlFilter_getRetcodeString(DDS_Long code);

/* The defaults of the member-lookup callbacks. */
DDS_C_API struct DDS_SqlFilterSymbol *DDS_SqlFilter_symbol_lookup(const char *start, const char *end, void *context,
                                                                  int null_comparison);
DDS_C_API struct DDS_SqlFilterSymbol *DDS_SqlFilter_enum_lookup(const char *start, const char *end,
                                                                const struct DDS_SqlFilterSymbol *member);
DDS_C_API void DDS_SqlFilter_symbol_free(struct DDS_SqlFilterSymbol *symbol);

/* ------------------------------------------------ writer-side SQL filtering */

/* A writer that filters for its readers keeps one state per writer
 * (writer_filter_data, made by DDS_SqlFilter_writerAttach). It filters only
 * for readers whose expression compares one and the same GUID of the sample
 * information in every comparison (for instance "@related_reader_guid.value
 * = &hex(...)"): a sample addressed to a GUID reaches exactly the readers
 * whose filter that GUID passes. The answer for each GUID value is cached
 * until a reader's filter changes or a reader goes. The caller serializes
 * the calls on one state. filter_data is the DDS_SqlFilterGeneratorQos of
 * the registration (NULL: the defaults). */

/* reader_allocation: four DDS_Long values (initial count, maximum count or
 * -1, increment, a further limit or -1) bounding the readers filtered and
 * the GUID values cached (NULL: unbounded). OK with the new state in
 * *writer_filter_data, or ERROR with NULL. */
DDS_C_API DDS_ReturnCode_t DDS_SqlFilter_writerAttach(void *filter_data, void **writer_filter_data,
                                                      void *reader_allocation);

/* Compiles the filter of the reader named by cookie (its first 16 bytes).
 * property: key_only_filter tells whether the filter reads key members
 * only; writer_side_filter_optimization whether the writer filters for this
 * reader. A reader compiled before with a filter the writer cannot apply
 * is forgotten. An expression that does not compile answers OK without
 * writer-side filtering; a failure after a successful compile (no room for
 * the reader, no memory) answers ERROR, also without. */
DDS_C_API DDS_ReturnCode_t DDS_SqlFilter_writerCompile(void *filter_data, void *writer_filter_data,
                                                       struct DDS_ExpressionProperty *property, const char *expression,
                                                       const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                       const char *type_class_name, const DDS_Cookie_t *cookie);

/* The cookies of the readers the sample passes, lent until
 * DDS_SqlFilter_writerReturnLoan and reused by the next evaluation; NULL on
 * an internal failure. Each passing reader is listed once. */
DDS_C_API struct DDS_CookieSeq *DDS_SqlFilter_writerEvaluate(void *filter_data, void *writer_filter_data,
                                                             const void *sample,
                                                             const DDS_FilterSampleInfo *sample_info);
/* The same for a sample held only in serialized form (the filters read no
 * sample data); NULL when the registration asks for no deserialization. */
DDS_C_API struct DDS_CookieSeq *DDS_SqlFilter_writerEvaluateOnSerialized(void *filter_data, void *writer_filter_data,
                                                                         const void *serialized_sample,
                                                                         const DDS_FilterSampleInfo *sample_info);
/* Gives back the cookies of an evaluation (length 0 afterwards). */
DDS_C_API void DDS_SqlFilter_writerReturnLoan(void *filter_data, void *writer_filter_data,
                                              struct DDS_CookieSeq *cookies);
/* Forgets one reader; an unknown cookie does nothing. */
DDS_C_API void DDS_SqlFilter_writerFinalize(void *filter_data, void *writer_filter_data, const DDS_Cookie_t *cookie);
/* Frees the whole state; NULL does nothing. */
DDS_C_API void DDS_SqlFilter_writerDetach(void *filter_data, void *writer_filter_data);

/* ------------------------------------------------------- priority filter */

/* A compiled priority expression (opaque). */
struct DDS_PriFilterProgram;

/* Compiles a priority expression ("( @priority >= 5 AND @priority < 10 )
 * OR @priority = 0": blank-separated words, keywords in any case, integer
 * constants in C notation). Frees old_compiled first. OK: *compiled_out
 * holds the program; ERROR: *compiled_out stays NULL. */
DDS_C_API DDS_ReturnCode_t DDS_PriFilter_compile(void *filter_data, void **compiled_out, const char *expression,
                                                 const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                 const char *type_class_name, void *old_compiled);

/* TRUE when the sample's priority passes; FALSE for NULL compiled data or
 * information. The sample is not read. */
DDS_C_API DDS_Boolean DDS_PriFilter_evaluate(void *filter_data, void *compiled, const void *sample,
                                             const DDS_FilterSampleInfo *sample_info);

/* Evaluates the program from *position (0: the whole expression) for the
 * priority, leaving in *position the index after the last comparison. */
DDS_C_API DDS_Boolean DDS_PriFilter_evaluateCompoundExpression(const struct DDS_PriFilterProgram *program,
                                                               DDS_Long *position, DDS_LongLong priority);

DDS_C_API void DDS_PriFilter_finalize(void *filter_data, void *compiled);

/* Always FALSE. */
DDS_C_API DDS_Boolean DDS_PriFilter_query(void *filter_data, void *compiled);

/* ------------------------------------------------ replication filter types */

/* Module DDS::Filter: what the synchronization filter selects. Each type is
 * an appendable struct without key. */
typedef struct DDS_Filter_Guid {
    DDS_Octet value[16];
} DDS_Filter_Guid;

typedef struct DDS_Filter_SeqNumber {
    DDS_Long high;
    DDS_UnsignedLong low;
} DDS_Filter_SeqNumber;

typedef struct DDS_Filter_SourceComponent {
    DDS_Filter_Guid source_virtual_guid;      /* a source writer */
    DDS_Filter_Guid selected_remote_provider; /* whose samples of it are taken */
    DDS_Filter_SeqNumber last_published_virtual_sn;
} DDS_Filter_SourceComponent;

DDS_SEQUENCE_DECLARE(DDS_Filter_GuidSeq, DDS_Filter_Guid, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_Filter_SeqNumberSeq, DDS_Filter_SeqNumber, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_Filter_SourceComponentSeq, DDS_Filter_SourceComponent, DDS_C_API)

typedef struct DDS_Filter_ReplicationFilter {
    char *user_filter; /* SQL expression on the data; empty for none */
    DDS_Filter_Guid self_guid;
    DDS_Filter_SourceComponentSeq source_components;
} DDS_Filter_ReplicationFilter;

DDS_SEQUENCE_DECLARE(DDS_Filter_ReplicationFilterSeq, DDS_Filter_ReplicationFilter, DDS_C_API)

/* The operations of each of the four types T. Samples serialize as an
 * encapsulation header and XCDR version 1 little-endian; XCDR1 and XCDR2
 * (plain or delimited) in either byte order are read. */
#define DDS_FILTER_TYPE_DECLARE(T)                                                                                    \
    DDS_C_API DDS_TypeCode *T##_get_typecode(void);                                                                   \
    DDS_C_API DDS_Boolean T##_initialize(T *sample);                                                                  \
    DDS_C_API DDS_Boolean T##_initialize_ex(T *sample, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory);   \
    DDS_C_API DDS_Boolean T##_initialize_w_params(T *sample, const DDS_TypeAllocationParams_t *params);               \
    DDS_C_API void T##_finalize(T *sample);                                                                           \
    DDS_C_API void T##_finalize_ex(T *sample, DDS_Boolean delete_pointers);                                           \
    DDS_C_API void T##_finalize_w_params(T *sample, const DDS_TypeDeallocationParams_t *params);                      \
    DDS_C_API DDS_Boolean T##_finalize_w_return(T *sample);                                                           \
    DDS_C_API void T##_finalize_optional_members(T *sample, DDS_Boolean delete_pointers);                             \
    DDS_C_API DDS_Boolean T##_copy(T *dst, const T *src);                                                             \
    DDS_C_API DDS_Boolean T##PluginSupport_copy_data(T *dst, const T *src);                                           \
    DDS_C_API DDS_Boolean T##Plugin_copy_sample(void *endpoint_data, T *dst, const T *src);                           \
    DDS_C_API T *T##PluginSupport_create_data(void);                                                                  \
    DDS_C_API T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers);                                      \
    DDS_C_API T *T##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);                     \
    DDS_C_API void T##PluginSupport_destroy_data(T *sample);                                                          \
    DDS_C_API void T##PluginSupport_destroy_data_ex(T *sample, DDS_Boolean delete_pointers);                          \
    DDS_C_API void T##PluginSupport_destroy_data_w_params(T *sample, const DDS_TypeDeallocationParams_t *params);     \
    DDS_C_API DDS_Boolean T##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,                \
                                                               const T *sample, DDS_Short representation);            \
    DDS_C_API DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, const T *sample); \
    DDS_C_API DDS_Boolean T##Plugin_deserialize_from_cdr_buffer(T *sample, const char *buffer,                        \
                                                                DDS_UnsignedLong length);                             \
    DDS_C_API DDS_Long T##Plugin_get_key_kind(void);                                                                  \
    /* The largest serialized size (2147482623 when unbounded). */                                                    \
    DDS_C_API DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size(                                              \
        void *endpoint_data, DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id,                   \
        DDS_UnsignedLong current_alignment);                                                                          \
    /* The largest serialized key as the sample interpreter writes it (without key                                    \
     * members, the whole sample), or 2147482623 when unbounded; for the key hash,                                    \
     * without the encapsulation header. */                                                                           \
    DDS_C_API DDS_UnsignedLong T##Plugin_get_serialized_key_max_size(                                                 \
        void *endpoint_data, DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id,                   \
        DDS_UnsignedLong current_alignment);                                                                          \
    DDS_C_API DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash(                                     \
        void *endpoint_data, DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);                 \
    /* The sample interpreter's programs of the type, from the type-code factory's                                    \
     * cache: one reference, given back with                                                                          \
     * DDS_TypeCodeFactory_remove_programs_from_global_list. NULL on failure. */                                      \
    DDS_C_API struct OVXXCdrInterpreterPrograms *T##Plugin_get_programs(void);                                        \
    /* Prints the sample, one member a line, to the log output. */                                                    \
    DDS_C_API void T##PluginSupport_print_data(const T *sample, const char *desc, DDS_UnsignedLong indent);           \
    /* The sample as text in the property's format, through a dynamic-data object of                                  \
     * the type: BAD_PARAMETER for a NULL sample, size or property; ERROR when it                                     \
     * cannot be serialized; else the formatter's code (a string too small gets                                       \
     * BAD_PARAMETER and *str_size the size needed). */                                                               \
    DDS_C_API DDS_ReturnCode_t T##Plugin_data_to_string(const T *sample, char *str, DDS_UnsignedLong *str_size,       \
                                                        const DDS_PrintFormatProperty *property);                     \
    /* The type has no key: reads the whole sample from stream (the core's CDR stream,                                \
     * OVXCdrStream, at the sample or, with deserialize_encapsulation, at its                                         \
     * header) into *sample, an initialized sample. drop_sample and the QoS are not                                   \
     * used. */                                                                                                       \
    DDS_C_API DDS_Boolean T##Plugin_deserialize_key(void *endpoint_data, T **sample, DDS_Boolean *drop_sample,        \
                                                    void *stream, DDS_Boolean deserialize_encapsulation,              \
                                                    DDS_Boolean deserialize_key, void *endpoint_plugin_qos);          \
    /* The sample interpreter's access record of the type (version 1, the size of T). */                              \
    DDS_C_API struct OVXXCdrSampleAccessInfo *T##_get_sample_access_info(void);                                       \
    /* The type's plug-in information: its initialize_ex and finalize_w_return. */                                    \
    DDS_C_API struct OVXXCdrTypePluginInfo *T##_get_type_plugin_info(void);

struct OVXXCdrTypePluginInfo;

DDS_C_BEGIN_DECLS
DDS_FILTER_TYPE_DECLARE(DDS_Filter_Guid)
DDS_FILTER_TYPE_DECLARE(DDS_Filter_SeqNumber)
DDS_FILTER_TYPE_DECLARE(DDS_Filter_SourceComponent)
DDS_FILTER_TYPE_DECLARE(DDS_Filter_ReplicationFilter)
DDS_C_END_DECLS

/* -------------------------------------------------- synchronization filter */

/* The synchronization filter ("DDSSyncFilter"). Its expression is the
 * Base64 text of a serialized DDS_Filter_ReplicationFilter (made by
 * DDS_SyncFilter_encodeReplicationFilter). A sample passes when its source
 * is not self_guid; when it has a related source, some component names its
 * writer as source, that related source as provider and an older last
 * published sequence number; when its writer is a listed source without a
 * related source, some component of that source has an older last
 * published sequence number; and, last, when user_filter (an SQL
 * expression) is empty or the sample passes it. */
#define DDS_SYNCFILTER_NAME "DDSSyncFilter"

DDS_C_BEGIN_DECLS

/* A new Base64 string (free with DDS_String_free), or NULL. */
DDS_C_API char *DDS_SyncFilter_encodeReplicationFilter(const DDS_Filter_ReplicationFilter *filter);
/* TRUE when the expression was read into filter (an initialized sample). */
DDS_C_API DDS_Boolean DDS_SyncFilter_decodeReplicationFilter(DDS_Filter_ReplicationFilter *filter,
                                                             const char *expression);

/* filter_data is the DDS_SqlFilterGeneratorQos the user filter is compiled
 * with (NULL: the defaults). The parameters and the type code go to the
 * user filter's compilation. Frees old_compiled first. */
DDS_C_API DDS_ReturnCode_t DDS_SyncFilter_compile(void *filter_data, void **compiled_out, const char *expression,
                                                  const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                  const char *type_class_name, void *old_compiled);
DDS_C_API DDS_Boolean DDS_SyncFilter_evaluate(void *filter_data, void *compiled, const void *sample,
                                              const DDS_FilterSampleInfo *sample_info);
/* For a sample held only in serialized form (the core's CDR stream, as
 * DDS_SqlFilter_evaluateOnSerialized takes it): the source tests as above,
 * then the user filter on the serialized sample; the stream is not read
 * when no user filter is set. */
DDS_C_API DDS_Boolean DDS_SyncFilter_evaluateOnSerialized(void *filter_data, void *compiled,
                                                          const void *serialized_sample,
                                                          const DDS_FilterSampleInfo *sample_info);
DDS_C_API void DDS_SyncFilter_filterFinalize(void *filter_data, void *compiled);
/* Always FALSE. */
DDS_C_API DDS_Boolean DDS_SyncFilter_query(void *filter_data, void *compiled);
/* TRUE when a source component accepts the sample (from_source: without
 * testing the provider). */
DDS_C_API DDS_Boolean DDS_SyncFilter_isSampleFromSourceOrSelectedProvider(const DDS_Filter_ReplicationFilter *filter,
                                                                          const DDS_FilterSampleInfo *sample_info,
                                                                          DDS_Boolean from_source);

DDS_C_END_DECLS

/* ------------------------------------------------------- log templates */

extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_COMPILER_ERROR_ds;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_PARAMETER_STRING_ERROR_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_GRAMMER_SYNTAX_ERROR_d;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_MEMBER_NOT_FOUND_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_INDEX_OUT_OF_RANGE_d;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_SEQLENGTH_INVALID_dd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_UNION_STRUCT_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_CANT_CMP_NULL_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_PRIMITIVE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_ENUM_s;

DDS_C_END_DECLS

#endif
