/* Properties and data tags: the name/value lists through which entities are
 * configured, their sequences, value operations and helpers, and the
 * checks of property names against the valid names. */
#ifndef dds_c_qos_property_h
#define dds_c_qos_property_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "dds_c/generic/dds_c_namevalue_support_TSeq.h"

DDS_C_BEGIN_DECLS

/* ---- Elements and sequences -------------------------------------------- */

/* A property; both strings are owned by the element (NULL: empty slot). */
typedef struct DDS_Property_t {
    char *name;
    char *value;
    DDS_Boolean propagate;
} DDS_Property_t;

/* A data tag; both strings are owned by the element. */
typedef struct DDS_Tag {
    char *name;
    char *value;
} DDS_Tag;

/* A binary property; the name and the octets are owned by the element. */
typedef struct DDS_BinaryProperty_t {
    char *name;
    DDS_OctetSeq value;
    DDS_Boolean propagate;
} DDS_BinaryProperty_t;

DDS_SEQUENCE_DECLARE(DDS_PropertySeq, DDS_Property_t, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_TagSeq, DDS_Tag, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_BinaryPropertySeq, DDS_BinaryProperty_t, DDS_C_API)

DDS_NAMEVALUE_SUPPORT_DECLARE(DDS_PropertySeq, DDS_Property_t, DDS_C_API)
DDS_NAMEVALUE_SUPPORT_DECLARE(DDS_TagSeq, DDS_Tag, DDS_C_API)

/* Adds (is_add) or asserts the element named name; caller names the
 * operation in log records ("DDS_PropertySeq_add_element", ...). The new or
 * changed property goes to *element (NULL on failure) so that the caller
 * can set its propagate flag. */
DDS_C_API DDS_ReturnCode_t DDS_PropertySeq_add_or_assert_element(DDS_PropertySeq *self, DDS_Property_t **element,
                                                                 const char *name, const char *value,
                                                                 DDS_Boolean is_add, const char *caller);
DDS_C_API DDS_ReturnCode_t DDS_TagSeq_add_or_assert_element(DDS_TagSeq *self, const char *name, const char *value,
                                                            DDS_Boolean is_add, const char *caller);

/* Lays out a core property list in one new heap block able to take n
 * properties and s bytes of strings; 0 on success, 1 on failure. The block
 * starts at core->elements and belongs to the caller. */
DDS_C_API DDS_Long DDS_PropertySeq_setup_presentation_qosI(struct PRESSequenceProperty *core, DDS_Long n, DDS_Long s);

/* ---- Property policy -------------------------------------------------- */

typedef struct DDS_PropertyQosPolicy {
    DDS_PropertySeq value;
} DDS_PropertyQosPolicy;

/* Entity kinds of the consistency checks and of name validation. */
#define DDS_PROPERTY_ENTITY_KIND_PARTICIPANT 1
#define DDS_PROPERTY_ENTITY_KIND_DATA_READER 5
#define DDS_PROPERTY_ENTITY_KIND_DATA_WRITER 6

/* What an unexpected property name leads to. */
#define DDS_PROPERTY_VALIDATION_ACTION_WARNING (-1)
#define DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION 0
#define DDS_PROPERTY_VALIDATION_ACTION_SKIP 1

/* When a property may change: any time, before enabling, never. */
#define DDS_PROPERTY_MUTABLE 0
#define DDS_PROPERTY_MUTABLE_UNTIL_ENABLE 1
#define DDS_PROPERTY_IMMUTABLE 2

DDS_C_API void DDS_PropertyQosPolicy_initialize(DDS_PropertyQosPolicy *policy);
DDS_C_API void DDS_PropertyQosPolicy_finalize(DDS_PropertyQosPolicy *policy);
DDS_C_API DDS_PropertyQosPolicy *DDS_PropertyQosPolicy_copy(DDS_PropertyQosPolicy *dst,
                                                            const DDS_PropertyQosPolicy *src);
/* With only_propagated, only the properties whose propagate flag is set are
 * compared (in order); the others are ignored on both sides. */
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_equals(const DDS_PropertyQosPolicy *left,
                                                   const DDS_PropertyQosPolicy *right, DDS_Boolean only_propagated);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_is_consistentI(const DDS_PropertyQosPolicy *policy, DDS_Long entity_kind,
                                                           DDS_Long list_max_length, DDS_Long string_max_length);
/* Writes the "property" element unless policy equals base; values of secret
 * properties (keys, passwords) are written as "[redacted]". */
