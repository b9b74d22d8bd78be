/* Type codes: the description of a data type (kinds, members, bounds,
 * annotations), the process-wide type-code factory that builds, copies and
 * deletes them, and the operations that read and compare them.
 *
 * The record below is shared with the core layer: a native type code and the
 * core's type-code record are one and the same structure. Generated code
 * declares static type codes of it, so its layout is fixed. A type code may
 * also be a serialized block behind the same pointer type; every read
 * operation here accepts both forms. */
#ifndef dds_c_typecode_h
#define dds_c_typecode_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_log.h"

DDS_C_BEGIN_DECLS

/* ------------------------------------------------------------------ kinds */

typedef enum DDS_TCKind {
    DDS_TK_NULL = 0,
    DDS_TK_SHORT = 1,
    DDS_TK_LONG = 2,
    DDS_TK_USHORT = 3,
    DDS_TK_ULONG = 4,
    DDS_TK_FLOAT = 5,
    DDS_TK_DOUBLE = 6,
    DDS_TK_BOOLEAN = 7,
    DDS_TK_CHAR = 8,
    DDS_TK_OCTET = 9,
    DDS_TK_STRUCT = 10,
    DDS_TK_UNION = 11,
    DDS_TK_ENUM = 12,
    DDS_TK_STRING = 13,
    DDS_TK_SEQUENCE = 14,
    DDS_TK_ARRAY = 15,
    DDS_TK_ALIAS = 16,
    DDS_TK_LONGLONG = 17,
    DDS_TK_ULONGLONG = 18,
    DDS_TK_LONGDOUBLE = 19,
    DDS_TK_WCHAR = 20,
    DDS_TK_WSTRING = 21,
    DDS_TK_VALUE = 22,
    DDS_TK_INT8 = 23,
    DDS_TK_UINT8 = 24,
    DDS_TK_RAW_BYTES = 0x7E,
    DDS_TK_RAW_BYTES_KEYED = 0x7F,
    DDS_ENUM_32BIT_RANGE(DDS_TK)
} DDS_TCKind;

/* The kind word: bits 8 to 19 are flags, the rest is the kind. */
#define DDS_TK_KIND_MASK 0xFFF000FFu
#define DDS_TK_FLAG_INDEXED 0x8000u
#define DDS_TK_FLAG_FINAL_EXTENSIBILITY 0x4000u
#define DDS_TK_FLAG_MUTABLE_EXTENSIBILITY 0x2000u
#define DDS_TK_FLAG_FLAT_DATA 0x10000u
#define DDS_TK_FLAG_SHMEM_REF 0x20000u

/* Extensibility kinds as operations take and return them. Operations that
 * take one treat any value other than final or mutable as extensible. */
typedef enum DDS_ExtensibilityKind {
    DDS_FINAL_EXTENSIBILITY = 0,
    DDS_EXTENSIBLE_EXTENSIBILITY = 1,
    DDS_MUTABLE_EXTENSIBILITY = 2,
    DDS_ENUM_32BIT_RANGE(DDS_EXTENSIBILITY)
} DDS_ExtensibilityKind;

/* Member flags. */
#define DDS_TYPECODE_MEMBER_OPTIONAL 0
#define DDS_TYPECODE_MEMBER_KEY 1
#define DDS_TYPECODE_MEMBER_REQUIRED 2
#define DDS_TYPECODE_MEMBER_ID_INVALID 0x7FFFFFFFu
#define DDS_TYPECODE_MEMBER_ID_AUTO 0x0FFFFFFFu
#define DDS_TYPECODE_MEMBER_ID_MAX 0x0FFFBFFFu
#define DDS_TYPECODE_INDEX_INVALID (-1)
#define DDS_TYPECODE_NOT_BITFIELD (-1)
#define DDS_VM_NONE 0
#define DDS_PRIVATE_MEMBER 0
#define DDS_PUBLIC_MEMBER 1

/* ----------------------------------------------------- exception codes */

typedef enum DDS_TypeCodeExceptionCode {
    DDS_TC_EXCEPTION_NONE = 0,
    DDS_TC_EXCEPTION_SYSTEM = 2,
    DDS_TC_EXCEPTION_BAD_PARAM = 3,
    DDS_TC_EXCEPTION_NO_MEMORY = 4,
    DDS_TC_EXCEPTION_BAD_TYPECODE = 5,
    DDS_TC_EXCEPTION_BAD_KIND = 6,
    DDS_TC_EXCEPTION_BOUNDS = 7,
    DDS_TC_EXCEPTION_IMMUTABLE = 8,
    DDS_TC_EXCEPTION_BAD_MEMBER_NAME = 9,
    DDS_TC_EXCEPTION_BAD_MEMBER_ID = 10,
    DDS_ENUM_32BIT_RANGE(DDS_TC_EXCEPTION)
} DDS_TypeCodeExceptionCode;

