/* QoS policies carrying application data, names and type-matching rules:
 * user, topic and group data, partition, entity name, type support, type
 * consistency enforcement and topic-query dispatch. */
#ifndef dds_c_qos_data_h
#define dds_c_qos_data_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"

/* Declares the policies that carry application data and names, together with the rules for
   matching types. Policies built on sequences or strings have initialize, copy and finalize
   functions, while those made of scalars or a borrowed pointer do without finalize. Partition and
   type support also exist in a form used by the core, and a conversion function with a return code
   fills that form from the public one. NULL handling differs between policies: two NULL user data
   policies compare equal, but the topic-query comparison is FALSE as soon as one argument is NULL. */
DDS_C_BEGIN_DECLS

/* ---- User, topic and group data -------------------------------------- */

typedef struct DDS_UserDataQosPolicy {
    /* The sequence carries its own length, so the data may contain zero octets and must not be
       treated as a C string. */
    DDS_OctetSeq value;
} DDS_UserDataQosPolicy;

typedef struct DDS_TopicDataQosPolicy {
    /* Topic and group data repeat the layout of user data but are separate types, which is why
       each has its own set of functions. A change to one set usually has to be made in all three. */
    DDS_OctetSeq value;
} DDS_TopicDataQosPolicy;

typedef struct DDS_GroupDataQosPolicy {
    DDS_OctetSeq value;
} DDS_GroupDataQosPolicy;

DDS_C_API void DDS_UserDataQosPolicy_initialize(DDS_UserDataQosPolicy *self);
DDS_C_API void DDS_UserDataQosPolicy_finalize(DDS_UserDataQosPolicy *self);
/* The target must already be initialized, because copying into a sequence works on the buffer and
   length it currently holds; raw memory would supply garbage for both. */
DDS_C_API DDS_UserDataQosPolicy *DDS_UserDataQosPolicy_copy(DDS_UserDataQosPolicy *self,
                                                            const DDS_UserDataQosPolicy *src);
/* TRUE when both are NULL, or both set with equal octets. */
DDS_C_API DDS_Boolean DDS_UserDataQosPolicy_equals(const DDS_UserDataQosPolicy *left,
                                                   const DDS_UserDataQosPolicy *right);
DDS_C_API void DDS_UserDataQosPolicy_save(const DDS_UserDataQosPolicy *self, const DDS_UserDataQosPolicy *base,
                                          OVXXMLSaveContext *context);

DDS_C_API void DDS_TopicDataQosPolicy_initialize(DDS_TopicDataQosPolicy *self);
DDS_C_API void DDS_TopicDataQosPolicy_finalize(DDS_TopicDataQosPolicy *self);
DDS_C_API DDS_TopicDataQosPolicy *DDS_TopicDataQosPolicy_copy(DDS_TopicDataQosPolicy *self,
                                                              const DDS_TopicDataQosPolicy *src);
DDS_C_API DDS_Boolean DDS_TopicDataQosPolicy_equals(const DDS_TopicDataQosPolicy *left,
                                                    const DDS_TopicDataQosPolicy *right);
DDS_C_API void DDS_TopicDataQosPolicy_save(const DDS_TopicDataQosPolicy *self, const DDS_TopicDataQosPolicy *base,
                                           OVXXMLSaveContext *context);

DDS_C_API void DDS_GroupDataQosPolicy_initialize(DDS_GroupDataQosPolicy *self);
DDS_C_API void DDS_GroupDataQosPolicy_finalize(DDS_GroupDataQosPolicy *self);
DDS_C_API DDS_GroupDataQosPolicy *DDS_GroupDataQosPolicy_copy(DDS_GroupDataQosPolicy *self,
                                                              const DDS_GroupDataQosPolicy *src);
DDS_C_API DDS_Boolean DDS_GroupDataQosPolicy_equals(const DDS_GroupDataQosPolicy *left,
                                                    const DDS_GroupDataQosPolicy *right);
DDS_C_API void DDS_GroupDataQosPolicy_save(const DDS_GroupDataQosPolicy *self, const DDS_GroupDataQosPolicy *base,
                                           OVXXMLSaveContext *context);

/* ---- Partition ---------------------------------------------------------- */

typedef struct DDS_PartitionQosPolicy {
    /* Here each partition is an element of its own. The single joined string appears just in the
       core's form below, so code that adds or removes a partition should work on this sequence. */
    DDS_StringSeq name;
} DDS_PartitionQosPolicy;