DDS_C_API void DDS_PropertyQosPolicy_save(const DDS_PropertyQosPolicy *policy, const DDS_PropertyQosPolicy *base,
                                          OVXXMLSaveContext *context);

/* ---- Property helper -------------------------------------------------- */

DDS_C_API DDS_Long DDS_PropertyQosPolicyHelper_get_number_of_properties(const DDS_PropertyQosPolicy *policy);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                                    const char *value, DDS_Boolean propagate);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                                       const char *value, DDS_Boolean propagate);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_remove_property(DDS_PropertyQosPolicy *policy, const char *name);
/* The element stays valid until the policy's sequence next changes. */
DDS_C_API DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property(const DDS_PropertyQosPolicy *policy,
                                                                      const char *name);
DDS_C_API DDS_Long DDS_PropertyQosPolicyHelper_lookup_property_index(const DDS_PropertyQosPolicy *policy,
                                                                     const char *name, DDS_Property_t **element);

/* prefix + "." + name (a NULL prefix: the plain name). */
DDS_C_API DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(const DDS_PropertyQosPolicy *policy,
                                                                                  const char *prefix, const char *name);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assertPropertyWithPrefix(DDS_PropertyQosPolicy *policy,
                                                                                const char *prefix, const char *name,
                                                                                const char *value,
                                                                                DDS_Boolean propagate);

DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_integer_property(DDS_PropertyQosPolicy *policy,
                                                                            const char *name, DDS_Long value);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_unsigned_integer_property(DDS_PropertyQosPolicy *policy,
                                                                                     const char *name,
                                                                                     DDS_UnsignedLong value);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_pointer_property(DDS_PropertyQosPolicy *policy,
                                                                            const char *name, void *value);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_pointer_property(DDS_PropertyQosPolicy *policy,
                                                                               const char *name, void *value);

/* Typed lookups: FALSE, *value untouched, when the name is absent or its
 * text does not convert. */
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_integer_property(const DDS_PropertyQosPolicy *policy,
                                                                          DDS_Long *value, const char *name);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(const DDS_PropertyQosPolicy *policy,
                                                                                   DDS_UnsignedLong *value,
                                                                                   const char *name);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_long_long_property(const DDS_PropertyQosPolicy *policy,
                                                                            DDS_LongLong *value, const char *name);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_duration_property(const DDS_PropertyQosPolicy *policy,
                                                                           DDS_Duration_t *value, const char *name);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_pointer_property(const DDS_PropertyQosPolicy *policy,
                                                                          void **value, const char *name);
/* "true"/"yes" (any case) or "1", "false"/"no" or "0". An absent name gives
 * the default and DDS_RETCODE_NO_DATA; other text DDS_RETCODE_ERROR. */
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_lookup_boolean_property(const DDS_PropertyQosPolicy *policy,
                                                                               DDS_Boolean *value, const char *name,
                                                                               DDS_Boolean default_value);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(const DDS_PropertyQosPolicy *policy,
                                                                           DDS_Long *value, const char *name);

/* Properties whose names begin with prefix, copied into out. */
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties(const DDS_PropertyQosPolicy *policy,
                                                                      DDS_PropertySeq *out, const char *prefix);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_propertiesI(const DDS_PropertyQosPolicy *policy,
                                                                       DDS_PropertySeq *out, const char *prefix,
                                                                       const char *caller, DDS_Boolean keep_names,
                                                                       DDS_Boolean ignore_case, DDS_Boolean append);
/* The same with the prefix (and its dot) cut from the names, followed by a
 * property "prefix" holding the dotted prefix. */
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
    const DDS_PropertyQosPolicy *policy, DDS_PropertySeq *out, const char *prefix, DDS_Boolean ignore_case);
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_into_policy(const DDS_PropertyQosPolicy *policy,
                                                                                  DDS_PropertyQosPolicy *out_policy,
                                                                                  const char *prefix);

/* ---- Validation and mutability ---------------------------------------- */

DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_parse_property_validation_action(DDS_Long *action,
                                                                             const DDS_PropertyQosPolicy *policy);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_add_property_validation_action(DDS_PropertyQosPolicy *policy,
                                                                           DDS_Long action);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_validate_property_names_per_entity(const DDS_PropertyQosPolicy *policy,
                                                                               DDS_Long entity_kind, DDS_Long action);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_validateEntityPropertyNames(
    const DDS_PropertyQosPolicy *policy, const char *prefix, const char *const *public_names,
    const char *const *private_names, const char *const *valid_public_properties,
    const char *const *valid_private_properties, const DDS_StringSeq *omitted_prefixes, DDS_Long action);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_validate_plugin_property_suffixes(
    const DDS_PropertyQosPolicy *policy, const char *prefix, const char *const *public_suffixes,
    const char *const *private_suffixes, const char *skip_fragment, DDS_Long action);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populateTransportPluginPrefixes(DDS_TagSeq *prefix_map,
                                                                            DDS_StringSeq *omitted_prefixes,
                                                                            const DDS_PropertyQosPolicy *policy,
                                                                            const char *prefix,
                                                                            const char *comparison_text);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport(DDS_TagSeq *prefix_map,
                                                                                  DDS_StringSeq *omitted_prefixes,
                                                                                  const DDS_PropertyQosPolicy *policy);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populateFlowControllerPrefixes(DDS_TagSeq *prefix_map,
                                                                           const DDS_PropertyQosPolicy *policy);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populateWriterHistoryPrefixes(DDS_TagSeq *prefix_map,
                                                                          const DDS_PropertyQosPolicy *policy);
/* buffer holds at least DDS_PROPERTY_CREATE_FUNCTION_MAX + 1 characters. */
#define DDS_PROPERTY_CREATE_FUNCTION_MAX 254
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_getPluginCreateFunction(char *buffer, const DDS_PropertyQosPolicy *policy,
                                                                    const char *plugin_name);
DDS_C_API DDS_Long DDS_PropertyQosPolicyHelper_get_property_mutability(const char *name,
                                                                       const DDS_PropertyQosPolicy *policy);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(
    DDS_Long *mutability, const char *name, const DDS_PropertyQosPolicy *policy);
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_isMutabilityConsistent(const DDS_PropertyQosPolicy *new_policy,
                                                                   const DDS_PropertyQosPolicy *current_policy,
                                                                   DDS_Boolean enabled);
/* {major, minor, release, revision} */
DDS_C_API void DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(const DDS_PropertyQosPolicy *policy,
                                                                             DDS_Octet version[4],
                                                                             DDS_Boolean is_shared_memory);
DDS_C_API int DDS_PropertyQosPolicy_binaryStringSearchExactCompare(const void *key, const void *entry);
DDS_C_API int DDS_PropertyQosPolicy_binaryStringSearchPartialCompare(const void *key, const void *entry);

/* ---- Data tag policy -------------------------------------------------- */

typedef struct DDS_DataTagQosPolicy {
    DDS_TagSeq tags;
} DDS_DataTagQosPolicy;
typedef DDS_DataTagQosPolicy DDS_DataTags;

DDS_C_API void DDS_DataTags_initialize(DDS_DataTags *self);
DDS_C_API void DDS_DataTags_finalize(DDS_DataTags *self);
DDS_C_API DDS_DataTags *DDS_DataTags_copy(DDS_DataTags *out, const DDS_DataTags *in);
DDS_C_API DDS_Boolean DDS_DataTagQosPolicy_equals(const DDS_DataTagQosPolicy *left, const DDS_DataTagQosPolicy *right);
DDS_C_API DDS_Boolean DDS_DataTagQosPolicy_is_consistent(const DDS_DataTagQosPolicy *policy, DDS_Long entity_kind,
                                                         DDS_Long list_max_length, DDS_Long string_max_length);
DDS_C_API void DDS_DataTagQosPolicy_save(const DDS_DataTagQosPolicy *policy, const DDS_DataTagQosPolicy *base,
                                         OVXXMLSaveContext *context);

DDS_C_API DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_add_tag(DDS_DataTagQosPolicy *policy, const char *name,
                                                              const char *value);
DDS_C_API DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_assert_tag(DDS_DataTagQosPolicy *policy, const char *name,
                                                                 const char *value);
DDS_C_API DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_remove_tag(DDS_DataTagQosPolicy *policy, const char *name);
DDS_C_API DDS_Tag *DDS_DataTagQosPolicyHelper_lookup_tag(const DDS_DataTagQosPolicy *policy, const char *name);
DDS_C_API DDS_Long DDS_DataTagQosPolicyHelper_get_number_of_tags(const DDS_DataTagQosPolicy *policy);

/* ---- Messages --------------------------------------------------------- */

extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_sdsd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_sdsds;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_PROPERTY_sss;

DDS_C_END_DECLS

#endif
