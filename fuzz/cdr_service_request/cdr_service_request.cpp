// CDR of the service-request channel from a peer: a service request with
// its encapsulation header. An accepted request is serialized again, and a
// topic-query body in it is read, serialized again and read back equal.
#include <cstdint>
#include <vector>

#include "dds_c/dds_c_builtin_channel.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsupport::quiet();
    DDS_ServiceRequest request{};
    if (!DDS_ServiceRequest_initialize(&request)) {
        return 0;
    }
    if (DDS_ServiceRequestPlugin_deserialize_from_cdr_buffer(&request, reinterpret_cast<const char *>(data),
                                                             static_cast<DDS_UnsignedLong>(size))) {
        DDS_UnsignedLong length = 0;
        if (DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(nullptr, &length, &request) && length < (1u << 24)) {
            std::vector<char> buffer(length);
            if (!DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(buffer.data(), &length, &request)) {
                __builtin_trap();  // the size asked for must be enough
            }
        }
        request.service_id = DDS_TOPIC_QUERY_SERVICE_REQUEST_ID;
        DDS_TopicQueryData query{};
        DDS_TopicQueryData again{};
        if (DDS_TopicQueryData_initialize(&query) && DDS_TopicQueryData_initialize(&again) &&
            DDS_TopicQueryHelper_topic_query_data_from_service_request(&query, &request)) {
            DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
            if (!DDS_TopicQueryHelper_topic_query_to_octet_seq(&query, &octets) ||
                !DDS_TopicQueryHelper_topic_query_from_octet_seq(&again, &octets) ||
                !DDS_TopicQueryData_equals(&query, &again)) {
                __builtin_trap();  // what was read must read back from its own bytes
            }
            DDS_OctetSeq_finalize(&octets);
        }
        DDS_TopicQueryData_finalize(&again);
        DDS_TopicQueryData_finalize(&query);
    }
    DDS_ServiceRequest_finalize(&request);
    return 0;
}
