// The channel forwarder: the samples it creates for the core, the requests
// it converts both ways, and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/reda/FastBufferPool.h"
#include "src/builtinchannel/ChannelForwarder.h"
#include "support/LogCapture.h"

namespace {

// As big-endian octets these four words read 0a000001 00000002 00000003 000001c1, the text the
// instance name of a type lookup request is later checked against.
constexpr MIGRtpsGuid kParticipant = {0x0A000001u, 2u, 3u, 0x000001C1u};

// Each row makes one call the forwarder must turn down and names the message it must log. The rows
// cover creating a sample, giving back both kinds of loan and converting towards the core.
TEST(ChannelForwarder, RefusesNamesAndServicesItDoesNotServeWithOneSpellingEach) {
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas below may capture nothing; kParticipant can
        // still be used because it has static storage. A result of true means the call was
        // accepted, whether it returned a pointer or a boolean.
        bool (*call)();
        const char *message;
    };
    const Case cases[] = {
        {"topic query sample",
         [] {
             // The topic is one the forwarder serves, so the message has to name the service id
             // and not the topic.
             return DDS_BuiltinChannelForwarder_create_sample(DDS_SERVICE_REQUEST_TOPIC_NAME, 1, &kParticipant,
                                                              nullptr) != nullptr;
         },
         "Unexpected service ID (1)."},
        {"unknown channel",
         [] { return DDS_BuiltinChannelForwarder_create_sample("Squares", 0, &kParticipant, nullptr) != nullptr; },
         "Unexpected channel topic name (Squares)."},
        {"loan of a service request",
         [] {
             // On this topic the refusal is by topic name, whatever the id. The type lookup topic
             // does accept the same call, as the next test shows.
             return DDS_BuiltinChannelForwarder_return_sample_loan(DDS_SERVICE_REQUEST_TOPIC_NAME, 2, nullptr,
                                                                   nullptr) != 0;
         },
         "Unexpected channel topic name (DDSServiceRequest)."},
        {"core loan of an instance-state request",
         [] {
             PRESInstanceStateRequest core{};
             return DDS_BuiltinChannelForwarder_return_pres_sample_loan(DDS_SERVICE_REQUEST_TOPIC_NAME, 3, nullptr,
                                                                        &core) != 0;
         },
         "Unexpected service ID (3)."},
        {"type lookup to the core",
         [] {
             // Type lookup requests are converted from the core only. The opposite direction is
             // refused by topic name, while transform_sample_from_pres takes the same topic in the
             // next test.
             DDS_XTypes_TypeLookup_Request request{};
             PRESTypeLookupRequest core{};
             return DDS_BuiltinChannelForwarder_transform_sample_to_pres(DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, 0,
                                                                         nullptr, &core, &request) != 0;
         },
         "Unexpected channel topic name (DDSTypeLookupServiceRequest)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each row, so a message logged by an earlier row cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(log.contains(c.message));
        // Guards the single spelling: the text must say "service ID" and not also appear in a
        // hyphenated form.
        EXPECT_FALSE(log.contains("service-id"));
    }
}

// Follows one request through creation, filling from the core, return of the loan and a refused
// discriminator. The order matters, since each step checks the state the previous one left.
TEST(ChannelForwarder, ATypeLookupRequestIsNamedForItsParticipant) {
    auto *request = static_cast<DDS_XTypes_TypeLookup_Request *>(DDS_BuiltinChannelForwarder_create_sample(
        DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, 0, &kParticipant, nullptr));
    ASSERT_NE(request, nullptr);
    // The name is a fixed prefix followed by the participant's GUID as 32 lower-case hex digits.
    // The adjacent literals join into one string, so 0x0A000001 and 2 give 0a00000100000002.
    EXPECT_STREQ(request->header.instanceName,
                 "dds.builtin.TOS.0a00000100000002"
                 "00000003000001c1");
    // The writer GUID keeps the participant's first twelve octets and replaces the last four: 00
    // 00 01 c1 becomes 00 03 00 c3.
    const unsigned char writer[16] = {0x0A, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0x00, 0x03, 0x00, 0xC3};
    EXPECT_EQ(std::memcmp(request->header.requestId.writer_guid.value, writer, 16), 0);
    // Both halves have all bits set, which is -1 as one 64-bit value, so a new request carries no
    // real sequence number yet.
    EXPECT_EQ(request->header.requestId.sequence_number.high, -1);
    EXPECT_EQ(request->header.requestId.sequence_number.low, 0xffffffffu);

    // The core's identifiers go into the case its discriminator selects,
    // and the loan gives them back.
    PRESTypeLookupRequest core{};
    core.discriminator = DDS_XTypes_TypeLookup_getDependencies_HashId;
    ASSERT_TRUE(DDS_XTypes_TypeIdentifierSeq_ensure_length(&core.typeIds, 2, 2));
    ASSERT_TRUE(DDS_BuiltinChannelForwarder_transform_sample_from_pres(DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, 0,
                                                                       nullptr, request, &core));
    EXPECT_EQ(request->data._d, DDS_XTypes_TypeLookup_getDependencies_HashId);
    // Only the case picked by the discriminator receives the two identifiers; getTypes has to stay
    // empty.
    EXPECT_EQ(DDS_XTypes_TypeIdentifierSeq_get_length(&request->data._u.getTypeDependencies.type_ids), 2);
    EXPECT_EQ(DDS_XTypes_TypeIdentifierSeq_get_length(&request->data._u.getTypes.type_ids), 0);
    EXPECT_TRUE(DDS_BuiltinChannelForwarder_return_sample_loan(DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, 0, nullptr,
                                                               request));
    EXPECT_EQ(DDS_XTypes_TypeIdentifierSeq_get_length(&request->data._u.getTypeDependencies.type_ids), 0);
    {
        LogCapture log;
        // No request case has this discriminator. The loan was already returned above, so the
        // refused conversion starts from a request that holds no identifiers.
        core.discriminator = 7;
        EXPECT_FALSE(DDS_BuiltinChannelForwarder_transform_sample_from_pres(DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME,
                                                                            0, nullptr, request, &core));
        EXPECT_TRUE(log.contains("invalid TypeLookup request discriminator: 7"));
    }
    // The test allocated these identifiers and still owns them after the loan has gone back, so it
    // releases them apart from the sample.
    DDS_XTypes_TypeIdentifierSeq_finalize(&core.typeIds);
    DDS_BuiltinChannelForwarder_delete_sample(DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, 0, nullptr, request, nullptr);
}

TEST(ChannelForwarder, LocatorReachabilityTravelsAndComesBackReversed) {
    // Builds a chain with ports 7400, 7401, 7402 and last address octets 10, 11, 12. Distinct
    // values in each node let the reversed order be recognised later.
    PRESLocatorNode nodes[3] = {};
    for (int i = 0; i < 3; ++i) {
        nodes[i].kind = 1;
        nodes[i].port = 7400u + static_cast<DDS_UnsignedLong>(i);
        nodes[i].address[15] = static_cast<unsigned char>(10 + i);
        nodes[i].next = i < 2 ? &nodes[i + 1] : nullptr;
    }
    // The count is given beside the chain and has to equal its length, here 3.
    const PRESLocatorReachabilityRequest sent{kParticipant, &nodes[0], 3};
    auto *sample = static_cast<DDS_ServiceRequest *>(DDS_BuiltinChannelForwarder_create_sample(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, &kParticipant, nullptr));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->service_id, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID);
    // The fourth octet of the instance id is the low octet of the participant's first word,
    // 0x0A000001.
    EXPECT_EQ(sample->instance_id.value[3], 0x01);
    ASSERT_TRUE(DDS_BuiltinChannelForwarder_transform_sample_from_pres(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, nullptr, sample, &sent));

