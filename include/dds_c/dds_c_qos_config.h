/* Configuration policies: the hidden protocol policies of participants,
 * publishers and subscribers, where the QoS provider takes its profiles
 * from, the logging configuration, and the parameters of creating a
 * participant from an XML configuration. */
#ifndef dds_c_qos_config_h
#define dds_c_qos_config_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"

/* Declares plain structs for configuration settings, with functions that compare them, copy them
   and write them to XML. Policies holding sequences or strings are initialized before use,
   duplicated with their copy function and finalized at the end, while the protocol policies hold
   one Boolean and offer just equals and save. Each save reads self, receives a base policy to
   compare with and writes through the OVXXMLSaveContext. The participant parameters add shared
   sentinel values that stand for settings to be taken from the XML configuration. */
DDS_C_BEGIN_DECLS

/* ---- Protocol policies ------------------------------------------------------ */

typedef struct DDS_DomainParticipantProtocolQosPolicy {
    /* One Boolean is the whole policy, so plain assignment copies it and nothing needs finalizing.
       The four protocol structs share this layout but are distinct types, so a pointer to one
       cannot stand in for a pointer to another. */
    DDS_Boolean vendor_specific_entity;
} DDS_DomainParticipantProtocolQosPolicy;

typedef struct DDS_PublisherProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
} DDS_PublisherProtocolQosPolicy;

typedef struct DDS_SubscriberProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
} DDS_SubscriberProtocolQosPolicy;

typedef struct DDS_TopicProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
} DDS_TopicProtocolQosPolicy;

DDS_C_API DDS_Boolean DDS_DomainParticipantProtocolQosPolicy_equals(
    const DDS_DomainParticipantProtocolQosPolicy *left, const DDS_DomainParticipantProtocolQosPolicy *right);
/* Takes no include_hidden_fields, unlike the three protocol saves below, so a caller cannot choose
   here whether hidden fields are written. */
DDS_C_API void DDS_DomainParticipantProtocolQosPolicy_save(const DDS_DomainParticipantProtocolQosPolicy *self,
                                                           const DDS_DomainParticipantProtocolQosPolicy *base,
                                                           DDS_Boolean as_comment, OVXXMLSaveContext *context);
DDS_C_API DDS_Boolean DDS_PublisherProtocolQosPolicy_equals(const DDS_PublisherProtocolQosPolicy *left,
                                                            const DDS_PublisherProtocolQosPolicy *right);
DDS_C_API void DDS_PublisherProtocolQosPolicy_save(const DDS_PublisherProtocolQosPolicy *self,
                                                   const DDS_PublisherProtocolQosPolicy *base, DDS_Boolean as_comment,
                                                   DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);
DDS_C_API DDS_Boolean DDS_SubscriberProtocolQosPolicy_equals(const DDS_SubscriberProtocolQosPolicy *left,
                                                             const DDS_SubscriberProtocolQosPolicy *right);
DDS_C_API void DDS_SubscriberProtocolQosPolicy_save(const DDS_SubscriberProtocolQosPolicy *self,
                                                    const DDS_SubscriberProtocolQosPolicy *base, DDS_Boolean as_comment,
                                                    DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);
DDS_C_API DDS_Boolean DDS_TopicProtocolQosPolicy_equals(const DDS_TopicProtocolQosPolicy *left,
                                                        const DDS_TopicProtocolQosPolicy *right);
DDS_C_API void DDS_TopicProtocolQosPolicy_save(const DDS_TopicProtocolQosPolicy *self,
                                               const DDS_TopicProtocolQosPolicy *base, DDS_Boolean as_comment,
                                               DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);

/* ---- Profiles ----------------------------------------------------------------- */

typedef struct DDS_ProfileQosPolicy {
    /* Three string sequences sit beside the flags, so the struct must not be duplicated by
       assignment. Initialize the target, call DDS_ProfileQosPolicy_copy, and finalize both
       policies when done. */
    DDS_StringSeq string_profile;
    DDS_StringSeq url_profile;
    /* The ignore flags are negative: FALSE, as in zeroed memory, leaves a source in use, and TRUE
       drops it. */
    DDS_Boolean ignore_user_profile;
    DDS_Boolean ignore_environment_profile;
    DDS_Boolean ignore_resource_profile;
    DDS_StringSeq string_profile_dtd;
    DDS_Boolean ignore_is_default_qos_attribute;
} DDS_ProfileQosPolicy;

DDS_C_API void DDS_ProfileQosPolicy_initialize(DDS_ProfileQosPolicy *self);
DDS_C_API void DDS_ProfileQosPolicy_finalize(DDS_ProfileQosPolicy *self);
DDS_C_API DDS_ProfileQosPolicy *DDS_ProfileQosPolicy_copy(DDS_ProfileQosPolicy *self, const DDS_ProfileQosPolicy *from);
DDS_C_API DDS_Boolean DDS_ProfileQosPolicy_equals(const DDS_ProfileQosPolicy *left, const DDS_ProfileQosPolicy *right);
DDS_C_API void DDS_ProfileQosPolicy_save(const DDS_ProfileQosPolicy *self, const DDS_ProfileQosPolicy *base,
                                         DDS_Boolean as_comment, OVXXMLSaveContext *context);

