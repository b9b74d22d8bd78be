// The channel types on the wire: byte layouts of each encoding, round trips,
// keys, the family's operations and their refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtinchannel/ChannelTestSupport.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_string.h"
#include "core/pres/topic/TypePlugin.h"
#include "support/LogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

template <class F>
Bytes serialized(F serialize) {
    DDS_UnsignedLong length = 0;
    if (!serialize(nullptr, &length)) {
        return {};
    }
    Bytes out(length);
    DDS_UnsignedLong written = length;
    EXPECT_TRUE(serialize(reinterpret_cast<char *>(out.data()), &written));
    EXPECT_EQ(written, length);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes counting(unsigned char from, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) {
        out.push_back(static_cast<unsigned char>(from + i));
    }
    return out;
}

using channeltest::guidFrom;

struct Request {
    DDS_ServiceRequest s{};
    Request(DDS_Long id, unsigned char guid, const Bytes &body) {
        EXPECT_TRUE(DDS_ServiceRequest_initialize(&s));
        s.service_id = id;
        s.instance_id = guidFrom(guid);
        EXPECT_TRUE(DDS_OctetSeq_from_array(&s.request_body, body.data(), static_cast<DDS_Long>(body.size())));
    }
    ~Request() { DDS_ServiceRequest_finalize(&s); }
    Bytes as(DDS_DataRepresentationId_t representation) const {
        return serialized([&](char *b, DDS_UnsignedLong *l) {
            return DDS_ServiceRequestPlugin_serialize_to_cdr_buffer_ex(b, l, &s, representation);
        });
    }
};

// ---------------------------------------------------------- byte layouts

struct LayoutCase {
    const char *name;
    DDS_DataRepresentationId_t representation;
    Bytes expected;
};

TEST(ChannelTypes, ServiceRequestLayouts) {
    const Request request(3, 0x10, {0xaa, 0xbb});
    const Bytes body = concat({{0x03, 0, 0, 0}, counting(0x10, 16), {0x02, 0, 0, 0, 0xaa, 0xbb}});
    const LayoutCase cases[] = {
        // Automatic and XCDR are the same plain little-endian CDR.
        {"automatic", DDS_AUTO_DATA_REPRESENTATION, concat({{0x00, 0x01, 0x00, 0x00}, body})},
        {"xcdr", DDS_XCDR_DATA_REPRESENTATION, concat({{0x00, 0x01, 0x00, 0x00}, body})},
        // XCDR2 delimits each appendable structure (the GUID is one) with
        // its size.
        {"xcdr2", DDS_XCDR2_DATA_REPRESENTATION,
         concat({{0x00, 0x09, 0x00, 0x00, 30, 0, 0, 0, 0x03, 0, 0, 0, 16, 0, 0, 0}, counting(0x10, 16),
                 {0x02, 0, 0, 0, 0xaa, 0xbb}})},
    };
    for (const LayoutCase &c : cases) {
        EXPECT_EQ(request.as(c.representation), c.expected) << c.name;
    }
    // Representations that are not CDR (1 is XML) or unknown are refused.
    for (DDS_DataRepresentationId_t refused : {1, 5, 3}) {
        DDS_UnsignedLong length = 0;
        EXPECT_FALSE(DDS_ServiceRequestPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, &request.s, refused))
            << refused;
        EXPECT_EQ(DDS_ServiceRequestTypeSupport_serialize_data_to_cdr_buffer_ex(nullptr, &length, &request.s, refused),
                  DDS_RETCODE_ERROR);
    }
}

