// A participant's builtin channel entities as one record, and the lookups
// by topic name through which the rest of the library finds them. The
// record is read at one moment: the entities are the participant's, the
// record only refers to them (NULL: the entity does not exist, for the
// secure ones always without security plug-ins).
#pragma once

#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

struct DDS_Builtin {
    DDS_Topic *service_request_topic;  // "DDSServiceRequest"
    DDS_Topic *internal_service_request_topic;
    DDS_Topic *secure_service_request_topic;
    DDS_Topic *instance_state_topic;  // "DDSInstanceStateDataResponse"
    DDS_Topic *internal_instance_state_topic;
    DDS_Topic *secure_instance_state_topic;
    DDS_DataReader *service_request_reader;  // on the internal topic
    DDS_DataReader *secure_service_request_reader;
    DDS_DataReader *service_request_user_reader;  // what the application looked up
    DDS_DataWriter *service_request_writer;       // on the internal topic
    DDS_DataWriter *secure_service_request_writer;
    // The type-lookup channels' external topics and the application's
    // readers of them, request first.
    DDS_Topic *type_lookup_topics[2];
    DDS_DataReader *type_lookup_user_readers[2];
    DDS_UnsignedLong enabled_builtin_channels;
};

// False for a NULL argument.
bool DDS_Builtin_getI(DDS_DomainParticipant *participant, DDS_Builtin *out);
// NULL when the name is none of theirs (compared exactly): the external
// channel topics; the service-request user reader and the type-lookup user
// readers; for "DDSServiceRequest" the writer on the internal topic (the
// secure one when secure).
DDS_Topic *DDS_Builtin_lookup_topicI(const DDS_Builtin *builtin, const char *topic_name);
DDS_DataReader *DDS_Builtin_lookup_datareaderI(const DDS_Builtin *builtin, const char *topic_name);
DDS_DataWriter *DDS_Builtin_lookup_datawriterI(const DDS_Builtin *builtin, const char *topic_name, bool secure);