    // The conversion to the core takes its list nodes from this pool, so the buffer size must be
    // that of one node.
    REDAFastBufferPool *pool = REDAFastBufferPool_new(sizeof(PRESLocatorNode));
    ASSERT_NE(pool, nullptr);
    PRESLocatorReachabilityRequest received{};
    ASSERT_TRUE(DDS_BuiltinChannelForwarder_transform_sample_to_pres(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, pool, &received, sample));
    EXPECT_EQ(received.participant.hostId, kParticipant.hostId);
    EXPECT_EQ(received.count, 3);
    // The list comes back last node first, so the expected port starts at 7402 and falls by one
    // per node. The address octet follows it: 7402 gives 10 + 2 = 12.
    DDS_UnsignedLong port = 7402u;
    for (const PRESLocatorNode *n = received.locators; n != nullptr; n = n->next, --port) {
        EXPECT_EQ(n->port, port);
        EXPECT_EQ(n->address[15], 10 + (port - 7400u));
    }
    // Three steps down from 7402 end at 7399, which shows the loop saw exactly three nodes; an
    // empty or short list would stop higher.
    EXPECT_EQ(port, 7399u);
    EXPECT_TRUE(DDS_BuiltinChannelForwarder_return_pres_sample_loan(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, pool, &received));
    EXPECT_EQ(received.count, 0);
    EXPECT_EQ(received.locators, nullptr);
    // Must hold before the pool is deleted: every node taken for the received list has been given
    // back.
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool), 0u);
    REDAFastBufferPool_delete(pool);
    DDS_BuiltinChannelForwarder_delete_sample(DDS_SERVICE_REQUEST_TOPIC_NAME,
                                              DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, nullptr, sample, nullptr);
}

