/* Support that generated type plug-ins give the sample interpreter: the
 * callbacks through which it reaches sequence members, optional array
 * members and arrays held by pointer, and the records that carry them. */
#ifndef dds_c_interpreter_h
#define dds_c_interpreter_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_typecode.h"

DDS_C_BEGIN_DECLS

/* What a value-pointer or element-count callback answers: whether the
 * member is absent, whether pointer designates an array of element pointers
 * rather than the elements, the member's storage, and a word the
 * interpreter keeps for itself. */
typedef struct OVXXCdrMemberValue {
    DDS_Boolean no_value;
    DDS_Boolean pointer_array;
    void *pointer;
    DDS_UnsignedLong reserved;
} OVXXCdrMemberValue;

/* No value (absent), and failure. */
extern DDS_C_API const OVXXCdrMemberValue OVX_XCDR_MEMBER_VALUE_NIL;
extern DDS_C_API const OVXXCdrMemberValue OVX_XCDR_MEMBER_VALUE_INVALID;

/* The type plug-in record a type code's type-plug-in field designates.
 * Generated code fills the four sample operations and its plug-in data;
 * the leading slots belong to the interpreter. */
typedef DDS_Boolean (*OVXXCdrTypePlugin_InitializeSampleFunction)(void *sample, DDS_Boolean allocate_pointers,
                                                                  DDS_Boolean allocate_memory);
typedef DDS_Boolean (*OVXXCdrTypePlugin_InitializeWithTypeFunction)(void *sample, const DDS_TypeCode *type,
                                                                    void *reserved, void *context, void *plugin_data);
typedef DDS_Boolean (*OVXXCdrTypePlugin_FinalizeSampleFunction)(void *sample);
typedef DDS_Boolean (*OVXXCdrTypePlugin_FinalizeWithTypeFunction)(void *sample, const DDS_TypeCode *type, void *context,
                                                                  void *plugin_data);

struct OVXXCdrTypePlugin {
    void (*reserved[10])(void);
    OVXXCdrTypePlugin_InitializeSampleFunction initialize_sample;
    OVXXCdrTypePlugin_InitializeWithTypeFunction initialize_with_type;
    OVXXCdrTypePlugin_FinalizeSampleFunction finalize_sample;
    OVXXCdrTypePlugin_FinalizeWithTypeFunction finalize_with_type;
    void *plugin_data;
};

/* Sample-access record of optional array members. */
struct OVXXCdrSampleAccessInfo;
extern DDS_C_API struct OVXXCdrSampleAccessInfo DDS_g_sai_opt_array;

/* A member is held by pointer (sample + member_offset holds a pointer to its
 * storage) exactly when member is given, its flags are 0 (optional) and it
 * is not a union case. */

/* The elements of the sequence member; *count (when given) receives its
 * length. An absent member answers no_value TRUE and leaves *count. */
DDS_C_API OVXXCdrMemberValue DDS_Sequence_get_member_value_pointer(void *sample, DDS_UnsignedLong *count,
                                                                   DDS_UnsignedLong member_offset, void *not_read1,
                                                                   void *not_read2, const DDS_TypeCode_Member *member);

/* Gives the sequence member room for count elements and length count,
 * creating it when allowed. *failure is TRUE unless the call completes. */
DDS_C_API OVXXCdrMemberValue DDS_Sequence_set_member_element_count(
    DDS_Boolean *failure, void *sample, DDS_UnsignedLong count, DDS_UnsignedLong member_offset,
    const DDS_TypeCode *sequence_type, const DDS_TypeCode_Member *member, DDS_Boolean allocate_if_absent,
    DDS_Boolean exact_size, DDS_Boolean initialize_elements, void *context);

/* The storage of an optional array member (made and initialized when absent
 * and allowed); absent answers no_value TRUE. */
DDS_C_API OVXXCdrMemberValue DDS_get_optional_array_member_value_pointer(
    void *sample, void *not_read1, DDS_UnsignedLong member_offset, void *not_read2, const DDS_TypeCode *array_type,
    void *not_read3, DDS_Boolean allocate_if_absent, void *context);

/* The storage of an array held by pointer, made zero-filled when absent and
 * allowed; elements are not initialized. */
DDS_C_API OVXXCdrMemberValue DDS_InterpreterSupport_get_external_array_value_pointer(
    void *sample, void *not_read1, DDS_UnsignedLong member_offset, void *not_read2, const DDS_TypeCode *array_type,
    void *not_read3, DDS_Boolean allocate_if_absent);

/* Makes a sequence record (a new one when sequence is NULL) hold maximum
 * count (exact) or bound elements, initialized, with length 0; the old
 * elements are finalized and released. NULL on failure. */
DDS_C_API void *DDS_Sequence_create_or_trim_from_tc(void *sequence, DDS_UnsignedLong bound,
                                                    const DDS_TypeCode *element_type, DDS_UnsignedLong count,
                                                    DDS_Boolean exact, void *context);

/* Initializes count elements at buffer (or through element_pointers). */
DDS_C_API DDS_Boolean DDS_initialize_array_elements_from_tc(void *buffer, void **element_pointers,
                                                            const DDS_TypeCode *element_type, DDS_UnsignedLong count,
                                                            DDS_Boolean allocate, void *context);

DDS_C_END_DECLS

#endif
