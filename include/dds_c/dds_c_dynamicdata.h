/* Dynamic data: one sample of a type known only at run time, read and
 * changed member by member through its type code, copied, compared,
 * rendered as text, XML or JSON, read from JSON and converted to and from
 * CDR buffers.
 *
 * Members are named by a name, by an id, or by a path ("a.b[2].c"). Ids:
 * structures number their members 1, 2, ... over the whole inheritance
 * chain, root base first; unions use branch labels; sequences and arrays
 * use position + 1. Id 0 (DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) means "by
 * name". Path indexes count from 0, or from 1 after
 * DDS_DynamicData_one_based_indexing. */
#ifndef dds_c_dynamicdata_h
#define dds_c_dynamicdata_h

#include <stdio.h>

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/generic/dds_c_data_TDataReader.h"
#include "dds_c/generic/dds_c_data_TDataWriter.h"

DDS_C_BEGIN_DECLS

struct DDS_DynamicData2;

/* The handle: the object behind it, NULL when it holds none. */
typedef struct DDS_DynamicData {
    struct DDS_DynamicData2 *_impl;
} DDS_DynamicData;

typedef DDS_Long DDS_DynamicDataMemberId;
#define DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED 0

typedef struct DDS_DynamicDataObjectProperty {
    DDS_Long buffer_initial_size;
    DDS_Long buffer_max_size;
    DDS_Long buffer_max_size_increment;
    DDS_Boolean reserved_flag;
    DDS_Long string_encoding_kind;
    DDS_Boolean one_based_indexing;
} DDS_DynamicDataObjectProperty;

/* {0, -1, 1024, TRUE, 1, FALSE} */
extern DDS_C_API const DDS_DynamicDataObjectProperty DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;

typedef struct DDS_DynamicDataObjectInfo {
    DDS_UnsignedLong member_count;
    DDS_UnsignedLong stored_size;
    DDS_Long reserved_int;
    DDS_Boolean reserved_bool;
} DDS_DynamicDataObjectInfo;

typedef struct DDS_DynamicDataMemberInfo {
    DDS_DynamicDataMemberId member_id;
    const char *member_name;
    DDS_Boolean member_exists;
    DDS_TCKind member_kind;
    /* Strings: the length; sequences: the length; arrays: the element
     * count; other kinds 1. */
    DDS_UnsignedLong element_count;
    /* Sequences and arrays: the element kind; other kinds DDS_TK_NULL. */
    DDS_TCKind element_kind;
} DDS_DynamicDataMemberInfo;

/* ---- Objects ----------------------------------------------------------- */

DDS_C_API DDS_DynamicData *DDS_DynamicData_new(const DDS_TypeCode *type, const DDS_DynamicDataObjectProperty *property);
DDS_C_API void DDS_DynamicData_delete(DDS_DynamicData *self);
DDS_C_API DDS_Boolean DDS_DynamicData_initialize(DDS_DynamicData *self, const DDS_TypeCode *type,
                                                 const DDS_DynamicDataObjectProperty *property);