/* The core's partition: every name in one ","-separated string. */
typedef struct PRESPartitionQosPolicy {
    /* Capacity counts the room available and length the characters in use. The names "A" and "BC"
       join to "A,BC": 1 + 2 characters and one separator give length 4, so a buffer that also
       stores a terminating zero needs at least 5 bytes. */
    DDS_Long capacity; /* bytes of buffer */
    /* A length of 0 is a string that is set but empty, so test for -1, not for 0, to find out
       whether a partition was set. */
    DDS_Long length;   /* characters of the string, -1 when not set */
    char *buffer;
} PRESPartitionQosPolicy;

DDS_C_API void DDS_PartitionQosPolicy_initialize(DDS_PartitionQosPolicy *self);
DDS_C_API void DDS_PartitionQosPolicy_finalize(DDS_PartitionQosPolicy *self);
DDS_C_API DDS_PartitionQosPolicy *DDS_PartitionQosPolicy_copy(DDS_PartitionQosPolicy *self,
                                                              const DDS_PartitionQosPolicy *from);
DDS_C_API DDS_Boolean DDS_PartitionQosPolicy_equals(const DDS_PartitionQosPolicy *left,
                                                    const DDS_PartitionQosPolicy *right);
DDS_C_API void DDS_PartitionQosPolicy_save(const DDS_PartitionQosPolicy *self, const DDS_PartitionQosPolicy *base,
                                           OVXXMLSaveContext *context);
/* Joins the names with "," into the core's buffer. */
DDS_C_API DDS_ReturnCode_t DDS_PartitionQosPolicy_to_presentation_policy(const DDS_PartitionQosPolicy *self,
                                                                         PRESPartitionQosPolicy *core);

/* ---- Entity name ---------------------------------------------------------- */

typedef struct DDS_EntityNameQosPolicy {
    /* Both names are reached through pointers, so assignment would make two policies share them.
       Use the copy function and test its result, since it can fail halfway for want of memory. */
    char *name;
    char *role_name;
} DDS_EntityNameQosPolicy;

DDS_C_API void DDS_EntityNameQosPolicy_initialize(DDS_EntityNameQosPolicy *self);
DDS_C_API void DDS_EntityNameQosPolicy_finalize(DDS_EntityNameQosPolicy *self);
/* Returns self, or NULL when a name could not be copied. */
DDS_C_API DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_copy(DDS_EntityNameQosPolicy *self,
                                                                const DDS_EntityNameQosPolicy *src);
DDS_C_API DDS_Boolean DDS_EntityNameQosPolicy_equals(const DDS_EntityNameQosPolicy *left,
                                                     const DDS_EntityNameQosPolicy *right);
/* The caller supplies the element name in tag, which the other saves in this header do not take,
   so the same policy can be written under different element names. */
DDS_C_API void DDS_EntityNameQosPolicy_save(const char *tag, const DDS_EntityNameQosPolicy *self,
                                            const DDS_EntityNameQosPolicy *base, OVXXMLSaveContext *context);

/* ---- Type support ----------------------------------------------------------- */

typedef DDS_Long DDS_CdrPaddingKind;
/* Zeroed memory selects DDS_ZERO_CDR_PADDING, not the automatic kind, so code that wants automatic
   padding has to store 2 explicitly. */
enum { DDS_ZERO_CDR_PADDING = 0, DDS_NOT_SET_CDR_PADDING = 1, DDS_AUTO_CDR_PADDING = 2 };

typedef struct DDS_TypeSupportQosPolicy {
    /* Whoever sets this pointer must keep the object alive for as long as a policy refers to it.
       As the policy owns nothing, there is no finalize function, and assignment is enough to
       duplicate it. */
    void *plugin_data; /* not owned */
    DDS_CdrPaddingKind cdr_padding_kind;
} DDS_TypeSupportQosPolicy;

/* The core's type support. */
typedef struct PRESTypeSupportQosPolicy {
    /* A void pointer gives the conversion no size with which to duplicate the object, so the
       lifetime rule of the public policy applies to the core's form as well. */
    void *plugin_data;
    DDS_Long cdr_padding_kind;
} PRESTypeSupportQosPolicy;

DDS_C_API DDS_Boolean DDS_TypeSupportQosPolicy_equals(const DDS_TypeSupportQosPolicy *left,
                                                      const DDS_TypeSupportQosPolicy *right);
