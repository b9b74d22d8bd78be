// The typed writers and readers of the channel types.
#include "dds_c/generic/dds_c_data_TDataReader_impl.h"
#include "dds_c/generic/dds_c_data_TDataWriter_impl.h"
#include "src/builtin/ChannelFamily.h"

// Instantiates the typed writer and reader of five channel sample types: service requests,
// instance-state responses, participant generic messages, and type-lookup requests and replies.
// There is no hand-written logic here; the function bodies come from the macros of the two
// included implementation headers. A type's writer and reader are given the same type-name
// constant, and the two must stay equal, since that name is what ties an endpoint to its
// registered type. Each reader also names the sequence type that carries its samples. The service
// request alone gets two further definitions, one for creating data through its type support and
// one for taking the next sample.
DDS_DATAWRITER_DEFINE(DDS_ServiceRequestDataWriter, DDS_ServiceRequest, DDS_C_API, DDS_SERVICE_REQUEST_TYPE_NAME,
                      DDS_DATAWRITER_SAMPLE_POINTER)
DDS_DATAWRITER_DEFINE_CREATE_DATA(DDS_ServiceRequestDataWriter, DDS_ServiceRequest, DDS_C_API,
                                  DDS_ServiceRequestTypeSupport)
DDS_DATAREADER_DEFINE(DDS_ServiceRequestDataReader, DDS_ServiceRequestSeq, DDS_ServiceRequest, DDS_C_API,
                      DDS_SERVICE_REQUEST_TYPE_NAME)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_ServiceRequestDataReader, DDS_ServiceRequest, DDS_C_API)

DDS_DATAWRITER_DEFINE(DDS_InstanceStateDataResponseDataWriter, DDS_InstanceStateDataResponse, DDS_C_API,
                      DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME, DDS_DATAWRITER_SAMPLE_POINTER)
DDS_DATAREADER_DEFINE(DDS_InstanceStateDataResponseDataReader, DDS_InstanceStateDataResponseSeq,
                      DDS_InstanceStateDataResponse, DDS_C_API, DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME)
DDS_DATAWRITER_DEFINE(DDS_ParticipantGenericMessageDataWriter, DDS_ParticipantGenericMessage, DDS_C_API,
                      DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME, DDS_DATAWRITER_SAMPLE_POINTER)
DDS_DATAREADER_DEFINE(DDS_ParticipantGenericMessageDataReader, DDS_ParticipantGenericMessageSeq,
                      DDS_ParticipantGenericMessage, DDS_C_API, DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME)

DDS_DATAWRITER_DEFINE(DDS_XTypes_TypeLookup_RequestDataWriter, DDS_XTypes_TypeLookup_Request, DDS_C_API,
                      DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME, DDS_DATAWRITER_SAMPLE_POINTER)
DDS_DATAREADER_DEFINE(DDS_XTypes_TypeLookup_RequestDataReader, DDS_XTypes_TypeLookup_RequestSeq,
                      DDS_XTypes_TypeLookup_Request, DDS_C_API, DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME)
DDS_DATAWRITER_DEFINE(DDS_XTypes_TypeLookup_ReplyDataWriter, DDS_XTypes_TypeLookup_Reply, DDS_C_API,
                      DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME, DDS_DATAWRITER_SAMPLE_POINTER)
DDS_DATAREADER_DEFINE(DDS_XTypes_TypeLookup_ReplyDataReader, DDS_XTypes_TypeLookup_ReplySeq,
                      DDS_XTypes_TypeLookup_Reply, DDS_C_API, DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME)