/* ---------------------------------------------------------- annotations */

/* A tagged annotation value: kind 0 holds no value. */
typedef struct DDS_AnnotationParameterValue {
    DDS_UnsignedLong kind;
    union {
        DDS_Short short_value;
        DDS_Long long_value;
        DDS_UnsignedShort ushort_value;
        DDS_UnsignedLong ulong_value;
        DDS_Float float_value;
        DDS_Double double_value;
        DDS_Boolean boolean_value;
        DDS_Char char_value;
        DDS_Octet octet_value;
        DDS_Int8 int8_value;
        DDS_UInt8 uint8_value;
        DDS_LongLong longlong_value;
        DDS_UnsignedLongLong ulonglong_value;
        DDS_Wchar wchar_value;
        DDS_Long enum_value;
        char *string_value;
        DDS_Wchar *wstring_value;
        DDS_UnsignedLongLong raw;
    } value;
} DDS_AnnotationParameterValue;

/* The annotation block of a type and of each member. */
typedef struct OVXXCdrTypeCodeAnnotations {
    DDS_AnnotationParameterValue default_value;
    DDS_AnnotationParameterValue min_value;
    DDS_AnnotationParameterValue max_value;
    DDS_UnsignedLong allowed_data_representation_mask;
    DDS_Long distribution_kind;
    DDS_Boolean observable;
    char *resource_class;
    char *resource_owner;
    DDS_Boolean root_resource;
    DDS_Boolean resource;
    DDS_Long serialize;
    /* Private to the core: whether the block owns its strings (blocks made
     * by copies do; static and generated ones do not). */
    DDS_Boolean _owns_strings;
} OVXXCdrTypeCodeAnnotations;

#define OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER \
    { {0, {0}}, {0, {0}}, {0, {0}}, 5, 2, 0, NULL, NULL, 0, 0, 1, 0 }

/* --------------------------------------------------------------- record */

struct OVXXCdrSampleAccessInfo;
struct OVXXCdrTypePlugin;
struct OVXCdrTypeCodeMember;

typedef struct OVXCdrTypeCode {
    DDS_UnsignedLong kind_word;
    DDS_Boolean is_pointer;
    DDS_Long default_index;
    char *name;
    struct OVXCdrTypeCode *content_type;
    DDS_UnsignedLong length;
    DDS_UnsignedLong dimension_count;
    DDS_UnsignedLong *dimensions;
    DDS_UnsignedLong member_count;
    struct OVXCdrTypeCodeMember *members;
    DDS_Short type_modifier;
    OVXXCdrTypeCodeAnnotations annotations;
    DDS_Boolean is_copyable;
    struct OVXXCdrSampleAccessInfo *sample_access_info;
    struct OVXXCdrTypePlugin *type_plugin;
    /* Set by type definitions read from XML: the type is declared nested
     * (not a top-level type), and its member ids come from hashes of the
     * member names. Copies keep them; they take no part in equality. */
    DDS_Boolean is_nested;
    DDS_Boolean is_hash_autoid;
} DDS_TypeCode;

typedef struct OVXCdrTypeCodeMember {
    char *name;
    DDS_UnsignedLong id;
    DDS_Boolean is_pointer;
    DDS_Short bits;
    DDS_TypeCode *type;
    DDS_Long ordinal;
    DDS_Long label_count;
    DDS_Long label;
    DDS_Long *labels;
    DDS_Octet flags;
    DDS_Short visibility;
    OVXXCdrTypeCodeAnnotations annotations;
} DDS_TypeCode_Member;

/* Initializer of a static native record of a kind word (no members). */
#define DDS_TYPECODE_NATIVE_INITIALIZER(KIND_WORD, IS_COPYABLE)                                           \
    {                                                                                                     \
        (KIND_WORD), 0, -1, NULL, NULL, 0, 0, NULL, 0, NULL, 0, OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER, \
            (IS_COPYABLE), NULL, NULL, 0, 0                                                               \
    }

/* ---------------------------------------------------------- member index */

typedef struct DDS_TypeIndexNameEntry {
    const char *name;
    DDS_UnsignedLong index;
} DDS_TypeIndexNameEntry;

typedef struct DDS_TypeIndexIdEntry {
    DDS_Long key;
    DDS_UnsignedLong index;
} DDS_TypeIndexIdEntry;

