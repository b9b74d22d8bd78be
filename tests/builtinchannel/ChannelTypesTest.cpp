// The channel types on the wire: byte layouts of each encoding, round trips,
// keys, the family's operations and their refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtinchannel/ChannelTestSupport.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_string.h"
#include "core/pres/topic/TypePlugin.h"
#include "support/LogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Calls serialize twice: first with no buffer to learn the size, then with a buffer of exactly
// that size. A refused size query gives an empty result, so comparing it with a non-empty layout
// fails the test.
template <class F>
Bytes serialized(F serialize) {
    DDS_UnsignedLong length = 0;
    if (!serialize(nullptr, &length)) {
        return {};
    }
    Bytes out(length);
    // The length goes in as the buffer's capacity and comes back as the octets written. Both calls
    // have to agree, or the size query would mislead callers that allocate from it.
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

// Values wrap after 255, so counting(0, 300) runs from 0 to 255 and then from 0 to 43.
Bytes counting(unsigned char from, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) {
        out.push_back(static_cast<unsigned char>(from + i));
    }
    return out;
}

using channeltest::guidFrom;

// Owns one initialized sample for the length of a test. Pass it by reference: a memberwise copy
// would share the body's buffer, and both destructors would then finalize it.
struct Request {
    DDS_ServiceRequest s{};
    // The checks are EXPECT because a fatal ASSERT returns from the function, which GoogleTest
    // does not allow in a constructor. Initialization comes before the body is set, since the
    // sequence must be valid first.
    Request(DDS_Long id, unsigned char guid, const Bytes &body) {
        EXPECT_TRUE(DDS_ServiceRequest_initialize(&s));
        s.service_id = id;
        s.instance_id = guidFrom(guid);
        EXPECT_TRUE(DDS_OctetSeq_from_array(&s.request_body, body.data(), static_cast<DDS_Long>(body.size())));
    }
    ~Request() { DDS_ServiceRequest_finalize(&s); }
    // The octets of the sample in the given representation, including the encapsulation header;
    // empty when that representation is refused.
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
    // The complete output, starting with the four octets of the encapsulation header.
    Bytes expected;
};

// Pins the octets themselves, since a round trip would not notice an error made alike in writing
// and reading. In XCDR2 the outer size of 30 counts what follows it: 4 for the service id, 4 for
// the GUID's own size field, 16 for the GUID, 4 for the body length and 2 for the body.
TEST(ChannelTypes, ServiceRequestLayouts) {
    const Request request(3, 0x10, {0xaa, 0xbb});
    // The plain body without its header: id 3 in little-endian order, the sixteen GUID octets,
    // then the length 2 and the two body octets, 26 in all.
    const Bytes body = concat({{0x03, 0, 0, 0}, counting(0x10, 16), {0x02, 0, 0, 0, 0xaa, 0xbb}});
    const LayoutCase cases[] = {
        // Automatic and XCDR are the same plain little-endian CDR.
        {"automatic", DDS_AUTO_DATA_REPRESENTATION, concat({{0x00, 0x01, 0x00, 0x00}, body})},
        {"xcdr", DDS_XCDR_DATA_REPRESENTATION, concat({{0x00, 0x01, 0x00, 0x00}, body})},
        // XCDR2 delimits each appendable structure (the GUID is one) with
        // its size.
        {"xcdr2", DDS_XCDR2_DATA_REPRESENTATION,
         concat({{0x00, 0x09, 0x00, 0x00, 30, 0, 0, 0, 0x03, 0, 0, 0, 16, 0, 0, 0},
                 counting(0x10, 16),
                 {0x02, 0, 0, 0, 0xaa, 0xbb}})},
    };
    for (const LayoutCase &c : cases) {
        EXPECT_EQ(request.as(c.representation), c.expected) << c.name;
    }
    // Representations that are not CDR (1 is XML) or unknown are refused.
    for (DDS_DataRepresentationId_t refused : {1, 5, 3}) {
        // No buffer is given, so even the size query has to fail for these representations.
        DDS_UnsignedLong length = 0;
        EXPECT_FALSE(DDS_ServiceRequestPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, &request.s, refused))
            << refused;
        // The type support reports the same refusal as a return code where the plug-in returns
        // false.
        EXPECT_EQ(DDS_ServiceRequestTypeSupport_serialize_data_to_cdr_buffer_ex(nullptr, &length, &request.s, refused),
                  DDS_RETCODE_ERROR);
    }
}