TEST(ChannelForwarder, AnInstanceStateRequestTravelsWithTheRequestingReader) {
    PRESInstanceStateRequest sent{};
    sent.lastPhysicalSn = {1, 42};
    sent.writer = {0x0B000001u, 5u, 6u, 0x00000102u};
    sent.writerGroupOid = 0x80000008u;
    sent.readerGroupOid = 0x80000009u;
    sent.writerSessionId = 3;
    // The reader is passed beside the request and is not set in sent. Its value differs from both
    // the participant and the writer, so a mix-up would show.
    const MIGRtpsGuid reader = {0x0C000001u, 7u, 8u, 0x00000207u};
    auto *sample = static_cast<DDS_ServiceRequest *>(DDS_BuiltinChannelForwarder_create_sample(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, &kParticipant, nullptr));
    ASSERT_NE(sample, nullptr);
    // The body already has its full size when the sample is created. The conversion fills it in
    // place, which is why the length is compared again afterwards.
    const DDS_Long bodyLength = DDS_OctetSeq_get_length(&sample->request_body);
    EXPECT_GT(bodyLength, 0);
    ASSERT_TRUE(DDS_BuiltinChannelForwarder_transform_sample_from_pres(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, &reader, sample, &sent));
    EXPECT_EQ(DDS_OctetSeq_get_length(&sample->request_body), bodyLength);

    PRESInstanceStateRequest received{};
    ASSERT_TRUE(DDS_BuiltinChannelForwarder_transform_sample_to_pres(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, nullptr, &received, sample));
    EXPECT_EQ(received.lastPhysicalSn.high, 1);
    EXPECT_EQ(received.lastPhysicalSn.low, 42u);
    EXPECT_EQ(std::memcmp(&received.writer, &sent.writer, sizeof sent.writer), 0);
    // sent.reader was left zero, so a match here can only come from the reader argument.
    EXPECT_EQ(std::memcmp(&received.reader, &reader, sizeof reader), 0);
    EXPECT_EQ(received.writerGroupOid, sent.writerGroupOid);
    EXPECT_EQ(received.readerGroupOid, sent.readerGroupOid);
    EXPECT_EQ(received.writerSessionId, 3u);

    // A body that cannot hold the data is refused, not overrun.
    ASSERT_TRUE(DDS_OctetSeq_set_length(&sample->request_body, bodyLength - 1));
    LogCapture log;
    // The body is now one octet too short, the smallest shortage that has to be noticed.
    EXPECT_FALSE(DDS_BuiltinChannelForwarder_transform_sample_from_pres(
        DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, &reader, sample, &sent));
    EXPECT_TRUE(log.contains("Instance State Request Data."));
    DDS_BuiltinChannelForwarder_delete_sample(DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID,
                                              nullptr, sample, nullptr);
}

}  // namespace