typedef struct DDS_TypeIndexMutableIdEntry {
    DDS_UnsignedLong id;
    DDS_UnsignedLong index;
} DDS_TypeIndexMutableIdEntry;

typedef struct DDS_TypeCodeIndex {
    DDS_UnsignedLong member_count;
    DDS_TypeIndexNameEntry *name_entries;
    DDS_UnsignedLong id_entry_count;
    DDS_TypeIndexIdEntry *id_entries;
    DDS_UnsignedLong mutable_id_entry_count;
    DDS_TypeIndexMutableIdEntry *mutable_id_entries;
} DDS_TypeCodeIndex;

/* A native record followed by its member index; made only by the
 * optimized clone, and marked by DDS_TK_FLAG_INDEXED in its kind word. */
typedef struct DDS_IndexedTypeCode {
    DDS_TypeCode base;
    DDS_TypeCodeIndex *index;
} DDS_IndexedTypeCode;

DDS_C_API DDS_TypeCodeIndex *DDS_TypeCodeIndex_new(const DDS_TypeCode *tc);
DDS_C_API void DDS_TypeCodeIndex_delete(DDS_TypeCodeIndex *self);
DDS_C_API int DDS_TypeIndexNameEntry_compare(const void *left, const void *right);
DDS_C_API int DDS_TypeIndexIdEntry_compare(const void *left, const void *right);
DDS_C_API int DDS_TypeIndexMutableIdEntry_compare(const void *left, const void *right);

/* ---------------------------------------------------- static primitives */

extern DDS_C_API DDS_TypeCode DDS_g_tc_null;
extern DDS_C_API DDS_TypeCode DDS_g_tc_short;
extern DDS_C_API DDS_TypeCode DDS_g_tc_long;
extern DDS_C_API DDS_TypeCode DDS_g_tc_ushort;
extern DDS_C_API DDS_TypeCode DDS_g_tc_ulong;
extern DDS_C_API DDS_TypeCode DDS_g_tc_float;
extern DDS_C_API DDS_TypeCode DDS_g_tc_double;
extern DDS_C_API DDS_TypeCode DDS_g_tc_boolean;
extern DDS_C_API DDS_TypeCode DDS_g_tc_char;
extern DDS_C_API DDS_TypeCode DDS_g_tc_octet;
extern DDS_C_API DDS_TypeCode DDS_g_tc_longlong;
extern DDS_C_API DDS_TypeCode DDS_g_tc_ulonglong;
extern DDS_C_API DDS_TypeCode DDS_g_tc_longdouble;
extern DDS_C_API DDS_TypeCode DDS_g_tc_wchar;
extern DDS_C_API DDS_TypeCode DDS_g_tc_int8;
extern DDS_C_API DDS_TypeCode DDS_g_tc_uint8;

/* ------------------------------------------------------------ accessors */

#define DDS_TC_EX DDS_TypeCodeExceptionCode *ex