// Checks the two structures that travel inside a service request's body, each with its own
// encapsulation header.
TEST(ChannelTypes, BodyLayouts) {
    DDS_InstanceStateRequestData state{};
    ASSERT_TRUE(DDS_InstanceStateRequestData_initialize(&state));
    // The high half is written before the low half, so {1, 2} appears as 01 00 00 00 02 00 00 00.
    state.last_physical_sn = {1, 2};
    state.writer_guid = guidFrom(0x20);
    state.writer_group_oid = 3;
    state.reader_group_oid = 4;
    state.writer_session_id = 5;

    DDS_LocatorReachabilityLocator_t locator{};
    locator.kind = 1;
    // 7400 is 0x1ce8, which is why the expected octets read e8 1c 00 00.
    locator.port = 7400;
    std::memcpy(locator.address, counting(0x30, 16).data(), 16);
    DDS_LocatorReachabilityData reach{};
    ASSERT_TRUE(DDS_LocatorReachabilityData_initialize(&reach));
    ASSERT_TRUE(DDS_LocatorReachabilityLocator_tSeq_from_array(&reach.locators, &locator, 1));

    // The serializers run while this table is built, so state and reach must be complete by now;
    // the loop below only compares.
    const struct {
        const char *name;
        Bytes actual;
        Bytes expected;
    } cases[] = {
        {"instance state request", serialized([&](char *b, DDS_UnsignedLong *l) {
             return DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(b, l, &state);
         }),
         concat({{0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, counting(0x20, 16), {3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}})},
        {"locator reachability", serialized([&](char *b, DDS_UnsignedLong *l) {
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
    // The helper's octets include the header: 4 for it, 4 for the element count, and 4 + 4 + 16
    // for the one locator make 32.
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
    // A body of 300 octets needs more than one octet of its length field (0x012c), so a length cut
    // to 8 bits would show.
    const Request request(1, 0x40, counting(0, 300));
    for (DDS_DataRepresentationId_t r : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        const Bytes bytes = request.as(r);
        // A new sample for each representation, so values left by the previous pass cannot make a
        // failed read look right.
        DDS_ServiceRequest *back = DDS_ServiceRequestTypeSupport_create_data();
        ASSERT_NE(back, nullptr);
        // The call is not told which representation was used; the reader has to find it in the
        // encapsulation header.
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
    // The cuts fall at different depths: no octets at all, inside the four-octet header, two
    // octets into the GUID (4 + 4 + 2 = 10), and one octet short of the 328 that the full payload
    // takes.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{10}, bytes.size() - 1}) {
        EXPECT_FALSE(DDS_ServiceRequestPlugin_deserialize_from_cdr_buffer(
            &back, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(cut)))
            << cut;
    }
    // The same sample went through all the refused reads and must still be fit to finalize.
    DDS_ServiceRequest_finalize(&back);
}

// ------------------------------------------------------------ the family

TEST(ChannelTypes, ServiceRequestTypeCodeAndNames) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *tc = DDS_ServiceRequest_get_typecode();
    ASSERT_NE(tc, nullptr);
    // Both accessors have to return the same type code object, not merely equal ones.
    EXPECT_EQ(tc, DDS_ServiceRequestTypeSupport_get_typecode());
    EXPECT_STREQ(DDS_TypeCode_name(tc, &ex), "DDS::ServiceRequest");
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, &ex), DDS_EXTENSIBLE_EXTENSIBILITY);
    // The type support's name uses an underscore, while the type code above carries the scoped
    // name with "::". The two are not interchangeable.
    EXPECT_STREQ(DDS_ServiceRequestTypeSupport_get_type_name(), "DDS_ServiceRequest");
    EXPECT_STREQ(DDS_ServiceRequestTYPENAME, DDS_SERVICE_REQUEST_TYPE_NAME);
    ASSERT_EQ(DDS_TypeCode_member_count(tc, &ex), 3u);
    const char *names[] = {"service_id", "instance_id", "request_body"};
    for (DDS_UnsignedLong i = 0; i < 3; ++i) {
        EXPECT_STREQ(DDS_TypeCode_member_name(tc, i, &ex), names[i]);
        // The id and the GUID form the key and the body does not. KeyHashFollowsTheKeyOnly checks
        // the effect of this on the hash.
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
    // The string is created at the reported size so that the second call has that many characters
    // to write into.
    std::string text(size, '\0');
    ASSERT_EQ(DDS_ServiceRequestTypeSupport_data_to_string(&request.s, text.data(), &size, &property), DDS_RETCODE_OK);
    EXPECT_NE(text.find("service_id"), std::string::npos) << text;
    EXPECT_NE(text.find("request_body"), std::string::npos) << text;
    // A missing sample is an error even when only the size is asked for.
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_data_to_string(nullptr, nullptr, &size, &property),
              DDS_RETCODE_BAD_PARAMETER);
}

// Follows ownership of the body's buffer through copy, destroy and finalize, including the calls
// that deliberately do nothing or refuse.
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
    // Success here does not mean the memory was released: without parameters the call returns OK
    // and the 40 octets stay. The finalize that follows is what frees them.
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_finalize_data_w_params(&c, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OctetSeq_get_length(&c.request_body), 40);
    EXPECT_TRUE(DDS_ServiceRequest_finalize_w_return(&c));
    // A missing sample counts as finalized, whereas delete_data below reports it as a bad
    // parameter.
    EXPECT_TRUE(DDS_ServiceRequest_finalize_w_return(nullptr));
    EXPECT_EQ(DDS_ServiceRequestPluginSupport_create_data_w_params(nullptr), nullptr);
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_delete_data(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST(ChannelTypes, SequenceRefusesAnIndexOutOfBounds) {
    const Request a(1, 0x60, {1});
    const Request b(2, 0x70, {2});
    DDS_ServiceRequestSeq seq = DDS_SEQUENCE_INITIALIZER;
    // The length is raised first because get_reference gives only elements within it; the copies
    // then write into those two elements.
    ASSERT_TRUE(DDS_ServiceRequestSeq_ensure_length(&seq, 2, 2));
    ASSERT_TRUE(DDS_ServiceRequest_copy(DDS_ServiceRequestSeq_get_reference(&seq, 0), &a.s));
    ASSERT_TRUE(DDS_ServiceRequest_copy(DDS_ServiceRequestSeq_get_reference(&seq, 1), &b.s));
    EXPECT_EQ(DDS_ServiceRequestSeq_get_reference(&seq, 1)->service_id, 2);
    LogCapture log;
    // One index below the range, the first one past the end of two elements, and one far beyond.
    for (DDS_Long i : {-1, 2, 100}) {
        EXPECT_EQ(DDS_ServiceRequestSeq_get_reference(&seq, i), nullptr) << i;
        // A get out of range yields an empty element, never element 0.
        const DDS_ServiceRequest got = DDS_ServiceRequestSeq_get(&seq, i);
        // The stored elements have ids 1 and 2, so 0 shows that neither of them was handed out in
        // place of the missing one.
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
    // The attach calls nest: the participant's data is needed to attach the endpoint, and the
    // endpoint's data to compute a hash. They are undone below in the opposite order.
    void *pd = plugin->onParticipantAttached(nullptr, &pinfo, 1, nullptr, plugin->typeCode);
    ASSERT_NE(pd, nullptr);
    PRESTypePluginEndpointInfo einfo{};
    einfo.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_WRITER;
    einfo.initialSamples = 1;
    einfo.maxSamples = -1;
    void *ed = plugin->onEndpointAttached(pd, &einfo, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    // Each of the other three differs from this one in a single member: the body, the service id,
    // or the GUID, which is shifted by one.
    const Request a(1, 0x10, {1, 2, 3});
    const Request sameKey(1, 0x10, {9});
    const Request otherId(2, 0x10, {1, 2, 3});
    const Request otherGuid(1, 0x11, {1, 2, 3});
    auto hash = [&](const Request &r) {
        PRESTypePluginKeyHash h{};
        EXPECT_TRUE(plugin->instanceToKeyHash(ed, &h, &r.s));
        // The length is given explicitly because a hash may contain zero octets, which would
        // otherwise end the string early.
        return std::string(reinterpret_cast<const char *>(h.value), 16);
    };
    EXPECT_EQ(hash(a), hash(sameKey));
    EXPECT_NE(hash(a), hash(otherId));
    EXPECT_NE(hash(a), hash(otherGuid));
    // The endpoint goes before the participant it was attached to, and the plug-in last, since
    // both detach calls are made through it.
    plugin->onEndpointDetached(ed);
    plugin->onParticipantDetached(pd);
    DDS_ServiceRequestPlugin_delete(plugin);
}

// The type-support operations every channel type has, run on each of them.
template <class T>
struct TypeSupportOf;
// Maps a sample type to its C functions so that one typed test can call them by common names. A
// macro is needed because the function names are formed by pasting onto the type's name, which a
// template cannot do.
#define CHANNEL_TYPE_SUPPORT(T_)                                                               \
    template <>                                                                                \
    struct TypeSupportOf<T_> {                                                                 \
        static constexpr auto createWithParams = T_##TypeSupport_create_data_w_params;         \
        static constexpr auto deleteWithParams = T_##TypeSupport_delete_data_w_params;         \
        static constexpr auto initializeEx = T_##TypeSupport_initialize_data_ex;               \
        static constexpr auto initializeWithParams = T_##TypeSupport_initialize_data_w_params; \
        static constexpr auto finalizeData = T_##TypeSupport_finalize_data;                    \
        static constexpr auto finalizeDataEx = T_##TypeSupport_finalize_data_ex;               \
        static constexpr auto printData = T_##TypeSupport_print_data;                          \
        static constexpr auto finalize = T_##TypeSupport_finalize;                             \
    };
// Each type in ChannelSampleTypes needs a line here. The primary template is only declared, so a
// type without its specialization fails to compile.
CHANNEL_TYPE_SUPPORT(DDS_ServiceRequest)
CHANNEL_TYPE_SUPPORT(DDS_InstanceStateRequestData)
CHANNEL_TYPE_SUPPORT(DDS_LocatorReachabilityData)
CHANNEL_TYPE_SUPPORT(DDS_InstanceStateDataResponse)
CHANNEL_TYPE_SUPPORT(DDS_XTypes_TypeLookup_Request)
CHANNEL_TYPE_SUPPORT(DDS_XTypes_TypeLookup_Reply)
CHANNEL_TYPE_SUPPORT(DDS_ParticipantGenericMessage)
#undef CHANNEL_TYPE_SUPPORT

template <class T>
class ChannelTypeSupport : public ::testing::Test {};
using ChannelSampleTypes =
    ::testing::Types<DDS_ServiceRequest, DDS_InstanceStateRequestData, DDS_LocatorReachabilityData,
                     DDS_InstanceStateDataResponse, DDS_XTypes_TypeLookup_Request, DDS_XTypes_TypeLookup_Reply,
                     DDS_ParticipantGenericMessage>;
TYPED_TEST_SUITE(ChannelTypeSupport, ChannelSampleTypes);

// Whatever a sample holds is given back (the sanitizer build's leak check
// shows a miss); missing arguments are refused or harmless as each
// operation says.
TYPED_TEST(ChannelTypeSupport, SamplesMadeAndReleasedWithParameters) {
    using Ops = TypeSupportOf<TypeParam>;
    EXPECT_EQ(Ops::createWithParams(nullptr), nullptr);
    TypeParam *made = Ops::createWithParams(&DDS_TYPE_ALLOCATION_PARAMS_DEFAULT);
    ASSERT_NE(made, nullptr);
    // Only has to run on a freshly made sample; the printed text is not checked.
    Ops::printData(made);
    // Deallocation uses the default parameters to match the default allocation ones the sample was
    // made with.
    EXPECT_EQ(Ops::deleteWithParams(made, &DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT), DDS_RETCODE_OK);

    TypeParam sample{};
    // A missing sample and missing parameters are both errors when initializing, in contrast to
    // finalizing a missing sample further down, which returns OK.
    EXPECT_EQ(Ops::initializeEx(nullptr, DDS_BOOLEAN_TRUE), DDS_RETCODE_ERROR);
    EXPECT_EQ(Ops::initializeWithParams(&sample, nullptr), DDS_RETCODE_ERROR);
    EXPECT_EQ(Ops::initializeWithParams(nullptr, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT), DDS_RETCODE_ERROR);
    ASSERT_EQ(Ops::initializeEx(&sample, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(Ops::finalizeDataEx(&sample, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // The sample was finalized just above, so this also shows that a finalized sample can be
    // initialized again.
    ASSERT_EQ(Ops::initializeWithParams(&sample, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT), DDS_RETCODE_OK);
    EXPECT_EQ(Ops::finalizeData(&sample), DDS_RETCODE_OK);
    EXPECT_EQ(Ops::finalizeData(nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(Ops::finalizeDataEx(nullptr, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // Called last, once the samples made in this test have been released.
    Ops::finalize();
}

// Uses the plain finalize_data, in contrast to the call without parameters in
// CopyAndDestroyReleaseEverything, which keeps the body.
TEST(ChannelTypes, FinalizeDataReleasesTheRequestBody) {
    DDS_ServiceRequest s{};
    ASSERT_EQ(DDS_ServiceRequestTypeSupport_initialize_data_ex(&s, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&s.request_body, 32, 32));
    EXPECT_EQ(DDS_ServiceRequestTypeSupport_finalize_data(&s), DDS_RETCODE_OK);
    // The maximum is checked and not the length: a length of 0 could still leave the 32-octet
    // buffer allocated.
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&s.request_body), 0);
}

TEST(ChannelTypes, GenericMessageClassIds) {
    DDS_GenericMessageClassId id = nullptr;
    // Without memory of its own a NULL id stays NULL.
    EXPECT_TRUE(DDS_GenericMessageClassId_initialize_ex(&id, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(id, nullptr);
    // Unlike the call above, the plain initialize allocates, so the id becomes an empty string and
    // not NULL.
    ASSERT_TRUE(DDS_GenericMessageClassId_initialize(&id));
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id, "");
    DDS_GenericMessageClassId other = DDS_String_dup("dds.sec.auth");
    // The id holds only an empty string here, so the copy has to make room for the longer text.
    // The pointers must differ afterwards, because each id is finalized on its own.
    ASSERT_TRUE(DDS_GenericMessageClassId_copy(&id, &other));
    EXPECT_STREQ(id, "dds.sec.auth");
    EXPECT_NE(id, other);
    // An id with memory becomes empty in place.
    EXPECT_TRUE(DDS_GenericMessageClassId_initialize_ex(&other, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_STREQ(other, "");
    EXPECT_FALSE(DDS_GenericMessageClassId_copy(nullptr, &other));
    EXPECT_FALSE(DDS_GenericMessageClassId_initialize_w_params(&other, nullptr));
    DDS_GenericMessageClassId_finalize_w_params(&id, nullptr);  // no parameters: untouched
    EXPECT_STREQ(id, "dds.sec.auth");
    DDS_GenericMessageClassId_finalize(&id);
    // Finalizing also clears the caller's pointer, so no reference to the released string is left
    // behind.
    EXPECT_EQ(id, nullptr);
    EXPECT_TRUE(DDS_GenericMessageClassId_finalize_w_return(&other));
    EXPECT_EQ(other, nullptr);
    // Here the pointer to the id is itself missing, which counts as already finalized.
    EXPECT_TRUE(DDS_GenericMessageClassId_finalize_w_return(nullptr));

    DDS_TypeCode *tc = DDS_GenericMessageClassId_get_typecode();
    ASSERT_NE(tc, nullptr);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The id is an alias with its own name, so the string kind only appears on its content type.
    EXPECT_EQ(DDS_TypeCode_kind(tc, &ex), DDS_TK_ALIAS);
    EXPECT_STREQ(DDS_TypeCode_name(tc, &ex), "DDS::GenericMessageClassId");
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_content_type(tc, &ex), &ex), DDS_TK_STRING);
}

}  // namespace

namespace {

// The writers of the library's own builtin, discovery and channel types
// lend no samples: loans are refused, whatever the arguments.
TEST(ChannelTypes, WritersOfTheLibrarysOwnTypesRefuseLoans) {
    // The sample types differ from row to row, so each pair of calls is wrapped in lambdas without
    // captures. That gives all rows the same two function types.
    const struct {
        const char *name;
        DDS_ReturnCode_t (*getLoan)();
        DDS_ReturnCode_t (*discardLoan)();
    } rows[] = {
#define LOAN_ROW(TW_, T_)                                                                             \
    {                                                                                                 \
#TW_, [] {                                                                                          \
         T_ *sample = nullptr;                                                                           \
         return TW_##_get_loan(nullptr, &sample);                                                        \
     },                                                                                                  \
     [] { return TW_##_discard_loan(nullptr, nullptr); } \
    }
        LOAN_ROW(DDS_ServiceRequestDataWriter, DDS_ServiceRequest),
        LOAN_ROW(DDS_ParticipantGenericMessageDataWriter, DDS_ParticipantGenericMessage),
        LOAN_ROW(DDS_InstanceStateDataResponseDataWriter, DDS_InstanceStateDataResponse),
        LOAN_ROW(DDS_XTypes_TypeLookup_RequestDataWriter, DDS_XTypes_TypeLookup_Request),
        LOAN_ROW(DDS_XTypes_TypeLookup_ReplyDataWriter, DDS_XTypes_TypeLookup_Reply),
        LOAN_ROW(DDS_VirtualSubscriptionBuiltinTopicDataDataWriter, DDS_VirtualSubscriptionBuiltinTopicData),
        LOAN_ROW(DDS_StringDataWriter, char),
        LOAN_ROW(DDS_DynamicDataWriter, DDS_DynamicData),
#undef LOAN_ROW
    };
    for (const auto &row : rows) {
        // Fresh for each row, so both messages must come from this writer type's own calls.
        LogCapture log;
        // The writer passed is NULL, yet the answer is "unsupported" and not a bad parameter: the
        // refusal depends on the type alone.
        EXPECT_EQ(row.getLoan(), DDS_RETCODE_UNSUPPORTED) << row.name;
        EXPECT_EQ(row.discardLoan(), DDS_RETCODE_UNSUPPORTED) << row.name;
        EXPECT_TRUE(log.contains("get_loan() only supported for topic-types with transfer mode shmem-ref")) << row.name;
        EXPECT_TRUE(log.contains("discard_loan() only supported for topic-types with transfer mode shmem-ref"))
            << row.name;
    }
}

}  // namespace