TEST(ChannelTypes, BodyLayouts) {
    DDS_InstanceStateRequestData state{};
    ASSERT_TRUE(DDS_InstanceStateRequestData_initialize(&state));
    state.last_physical_sn = {1, 2};
    state.writer_guid = guidFrom(0x20);
    state.writer_group_oid = 3;
    state.reader_group_oid = 4;
    state.writer_session_id = 5;

    DDS_LocatorReachabilityLocator_t locator{};
    locator.kind = 1;
    locator.port = 7400;
    std::memcpy(locator.address, counting(0x30, 16).data(), 16);
    DDS_LocatorReachabilityData reach{};
    ASSERT_TRUE(DDS_LocatorReachabilityData_initialize(&reach));
    ASSERT_TRUE(DDS_LocatorReachabilityLocator_tSeq_from_array(&reach.locators, &locator, 1));

    const struct {
        const char *name;
        Bytes actual;
        Bytes expected;
    } cases[] = {
        {"instance state request",
         serialized([&](char *b, DDS_UnsignedLong *l) {
             return DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(b, l, &state);
         }),
         concat({{0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, counting(0x20, 16), {3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}})},
        {"locator reachability",
         serialized([&](char *b, DDS_UnsignedLong *l) {
             return DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(b, l, &reach);
         }),
         concat({{0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xe8, 0x1c, 0, 0}, counting(0x30, 16)})},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }

    // The locator helper round-trips through octets.
    DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
    DDS_LocatorReachabilityLocator_tSeq back = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(&reach.locators, &octets));
    EXPECT_EQ(DDS_OctetSeq_get_length(&octets), static_cast<DDS_Long>(cases[1].expected.size()));
    ASSERT_TRUE(DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq(&back, &octets));
    ASSERT_EQ(DDS_LocatorReachabilityLocator_tSeq_get_length(&back), 1);
    EXPECT_EQ(DDS_LocatorReachabilityLocator_tSeq_get_reference(&back, 0)->port, 7400u);
    DDS_LocatorReachabilityLocator_tSeq_finalize(&back);
    DDS_OctetSeq_finalize(&octets);
    DDS_LocatorReachabilityData_finalize(&reach);
    DDS_InstanceStateRequestData_finalize(&state);
}

TEST(ChannelTypes, ServiceRequestRoundTripsThroughEveryRepresentation) {
    const Request request(1, 0x40, counting(0, 300));
    for (DDS_DataRepresentationId_t r : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        const Bytes bytes = request.as(r);
        DDS_ServiceRequest *back = DDS_ServiceRequestTypeSupport_create_data();
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(DDS_ServiceRequestTypeSupport_deserialize_data_from_cdr_buffer(
                      back, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(bytes.size())),
                  DDS_RETCODE_OK);
        EXPECT_EQ(back->service_id, 1);
        EXPECT_EQ(std::memcmp(back->instance_id.value, request.s.instance_id.value, 16), 0);
        EXPECT_TRUE(DDS_OctetSeq_equals(&back->request_body, &request.s.request_body));
        EXPECT_EQ(DDS_ServiceRequestTypeSupport_delete_data(back), DDS_RETCODE_OK);
    }
    // A cut payload is refused, not read past its end.
    const Bytes bytes = request.as(DDS_XCDR_DATA_REPRESENTATION);
    DDS_ServiceRequest back{};
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&back));
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{10}, bytes.size() - 1}) {
        EXPECT_FALSE(DDS_ServiceRequestPlugin_deserialize_from_cdr_buffer(
            &back, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(cut)))
            << cut;
    }
    DDS_ServiceRequest_finalize(&back);
}

// ------------------------------------------------------------ the family

TEST(ChannelTypes, ServiceRequestTypeCodeAndNames) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *tc = DDS_ServiceRequest_get_typecode();
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc, DDS_ServiceRequestTypeSupport_get_typecode());
    EXPECT_STREQ(DDS_TypeCode_name(tc, &ex), "DDS::ServiceRequest");
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, &ex), DDS_EXTENSIBLE_EXTENSIBILITY);
    EXPECT_STREQ(DDS_ServiceRequestTypeSupport_get_type_name(), "DDS_ServiceRequest");
    EXPECT_STREQ(DDS_ServiceRequestTYPENAME, DDS_SERVICE_REQUEST_TYPE_NAME);
    ASSERT_EQ(DDS_TypeCode_member_count(tc, &ex), 3u);
    const char *names[] = {"service_id", "instance_id", "request_body"};
    for (DDS_UnsignedLong i = 0; i < 3; ++i) {
        EXPECT_STREQ(DDS_TypeCode_member_name(tc, i, &ex), names[i]);
        EXPECT_EQ(DDS_TypeCode_is_member_key(tc, i, &ex), i < 2 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) << i;
    }
}

TEST(ChannelTypes, TextOfASample) {
    const Request request(2, 0x00, {0xab});
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    DDS_UnsignedLong size = 0;
    // Without a string: the size the text needs.
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_data_to_string(&request.s, nullptr, &size, &property), DDS_RETCODE_OK);
    ASSERT_GT(size, 0u);
    std::string text(size, '\0');
    ASSERT_EQ(DDS_ServiceRequestTypeSupport_data_to_string(&request.s, text.data(), &size, &property), DDS_RETCODE_OK);
    EXPECT_NE(text.find("service_id"), std::string::npos) << text;
    EXPECT_NE(text.find("request_body"), std::string::npos) << text;
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_data_to_string(nullptr, nullptr, &size, &property),
              DDS_RETCODE_BAD_PARAMETER);
}

