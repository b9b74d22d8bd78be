/* XML applications: the element objects of domain libraries (domains,
 * registered types, topics) and participant libraries (participants, their
 * publishers, subscribers, data writers and data readers). The parser makes
 * them while it reads a document; the factory reads them through these
 * accessors to create whole applications. Strings and objects returned are
 * borrowed from the document tree and live as long as it. */
#ifndef dds_c_xml_application_h
#define dds_c_xml_application_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_xml.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_XMLDomain DDS_XMLDomain;
typedef struct DDS_XMLRegisterType DDS_XMLRegisterType;
typedef struct DDS_XMLTopic DDS_XMLTopic;
typedef struct DDS_XMLParticipant DDS_XMLParticipant;
typedef struct DDS_XMLPublisher DDS_XMLPublisher;
typedef struct DDS_XMLSubscriber DDS_XMLSubscriber;
typedef struct DDS_XMLDataWriter DDS_XMLDataWriter;
typedef struct DDS_XMLDataReader DDS_XMLDataReader;

/* Each element object begins with the DDS_XMLObject header. The narrowing
 * operations give the object back when its tag is the kind's, else NULL. */
DDS_C_API DDS_XMLDomain *DDS_XMLDomain_narrow(DDS_XMLObject *self);
DDS_C_API DDS_XMLRegisterType *DDS_XMLRegisterType_narrow(DDS_XMLObject *self);
DDS_C_API DDS_XMLTopic *DDS_XMLTopic_narrow(DDS_XMLObject *self);
DDS_C_API DDS_XMLParticipant *DDS_XMLParticipant_narrow(DDS_XMLObject *self);
DDS_C_API DDS_XMLPublisher *DDS_XMLPublisher_narrow(DDS_XMLObject *self);
DDS_C_API DDS_XMLSubscriber *DDS_XMLSubscriber_narrow(DDS_XMLObject *self);
DDS_C_API DDS_XMLDataWriter *DDS_XMLDataWriter_narrow(DDS_XMLObject *self);
DDS_C_API DDS_XMLDataReader *DDS_XMLDataReader_narrow(DDS_XMLObject *self);

/* ---- Domains ---- */
DDS_C_API DDS_Long DDS_XMLDomain_get_domain_id(const DDS_XMLDomain *self);
/* The domain's own elements first, then those of its bases that no more
 * derived domain overrides (same name and tag). */
DDS_C_API DDS_XMLRegisterType *DDS_XMLDomain_get_first_xml_register_type(DDS_XMLDomain *self);
DDS_C_API DDS_XMLRegisterType *DDS_XMLDomain_get_next_xml_register_type(DDS_XMLDomain *self,
                                                                        DDS_XMLRegisterType *xml_registeredtype);
DDS_C_API DDS_XMLTopic *DDS_XMLDomain_get_first_xml_topic(DDS_XMLDomain *self);
DDS_C_API DDS_XMLTopic *DDS_XMLDomain_get_next_xml_topic(DDS_XMLDomain *self, DDS_XMLTopic *xml_topic);

/* The type code of the type element "type_ref" names (borrowed), or NULL. */
DDS_C_API DDS_TypeCode *DDS_XMLRegisterType_get_type_code(DDS_XMLRegisterType *self);
DDS_C_API const char *DDS_XMLRegisterType_get_xml_type_name(const DDS_XMLRegisterType *self);
DDS_C_API const char *DDS_XMLRegisterType_get_registered_type_name(const DDS_XMLRegisterType *self);

DDS_C_API const char *DDS_XMLTopic_get_topic_name(const DDS_XMLTopic *self);
DDS_C_API const char *DDS_XMLTopic_get_xml_register_type_name(const DDS_XMLTopic *self);
/* The topic's own QoS element, else the document's default profile, else
 * the library defaults; topic_qos must be initialized. */
DDS_C_API DDS_Boolean DDS_XMLTopic_get_topic_qos(DDS_XMLTopic *self, DDS_TopicQos *topic_qos);

/* ---- Participants ---- */
DDS_C_API DDS_XMLDomain *DDS_XMLParticipant_get_xml_domain(DDS_XMLParticipant *self);
DDS_C_API const char *DDS_XMLParticipant_get_xml_domain_name(const DDS_XMLParticipant *self);
DDS_C_API DDS_Long DDS_XMLParticipant_get_domain_id(DDS_XMLParticipant *self);
DDS_C_API DDS_XMLTopic *DDS_XMLParticipant_get_xml_topic(DDS_XMLParticipant *self, const char *xml_topic_name);
DDS_C_API DDS_XMLRegisterType *DDS_XMLParticipant_get_xml_register_type(DDS_XMLParticipant *self,
                                                                        const char *xml_registeredtype_name);
