/* QoS libraries, profiles and QoS elements of XML configuration documents.
 *
 * A "qos_library" holds "qos_profile"s; a profile holds QoS elements (one
 * QoS value of one entity kind each) and inherits from base profiles and
 * snippets named by its "base_name" attribute and "base_name" list. A QoS
 * element inherits the same way; its "topic_filter" attribute restricts it
 * to the topics whose names match the pattern. The values read here belong
 * to the document tree: callers copy them. */
#ifndef dds_c_xml_qos_h
#define dds_c_xml_qos_h

#include "dds_c/dds_c_xml.h"

DDS_C_BEGIN_DECLS

/* The kinds of QoS elements, in the order of DDS_XML_QOS_KIND_NAMES. */
typedef enum DDS_XMLQosKind {
    DDS_XML_PARTICIPANT_QOS_KIND = 0,
    DDS_XML_TOPIC_QOS_KIND = 1,
    DDS_XML_PUBLISHER_QOS_KIND = 2,
    DDS_XML_SUBSCRIBER_QOS_KIND = 3,
    DDS_XML_DATAWRITER_QOS_KIND = 4,
    DDS_XML_DATAREADER_QOS_KIND = 5,
    DDS_XML_PARTICIPANT_FACTORY_QOS_KIND = 6
} DDS_XMLQosKind;

#define DDS_XML_QOS_KIND_COUNT 7
extern DDS_C_API const char *const DDS_XML_QOS_KIND_NAMES[DDS_XML_QOS_KIND_COUNT];

/* The parts of a factory QoS a document set: entity_factory, logging and
 * monitoring (non-zero when set). */
typedef struct DDS_XMLParticipantFactorySettings {
    DDS_Long entity_factory;
    DDS_Long logging;
    DDS_Long monitoring;
} DDS_XMLParticipantFactorySettings;

/* ---- QoS elements ------------------------------------------------------ */

DDS_C_API DDS_XMLObject *DDS_XMLQos_new(const DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                        const char **attr, OVXXMLContext *context);
DDS_C_API void DDS_XMLQos_delete(DDS_XMLObject *self);
DDS_C_API void DDS_XMLQos_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
DDS_C_API void DDS_XMLQos_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr, OVXXMLContext *context);
DDS_C_API void DDS_XMLQos_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text, OVXXMLContext *context);

/* The kind of a QoS element object, or -1 for another object. */
DDS_C_API DDS_Long DDS_XMLQos_get_kind(const DDS_XMLObject *self);
/* The topic_filter pattern, or NULL. */
DDS_C_API const char *DDS_XMLQos_get_topic_filter(const DDS_XMLObject *self);

/* The value of a QoS element of the kind; NULL (logged) for another kind. */
DDS_C_API const DDS_DomainParticipantQos *DDS_XMLParticipantQos_get_dds_qos(const DDS_XMLObject *self);
DDS_C_API const DDS_TopicQos *DDS_XMLTopicQos_get_dds_qos(const DDS_XMLObject *self);
DDS_C_API const DDS_PublisherQos *DDS_XMLPublisherQos_get_dds_qos(const DDS_XMLObject *self);
DDS_C_API const DDS_SubscriberQos *DDS_XMLSubscriberQos_get_dds_qos(const DDS_XMLObject *self);
DDS_C_API const DDS_DataWriterQos *DDS_XMLDataWriterQos_get_dds_qos(const DDS_XMLObject *self);
DDS_C_API const DDS_DataReaderQos *DDS_XMLDataReaderQos_get_dds_qos(const DDS_XMLObject *self);
DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_XMLParticipantFactoryQos_get_dds_qos(
    const DDS_XMLObject *self, DDS_XMLParticipantFactorySettings *settings);

/* ---- QoS libraries ----------------------------------------------------- */

DDS_C_API DDS_XMLObject *DDS_XMLQosLibrary_new(const DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                               const char **attr, OVXXMLContext *context);
DDS_C_API void DDS_XMLQosLibrary_delete(DDS_XMLObject *self);
DDS_C_API void DDS_XMLQosLibrary_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);

