// The channel types: service requests and the bodies of the
// locator-reachability and instance-state services, each a traits record
// over the one family engine, with their sequences.
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtin/FixedTypeHashes.h"

namespace {

// Registers three DDS types with one shared type engine and converts locator lists to and from
// octets. A traits record supplies the sample type, its names and a function that builds its type
// code; DDS_CHANNEL_TYPE_DEFINE pairs the record with the sample type. The sequence definitions
// then refer to that type's initialize, finalize and copy functions. The two helpers at the end
// wrap a locator sequence in a DDS_LocatorReachabilityData and let that type's plug-in do the CDR
// work, so the octets have the same form as a serialized sample.
struct ServiceRequestTraits {
    using Sample = DDS_ServiceRequest;
    static constexpr const char *registeredName = DDS_SERVICE_REQUEST_TYPE_NAME;
    static constexpr const char *typeName = "DDS::ServiceRequest";
    static constexpr const char *heapName = "DDS_ServiceRequest";
    // service_id and instance_id together form the key, so two requests that agree in both belong
    // to the same instance whatever their request_body holds. Type codes made with arguments go
    // through adopt, while the global and argument-free ones go through member; keep to that split
    // when adding a member.
    static DDS_TypeCode *buildTypeCode() {
        return DDS_ChannelTypeCodeBuilder(typeName, DDS_EXTENSIBLE_EXTENSIBILITY)
            .member("service_id", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY)
            .member("instance_id", 1, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_KEY)
            .adopt("request_body", 2, DDS_ChannelTypeCode_octetSeq(DDS_TYPECODE_LENGTH_UNBOUNDED),
                   DDS_TYPECODE_MEMBER_REQUIRED)
            .done(&DDS_SERVICE_REQUEST_TYPE_HASHES);
    }
};

struct InstanceStateRequestDataTraits {
    using Sample = DDS_InstanceStateRequestData;
    static constexpr const char *registeredName = "DDS_InstanceStateRequestData";
    static constexpr const char *typeName = "DDS::InstanceStateRequestData";
    static constexpr const char *heapName = "DDS_InstanceStateRequestData";
    // No member is marked as a key, so the type is unkeyed. Because the type is extensible, a
    // later member has to follow reader_session_id-like entries at the end with the next id, 5, or
    // peers that know the present layout would misread the sample.
    static DDS_TypeCode *buildTypeCode() {
        return DDS_ChannelTypeCodeBuilder(typeName, DDS_EXTENSIBLE_EXTENSIBILITY)
            .member("last_physical_sn", 0, DDS_ChannelTypeCode_sequenceNumber(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("writer_guid", 1, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("writer_group_oid", 2, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
            .member("reader_group_oid", 3, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
            .member("writer_session_id", 4, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    }
};

struct LocatorReachabilityDataTraits {
    using Sample = DDS_LocatorReachabilityData;
    static constexpr const char *registeredName = "DDS_LocatorReachabilityData";
    static constexpr const char *typeName = "DDS::LocatorReachabilityData";
    static constexpr const char *heapName = "DDS_LocatorReachabilityData";
    static DDS_TypeCode *buildTypeCode() {
        // The element type is built first because the sequence below needs it. It is final, so its
        // layout cannot grow: in CDR a locator takes 4 octets for kind, 4 for port and 16 for
        // address, 24 in total.
        DDS_TypeCode *locator =
            DDS_ChannelTypeCodeBuilder("DDS::LocatorReachabilityLocator_t", DDS_FINAL_EXTENSIBILITY)
                .member("kind", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED)
                .member("port", 1, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
                .adopt("address", 2, DDS_ChannelTypeCode_octetArray(16), DDS_TYPECODE_MEMBER_REQUIRED)
                .done();
        // The locator type code passes into the sequence type code, and that into the builder
        // through adopt, which is why neither is deleted here.
        return DDS_ChannelTypeCodeBuilder(typeName, DDS_EXTENSIBLE_EXTENSIBILITY)
            .adopt("locators", 0, DDS_ChannelTypeCode_sequenceOf(locator), DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    }
};

}  // namespace

// These definitions belong with the sequences below, which name the _initialize_w_params,
// _finalize_w_params and _copy functions of the three types. DDS_LocatorReachabilityLocator_t has
// no traits record, and its sequence uses the plain element operations instead, which suit an
// element made of two integers and an octet array.
DDS_CHANNEL_TYPE_DEFINE(DDS_ServiceRequest, ServiceRequestTraits)
DDS_CHANNEL_TYPE_DEFINE(DDS_InstanceStateRequestData, InstanceStateRequestDataTraits)
DDS_CHANNEL_TYPE_DEFINE(DDS_LocatorReachabilityData, LocatorReachabilityDataTraits)

DDS_SEQUENCE_DEFINE(DDS_ServiceRequestSeq, DDS_ServiceRequest, DDS_C_API, DDS_ServiceRequest_initialize_w_params,
                    DDS_ServiceRequest_finalize_w_params, DDS_ServiceRequest_copy)
DDS_SEQUENCE_DEFINE(DDS_InstanceStateRequestDataSeq, DDS_InstanceStateRequestData, DDS_C_API,
                    DDS_InstanceStateRequestData_initialize_w_params, DDS_InstanceStateRequestData_finalize_w_params,
                    DDS_InstanceStateRequestData_copy)
DDS_SEQUENCE_DEFINE(DDS_LocatorReachabilityDataSeq, DDS_LocatorReachabilityData, DDS_C_API,
                    DDS_LocatorReachabilityData_initialize_w_params, DDS_LocatorReachabilityData_finalize_w_params,
                    DDS_LocatorReachabilityData_copy)
DDS_SEQUENCE_DEFINE(DDS_LocatorReachabilityLocator_tSeq, DDS_LocatorReachabilityLocator_t, DDS_C_API,
                    DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

// ------------------------------------------- locator reachability helpers

extern "C" {

// Serializes in two passes: one without a buffer to learn the size, and one into the octets once
// they have that length. On success the length of octets is the serialized size; after a failure
// octets may already have been resized, so its contents mean nothing.
DDS_C_API DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(
    const DDS_LocatorReachabilityLocator_tSeq *locators, DDS_OctetSeq *octets) {
    const char *const method = "DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq";
    if (locators == nullptr || octets == nullptr) {
        DDS_ChannelLog_exception(method, DDS_LOG_BAD_PARAMETER_s, locators == nullptr ? "locators" : "octets");
        return DDS_BOOLEAN_FALSE;
    }
    // The sample lends the caller's sequence: serializing only reads it.
    DDS_LocatorReachabilityData data{*locators};
    // The first serialize call stores the needed size here, and the second receives it along with
    // the buffer.
    DDS_UnsignedLong size = 0;
    // The order matters, and a failing step stops those after it. The buffer is fetched only after
    // ensure_length, since growing the sequence can move its storage, and it is checked for null
    // because a null buffer would turn the second pass into another size query.
    if (!DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(nullptr, &size, &data) ||
        !DDS_OctetSeq_ensure_length(octets, static_cast<DDS_Long>(size), static_cast<DDS_Long>(size)) ||
        DDS_OctetSeq_get_contiguous_bufferI(octets) == nullptr ||
        !DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(
            reinterpret_cast<char *>(DDS_OctetSeq_get_contiguous_bufferI(octets)), &size, &data)) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "serialize locator reachability data");
        return DDS_BOOLEAN_FALSE;
    }
    // The sample is not finalized on either path, because its sequence still refers to storage
    // that the caller owns.
    return DDS_BOOLEAN_TRUE;
}

// Decodes into a temporary sample and copies the locators out as the last step, so octets that
// cannot be decoded leave the caller's sequence as it was.
DDS_C_API DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq(
    DDS_LocatorReachabilityLocator_tSeq *locators, const DDS_OctetSeq *octets) {
    const char *const method = "DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq";
    if (locators == nullptr || octets == nullptr) {
        DDS_ChannelLog_exception(method, DDS_LOG_BAD_PARAMETER_s, locators == nullptr ? "locators" : "octets");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_LocatorReachabilityData data{};
    if (!DDS_LocatorReachabilityData_initialize(&data)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Octet *bytes = DDS_OctetSeq_get_contiguous_bufferI(octets);
    // Octets without a contiguous buffer count as a failure, not as an empty locator list. An
    // empty list still has a serialized form, so valid input has at least some octets.
    const bool ok = bytes != nullptr &&
                    DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(
                        &data, reinterpret_cast<const char *>(bytes),
                        static_cast<DDS_UnsignedLong>(DDS_OctetSeq_get_length(octets))) &&
                    DDS_LocatorReachabilityLocator_tSeq_copy(locators, &data.locators) != nullptr;
    // Runs after the copy and on success and failure alike, since the sample may hold locators
    // even when decoding stopped partway.
    DDS_LocatorReachabilityData_finalize(&data);
    if (!ok) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "deserialize locator reachability data");
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
