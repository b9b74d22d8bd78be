// The dynamic-data writer and reader: the typed templates over
// DDS_DynamicData handles, narrowed by the endpoint type name that the
// dynamic-data plug-in gives every endpoint, and the operations they add.
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/generic/dds_c_data_TDataReader_impl.h"
#include "dds_c/generic/dds_c_data_TDataWriter_impl.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/infrastructure/entity/ParticipantTypes.h"

// Defines the typed endpoints for dynamic data, where one handle type stands for whatever type the
// topic carries, so the layout of a sample is found at run time. To create a sample, the code goes
// from the writer to its topic for the type name and through its publisher to the participant,
// which yields the type code under that name. The delete operation takes such a sample back. On
// the reader side the consistency check gives a fixed answer, and the queue operations pass their
// arguments and return code straight through.
DDS_DATAWRITER_DEFINE(DDS_DynamicDataWriter, DDS_DynamicData, DDS_C_API, DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME,
                      DDS_DATAWRITER_SAMPLE_POINTER)
DDS_DATAREADER_DEFINE(DDS_DynamicDataReader, DDS_DynamicDataSeq, DDS_DynamicData, DDS_C_API,
                      DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME)

extern "C" {

// Each missing piece on the way to the type code is logged by name.
DDS_DynamicData *DDS_DynamicDataWriter_create_data_w_property(DDS_DynamicDataWriter *self,
                                                              const DDS_DynamicDataObjectProperty *property) {
    const char *const method = "DDS_DynamicDataWriter_create_data_w_property";
    if (self == nullptr || property == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s,
                                     self == nullptr ? "null writer" : "null property");
        return nullptr;
    }
    // Each step runs only if the one before it gave a result, so a null is carried forward to the
    // single check below instead of being dereferenced.
    DDS_Topic *topic = DDS_DataWriter_get_topic(self);
    const char *typeName =
        topic == nullptr ? nullptr : DDS_TopicDescription_get_type_name(DDS_Topic_as_topicdescription(topic));
    DDS_Publisher *publisher = DDS_DataWriter_get_publisher(self);
    DDS_DomainParticipant *participant = publisher == nullptr ? nullptr : DDS_Publisher_get_participant(publisher);
    // The lookup needs results from both paths, the participant and the topic's type name. The
    // type code is only read here and is not released by this function.
    const DDS_TypeCode *type =
        participant == nullptr || typeName == nullptr ? nullptr : DDS_ParticipantHead_typeCodeI(participant, typeName);
    // The tests follow the order of the lookups, so the first gap is the one named. With a null
    // publisher, participant and type are null as well, yet the log says "publisher".
    const char *missing = topic == nullptr         ? "topic"
                          : typeName == nullptr    ? "typename"
                          : publisher == nullptr   ? "publisher"
                          : participant == nullptr ? "participant"
                          : type == nullptr        ? "typecode"
                                                   : nullptr;
    if (missing != nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_GET_FAILURE_s, missing);
        return nullptr;
    }
    DDS_DynamicData *sample = DDS_DynamicData_new(type, property);
    // A failed creation is logged and then falls through to the return, so the caller sees null
    // for this failure just as for the earlier ones.
    if (sample == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "data");
    }
    return sample;
}

// The writer is only tested for null; the deletion works on the sample alone. After a true result
// the caller's handle must not be used again.
DDS_Boolean DDS_DynamicDataWriter_delete_data(DDS_DynamicDataWriter *self, DDS_DynamicData *sample) {
    const char *const method = "DDS_DynamicDataWriter_delete_data";
    if (self == nullptr || sample == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "null writer" : "null data");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicData_delete(sample);
    return DDS_BOOLEAN_TRUE;
}

// The answer is true whatever the sample, whose parameter is left unnamed because it is not read.
// A null result pointer is skipped and still returns OK.
DDS_ReturnCode_t DDS_DynamicDataReader_is_data_consistent(DDS_DynamicDataReader *, DDS_Boolean *is_data_consistent,
                                                          const DDS_DynamicData *, const DDS_SampleInfo *) {
    if (is_data_consistent != nullptr) {
        *is_data_consistent = DDS_BOOLEAN_TRUE;
    }
    return DDS_RETCODE_OK;
}

// The queue operations are the untyped reader's: a dynamic-data sample is
// handed on as the handle, which the type plug-in serializes.
DDS_ReturnCode_t DDS_DynamicDataReader_add_sample_to_remote_writer_queue(DDS_DynamicDataReader *self,
                                                                         const DDS_DynamicData *local_data,
                                                                         const DDS_GUID_t *queue_writer_guid,
                                                                         const DDS_WriteParams_t *write_params) {
    return DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(self, local_data, queue_writer_guid, write_params);
}

DDS_ReturnCode_t DDS_DynamicDataReader_add_dispose_to_remote_writer_queue(DDS_DynamicDataReader *self,
                                                                          const DDS_GUID_t *queue_writer_guid,
                                                                          const DDS_WriteParams_t *write_params) {
    // A dispose carries no sample, only the queue writer's GUID and the write parameters.
    return DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(self, queue_writer_guid, write_params);
}

DDS_ReturnCode_t DDS_DynamicDataReader_add_unregister_to_remote_writer_queue(DDS_DynamicDataReader *self,
                                                                             const DDS_GUID_t *queue_writer_guid,
                                                                             const DDS_WriteParams_t *write_params) {
    return DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(self, queue_writer_guid, write_params);
}

}  // extern "C"