/* ---- Logging -------------------------------------------------------------------- */

typedef struct DDS_LoggingQosPolicy {
    /* These three settings are plain DDS_Long values, so the compiler accepts any number. The
       mapping tables below tie the known numbers to their XML names. */
    DDS_Long verbosity;    /* 3: ERROR */
    DDS_Long category;     /* 8: ALL */
    DDS_Long print_format; /* 0x3412: DEFAULT */
    /* Assigning one struct to another would leave both policies pointing at the same two strings,
       so duplicate the policy with DDS_LoggingQosPolicy_copy. */
    char *output_file;
    char *output_file_suffix;
    DDS_Long max_bytes_per_file;
    DDS_Long max_files;
} DDS_LoggingQosPolicy;

/* A value and its XML name; each table ends with a NULL name. */
typedef struct DDS_LoggingQosPolicyStringMapping {
    DDS_Long value;
    const char *name;
} DDS_LoggingQosPolicyStringMapping;

/* The arrays are declared without a size, so sizeof cannot count their entries here. A lookup has
   to walk until it meets the NULL name; an entry added after that terminator would not be found. */
extern DDS_C_API const DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_VerbosityStringMapping[];
extern DDS_C_API const DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_CategoryStringMapping[];
extern DDS_C_API const DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_PrintFormatStringMapping[];

DDS_C_API void DDS_LoggingQosPolicy_initialize(DDS_LoggingQosPolicy *self);
DDS_C_API void DDS_LoggingQosPolicy_finalize(DDS_LoggingQosPolicy *self);
DDS_C_API DDS_LoggingQosPolicy *DDS_LoggingQosPolicy_copy(DDS_LoggingQosPolicy *self, const DDS_LoggingQosPolicy *from);
DDS_C_API DDS_Boolean DDS_LoggingQosPolicy_equals(const DDS_LoggingQosPolicy *left, const DDS_LoggingQosPolicy *right);
/* The exported name is spelled QoS with a capital S, unlike its neighbours, and callers must link
   against exactly this spelling. */
DDS_C_API void DDS_LoggingQoSPolicy_save(const DDS_LoggingQosPolicy *self, const DDS_LoggingQosPolicy *base,
                                         OVXXMLSaveContext *context);

/* ---- Participant configuration parameters ----------------------------------------- */

extern DDS_C_API const char *const DDS_ENTITY_NAME_USE_XML_CONFIG;
/* Store the sentinel pointer itself, not a duplicate of its text: finalize spares the pointer,
   whereas a duplicate is an ordinary string that gets freed. Other string fields must hold memory
   that finalize may free, so never put a literal there. */
extern DDS_C_API const char *const DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG;
/* An extern const object is not a constant expression in C, so this cannot be a case label or
   initialize a static struct. Assign or compare it at run time. */
extern DDS_C_API const DDS_Long DDS_DOMAIN_ID_USE_XML_CONFIG;

typedef struct DDS_DomainParticipantConfigParams_t {
    /* The id is held by value, but the five strings below belong to the struct, so two structs
       must not share one of them or it would be freed twice. The sentinels are the exception. */
    DDS_Long domain_id;
    char *participant_name;
    char *participant_qos_library_name;
    char *participant_qos_profile_name;
    char *domain_entity_qos_library_name;
    char *domain_entity_qos_profile_name;
} DDS_DomainParticipantConfigParams_t;

/* Expects raw memory. */
DDS_C_API void DDS_DomainParticipantConfigParams_t_initialize(DDS_DomainParticipantConfigParams_t *self);
/* Frees every string but the two sentinel pointers. */
DDS_C_API void DDS_DomainParticipantConfigParams_t_finalize(DDS_DomainParticipantConfigParams_t *self);
/* Copies every field; NULL when a string could not be copied. */
DDS_C_API DDS_DomainParticipantConfigParams_t *DDS_DomainParticipantConfigParams_t_copy(
    DDS_DomainParticipantConfigParams_t *self, const DDS_DomainParticipantConfigParams_t *src);
/* One string field: TRUE when it now holds a copy of source (or was freed
 * for a NULL source). */
DDS_C_API DDS_Boolean DDS_DomainParticipantConfigParams_t_copyStringMember(char **field, const char *source);
DDS_C_API DDS_Boolean DDS_DomainParticipantConfigParams_t_equals(const DDS_DomainParticipantConfigParams_t *left,
                                                                 const DDS_DomainParticipantConfigParams_t *right);

DDS_C_END_DECLS

#endif
