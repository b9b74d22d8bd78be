// Topic queries on the wire: the parameter-list form of a selection and of
// a request body, the helpers around octets and service requests, equality
// and the query GUID.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_string.h"
#include "support/LogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Serializes in two passes: the call with a null buffer only stores the needed size in length, and
// the second call fills a vector of that size. If sizing fails the result is empty, so a
// comparison with expected bytes fails instead of reading garbage.
Bytes selectionBytes(const DDS_TopicQuerySelection &s) {
    DDS_UnsignedLong length = 0;
    if (!DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, &s, -1)) {
        return {};
    }
    Bytes out(length);
    EXPECT_TRUE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(reinterpret_cast<char *>(out.data()), &length,
                                                                         &s, -1));
    return out;
}

// Owns a filled DDS_TopicQueryData for the length of a test. The strings are duplicates that the
// destructor releases through finalize, so a Query must not be copied: both copies would free the
// same memory.
struct Query {
    DDS_TopicQueryData d{};
    Query(const char *className, const char *expression, std::initializer_list<const char *> params) {
        EXPECT_TRUE(DDS_TopicQueryData_initialize(&d));
        // Initialize leaves an owned string here, so it is freed before the pointer is
        // overwritten; topic_name below gets the same treatment.
        DDS_String_free(d.topic_query_selection.filter_expression);
        d.topic_query_selection.filter_expression = DDS_String_dup(expression);
        d.topic_query_selection.filter_class_name = className != nullptr ? DDS_String_dup(className) : nullptr;
        // Length and maximum are both the parameter count, so each slot exists before the loop
        // stores a duplicate in it. An empty list gives a sequence of length 0 and the loop does
        // not run.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&d.topic_query_selection.filter_parameters,
                                                static_cast<DDS_Long>(params.size()),
                                                static_cast<DDS_Long>(params.size())));
        DDS_Long i = 0;
        for (const char *p : params) {
            *DDS_StringSeq_get_reference(&d.topic_query_selection.filter_parameters, i++) = DDS_String_dup(p);
        }
        // Continuous goes on the wire as 1, while a freshly initialized query holds history
        // snapshot, which is 0. A kind lost on the way would therefore show up in the comparisons.
        d.topic_query_selection.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
        // The two halves differ, so swapping them in the encoding would break the round trip.
        d.sync_sequence_number = {7, 8};
        DDS_String_free(d.topic_name);
        d.topic_name = DDS_String_dup("Squares");
        std::memset(d.original_related_reader_guid.value, 0x5a, 16);
    }
    ~Query() { DDS_TopicQueryData_finalize(&d); }
};

TEST(TopicQueryCdr, SelectAllIsAParameterListWithoutAClassName) {
    // Each parameter is a two-byte id, a two-byte length and the value. For the expression the
    // length is 0x0a = 10: four bytes of string length plus the six bytes of "1 = 1" with its
    // terminator. Two padding bytes follow to reach a multiple of four; they are not counted in
    // that length and open the next row here. The class name is NULL and so has no entry at all.
    const Bytes expected = {
        0x00, 0x03, 0x00, 0x00,  // little-endian parameter list
        0x01, 0x00, 0x0a, 0x00,  // filter_expression
        0x06, 0x00, 0x00, 0x00, '1',  ' ',  '=',  ' ',  '1',  0x00,
        0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,  // no parameters
        0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,              // kind: history snapshot
        0x02, 0x3f, 0x00, 0x00,                                      // end of the list
    };
    EXPECT_EQ(selectionBytes(DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), expected);
}

TEST(TopicQueryCdr, DataRoundTripsAndAnAbsentClassNameReadsAsNull) {
    struct Case {
        const char *className;
        std::initializer_list<const char *> params;
    };
    // The first case fills every optional part, the second leaves out the class name and has no
    // parameters.
    const Case cases[] = {{"DDSSQL", {"a", "bc"}}, {nullptr, {}}};
    for (const Case &c : cases) {
        const Query q(c.className, "key = %0", c.params);
        DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_TopicQueryHelper_topic_query_to_octet_seq(&q.d, &octets));
        DDS_TopicQueryData back{};
        ASSERT_TRUE(DDS_TopicQueryData_initialize(&back));
        // An absent class name has no entry in the list, so a decoder that handles only what it
        // meets would leave "stale" in place. The second case passes only if reading resets the
        // field to NULL.
        back.topic_query_selection.filter_class_name = DDS_String_dup("stale");
        ASSERT_TRUE(DDS_TopicQueryHelper_topic_query_from_octet_seq(&back, &octets));
        EXPECT_TRUE(DDS_TopicQueryData_equals(&back, &q.d)) << (c.className ? c.className : "(none)");
        DDS_TopicQueryData_finalize(&back);
        DDS_OctetSeq_finalize(&octets);
    }
}

TEST(TopicQueryCdr, ServiceRequestMustBeATopicQuery) {
    const Query q("DDSSQL", "1 = 1", {});
    DDS_ServiceRequest request{};
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    ASSERT_TRUE(DDS_TopicQueryHelper_topic_query_to_octet_seq(&q.d, &request.request_body));
    DDS_TopicQueryData back{};
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&back));
    // The body is already a valid topic query, so the wrong service id alone must cause the
    // refusal.
    request.service_id = DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID;
    {
        LogCapture log;
        EXPECT_FALSE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&back, &request));
        EXPECT_TRUE(log.contains("Service ID does not correspond with topic query"));
    }
    // Same body, right id: now the request is decoded, which shows that the earlier refusal left
    // both the request and back usable.
    request.service_id = DDS_TOPIC_QUERY_SERVICE_REQUEST_ID;
    EXPECT_TRUE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&back, &request));
    EXPECT_STREQ(back.topic_name, "Squares");
    // A body that is not a topic query is refused.
    DDS_OctetSeq_set_length(&request.request_body, 6);
    {
        // The body now has a length of six bytes, too short for the topic query it began as, while
        // the service id is still right. The refusal must come from decoding.
        LogCapture log;
        EXPECT_FALSE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&back, &request));
    }
    DDS_TopicQueryData_finalize(&back);
    DDS_ServiceRequest_finalize(&request);
}