TEST(ChannelTypes, CopyAndDestroyReleaseEverything) {
    const Request a(2, 0x50, counting(1, 40));
    DDS_ServiceRequest *b = DDS_ServiceRequestPluginSupport_create_data();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(DDS_ServiceRequestPluginSupport_copy_data(b, &a.s));
    EXPECT_EQ(b->service_id, 2);
    EXPECT_EQ(DDS_OctetSeq_get_length(&b->request_body), 40);
    EXPECT_FALSE(DDS_ServiceRequest_copy(nullptr, &a.s));
    EXPECT_FALSE(DDS_ServiceRequest_copy(b, nullptr));
    // Destroying with no deallocation parameters still gives request_body's
    // buffer back (the leak check of the sanitizer build shows a miss).
    DDS_ServiceRequestPluginSupport_destroy_data_w_params(b, nullptr);
    // Finalizing with no parameters leaves the sample alone.
    DDS_ServiceRequest c{};
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&c));
    ASSERT_TRUE(DDS_ServiceRequest_copy(&c, &a.s));
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_finalize_data_w_params(&c, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OctetSeq_get_length(&c.request_body), 40);
    EXPECT_TRUE(DDS_ServiceRequest_finalize_w_return(&c));
    EXPECT_TRUE(DDS_ServiceRequest_finalize_w_return(nullptr));
    EXPECT_EQ(DDS_ServiceRequestPluginSupport_create_data_w_params(nullptr), nullptr);
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_delete_data(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST(ChannelTypes, SequenceRefusesAnIndexOutOfBounds) {
    const Request a(1, 0x60, {1});
    const Request b(2, 0x70, {2});
    DDS_ServiceRequestSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ServiceRequestSeq_ensure_length(&seq, 2, 2));
    ASSERT_TRUE(DDS_ServiceRequest_copy(DDS_ServiceRequestSeq_get_reference(&seq, 0), &a.s));
    ASSERT_TRUE(DDS_ServiceRequest_copy(DDS_ServiceRequestSeq_get_reference(&seq, 1), &b.s));
    EXPECT_EQ(DDS_ServiceRequestSeq_get_reference(&seq, 1)->service_id, 2);
    LogCapture log;
    for (DDS_Long i : {-1, 2, 100}) {
        EXPECT_EQ(DDS_ServiceRequestSeq_get_reference(&seq, i), nullptr) << i;
        // A get out of range yields an empty element, never element 0.
        const DDS_ServiceRequest got = DDS_ServiceRequestSeq_get(&seq, i);
        EXPECT_EQ(got.service_id, 0) << i;
    }
    EXPECT_TRUE(log.contains("index out of bounds"));
    DDS_ServiceRequestSeq_finalize(&seq);
}

TEST(ChannelTypes, KeyHashFollowsTheKeyOnly) {
    // Through a registered plug-in's endpoint: the key hash of samples that
    // differ only in request_body is the same.
    PRESTypePlugin *plugin = DDS_ServiceRequestPlugin_new();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getKeyKind(), 2);
    EXPECT_STREQ(plugin->endpointTypeName, "DDS_ServiceRequest");
    const PRESTypePluginParticipantInfo pinfo{};
    void *pd = plugin->onParticipantAttached(nullptr, &pinfo, 1, nullptr, plugin->typeCode);
    ASSERT_NE(pd, nullptr);
    PRESTypePluginEndpointInfo einfo{};
    einfo.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_WRITER;
    einfo.initialSamples = 1;
    einfo.maxSamples = -1;
    void *ed = plugin->onEndpointAttached(pd, &einfo, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    const Request a(1, 0x10, {1, 2, 3});
    const Request sameKey(1, 0x10, {9});
    const Request otherId(2, 0x10, {1, 2, 3});
    const Request otherGuid(1, 0x11, {1, 2, 3});
    auto hash = [&](const Request &r) {
        PRESTypePluginKeyHash h{};
        EXPECT_TRUE(plugin->instanceToKeyHash(ed, &h, &r.s));
        return std::string(reinterpret_cast<const char *>(h.value), 16);
    };
    EXPECT_EQ(hash(a), hash(sameKey));
    EXPECT_NE(hash(a), hash(otherId));
    EXPECT_NE(hash(a), hash(otherGuid));
    plugin->onEndpointDetached(ed);
    plugin->onParticipantDetached(pd);
    DDS_ServiceRequestPlugin_delete(plugin);
}

}  // namespace
