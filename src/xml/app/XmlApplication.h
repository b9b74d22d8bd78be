// The element objects of domain and participant libraries, as the factory's
// XML plug-in reads them.
#pragma once

#include "dds_c/dds_c_xml_application.h"
#include "src/xml/XmlInternal.h"

struct DDS_XMLDomain {
    DDS_XMLObject base;
    DDS_Long domain_id;
};

struct DDS_XMLRegisterType {
    DDS_XMLObject base;
    char *type_ref;
    char *registered_name;
    char *signature;
    DDS_TypeCode *type_code;  // borrowed from the type element
};

struct DDS_XMLTopic {
    DDS_XMLObject base;
    char *register_type_ref;
    char *registered_name;
};

struct DDS_XMLParticipant {
    DDS_XMLObject base;
    char *domain_ref;
    DDS_Long domain_id;
    DDS_Boolean domain_id_set;
    DDS_Long sample_buffer_min_size;
    DDS_Boolean sample_buffer_trim_to_size;
};

// Publishers and subscribers.
struct DDS_XMLGroup {
    DDS_XMLObject base;
    DDS_Long multiplicity;
};
struct DDS_XMLPublisher : DDS_XMLGroup {};
struct DDS_XMLSubscriber : DDS_XMLGroup {};

enum DDS_XMLFilterKind : DDS_Long {
    DDS_XML_FILTER_NONE = 0,
    DDS_XML_FILTER_SQL = 1,
    DDS_XML_FILTER_STRINGMATCH = 2,
    DDS_XML_FILTER_UNKNOWN = 4,
};

// Writers and readers; a writer's filter fields stay empty.
struct DDS_XMLEndpoint {
    DDS_XMLObject base;
    DDS_Long multiplicity;
    char *topic_ref;
    char *topic_name;  // a copy of the topic element's
    DDS_Long filter_kind;
    char *filtered_topic_name;
    char *filter_expression;
    DDS_StringSeq filter_parameters;
};
struct DDS_XMLDataWriter : DDS_XMLEndpoint {};
struct DDS_XMLDataReader : DDS_XMLEndpoint {};

// The class of one application tag for the parser, or NULL when the tag is
// not one of these.
DDS_XMLExtensionClass *DDS_XMLApplication_createClassI(const char *tag, DDS_XMLParser *parser);

// The topic name a QoS element inside parent takes as its filter when it
// has no "topic_filter" of its own: the enclosing topic's, writer's or
// reader's; NULL elsewhere.
const char *DDS_XMLApplication_topicFilterOfI(const DDS_XMLObject *parent);

// The elements of the tag over a participant and its bases, own ones first;
// a base element that a more derived participant overrides (a child of the
// same name and tag) is left out.
DDS_XMLObject *DDS_XMLParticipant_getFirstXmlElement(DDS_XMLParticipant *self, const char *tag);
DDS_XMLObject *DDS_XMLParticipant_getNextXmlElement(DDS_XMLParticipant *self, DDS_XMLObject *current, const char *tag);
// The participant's own participant QoS element, or NULL.
DDS_XMLObject *DDS_XMLParticipant_getXmlParticipantQos(DDS_XMLParticipant *self);
// The writer's and reader's own QoS element, or NULL.
DDS_XMLObject *DDS_XMLEndpoint_getXmlQos(DDS_XMLEndpoint *self);
// The first direct child of the tag, or NULL.
DDS_XMLObject *DDS_XMLApplication_childWithTagI(DDS_XMLObject *self, const char *tag);