DDS_C_API DDS_TCKind DDS_TypeCode_kind(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API const char *DDS_TypeCode_name(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_count(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCode_discriminator_type(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_default_index(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_length(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCode_content_type(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCode_concrete_base_type(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_array_dimension_count(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_array_dimension(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_element_count(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_alias_pointer(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Short DDS_TypeCode_type_modifier(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_keyed(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_ExtensibilityKind DDS_TypeCode_extensibility_kind(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_TypeCode **DDS_TypeCode_content_type_reference(DDS_TypeCode *self, DDS_TC_EX);

DDS_C_API const char *DDS_TypeCode_member_name(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCode_member_type(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCode_member_representation_type(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_id(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_representation_id(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                 DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_member_ordinal(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_label_count(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_member_label(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                             DDS_UnsignedLong label_index, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_key(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_required(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Octet DDS_TypeCode_get_member_flags(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Short DDS_TypeCode_member_visibility(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_pointer(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_representation_pointer(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                    DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_bitfield(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_representation_bitfield(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                     DDS_TC_EX);
DDS_C_API DDS_Short DDS_TypeCode_member_bitfield_bits(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Short DDS_TypeCode_member_representation_bitfield_bits(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                     DDS_TC_EX);
DDS_C_API DDS_TypeCode_Member *DDS_TypeCode_get_member_by_index(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                DDS_TC_EX);
DDS_C_API DDS_TypeCode **DDS_TypeCode_member_type_reference(DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);

DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_annotations(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_default_annotation(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_min_annotation(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_max_annotation(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_member_annotations(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                      DDS_TC_EX);
DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_member_default_annotation(const DDS_TypeCode *self,
                                                                             DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_default_value(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_min_value(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_max_value(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_member_default_value(const DDS_TypeCode *self,
                                                                          DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_member_min_value(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                      DDS_TC_EX);
DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_member_max_value(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                      DDS_TC_EX);

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_non_serialized(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                            DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_observable(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_member_observable_distribution_kind(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                    DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_observable_group(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_observable_group_distribution_kind(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_resource(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_root_resource(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API const char *DDS_TypeCode_resource_class(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API const char *DDS_TypeCode_resource_owner(const DDS_TypeCode *self, DDS_TC_EX);

DDS_C_API DDS_UnsignedLong DDS_TypeCode_data_representation_mask(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_UnsignedShort DDS_TypeCode_get_native_encapsulation(const DDS_TypeCode *self,
                                                                  DDS_Short representation_id);
DDS_C_API DDS_Boolean DDS_TypeCode_is_flat_data_language_binding(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_shmem_ref_transfer_mode(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_copyAnnotationFlags(DDS_TypeCode *destination, const DDS_TypeCode *source);
DDS_C_API DDS_TypeCode *DDS_TypeCode_get_content_no_alias(const DDS_TypeCode *self);
DDS_C_API DDS_TCKind DDS_TypeCode_resolve_alias_kind(const DDS_TypeCode *self, DDS_TC_EX);

DDS_C_API const char *DDS_TypeCodeMember_get_name(const DDS_TypeCode_Member *self, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeMember_get_type(const DDS_TypeCode_Member *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_key(const DDS_TypeCode_Member *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_required(const DDS_TypeCode_Member *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_pointer(const DDS_TypeCode_Member *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_bitfield(const DDS_TypeCode_Member *self, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCodeMember_get_id(const DDS_TypeCode_Member *self, DDS_TC_EX);

/* ------------------------------------------------------- member lookup */

DDS_C_API DDS_Long DDS_TypeCode_find_member_by_name(const DDS_TypeCode *self, const char *name, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_find_member_by_id(const DDS_TypeCode *self, DDS_UnsignedLong id, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_find_member_by_label(const DDS_TypeCode *self, DDS_Long label, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_exist_member_id(const DDS_TypeCode *self, DDS_UnsignedLong id, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_next_member_id(const DDS_TypeCode *self, DDS_TC_EX);

/* -------------------------------------------- comparisons and queries */

DDS_C_API DDS_Boolean DDS_TypeCode_equal(const DDS_TypeCode *self, const DDS_TypeCode *other, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_subset_of(const DDS_TypeCode *self, const DDS_TypeCode *other, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCode_resolve_alias(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCode_concrete_base_no_alias_type(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_unbounded(const DDS_TypeCode *self, DDS_Boolean key_only, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_has_optional_members(const DDS_TypeCode *self, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_is_member_extensibility_consistent(const DDS_TypeCode *self);
DDS_C_API DDS_Boolean DDS_TypeCode_has_mutable_aggregation_type(const DDS_TypeCode *self, DDS_TC_EX);

/* ------------------------------------------------------------- printing */

typedef struct DDS_TypeCodeTextFormat {
    DDS_UnsignedLong indent;
    DDS_UnsignedLong print_option_1;
    DDS_UnsignedLong print_option_2;
    DDS_Boolean complete;
} DDS_TypeCodeTextFormat;

/* The seen-types list of the complete printing mode. */
struct DDS_TypeCodePrintList;

DDS_C_API DDS_Boolean DDS_TypeCode_to_string_w_format(const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size,
                                                      const DDS_TypeCodeTextFormat *format, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_to_string(const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size,
                                             DDS_TC_EX);
DDS_C_API void DDS_TypeCode_print(const DDS_TypeCode *self, const DDS_TypeCodeTextFormat *format, DDS_TC_EX);
DDS_C_API void DDS_TypeCode_print_IDL(const DDS_TypeCode *self, DDS_UnsignedLong indent, DDS_TC_EX);
DDS_C_API DDS_Boolean DDS_TypeCode_assert_tc_in_list(const DDS_TypeCode *self, struct DDS_TypeCodePrintList *list,
                                                     DDS_TC_EX);

/* -------------------------------------------------------------- factory */

typedef struct DDS_TypeCodeFactory DDS_TypeCodeFactory;

/* One level of a walk over nested type codes: the level above, the type
 * code handled here and (for the optimized clone) the copy made of it. */
typedef struct OVXXCdrTypeCodeVisitNode {
    const struct OVXXCdrTypeCodeVisitNode *parent;
    const DDS_TypeCode *tc;
    DDS_TypeCode *copy;
} OVXXCdrTypeCodeVisitNode;

#define OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER \
    { NULL, NULL, NULL }

/* Member descriptions for the one-call create operations. They refer to
 * their name and type code without owning them; only a union member owns
 * its label list. */
DDS_C_END_DECLS

typedef struct DDS_StructMember {
    char *name;
    DDS_TypeCode *type;
    DDS_Boolean is_pointer;
    DDS_Short bits;
    DDS_Boolean is_key;
    DDS_Long id;
    DDS_Boolean is_optional;
} DDS_StructMember;

typedef struct DDS_ValueMember {
    char *name;
    DDS_TypeCode *type;
    DDS_Boolean is_pointer;
    DDS_Short bits;
    DDS_Boolean is_key;
    DDS_Short visibility;
    DDS_Long id;
    DDS_Boolean is_optional;
} DDS_ValueMember;

typedef struct DDS_UnionMember {
    char *name;
    DDS_Boolean is_pointer;
    DDS_LongSeq labels;
    DDS_TypeCode *type;
} DDS_UnionMember;

typedef struct DDS_EnumMember {
    char *name;
    DDS_Long ordinal;
} DDS_EnumMember;

DDS_SEQUENCE_DECLARE(DDS_StructMemberSeq, DDS_StructMember, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_ValueMemberSeq, DDS_ValueMember, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_UnionMemberSeq, DDS_UnionMember, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_EnumMemberSeq, DDS_EnumMember, DDS_C_API)

DDS_C_BEGIN_DECLS

/* Inputs the create and add operations refuse with DDS_TC_EXCEPTION_BAD_PARAM
 * and a logged message, leaving the type code as it was:
 * - a bitfield (bits other than DDS_TYPECODE_NOT_BITFIELD) outside 1 to the
 *   width of its holder type, aliases resolved: 1 for boolean; 8 for char,
 *   octet, int8 and uint8; 16 for short, unsigned short and wchar; 32 for
 *   long, unsigned long and enumerations; 64 for the long long kinds; other
 *   kinds hold no bitfield;
 * - an array dimension of 0;
 * - a member (or a value type's base) that would hold the struct, union or
 *   value type being built by value: the type itself, a type of the same
 *   name, or one reaching either through aliases, arrays, members and base
 *   types. Sequences, pointer aliases and pointer or optional members hold
 *   their contents apart and are accepted. */
DDS_C_API DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_instance(void);
DDS_C_API DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_stateless_instance(void);
DDS_C_API DDS_ReturnCode_t DDS_TypeCodeFactory_finalize_instance(void);
DDS_C_API DDS_Boolean DDS_TypeCodeFactory_lock(DDS_TypeCodeFactory *self);
DDS_C_API DDS_Boolean DDS_TypeCodeFactory_unlock(DDS_TypeCodeFactory *self);
DDS_C_API const DDS_TypeCode *DDS_TypeCodeFactory_get_primitive_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong kind);

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                                DDS_ExtensibilityKind extensibility,
                                                                const struct DDS_StructMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory *self, const char *name,
                                                             const struct DDS_StructMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                               DDS_ExtensibilityKind extensibility,
                                                               const DDS_TypeCode *discriminator_type,
                                                               DDS_Long default_index,
                                                               const struct DDS_UnionMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc(DDS_TypeCodeFactory *self, const char *name,
                                                            const DDS_TypeCode *discriminator_type,
                                                            DDS_Long default_index,
                                                            const struct DDS_UnionMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                              DDS_ExtensibilityKind extensibility,
                                                              const struct DDS_EnumMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc(DDS_TypeCodeFactory *self, const char *name,
                                                           const struct DDS_EnumMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                               DDS_ExtensibilityKind extensibility,
                                                               DDS_Short type_modifier,
                                                               const DDS_TypeCode *concrete_base,
                                                               const struct DDS_ValueMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc(DDS_TypeCodeFactory *self, const char *name,
                                                            DDS_Short type_modifier, const DDS_TypeCode *concrete_base,
                                                            const struct DDS_ValueMemberSeq *members, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_alias_tc(DDS_TypeCodeFactory *self, const char *name,
                                                            const DDS_TypeCode *original_type, DDS_Boolean is_pointer,
                                                            DDS_TC_EX);
/* The bound of a string or sequence that has none: what create_string_tc
 * and create_sequence_tc take for an unbounded member, and what the builtin
 * types' members carry. */
#define DDS_TYPECODE_LENGTH_UNBOUNDED ((DDS_UnsignedLong)2147483647u)
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_sequence_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                               const DDS_TypeCode *element_type, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_array_tc(DDS_TypeCodeFactory *self,
                                                            const struct DDS_UnsignedLongSeq *dimensions,
                                                            const DDS_TypeCode *element_type, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_string_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                             DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_wstring_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                              DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_raw_bytes_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                                DDS_Boolean keyed, DDS_TC_EX);

DDS_C_API DDS_Long DDS_TypeCode_add_member_ex(DDS_TypeCode *self, const char *name, DDS_UnsignedLong id,
                                              const DDS_TypeCode *type, DDS_Octet flags, DDS_Short visibility,
                                              DDS_Boolean is_pointer, DDS_Short bits, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_add_member(DDS_TypeCode *self, const char *name, DDS_UnsignedLong id,
                                           const DDS_TypeCode *type, DDS_Octet flags, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_add_member_to_union(DDS_TypeCode *self, const char *name, DDS_UnsignedLong id,
                                                    const struct DDS_LongSeq *labels, const DDS_TypeCode *type,
                                                    DDS_Boolean is_pointer, DDS_TC_EX);
DDS_C_API DDS_Long DDS_TypeCode_add_member_to_enum(DDS_TypeCode *self, const char *name, DDS_Long ordinal, DDS_TC_EX);

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_TC_EX);
DDS_C_API void DDS_TypeCodeFactory_clone_tc_no_mem(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                   DDS_Boolean allocate, DDS_TypeCode **tc_out,
                                                   DDS_UnsignedLong buffer_size, DDS_TC_EX);
DDS_C_API void DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TC_EX);
DDS_C_API void DDS_TypeCodeFactory_delete_tc_with_node(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                       const OVXXCdrTypeCodeVisitNode *node, DDS_TC_EX);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_w_optimization_level(DDS_TypeCodeFactory *self,
                                                                          const DDS_TypeCode *tc,
                                                                          DDS_UnsignedLong level, DDS_TC_EX);

/* The type code of the struct, valuetype, union or enum named type_name in
 * an XML type-definition file, as an indexed copy the caller deletes with
 * DDS_TypeCodeFactory_delete_tc. include_paths (may be NULL) are searched
 * for the files the document includes; unbounded_string_length bounds
 * strings declared without a bound, and unbounded_sequence_length replaces
 * a bound of -1. NULL on failure (logged). */
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_tc_from_xml_file(DDS_TypeCodeFactory *self, const char *file_path,
                                                                    const char *type_name,
                                                                    const struct DDS_StringSeq *include_paths,
                                                                    DDS_Long unbounded_string_length,
                                                                    DDS_Long unbounded_sequence_length, DDS_TC_EX);

/* Global type-code list: one shared prepared copy per type, owner and
 * optimization level. */
typedef struct DDS_TypeCodeFactoryTypeCodeData DDS_TypeCodeFactoryTypeCodeData;
typedef DDS_TypeCode *(*DDS_TypeCodeFactory_CreateTcFnc)(const DDS_TypeCode *tc, DDS_Long level);
typedef void (*DDS_TypeCodeFactory_DestroyTcFnc)(DDS_TypeCode *tc);

struct DDS_TypeCodeFactoryTypeCodeData {
    DDS_TypeCode *type_code;
    DDS_Octet key_digest[32];
    DDS_Octet key_length;
    DDS_Octet key_flag;
    DDS_Octet owner_tag;
    DDS_Long optimization_level;
    DDS_TypeCodeFactory_DestroyTcFnc destroy_callback;
    DDS_Long reference_count;
};

/* The key a caller may give: 32 digest bytes, key length, key flag. */
typedef struct DDS_TypeCodeFactoryTypeCodeKey {
    DDS_Octet digest[32];
    DDS_Octet length;
    DDS_Octet flag;
} DDS_TypeCodeFactoryTypeCodeKey;

DDS_C_API DDS_TypeCodeFactoryTypeCodeData *DDS_TypeCodeFactory_assert_tc_in_global_list(
    DDS_TypeCodeFactory *self, DDS_Boolean *already_listed, DDS_Octet owner_tag, DDS_Long level,
    const DDS_TypeCodeFactoryTypeCodeKey *key, const DDS_TypeCode *tc, DDS_TypeCodeFactory_CreateTcFnc create_callback,
    DDS_TypeCodeFactory_DestroyTcFnc destroy_callback);
DDS_C_API void DDS_TypeCodeFactory_remove_tc_from_global_list(DDS_TypeCodeFactory *self,
                                                              DDS_TypeCodeFactoryTypeCodeData *entry);
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_tc(const DDS_TypeCode *tc, DDS_Long level);
DDS_C_API void DDS_TypeCodeFactory_destroy_tc(DDS_TypeCode *tc);
DDS_C_API void DDS_TypeCodeFactoryTypeCodeData_finalize(DDS_TypeCodeFactoryTypeCodeData *self);
DDS_C_API int DDS_TypeCodeFactoryTypeCodeData_compare(const DDS_TypeCodeFactoryTypeCodeData *left,
                                                      const DDS_TypeCodeFactoryTypeCodeData *right);

/* The factory record that is never initialized: no mutex, no lists. Good
 * for creating, copying and deleting type codes before anything else. */
extern DDS_C_API struct DDS_TypeCodeFactory DDS_TypeCodeFactory_g_stateless_instance;

/* The complete printing walk: prints the named types tc depends on that
 * list does not hold yet, then tc, at *cursor (NULL measures), moving the
 * cursor and taking the bytes from *left. */
DDS_C_API DDS_Boolean DDS_TypeCode_to_string_w_format_complete(const DDS_TypeCode *self,
                                                               struct DDS_TypeCodePrintList *list, char **cursor,
                                                               DDS_UnsignedLong *left,
                                                               const DDS_TypeCodeTextFormat *format, DDS_TC_EX);

/* Interpreter-programs cache: one reference-counted set of sample
 * interpreter programs per type code and generation property. Every assert
 * that returns programs is matched by one remove of them. Programs stay
 * valid while referenced, even after their group is removed or the
 * compliance mask changes. lock_held TRUE: the caller holds the factory
 * lock (DDS_TypeCodeFactory_lock). */
struct OVXXCdrInterpreterPrograms;
struct OVXXCdrInterpreterProgramsGenProperty;
typedef struct DDS_TypeCodeFactoryTypeCodeProgramsData DDS_TypeCodeFactoryTypeCodeProgramsData;

/* Program kinds. */
#define DDS_PROGRAM_KIND_MAX_SIZE 16u
#define DDS_PROGRAM_KIND_MIN_SIZE 32u

DDS_C_API struct OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_programs_in_global_list_w_lock(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const struct OVXXCdrInterpreterProgramsGenProperty *property,
    DDS_UnsignedLong kinds, DDS_Boolean lock_held);
DDS_C_API struct OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_programs_in_global_list(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const struct OVXXCdrInterpreterProgramsGenProperty *property,
    DDS_UnsignedLong kinds);
DDS_C_API struct OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_bound_programs_in_global_list_w_lock(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const struct OVXXCdrInterpreterPrograms *from,
    DDS_Boolean lock_held);
DDS_C_API struct OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_bound_programs_in_global_list(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const struct OVXXCdrInterpreterPrograms *from);
DDS_C_API struct OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_programs_w_parameters(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const struct OVXXCdrInterpreterProgramsGenProperty *property,
    DDS_UnsignedLong kinds, const struct OVXXCdrInterpreterPrograms *from);
DDS_C_API DDS_Boolean DDS_TypeCodeFactory_expand_programs_in_global_list(DDS_TypeCodeFactory *self,
                                                                         struct OVXXCdrInterpreterPrograms *programs,
                                                                         DDS_UnsignedLong kinds);
DDS_C_API void DDS_TypeCodeFactory_remove_programs_from_global_list_w_lock(DDS_TypeCodeFactory *self,
                                                                           struct OVXXCdrInterpreterPrograms *programs,
                                                                           DDS_Boolean lock_held);
DDS_C_API void DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                                    struct OVXXCdrInterpreterPrograms *programs);
DDS_C_API void DDS_TypeCodeFactory_finalize_type_code_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                                                const DDS_TypeCode *top_level);
DDS_C_API void DDS_TypeCodeFactory_finalize_programs_group(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *top_level,
    const struct OVXXCdrInterpreterProgramsGenProperty *property);
DDS_C_API void DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(DDS_TypeCodeFactoryTypeCodeProgramsData *self);
DDS_C_API int DDS_TypeCodeFactoryTypeCodeProgramsData_compare(const DDS_TypeCodeFactoryTypeCodeProgramsData *left,
                                                              const DDS_TypeCodeFactoryTypeCodeProgramsData *right);

/* Serialized sizes of samples. Representation ids: -1 AUTO, 0 XCDR, 2
 * XCDR2; encapsulation ids as DDS-XTypes numbers them (1 CDR little endian,
 * 7 CDR2 little endian). A maximum of an unbounded type is 0x7FFFFBFF. */
#define DDS_TYPECODE_SIZE_KIND_MAX 16u
#define DDS_TYPECODE_SIZE_KIND_MIN 32u
#define DDS_TYPECODE_SERIALIZED_SIZE_UNBOUNDED 0x7FFFFBFFu
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes(
    const DDS_TypeCode *self, DDS_UnsignedLong size_kind, DDS_Boolean key_only, DDS_Boolean include_encapsulation,
    DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment,
    struct OVXXCdrInterpreterPrograms *programs);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(const DDS_TypeCode *self,
                                                                                 DDS_Short representation_id,
                                                                                 DDS_UnsignedLong size_kind,
                                                                                 DDS_Boolean key_only, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(const DDS_TypeCode *self,
                                                                            DDS_Boolean include_encapsulation,
                                                                            DDS_UnsignedShort encapsulation_id,
                                                                            DDS_UnsignedLong current_alignment);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(const DDS_TypeCode *self,
                                                                            DDS_Boolean include_encapsulation,
                                                                            DDS_UnsignedShort encapsulation_id,
                                                                            DDS_UnsignedLong current_alignment);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size_all_representationI(
    const DDS_TypeCode *self, DDS_Boolean include_encapsulation);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_min_size(const DDS_TypeCode *self,
                                                                       DDS_Short representation_id, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_max_size(const DDS_TypeCode *self,
                                                                       DDS_Short representation_id, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size(const DDS_TypeCode *self,
                                                                           DDS_Short representation_id, DDS_TC_EX);
DDS_C_API DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_key_max_size(const DDS_TypeCode *self,
                                                                           DDS_Short representation_id, DDS_TC_EX);
/* Bytes of the type code's own serialized form. */
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_serialized_size(const DDS_TypeCode *self, DDS_TC_EX);

/* Whether the type (aliases resolved) has key members of its own. */
DDS_C_API DDS_Boolean DDS_TypeCode_is_type_keyed(const DDS_TypeCode *self);

/* Member paths: one index of a path ("0x1F", "10", "-1"), white space
 * around it skipped; *end receives the first character after it. */
DDS_C_API DDS_Long DDS_TypeCode_get_array_index(const char *text, const char **end);

/* Member paths of the SQL filter (dds_c_sqlfilter.h), over its records: a
 * type node (a type as laid out in the filter's samples), a member node
 * and an access program (the steps that reach a member in a sample). */
struct DDS_SqlFilterTypeNode;
struct DDS_SqlFilterMemberNode;
struct DDS_SqlFilterAccessProgram;

/* Resolves the member called name (its first name_length characters) in
 * the struct, union or value type of node (a value type's base members
 * included; "_d" names a union's discriminator) and appends to program the
 * steps that reach it: the distance to its place (added to a preceding
 * offset step), the union case it needs, and what dereference_type writes
 * for it. *offset grows by that distance and *member_offset receives it;
 * *is_pointer tells whether the place holds a pointer to the member. *key
 * tells whether the path names part of the key: 0 stays 0; 1 stays 1 for
 * a non-key member of a type without keys of its own; any other value
 * becomes the member's key flag. A union case and a base member are
 * resolved within the call: *union_pending is left clear and depth is not
 * read. Answers the node of the member's type (aliases followed), or NULL
 * (logged) when the member is not found or the program is full. */
DDS_C_API struct DDS_SqlFilterTypeNode *DDS_TypeCode_dereference_member_name(
    struct DDS_SqlFilterTypeNode *node, const char *name, DDS_Long name_length, DDS_Boolean *union_pending,
    struct DDS_SqlFilterAccessProgram *program, DDS_UnsignedLong *offset, DDS_Long *depth,
    DDS_UnsignedLong *member_offset, DDS_Long *key, DDS_Boolean *is_pointer);

/* Appends the steps for what lies behind a member: one dereference when
 * is_pointer, one for each pointer alias followed (merged with a preceding
 * dereference). node NULL takes the member's type node. Answers the node
 * reached once aliases are followed, NULL when a type cannot be read or
 * the program is full. */
DDS_C_API struct DDS_SqlFilterTypeNode *DDS_TypeCode_dereference_type(struct DDS_SqlFilterTypeNode *node,
                                                                      struct DDS_SqlFilterMemberNode *member,
                                                                      DDS_Boolean is_pointer,
                                                                      struct DDS_SqlFilterAccessProgram *program);

/* Log templates of the type-code operations. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_TYPECODE_MISMATCHING_EXTENSIBILITY_ss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_GLOBALS_TYPECODE_LIST_ddxxxxxxxxxxxxxxxxsdps;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_GLOBALS_TYPECODE_PROGRAMS_LIST_ppssdxps;

#undef DDS_TC_EX

DDS_C_END_DECLS

#endif
