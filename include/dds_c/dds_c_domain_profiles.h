/* XML profiles through the participant factory: loading the documents,
 * QoS values from profiles, the default library and profile, name lists,
 * and elements loaded and unloaded at run time. Each operation loads the
 * documents first when they are not loaded, and runs under the factory's
 * mutex. Loading (and every element change) makes the default profile's
 * participant QoS the factory's default participant QoS. */
#ifndef dds_c_domain_profiles_h
#define dds_c_domain_profiles_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_qos_provider.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"

/* New declarations belong between this macro and DDS_C_END_DECLS; the includes stay above it
   because each of those headers manages its own declarations. */
DDS_C_BEGIN_DECLS

DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profiles(DDS_DomainParticipantFactory *self);
/* Reads every document again, even when loaded; a failed reload keeps the
 * documents in force. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_reload_profiles(DDS_DomainParticipantFactory *self);
/* Drops the documents; the next operation that needs them loads them. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_unload_profiles(DDS_DomainParticipantFactory *self);

/* The caller supplies qos and the result is written through it, so read it only after
   DDS_RETCODE_OK. Although this is a getter, it can change the factory: if it is the first call to
   need the documents, loading them also replaces the default participant QoS. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_factory_qos_from_profile(
    DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactoryQos *qos, const char *library_name,
    const char *profile_name);
/* Useful when a profile's QoS must be adjusted before create_participant;
   create_participant_with_profile leaves no such step. The filled structure is the caller's own,
   so its address is never taken for DDS_PARTICIPANT_QOS_DEFAULT and its values are used as they
   stand. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_qos_from_profile(
    DDS_DomainParticipantFactory *self, DDS_DomainParticipantQos *qos, const char *library_name,
    const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_publisher_qos_from_profile(
    DDS_DomainParticipantFactory *self, DDS_PublisherQos *qos, const char *library_name, const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(
    DDS_DomainParticipantFactory *self, DDS_SubscriberQos *qos, const char *library_name, const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                                   DDS_TopicQos *qos,
                                                                                   const char *library_name,
                                                                                   const char *profile_name);
/* topic_name is one more input to the choice of QoS, beside the library and profile. The variant
   without it has no topic to go by, so the two may answer differently for the same profile. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_TopicQos *qos, const char *library_name, const char *profile_name,
    const char *topic_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(
    DDS_DomainParticipantFactory *self, DDS_DataWriterQos *qos, const char *library_name, const char *profile_name);
/* Pass the name of the topic the writer will be created on, since the answer may depend on it. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_DataWriterQos *qos, const char *library_name, const char *profile_name,
    const char *topic_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile(
    DDS_DomainParticipantFactory *self, DDS_DataReaderQos *qos, const char *library_name, const char *profile_name);
/* As with writers, topic_name is that of the topic to be read; it selects QoS and creates no
   topic. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_DataReaderQos *qos, const char *library_name, const char *profile_name,
    const char *topic_name);

/* Leave the sequence untouched (and answer OK) when no document is loaded. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos_profiles(DDS_DomainParticipantFactory *self,
                                                                         DDS_StringSeq *profile_names,
                                                                         const char *library_name);
/* Since OK is also the answer when nothing is loaded, pass an empty sequence: one still holding 3
   names from an earlier call would keep them and look like a fresh result. The names found here
   serve as library_name for get_qos_profiles. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos_profile_libraries(DDS_DomainParticipantFactory *self,
                                                                                  DDS_StringSeq *library_names);
/* These names are for get_typecode_from_type_library; QoS profile libraries are listed separately
   by the function above. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_type_libraries(DDS_DomainParticipantFactory *self,
                                                                           DDS_StringSeq *library_names);
/* Naming the library reaches types that get_typecode_from_config cannot: a type held only in the
   second type library is found here but not there. */
DDS_C_API DDS_TypeCode *DDS_DomainParticipantFactory_get_typecode_from_type_library(DDS_DomainParticipantFactory *self,
                                                                                    const char *library_name,
                                                                                    const char *type_name);
/* The type of that name in the first type library. */
DDS_C_API DDS_TypeCode *DDS_DomainParticipantFactory_get_typecode_from_config(DDS_DomainParticipantFactory *self,
                                                                              const char *type_name);

/* The default is shared by the whole factory, so changing it affects later calls elsewhere that
   pass NULL names, such as create_participant_with_profile. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_library(DDS_DomainParticipantFactory *self,
                                                                            const char *library_name);
/* A profile is identified by library and name together, so both are given here and read back
   through two getters, get_default_profile_library and get_default_profile. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_profile(DDS_DomainParticipantFactory *self,
                                                                            const char *library_name,
                                                                            const char *profile_name);
/* The factory's mutex covers the call, not later use of the returned pointer. Do not modify or
   free the string, and copy it if another thread may change the defaults meanwhile. */
DDS_C_API const char *DDS_DomainParticipantFactory_get_default_library(DDS_DomainParticipantFactory *self);
DDS_C_API const char *DDS_DomainParticipantFactory_get_default_profile_library(DDS_DomainParticipantFactory *self);
DDS_C_API const char *DDS_DomainParticipantFactory_get_default_profile(DDS_DomainParticipantFactory *self);
/* The choice lasts only until the next load or element change, which puts the default profile's
   participant QoS back. For example, choosing profile B here and then calling reload_profiles
   while A is the default profile leaves A's QoS in force, so call this last. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos_with_profile(
    DDS_DomainParticipantFactory *self, const char *library_name, const char *profile_name);

/* Elements at run time; see DDS_QosProvider_load_xml_element. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_load_xml_element(DDS_DomainParticipantFactory *self,
                                                                         const char **element_name,
                                                                         const char *parent_path, const char *xml_text);
/* element_path names the element itself, whereas loading takes the path of its parent. As this is
   an element change, a default participant QoS set by hand has to be set again afterwards. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_unload_xml_element(DDS_DomainParticipantFactory *self,
                                                                           const char *element_path);
/* The caller provides dst, the destination of the output. Saving changes no element, so by itself
   it does not reset the default participant QoS. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_save_xml_element(DDS_DomainParticipantFactory *self,
                                                                         OVXXMLSaveContext *dst,
                                                                         const char *element_path);
/* Here element_path names the parent whose children are written, not an element to be written
   itself. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_save_xml_element_children(DDS_DomainParticipantFactory *self,
                                                                                  OVXXMLSaveContext *dst,
                                                                                  const char *element_path);

DDS_C_END_DECLS

#endif