DDS_C_API DDS_Boolean DDS_DynamicData_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                                    const DDS_DynamicDataObjectProperty *property);
DDS_C_API void DDS_DynamicData_finalize(DDS_DynamicData *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_bind_type(DDS_DynamicData *self, const DDS_TypeCode *type);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_unbind_type(DDS_DynamicData *self);
DDS_C_API const DDS_TypeCode *DDS_DynamicData_get_type(const DDS_DynamicData *self);
DDS_C_API DDS_TCKind DDS_DynamicData_get_type_kind(const DDS_DynamicData *self);
DDS_C_API DDS_Boolean DDS_DynamicData_is_bound(const DDS_DynamicData *self);
DDS_C_API DDS_Boolean DDS_DynamicData_is_valid(const DDS_DynamicData *self);
DDS_C_API DDS_Boolean DDS_DynamicData_is_native_format(const DDS_DynamicData *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_info(const DDS_DynamicData *self, DDS_DynamicDataObjectInfo *info_out);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_string_encoding_kind(const DDS_DynamicData *self, DDS_Long *kind_out);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_one_based_indexing(DDS_DynamicData *self, DDS_Boolean enable);

/* ---- Member lookup and information -------------------------------------- */

DDS_C_API DDS_UnsignedLong DDS_DynamicData_get_member_count(const DDS_DynamicData *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_member_info(const DDS_DynamicData *self, DDS_DynamicDataMemberInfo *info,
                                                           const char *member_name, DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_member_info_by_index(const DDS_DynamicData *self,
                                                                    DDS_DynamicDataMemberInfo *info,
                                                                    DDS_UnsignedLong index);
/* Whether the member currently holds a value. */
DDS_C_API DDS_Boolean DDS_DynamicData_member_exists(const DDS_DynamicData *self, const char *member_name,
                                                    DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_Boolean DDS_DynamicData_member_exists_in_type(const DDS_DynamicData *self, const char *member_name,
                                                            DDS_DynamicDataMemberId member_id);
/* The member's type code, owned by the object's type. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_member_type(const DDS_DynamicData *self, const DDS_TypeCode **type_out,
                                                           const char *member_name, DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_is_member_key(const DDS_DynamicData *self, DDS_Boolean *is_key_out,
                                                         const char *member_name, DDS_DynamicDataMemberId member_id);
/* Members have no alternative representations: both answer 0 whatever
 * they are given. */
DDS_C_API DDS_UnsignedLong DDS_DynamicData_get_member_representation_count(const DDS_DynamicData *self,
                                                                           const char *member_name,
                                                                           DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_member_representation_info(const DDS_DynamicData *self,
                                                                          DDS_DynamicDataMemberInfo *info,
                                                                          const char *member_name,
                                                                          DDS_DynamicDataMemberId member_id,
                                                                          DDS_UnsignedLong representation_index);

/* ---- Typed get and set --------------------------------------------------- */

#define DDS_DYNAMICDATA_DECLARE_PRIMITIVE(NAME, T)                                                                     \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_##NAME(const DDS_DynamicData *self, T *value_out,                   \
                                                          const char *member_name, DDS_DynamicDataMemberId member_id); \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_##NAME(DDS_DynamicData *self, const char *member_name,              \
                                                          DDS_DynamicDataMemberId member_id, T value);                 \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_array(const DDS_DynamicData *self, T *array,               \
                                                                  DDS_UnsignedLong *length, const char *member_name,   \
                                                                  DDS_DynamicDataMemberId member_id);                  \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_array(DDS_DynamicData *self, const char *member_name,      \
                                                                  DDS_DynamicDataMemberId member_id,                   \
                                                                  DDS_UnsignedLong length, const T *array);

DDS_DYNAMICDATA_DECLARE_PRIMITIVE(boolean, DDS_Boolean)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(char, DDS_Char)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(wchar, DDS_Wchar)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(octet, DDS_Octet)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(int8, DDS_Int8)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(uint8, DDS_UInt8)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(short, DDS_Short)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(ushort, DDS_UnsignedShort)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(long, DDS_Long)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(ulong, DDS_UnsignedLong)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(longlong, DDS_LongLong)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(ulonglong, DDS_UnsignedLongLong)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(float, DDS_Float)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(double, DDS_Double)
DDS_DYNAMICDATA_DECLARE_PRIMITIVE(longdouble, DDS_LongDouble)

#define DDS_DYNAMICDATA_DECLARE_SEQ(NAME, SEQ)                                                                  \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_seq(                                                \
        const DDS_DynamicData *self, SEQ *seq, const char *member_name, DDS_DynamicDataMemberId member_id);     \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_seq(DDS_DynamicData *self, const char *member_name, \
                                                                DDS_DynamicDataMemberId member_id, const SEQ *seq);

DDS_DYNAMICDATA_DECLARE_SEQ(boolean, DDS_BooleanSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(char, DDS_CharSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(wchar, DDS_WcharSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(octet, DDS_OctetSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(int8, DDS_Int8Seq)
DDS_DYNAMICDATA_DECLARE_SEQ(uint8, DDS_UInt8Seq)
DDS_DYNAMICDATA_DECLARE_SEQ(short, DDS_ShortSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(ushort, DDS_UnsignedShortSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(long, DDS_LongSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(ulong, DDS_UnsignedLongSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(longlong, DDS_LongLongSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(ulonglong, DDS_UnsignedLongLongSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(float, DDS_FloatSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(double, DDS_DoubleSeq)
DDS_DYNAMICDATA_DECLARE_SEQ(longdouble, DDS_LongDoubleSeq)

/* The _java forms let a signed accessor reach the unsigned kind of its width
 * (for elements, also the unsigned kind of a collection member). */
#define DDS_DYNAMICDATA_DECLARE_JAVA_COLLECTIONS(NAME, T, SEQ)                                                         \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_array_java(                                                \
        const DDS_DynamicData *self, T *array, DDS_UnsignedLong *length, const char *member_name,                      \
        DDS_DynamicDataMemberId member_id);                                                                            \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_array_java(DDS_DynamicData *self, const char *member_name, \
                                                                       DDS_DynamicDataMemberId member_id,              \
                                                                       DDS_UnsignedLong length, const T *array);       \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_seq_java(                                                  \
        const DDS_DynamicData *self, SEQ *seq, const char *member_name, DDS_DynamicDataMemberId member_id);            \
    DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_seq_java(                                                  \
        DDS_DynamicData *self, const char *member_name, DDS_DynamicDataMemberId member_id, const SEQ *seq);

DDS_DYNAMICDATA_DECLARE_JAVA_COLLECTIONS(short, DDS_Short, DDS_ShortSeq)
DDS_DYNAMICDATA_DECLARE_JAVA_COLLECTIONS(long, DDS_Long, DDS_LongSeq)
DDS_DYNAMICDATA_DECLARE_JAVA_COLLECTIONS(longlong, DDS_LongLong, DDS_LongLongSeq)
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_wchar_array_java(const DDS_DynamicData *self, DDS_Wchar *array,
                                                                DDS_UnsignedLong *length, const char *member_name,
                                                                DDS_DynamicDataMemberId member_id);

DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_short_java(const DDS_DynamicData *self, DDS_Short *value_out,
                                                          const char *member_name, DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_short_java(DDS_DynamicData *self, const char *member_name,
                                                          DDS_DynamicDataMemberId member_id, DDS_Short value);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_long_java(const DDS_DynamicData *self, DDS_Long *value_out,
                                                         const char *member_name, DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_long_java(DDS_DynamicData *self, const char *member_name,
                                                         DDS_DynamicDataMemberId member_id, DDS_Long value);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_longlong_java(const DDS_DynamicData *self, DDS_LongLong *value_out,
                                                             const char *member_name,
                                                             DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_longlong_java(DDS_DynamicData *self, const char *member_name,
                                                             DDS_DynamicDataMemberId member_id, DDS_LongLong value);

/* Strings. *value NULL: a new string of the core heap is returned (the
 * caller frees it with DDS_String_free / DDS_Wstring_free); otherwise
 * *size is the capacity in characters with the terminator, and receives the
 * size needed (DDS_RETCODE_PRECONDITION_NOT_MET when it does not fit). A
 * NULL string set stores ""; a NULL wide string is refused. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_string(const DDS_DynamicData *self, char **value, DDS_UnsignedLong *size,
                                                      const char *member_name, DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_string(DDS_DynamicData *self, const char *member_name,
                                                      DDS_DynamicDataMemberId member_id, const char *value);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_wstring(const DDS_DynamicData *self, DDS_Wchar **value,
                                                       DDS_UnsignedLong *size, const char *member_name,
                                                       DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_wstring(DDS_DynamicData *self, const char *member_name,
                                                       DDS_DynamicDataMemberId member_id, const DDS_Wchar *value);

/* ---- Nested members ------------------------------------------------------ */

/* Binds value_out (an object of its own handle, without a bound member) to
 * the member: reads and writes through value_out reach the member in place
 * until DDS_DynamicData_unbind_complex_member. While bound, self refuses
 * every change. An absent optional member is created. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_bind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value_out,
                                                               const char *member_name,
                                                               DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value);
/* Copies the member, with its type, into value_out. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_complex_member(const DDS_DynamicData *self, DDS_DynamicData *value_out,
                                                              const char *member_name,
                                                              DDS_DynamicDataMemberId member_id);
/* Copies value (of the member's type) into the member. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_complex_member(DDS_DynamicData *self, const char *member_name,
                                                              DDS_DynamicDataMemberId member_id,
                                                              const DDS_DynamicData *value);

/* ---- Clearing and union discriminators ----------------------------------- */

DDS_C_API DDS_ReturnCode_t DDS_DynamicData_clear_member(DDS_DynamicData *self, const char *member_name,
                                                        DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_clear_optional_member(DDS_DynamicData *self, const char *member_name,
                                                                 DDS_DynamicDataMemberId member_id);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_clear_all_members(DDS_DynamicData *self);
/* Every member that is not a key back to its default. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_clear_nonkey_members(DDS_DynamicData *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_compact(DDS_DynamicData *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_discriminator(DDS_DynamicData *self, DDS_Long discriminator);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_discriminator(const DDS_DynamicData *self, DDS_Long *discriminator_out);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_discriminator_info(const DDS_DynamicData *self,
                                                                  DDS_DynamicDataMemberInfo *info);

/* ---- Copy, equality, printing --------------------------------------------- */

DDS_C_API DDS_ReturnCode_t DDS_DynamicData_copy(DDS_DynamicData *self, const DDS_DynamicData *src);
DDS_C_API DDS_Boolean DDS_DynamicData_equal(const DDS_DynamicData *self, const DDS_DynamicData *other);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_print(const DDS_DynamicData *self, FILE *fp, DDS_Long indent);
/* *str_size: capacity in, size needed (with the NUL) out when it does not
 * fit (DDS_RETCODE_OUT_OF_RESOURCES; with str NULL a size query, OK). */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_to_string(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                                     const DDS_PrintFormatProperty *property);

DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_print(const DDS_DynamicData *self, FILE *fp, DDS_Long indent);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_print_xml(const DDS_DynamicData *self, FILE *fp, DDS_Long indent);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_print_json(const DDS_DynamicData *self, FILE *fp, DDS_Long indent);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_params(const DDS_DynamicData *self,
                                                                   struct OVXXMLSaveContext *dst,
                                                                   const DDS_PrintFormat *print_format);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format(const DDS_DynamicData *self, char *str,
                                                                       DDS_UnsignedLong *str_size,
                                                                       const DDS_PrintFormat *print_format);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string(const DDS_DynamicData *self, char *str,
                                                              DDS_UnsignedLong *str_size, DDS_Long indent);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_to_xml(const DDS_DynamicData *self, char *str,
                                                           DDS_UnsignedLong *str_size, DDS_Long indent);
/* One member per line, indented by indent levels. For the whole sample on
 * one line, call DDS_DynamicData_to_string with a print-format property of
 * kind DDS_JSON_PRINT_FORMAT and pretty_print DDS_BOOLEAN_FALSE. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_to_json(const DDS_DynamicData *self, char *str,
                                                            DDS_UnsignedLong *str_size, DDS_Long indent);

/* ---- JSON input ------------------------------------------------------------- */

/* Sets the members that the JSON object names (a union's discriminator is
 * "$discriminator"). The text must be exactly one JSON value (RFC 8259),
 * nothing but white space after it; an empty text gives
 * DDS_RETCODE_PRECONDITION_NOT_MET, any other text that is not JSON
 * DDS_RETCODE_BAD_PARAMETER. On failure the object is left as it was. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json(DDS_DynamicData *self, const char *str);

/* Properties of JSON input: checked as the properties of a dynamic-data
 * object (DDS_RETCODE_BAD_PARAMETER when one is not valid). */
typedef struct DDS_DynamicDataJsonParserProperties_t {
    DDS_DynamicDataObjectProperty dynamic_data_property;
    DDS_DynamicDataObjectProperty nested_dynamic_data_property;
} DDS_DynamicDataJsonParserProperties_t;

/* Both blocks DDS_DYNAMIC_DATA_PROPERTY_DEFAULT. */
extern DDS_C_API const DDS_DynamicDataJsonParserProperties_t DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT;

/* As from_json with the first length characters of str (no NUL among
 * them); properties may be NULL. */
DDS_C_API DDS_ReturnCode_t
DDS_DynamicDataFormatter_from_json_w_params(DDS_DynamicData *self, const char *str, DDS_UnsignedLong length,
                                            const DDS_DynamicDataJsonParserProperties_t *properties);

/* JSON only: any other kind gives DDS_RETCODE_UNSUPPORTED. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_from_string(DDS_DynamicData *self, const char *str,
                                                       DDS_PrintFormatKind format_kind);

/* ---- CDR ------------------------------------------------------------------- */

/* buffer NULL: *length receives the size needed; otherwise *length is the
 * capacity in and the bytes written out, and a buffer below the size
 * needed fails with DDS_RETCODE_ERROR, *length unchanged. The
 * representation must be one the type allows (DDS_RETCODE_BAD_PARAMETER
 * otherwise): XCDR writes CDR (PL_CDR for mutable types), XCDR2 writes
 * CDR2, in the host's byte order; automatic is XCDR2 for a type that allows
 * only XCDR2, else XCDR. An object bound to a sequence or array member
 * refuses every conversion with DDS_RETCODE_PRECONDITION_NOT_MET. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer(const DDS_DynamicData *self, char *buffer,
                                                         DDS_UnsignedLong *length);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer_ex(const DDS_DynamicData *self, char *buffer,
                                                            DDS_UnsignedLong *length, DDS_Short representation);
/* Reads a whole payload (4-byte encapsulation header first; any identifier
 * of the XCDR and XCDR2 families, either byte order). On failure the
 * object keeps its previous contents. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_from_cdr_buffer(DDS_DynamicData *self, const char *buffer,
                                                           DDS_UnsignedLong length);
/* Bytes the sample takes with the given encapsulation, header excluded;
 * 0xFFFFFFFF on failure. */
DDS_C_API DDS_UnsignedLong DDS_DynamicData_get_serialized_size(const DDS_DynamicData *self,
                                                               DDS_UnsignedShort encapsulation_id);

/* CDR form. set_cdr_buffer makes the object hold a serialized sample of its
 * type (4-byte encapsulation header first, a known identifier; shorter or
 * unknown buffers are refused with DDS_RETCODE_BAD_PARAMETER) in place of
 * its values, which are released. The caller keeps the buffer and keeps it
 * alive and unchanged while the object holds it; the object never frees
 * it. In CDR form the object converts (to_cdr_buffer copies the buffer when
 * the requested representation is of its header's family,
 * get_serialized_size is its length without header) but every operation
 * that reads or changes values answers DDS_RETCODE_PRECONDITION_NOT_MET,
 * from_cdr_buffer among them: fill a second object from get_cdr_buffer's
 * result to read the values. bind_type or unbind_type ends CDR form.
 * get_cdr_buffer returns the buffer and its length (NULL for an object not
 * in CDR form). is_native_format is the opposite of is_cdr. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_cdr_buffer(DDS_DynamicData *self, const char *buffer,
                                                          DDS_UnsignedLong length);
DDS_C_API const char *DDS_DynamicData_get_cdr_buffer(const DDS_DynamicData *self, DDS_UnsignedLong *size);
DDS_C_API DDS_Boolean DDS_DynamicData_is_cdr(const DDS_DynamicData *self);
/* Always FALSE. */
DDS_C_API DDS_Boolean DDS_DynamicData_is_zero_copy_supported(const DDS_DynamicData *self);

/* Buffers. The values of an object stay in the library's heap (strings,
 * sequences and optional members are blocks of their own, which no fixed
 * block can hold), so set_buffer does not move them: it checks the
 * caller's block as the object would use it, from its first address
 * aligned to 8 (DDS_RETCODE_OUT_OF_RESOURCES when what is left cannot hold
 * the sample's fixed part) and records its usable size, which
 * get_buffer_size reports; the block is never written nor freed. storage
 * and size are both given or both absent (NULL, 0: forget the block);
 * otherwise, and for an object with a bound member, bound, or lent by a
 * reader, DDS_RETCODE_PRECONDITION_NOT_MET. get_buffer_size is the CDR
 * buffer's length in CDR form, else the recorded block's usable size, else
 * the size of the sample's fixed part. get_estimated_max_buffer_size gives
 * a block size that set_buffer accepts for any sample of the type: the
 * largest XCDR2 body (2147482623 for unbounded types) or the fixed part,
 * whichever is larger, plus the alignment; objects in CDR form or without
 * type answer DDS_RETCODE_PRECONDITION_NOT_MET. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_set_buffer(DDS_DynamicData *self, DDS_Octet *storage, DDS_Long size);
DDS_C_API DDS_UnsignedLong DDS_DynamicData_get_buffer_size(const DDS_DynamicData *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_estimated_max_buffer_size(const DDS_DynamicData *self,
                                                                         DDS_UnsignedLong *size);
/* Always DDS_RETCODE_UNSUPPORTED: use the CDR buffer operations. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_to_stream(const DDS_DynamicData *self, char *buffer,
                                                     DDS_UnsignedLong *length);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_from_stream(DDS_DynamicData *self, const char *buffer,
                                                       DDS_UnsignedLong length);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_to_key_stream(const DDS_DynamicData *self, char *buffer,
                                                         DDS_UnsignedLong *length);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_from_key_streamI(DDS_DynamicData *self, const char *buffer,
                                                            DDS_UnsignedLong length);

/* Always 0. */
DDS_C_API DDS_UnsignedLong DDS_DynamicData_get_hashcodeI(const DDS_DynamicData *self);
/* Values are never kept as one serialized buffer: always
 * DDS_RETCODE_UNSUPPORTED, with *buffer NULL and *length 0 when given. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_loan_serialized_bufferI(DDS_DynamicData *self, char **buffer,
                                                                   DDS_UnsignedLong *length);
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_get_serialized_member(const DDS_DynamicData *self, const char *member_name,
                                                                 DDS_DynamicDataMemberId member_id, char *buffer,
                                                                 DDS_UnsignedLong *length);
/* Values grow in the library's heap as they need: nothing to do,
 * DDS_RETCODE_OK (DDS_RETCODE_BAD_PARAMETER for a NULL object). */
DDS_C_API DDS_ReturnCode_t DDS_DynamicData_ensure_buffer_size(DDS_DynamicData *self, DDS_UnsignedLong size);

/* ---- Sequences ----------------------------------------------------------------- */

/* Every slot of a buffer the sequence makes holds an object of its own,
 * without type until a copy gives it one; releasing the buffer deletes
 * them. Copies take the source's type and values (a sample in CDR form is
 * copied as its bytes). */
DDS_SEQUENCE_DECLARE(DDS_DynamicDataSeq, DDS_DynamicData, DDS_C_API)

/* ---- Type support ------------------------------------------------------------ */

/* How the samples of a dynamic-data type are serialized. max_size_serialized
 * must be -1 (no limit) or at least 2. keep_serialized: readers keep each
 * received sample in CDR form (DDS_DynamicData_get_cdr_buffer gives its
 * bytes) instead of reading its values. reserved_size, initial_size_serialized
 * and trim_memory_on_deserialize are carried but change nothing here. */
typedef struct DDS_DynamicDataTypeSerializationProperty {
    DDS_Long reserved_size;
    DDS_Long max_size_serialized;
    DDS_Long initial_size_serialized;
    DDS_Boolean trim_memory_on_deserialize;
    DDS_Boolean keep_serialized;
} DDS_DynamicDataTypeSerializationProperty;

typedef struct DDS_DynamicDataTypeSupportProperty {
    /* The property of every sample the type support and its endpoints make. */
    DDS_DynamicDataObjectProperty data;
    DDS_DynamicDataTypeSerializationProperty serialization;
} DDS_DynamicDataTypeSupportProperty;

/* DDS_DYNAMIC_DATA_PROPERTY_DEFAULT, then {0, -1, -1, FALSE, FALSE}. */
extern DDS_C_API const DDS_DynamicDataTypeSupportProperty DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;

/* The endpoint type name of every writer and reader of a type registered
 * through a dynamic-data type support, whatever its registered name. */
extern DDS_C_API const char *const DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME;

struct PRESTypePlugin;
struct DDS_DynamicData2PluginSupport;
typedef struct DDS_DynamicDataTypeSupportImpl DDS_DynamicDataTypeSupport;

/* A type known by its type code, prepared once, registered with any
 * number of participants under any names, and the maker of its samples.
 * NULL for a NULL type or property, a property that fails its checks, or a
 * type no sample can be made of. Delete it after it is unregistered
 * everywhere. */
DDS_C_API DDS_DynamicDataTypeSupport *DDS_DynamicDataTypeSupport_new(const DDS_TypeCode *type,
                                                                     const DDS_DynamicDataTypeSupportProperty *props);
DDS_C_API void DDS_DynamicDataTypeSupport_delete(DDS_DynamicDataTypeSupport *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_register_type(DDS_DynamicDataTypeSupport *self,
                                                                    DDS_DomainParticipant *participant,
                                                                    const char *type_name);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_unregister_type(DDS_DynamicDataTypeSupport *self,
                                                                      DDS_DomainParticipant *participant,
                                                                      const char *type_name);
/* The type's own name and type code (owned by the type support). */
DDS_C_API const char *DDS_DynamicDataTypeSupport_get_type_name(const DDS_DynamicDataTypeSupport *self);
DDS_C_API const DDS_TypeCode *DDS_DynamicDataTypeSupport_get_data_type(const DDS_DynamicDataTypeSupport *self);
DDS_C_API struct DDS_DynamicData2PluginSupport *DDS_DynamicDataTypeSupport_get_registration_data(
    const DDS_DynamicDataTypeSupport *self);
/* A new sample of the type, deleted with delete_data; create_data answers
 * a NULL self with NULL silently, create_data_ex logs it. */
DDS_C_API DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data(DDS_DynamicDataTypeSupport *self);
DDS_C_API DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data_ex(DDS_DynamicDataTypeSupport *self);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data(DDS_DynamicDataTypeSupport *self,
                                                                  DDS_DynamicData *a_data);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data_ex(DDS_DynamicDataTypeSupport *self,
                                                                     DDS_DynamicData *a_data);
/* A sample of the type in a caller-held handle, whose previous object is
 * not released; finalize_data deletes the object and leaves the handle
 * holding none. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data(DDS_DynamicDataTypeSupport *self,
                                                                      DDS_DynamicData *a_data);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data_ex(DDS_DynamicDataTypeSupport *self,
                                                                         DDS_DynamicData *a_data);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data(DDS_DynamicDataTypeSupport *self,
                                                                    DDS_DynamicData *a_data);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data_ex(DDS_DynamicDataTypeSupport *self,
                                                                       DDS_DynamicData *a_data);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataTypeSupport_copy_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *dest,
                                                                const DDS_DynamicData *source);
DDS_C_API void DDS_DynamicDataTypeSupport_print_data(DDS_DynamicDataTypeSupport *self, const DDS_DynamicData *a_data);

/* ---- Writers and readers ------------------------------------------------------- */

/* The typed writer and reader of topics whose type was registered through a
 * dynamic-data type support, whatever the registered name: samples are
 * DDS_DynamicData handles (the writer's operations take a pointer to the
 * handle). A reader's lent samples are its own and refuse set_buffer and
 * set_cdr_buffer; a reader whose type keeps samples serialized lends them
 * in CDR form. */
DDS_DATAWRITER_DECLARE(DDS_DynamicDataWriter, DDS_DynamicData, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_DynamicDataReader, DDS_DynamicDataSeq, DDS_DynamicData, DDS_C_API)

/* A new sample of the writer's type (the type code its participant knows
 * for the topic's type name), deleted with DDS_DynamicDataWriter_delete_data;
 * NULL, logged, when a piece is missing. */
DDS_C_API DDS_DynamicData *DDS_DynamicDataWriter_create_data_w_property(DDS_DynamicDataWriter *self,
                                                                        const DDS_DynamicDataObjectProperty *property);
DDS_C_API DDS_Boolean DDS_DynamicDataWriter_delete_data(DDS_DynamicDataWriter *self, DDS_DynamicData *sample);
/* Always consistent: *is_data_consistent (when given) becomes TRUE and the
 * result is DDS_RETCODE_OK; the other arguments are not read. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataReader_is_data_consistent(DDS_DynamicDataReader *self,
                                                                    DDS_Boolean *is_data_consistent,
                                                                    const DDS_DynamicData *sample,
                                                                    const DDS_SampleInfo *sample_info);

/* Changes put into the reader's cache as if the writer of the remote-writer
 * queue queue_writer_guid had sent them (dds_c_subscription.h);
 * DDS_RETCODE_BAD_PARAMETER for a NULL argument. */
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataReader_add_sample_to_remote_writer_queue(
    DDS_DynamicDataReader *self, const DDS_DynamicData *local_data, const DDS_GUID_t *queue_writer_guid,
    const DDS_WriteParams_t *write_params);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataReader_add_dispose_to_remote_writer_queue(
    DDS_DynamicDataReader *self, const DDS_GUID_t *queue_writer_guid, const DDS_WriteParams_t *write_params);
DDS_C_API DDS_ReturnCode_t DDS_DynamicDataReader_add_unregister_to_remote_writer_queue(
    DDS_DynamicDataReader *self, const DDS_GUID_t *queue_writer_guid, const DDS_WriteParams_t *write_params);

/* The type-plug-in table of a type support (NULL for a NULL one), which the
 * participant copies when the type is registered; free it with
 * DDS_DynamicDataTypePlugin_delete. */
DDS_C_API struct PRESTypePlugin *DDS_DynamicDataTypePlugin_newI(void *reserved,
                                                                DDS_DynamicDataTypeSupport *type_support);
DDS_C_API void DDS_DynamicDataTypePlugin_delete(struct PRESTypePlugin *self);

DDS_C_END_DECLS

#endif