/* ---- QoS profiles ------------------------------------------------------ */

DDS_C_API DDS_XMLObject *DDS_XMLQosProfile_new(const DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                               const char **attr, OVXXMLContext *context);
DDS_C_API void DDS_XMLQosProfile_delete(DDS_XMLObject *self);
DDS_C_API void DDS_XMLQosProfile_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
DDS_C_API void DDS_XMLQosProfile_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                              OVXXMLContext *context);
DDS_C_API void DDS_XMLQosProfile_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                            OVXXMLContext *context);

/* The QoS element of the profile for the kind and the topic name (NULL: no
 * topic): a child whose topic_filter matches, else one without a filter,
 * else a child made once per topic name that inherits from the profile's
 * bases, else the profile's base. NULL when none; *not_found (optional) is
 * set then. */
DDS_C_API DDS_XMLObject *DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject *self, DDS_XMLQosKind kind,
                                                                        DDS_Boolean *not_found, const char *topic_name);

/* The profile's QoS value of each kind (the parser's default when the
 * profile has none: *not_found is then 1). */
DDS_C_API const DDS_DomainParticipantQos *DDS_XMLQosProfile_get_participant_dds_qos(DDS_XMLObject *self,
                                                                                    DDS_Boolean *not_found);
DDS_C_API const DDS_DomainParticipantQos *DDS_XMLQosProfile_get_participant_dds_qos_filtered(DDS_XMLObject *self,
                                                                                             DDS_Boolean *not_found,
                                                                                             const char *topic_name);
DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_XMLQosProfile_get_participant_factory_dds_qos(
    DDS_XMLObject *self, DDS_XMLParticipantFactorySettings *settings, DDS_Boolean *not_found);
DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(
    DDS_XMLObject *self, DDS_XMLParticipantFactorySettings *settings, DDS_Boolean *not_found, const char *topic_name);
DDS_C_API const DDS_TopicQos *DDS_XMLQosProfile_get_topic_dds_qos(DDS_XMLObject *self, DDS_Boolean *not_found);
DDS_C_API const DDS_TopicQos *DDS_XMLQosProfile_get_topic_dds_qos_filtered(DDS_XMLObject *self, DDS_Boolean *not_found,
                                                                           const char *topic_name);
DDS_C_API const DDS_PublisherQos *DDS_XMLQosProfile_get_publisher_dds_qos(DDS_XMLObject *self, DDS_Boolean *not_found);
DDS_C_API const DDS_PublisherQos *DDS_XMLQosProfile_get_publisher_dds_qos_filtered(DDS_XMLObject *self,
                                                                                   DDS_Boolean *not_found,
                                                                                   const char *topic_name);
DDS_C_API const DDS_SubscriberQos *DDS_XMLQosProfile_get_subscriber_dds_qos(DDS_XMLObject *self,
                                                                            DDS_Boolean *not_found);
DDS_C_API const DDS_SubscriberQos *DDS_XMLQosProfile_get_subscriber_dds_qos_filtered(DDS_XMLObject *self,
                                                                                     DDS_Boolean *not_found,
                                                                                     const char *topic_name);
DDS_C_API const DDS_DataWriterQos *DDS_XMLQosProfile_get_datawriter_dds_qos(DDS_XMLObject *self,
                                                                            DDS_Boolean *not_found);
DDS_C_API const DDS_DataWriterQos *DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(DDS_XMLObject *self,
                                                                                     DDS_Boolean *not_found,
                                                                                     const char *topic_name);
DDS_C_API const DDS_DataReaderQos *DDS_XMLQosProfile_get_datareader_dds_qos(DDS_XMLObject *self,
                                                                            DDS_Boolean *not_found);
DDS_C_API const DDS_DataReaderQos *DDS_XMLQosProfile_get_datareader_dds_qos_filtered(DDS_XMLObject *self,
                                                                                     DDS_Boolean *not_found,
                                                                                     const char *topic_name);

DDS_C_END_DECLS

#endif
