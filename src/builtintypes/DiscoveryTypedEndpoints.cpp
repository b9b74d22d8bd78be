// The typed readers of the discovery data and the virtual subscriptions'
// typed reader and writer: instances of the typed-endpoint templates, which
// sit on the readers and writers; the types and their plug-ins live below.
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/generic/dds_c_data_TDataReader_impl.h"
#include "dds_c/generic/dds_c_data_TDataWriter_impl.h"

// Expands the typed-endpoint macros into C functions, so no function body stands here and a change
// of behaviour belongs in the two template headers. Each reader expansion binds a reader name to
// its sequence type, its sample type and a type name, and each of these readers also gets the
// separate next-sample expansion. The four discovery types have a reader only and take their type
// name from a constant. The virtual subscription also has a writer, with a create-data expansion
// that is handed the type support. Its reader and writer spell the type name as the same literal,
// so a rename has to touch both.
DDS_DATAREADER_DEFINE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicDataSeq,
                      DDS_ParticipantBuiltinTopicData, DDS_C_API, DDS_PARTICIPANT_TYPE_NAME)
DDS_DATAREADER_DEFINE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicDataSeq,
                      DDS_PublicationBuiltinTopicData, DDS_C_API, DDS_PUBLICATION_TYPE_NAME)
DDS_DATAREADER_DEFINE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicDataSeq,
                      DDS_SubscriptionBuiltinTopicData, DDS_C_API, DDS_SUBSCRIPTION_TYPE_NAME)
DDS_DATAREADER_DEFINE(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicDataSeq, DDS_TopicBuiltinTopicData,
                      DDS_C_API, DDS_TOPIC_TYPE_NAME)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicData,
                                  DDS_C_API)

DDS_DATAREADER_DEFINE(DDS_VirtualSubscriptionBuiltinTopicDataDataReader, DDS_VirtualSubscriptionBuiltinTopicDataSeq,
                      DDS_VirtualSubscriptionBuiltinTopicData, DDS_C_API, "DDS_VirtualSubscriptionBuiltinTopicData")
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_VirtualSubscriptionBuiltinTopicDataDataReader,
                                  DDS_VirtualSubscriptionBuiltinTopicData, DDS_C_API)
DDS_DATAWRITER_DEFINE(DDS_VirtualSubscriptionBuiltinTopicDataDataWriter, DDS_VirtualSubscriptionBuiltinTopicData,
                      DDS_C_API, "DDS_VirtualSubscriptionBuiltinTopicData", DDS_DATAWRITER_SAMPLE_POINTER)
DDS_DATAWRITER_DEFINE_CREATE_DATA(DDS_VirtualSubscriptionBuiltinTopicDataDataWriter,
                                  DDS_VirtualSubscriptionBuiltinTopicData, DDS_C_API,
                                  DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport)