DDS_C_API void DDS_TypeSupportQosPolicy_save(const DDS_TypeSupportQosPolicy *self, const DDS_TypeSupportQosPolicy *base,
                                             OVXXMLSaveContext *context);
/* Check the return code before using core; the save and equals functions have no such result to
   check. */
DDS_C_API DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_presentation_qos_policy(const DDS_TypeSupportQosPolicy *self,
                                                                               PRESTypeSupportQosPolicy *core);

/* ---- Type consistency enforcement ------------------------------------------ */

typedef DDS_Long DDS_TypeConsistencyKind;
/* Zeroed memory means DDS_DISALLOW_TYPE_COERCION, the strictest kind: match_types then wants equal
   type objects. Both 1 and 2 lead to the assignability test instead. */
enum { DDS_DISALLOW_TYPE_COERCION = 0, DDS_ALLOW_TYPE_COERCION = 1, DDS_AUTO_TYPE_COERCION = 2 };

typedef struct DDS_TypeConsistencyEnforcementQosPolicy {
    DDS_TypeConsistencyKind kind;
    /* The flags do not all point the same way. The ignore flags relax matching, while
       prevent_type_widening and force_type_validation tighten it, so setting every flag to TRUE
       does not give the most permissive policy. When a type object is missing, match_types
       compares names and the ignore flags have no say. */
    DDS_Boolean ignore_sequence_bounds;
    DDS_Boolean ignore_string_bounds;
    DDS_Boolean ignore_member_names;
    DDS_Boolean prevent_type_widening;
    DDS_Boolean force_type_validation;
    DDS_Boolean ignore_enum_literal_names;
} DDS_TypeConsistencyEnforcementQosPolicy;

/* Declared but not defined, so users of this header can pass pointers to type objects without
   seeing their layout or including their header. */
struct DDS_TypeObject;

/* Whether a reader of the first type may take data of the second: with a
 * type object missing, whether the names are equal; otherwise, with kind
 * DDS_DISALLOW_TYPE_COERCION, whether the type objects are equal, and with
 * any other kind whether the second is assignable to the first. */
DDS_C_API DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_match_types(
    const DDS_TypeConsistencyEnforcementQosPolicy *self, const char *first_type_name,
    const struct DDS_TypeObject *first_type_object, const char *second_type_name,
    const struct DDS_TypeObject *second_type_object);
DDS_C_API DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_equals(
    const DDS_TypeConsistencyEnforcementQosPolicy *left, const DDS_TypeConsistencyEnforcementQosPolicy *right);
DDS_C_API void DDS_TypeConsistencyEnforcementQosPolicy_save(const DDS_TypeConsistencyEnforcementQosPolicy *self,
                                                            const DDS_TypeConsistencyEnforcementQosPolicy *base,
                                                            OVXXMLSaveContext *context);

/* ---- Topic-query dispatch ----------------------------------------------------- */

typedef struct DDS_TopicQueryDispatchQosPolicy {
    DDS_Boolean enable;
    /* Period and count work together as a rate: 10 samples per period with a period of half a
       second allow 20 samples a second. Changing one without the other changes the rate. */
    DDS_Duration_t publication_period;
    DDS_Long samples_per_period;
} DDS_TopicQueryDispatchQosPolicy;

/* No finalize function matches this one, because a Boolean, a duration and a count own no memory. */
DDS_C_API void DDS_TopicQueryDispatchQosPolicy_initialize(DDS_TopicQueryDispatchQosPolicy *self);
/* Returns self, or NULL (logged) when either argument is NULL. */
DDS_C_API DDS_TopicQueryDispatchQosPolicy *DDS_TopicQueryDispatchQosPolicy_copy(
    DDS_TopicQueryDispatchQosPolicy *self, const DDS_TopicQueryDispatchQosPolicy *src);
/* FALSE when either argument is NULL. */
DDS_C_API DDS_Boolean DDS_TopicQueryDispatchQosPolicy_equals(const DDS_TopicQueryDispatchQosPolicy *left,
                                                             const DDS_TopicQueryDispatchQosPolicy *right);
DDS_C_API void DDS_TopicQueryDispatchQosPolicy_save(const DDS_TopicQueryDispatchQosPolicy *self,
                                                    const DDS_TopicQueryDispatchQosPolicy *base,
                                                    OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