TEST(TopicQueryCdr, ASelectionKindOutsideTheEnumerationIsRefused) {
    const Query q(nullptr, "1 = 1", {});
    DDS_ServiceRequest request{};
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    request.service_id = DDS_TOPIC_QUERY_SERVICE_REQUEST_ID;
    ASSERT_TRUE(DDS_TopicQueryHelper_topic_query_to_octet_seq(&q.d, &request.request_body));
    // This points into the request's own storage, so bytes changed through it are what the decoder
    // later reads.
    auto *body = DDS_OctetSeq_get_contiguous_bufferI(&request.request_body);
    const auto size = static_cast<std::size_t>(DDS_OctetSeq_get_length(&request.request_body));
    // Id 3, length 4, value 1. The value is the kind that Query sets, so changing it there makes
    // this search fail.
    const unsigned char kindParameter[] = {0x03, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};  // kind: continuous
    unsigned char *kind = std::search(body, body + size, std::begin(kindParameter), std::end(kindParameter));
    ASSERT_NE(kind, body + size);
    // Steps over the four bytes of id and length to the value itself.
    kind += 4;
    // The stray bits sit in different bytes. 1793 is 0x0701, whose low byte is 1, a valid kind;
    // 2097152 is 0x200000 and 620756992 is 0x25000000, whose low bytes are 0. Checking only the
    // low byte would accept these. 2768240640 is 0xa5000000, which is negative when read as a
    // signed 32-bit number.
    const DDS_UnsignedLong badKinds[] = {4, 1793, 2097152, 620756992, 2768240640u};
    for (const DDS_UnsignedLong bad : badKinds) {
        std::memcpy(kind, &bad, sizeof bad);  // the body is little-endian, as is this machine
        DDS_TopicQueryData back{};
        ASSERT_TRUE(DDS_TopicQueryData_initialize(&back));
        LogCapture log;
        EXPECT_FALSE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&back, &request)) << bad;
        EXPECT_TRUE(log.contains("invalid topic query selection kind")) << bad;
        // A refused value must not stay in the output. The query was sent as continuous, so
        // snapshot here also shows that the original kind did not slip through.
        EXPECT_EQ(back.topic_query_selection.kind, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT) << bad;
        DDS_TopicQueryData_finalize(&back);
    }
    DDS_ServiceRequest_finalize(&request);
}

TEST(TopicQueryCdr, Equality) {
    const Query a("DDSSQL", "x > 1", {"p"});
    Query b("DDSSQL", "x > 1", {"p"});
    EXPECT_TRUE(DDS_TopicQueryData_equals(&a.d, &b.d));
    EXPECT_TRUE(DDS_TopicQueryData_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_TopicQueryData_equals(&a.d, nullptr));
    DDS_String_free(b.d.topic_name);
    // Clearing the pointer after the free matters: the destructor finalizes b.d and would
    // otherwise free the name a second time.
    b.d.topic_name = nullptr;
    EXPECT_FALSE(DDS_TopicQueryData_equals(&a.d, &b.d));
    Query c("DDSSQL", "x > 1", {"p"});
    DDS_String_free(c.d.topic_name);
    c.d.topic_name = nullptr;
    EXPECT_TRUE(DDS_TopicQueryData_equals(&b.d, &c.d));  // NULL equals NULL only
    EXPECT_FALSE(DDS_TopicQuerySelection_equals(&a.d.topic_query_selection, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL));
}

// The inputs are the selection, two GUIDs and a counter. Each comparison with g0 changes one of
// them, or none for g0again, so a difference can be traced to its cause.
TEST(TopicQueryCdr, GuidDependsOnTheCounterAndTheSelection) {
    DDS_GUID_t reader{};
    std::memset(reader.value, 0x11, 16);
    DDS_GUID_t g0{}, g1{}, g0again{}, other{};
    ASSERT_EQ(
        DDS_TopicQueryHelper_compute_topic_query_guid(&g0, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL, &reader, &reader, 0),
        DDS_RETCODE_OK);
    ASSERT_EQ(
        DDS_TopicQueryHelper_compute_topic_query_guid(&g1, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL, &reader, &reader, 1),
        DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TopicQueryHelper_compute_topic_query_guid(&g0again, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL, &reader,
                                                            &reader, 0),
              DDS_RETCODE_OK);
    // The counter is 0 as for g0, so only the selection can make this GUID differ.
    const Query q(nullptr, "key = 'k3'", {});
    ASSERT_EQ(DDS_TopicQueryHelper_compute_topic_query_guid(&other, &q.d.topic_query_selection, &reader, &reader, 0),
              DDS_RETCODE_OK);
    EXPECT_NE(std::memcmp(g0.value, g1.value, 16), 0);
    EXPECT_EQ(std::memcmp(g0.value, g0again.value, 16), 0);
    EXPECT_NE(std::memcmp(g0.value, other.value, 16), 0);
}

}  // namespace