DDS_C_API DDS_XMLPublisher *DDS_XMLParticipant_get_first_xml_publisher(DDS_XMLParticipant *self);
DDS_C_API DDS_XMLPublisher *DDS_XMLParticipant_get_next_xml_publisher(DDS_XMLParticipant *self,
                                                                      DDS_XMLPublisher *xml_publisher);
DDS_C_API DDS_XMLSubscriber *DDS_XMLParticipant_get_first_xml_subscriber(DDS_XMLParticipant *self);
DDS_C_API DDS_XMLSubscriber *DDS_XMLParticipant_get_next_xml_subscriber(DDS_XMLParticipant *self,
                                                                        DDS_XMLSubscriber *xml_subscriber);
/* Writers and readers placed directly under the participant. */
DDS_C_API DDS_XMLDataWriter *DDS_XMLParticipant_get_first_xml_datawriter(DDS_XMLParticipant *self);
DDS_C_API DDS_XMLDataWriter *DDS_XMLParticipant_get_next_xml_datawriter(DDS_XMLParticipant *self,
                                                                        DDS_XMLDataWriter *xml_datawriter);
DDS_C_API DDS_XMLDataReader *DDS_XMLParticipant_get_first_xml_datareader(DDS_XMLParticipant *self);
DDS_C_API DDS_XMLDataReader *DDS_XMLParticipant_get_next_xml_datareader(DDS_XMLParticipant *self,
                                                                        DDS_XMLDataReader *xml_datareader);
DDS_C_API DDS_Boolean DDS_XMLParticipant_get_participant_qos(DDS_XMLParticipant *self,
                                                             DDS_DomainParticipantQos *participant_qos);

/* ---- Publishers, subscribers, writers and readers ---- */
DDS_C_API DDS_Long DDS_XMLPublisher_get_multiplicity(const DDS_XMLPublisher *self);
DDS_C_API DDS_Long DDS_XMLSubscriber_get_multiplicity(const DDS_XMLSubscriber *self);
DDS_C_API DDS_Long DDS_XMLDataWriter_get_multiplicity(const DDS_XMLDataWriter *self);
DDS_C_API DDS_Long DDS_XMLDataReader_get_multiplicity(const DDS_XMLDataReader *self);
DDS_C_API DDS_XMLDataWriter *DDS_XMLPublisher_get_first_xml_datawriter(DDS_XMLPublisher *self);
DDS_C_API DDS_XMLDataWriter *DDS_XMLPublisher_get_next_xml_datawriter(DDS_XMLPublisher *self,
                                                                      DDS_XMLDataWriter *xml_datawriter);
DDS_C_API DDS_XMLDataReader *DDS_XMLSubscriber_get_first_xml_datareader(DDS_XMLSubscriber *self);
DDS_C_API DDS_XMLDataReader *DDS_XMLSubscriber_get_next_xml_datareader(DDS_XMLSubscriber *self,
                                                                       DDS_XMLDataReader *xml_datareader);
DDS_C_API const char *DDS_XMLDataWriter_get_xml_topic_name(const DDS_XMLDataWriter *self);
DDS_C_API const char *DDS_XMLDataReader_get_xml_topic_name(const DDS_XMLDataReader *self);
DDS_C_API DDS_XMLParticipant *DDS_XMLDataWriter_get_parent_xml_participant(DDS_XMLDataWriter *self);
DDS_C_API DDS_XMLParticipant *DDS_XMLDataReader_get_parent_xml_participant(DDS_XMLDataReader *self);
DDS_C_API DDS_Boolean DDS_XMLDataReader_has_filter(const DDS_XMLDataReader *self);
/* "DDSSQL" or "DDSSTRINGMATCH" for a filtered reader, else NULL. */
DDS_C_API const char *DDS_XMLDataReader_get_filter_name(const DDS_XMLDataReader *self);
DDS_C_API const char *DDS_XMLDataReader_get_filtered_topic_name(const DDS_XMLDataReader *self);
DDS_C_API const char *DDS_XMLDataReader_get_filter_expression(const DDS_XMLDataReader *self);
DDS_C_API const DDS_StringSeq *DDS_XMLDataReader_get_filter_parameters(const DDS_XMLDataReader *self);
DDS_C_API DDS_Boolean DDS_XMLPublisher_get_publisher_qos(DDS_XMLPublisher *self, DDS_PublisherQos *publisher_qos);
DDS_C_API DDS_Boolean DDS_XMLSubscriber_get_subscriber_qos(DDS_XMLSubscriber *self, DDS_SubscriberQos *subscriber_qos);
DDS_C_API DDS_Boolean DDS_XMLDataWriter_get_datawriter_qos(DDS_XMLDataWriter *self, DDS_DataWriterQos *datawriter_qos);
DDS_C_API DDS_Boolean DDS_XMLDataReader_get_datareader_qos(DDS_XMLDataReader *self, DDS_DataReaderQos *datareader_qos);

DDS_C_END_DECLS

#endif
