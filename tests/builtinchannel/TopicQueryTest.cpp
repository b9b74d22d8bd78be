// Topic queries between two participants of one process: a late reader
// asks a volatile writer for its history and receives exactly the samples
// its selection picks, marked as replies; the queries' own operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_topic_query.h"
#include "builtinchannel/ChannelTestSupport.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "support/Fixture.h"
#include "support/KeyedStringTally.h"
#include "support/LogCapture.h"

namespace {

// Both participants must join the same domain, or they would never discover each other.
constexpr DDS_DomainId_t kDomain = 71;

// One participant with its topic. Nothing is released here; TearDown deletes the topic together
// with the participant's other entities.
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
};

// Sets up a writer in one participant and a subscriber in another. The tests create their own
// readers, mostly after writeHistory, so that the samples are already past when a reader appears.
class TopicQueryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // The factory must be fetched first, because makeSide uses it. Both sides enable the
        // service request channel, which carries a query from the reader's participant to the
        // writer's.
        writerSide_ = makeSide(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
        readerSide_ = makeSide(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(writerSide_.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
        // Volatile durability keeps the writer from sending old samples to a late reader unasked,
        // keep-all history retains them for a query, and enabling topic query dispatch lets the
        // writer answer. Without any one of these the sample counts in the tests would not hold.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
        writer_ = DDS_Publisher_create_datawriter(publisher, writerSide_.topic, &qos, nullptr, 0);
        // Finalized before the assertion, so a failed creation does not leak the QoS.
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer_, nullptr);
        subscriber_ =
            DDS_DomainParticipant_create_subscriber(readerSide_.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
    }
    // A participant can be deleted only once it is empty, and the factory can be finalized only
    // once no participant is left; hence the order. Sides that were never made, such as extra_ in
    // most tests, are skipped.
    void TearDown() override {
        for (Side *s : {&readerSide_, &writerSide_, &extra_}) {
            if (s->participant != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(s->participant), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, s->participant), DDS_RETCODE_OK);
            }
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT. If the participant
    // cannot be created, the side comes back with null pointers and TearDown passes over it.
    Side makeSide(DDS_UnsignedLong channels) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // The mask replaces the default set of channels; 0 switches them off, as
        // RefusedSelectionsAndDisabledChannel does.
        qos.discovery_config.enabled_builtin_channels = channels;
        Side side;
        side.participant = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        EXPECT_NE(side.participant, nullptr);
        if (side.participant == nullptr) {
            return side;
        }
        // The type has to be registered before the topic can name it.
        EXPECT_EQ(DDS_KeyedStringTypeSupport_register_type(side.participant, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
        side.topic = DDS_DomainParticipant_create_topic(side.participant, "Squares", DDS_KeyedStringTYPENAME,
                                                        &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(side.topic, nullptr);
        return side;
    }

    // 100 samples over the instances k0 to k9.
    void writeHistory() {
        DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(writer_);
        // The key is i modulo 10 and the value follows i, so sample 37 is key k3 with value v37.
        // Each key gets 10 samples, the number that the expected counts in the tests rest on.
        for (int i = 0; i < 100; ++i) {
            const std::string key = "k" + std::to_string(i % 10);
            const std::string value = "v" + std::to_string(i);
            ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(w, key.c_str(), value.c_str(), &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
        }
    }

    // Plain topics go through their description, so that the overload below also serves
    // content-filtered topics.
    DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_Topic *topic) {
        return makeReader(subscriber, DDS_Topic_as_topicdescription(topic));
    }
    DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_TopicDescription *topic) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        // Reliable matches what the writer offers. Keep-all holds the ten samples of a key until
        // they are taken; a keep-last history could drop older ones and make the totals wrong.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, topic, &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    using Taken = KeyedStringTally;
    // Takes everything; counts per key and the replies to query (by GUID).
    static Taken takeAll(DDS_DataReader *reader, const DDS_GUID_t &query) {
        Taken t;
        EXPECT_TRUE(t.take(reader, &query));
        return t;
    }

    static DDS_GUID_t guidOf(const DDS_TopicQuery *q) {
        DDS_GUID_t g{};
        EXPECT_EQ(DDS_TopicQuery_get_guid(q, &g), DDS_RETCODE_OK);
        return g;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    Side writerSide_;
    Side readerSide_;
    // Stays empty unless a test needs a third participant. Storing it here rather than in a local
    // lets TearDown delete it.
    Side extra_;
    DDS_DataWriter *writer_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

TEST_F(TopicQueryFixture, LateReaderReceivesExactlyWhatItsQuerySelects) {
    writeHistory();
    DDS_DataReader *keyed = makeReader(subscriber_, readerSide_.topic);
    // A second reader on the same topic, so the answers to the two queries can be counted apart.
    DDS_DataReader *everything = makeReader(subscriber_, readerSide_.topic);
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(everything, nullptr);
    // Volatile: nothing of the history arrives by itself.
    EXPECT_EQ(takeAll(keyed, DDS_GUID_t{}).total, 0);

    DDS_TopicQuerySelection selection;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&selection));
    DDS_String_replace(&selection.filter_expression, "key = 'k3'");
    DDS_TopicQuery *q3 = DDS_DataReader_create_topic_query(keyed, &selection);
    ASSERT_NE(q3, nullptr);
    DDS_TopicQuery *qAll = DDS_DataReader_create_topic_query(everything, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    ASSERT_NE(qAll, nullptr);

    // Of 100 samples over ten keys, exactly 10 have the key k3. allFlagged checks that they are
    // marked as replies to this query's GUID and not delivered as live data.
    const Taken k3 = takeAll(keyed, guidOf(q3));
    EXPECT_EQ(k3.total, 10);
    EXPECT_EQ(k3.perKey.size(), 1u);
    EXPECT_EQ(k3.perKey.count("k3"), 1u);
    EXPECT_TRUE(k3.allFlagged);
    // The other reader gets the full 100 from its own query, so the filter of the first query did
    // not narrow this one.
    const Taken all = takeAll(everything, guidOf(qAll));
    EXPECT_EQ(all.total, 100);
    EXPECT_EQ(all.perKey.size(), 10u);
    EXPECT_TRUE(all.allFlagged);

    // The queries were answered once: after deleting them, live samples
    // arrive as ordinary ones and nothing more comes from the history.
    EXPECT_EQ(DDS_DataReader_delete_topic_query(keyed, q3), DDS_RETCODE_OK);
    // Written after the query is gone. It has the key k3, so it would have matched the query's
    // filter too.
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(writer_), "k3", "late",
                                                           &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    // A total of 1 covers both halves: the live sample came and the ten old ones were not sent
    // again. With none flagged, it is not taken for a reply.
    const Taken after = takeAll(keyed, DDS_GUID_t{});
    EXPECT_EQ(after.total, 1);
    EXPECT_EQ(after.flagged, 0);
    DDS_TopicQuerySelection_finalize(&selection);
}

// A query whose request would exceed what receivers take is not made.
std::vector<DDS_ServiceRequestAcceptedStatus> g_accepted;
// The status is copied, so the test can look at it after the callback has returned.
void onAccepted(void *, DDS_DataWriter *, const void *status) {
    g_accepted.push_back(*static_cast<const DDS_ServiceRequestAcceptedStatus *>(status));
}

// A writer that takes a query on tells its listener, naming the query.
TEST_F(TopicQueryFixture, TheWriterThatAcceptsAQueryTellsItsListener) {
    // The vector is global and outlives a test, so entries from an earlier run in the same process
    // are dropped first.
    g_accepted.clear();
    DDS_DataWriterListener listener{};
    listener.on_service_request_accepted = onAccepted;
    // The mask names only the accepted status, the one callback that is set.
    ASSERT_EQ(DDS_DataWriter_set_listener(writer_, &listener, DDS_SERVICE_REQUEST_ACCEPTED_STATUS), DDS_RETCODE_OK);
    writeHistory();
    DDS_DataReader *reader = makeReader(subscriber_, readerSide_.topic);
    ASSERT_NE(reader, nullptr);
    DDS_TopicQuery *query = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    ASSERT_NE(query, nullptr);
    const Taken all = takeAll(reader, guidOf(query));
    // One query and one writer give exactly one call, so total and change are both 1.
    ASSERT_EQ(g_accepted.size(), 1u);
    EXPECT_EQ(g_accepted[0].total_count, 1);
    EXPECT_EQ(g_accepted[0].total_count_change, 1);
    EXPECT_EQ(g_accepted[0].service_id, DDS_TOPIC_QUERY_SERVICE_REQUEST_ID);
    const DDS_GUID_t guid = guidOf(query);
    // The request is identified by the query's GUID: all 16 bytes of the key hash must equal it.
    // This is how a listener can tell which query was accepted.
    EXPECT_EQ(std::memcmp(g_accepted[0].last_request_handle.key_hash.value, guid.value, 16), 0);
    // Takes the callback off before TearDown starts deleting entities.
    ASSERT_EQ(DDS_DataWriter_set_listener(writer_, nullptr, 0), DDS_RETCODE_OK);
}

TEST_F(TopicQueryFixture, AQueryTooLargeToSendIsNotMade) {
    DDS_DataReader *reader = makeReader(subscriber_, readerSide_.topic);
    ASSERT_NE(reader, nullptr);
    DDS_TopicQuerySelection selection;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&selection));
    // The expression is well formed, just long: 7 characters, 1048576 times k and a closing quote
    // make 1048584. Its size is the reason for the refusal, not its syntax.
    const std::string huge = "key = '" + std::string(1024 * 1024, 'k') + "'";
    DDS_String_replace(&selection.filter_expression, huge.c_str());
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataReader_create_topic_query(reader, &selection), nullptr);
        EXPECT_TRUE(log.contains("service request of")) << log.all();
    }
    // The same reader and selection work again with a short expression, so the failed attempt left
    // nothing behind that blocks later queries.
    DDS_String_replace(&selection.filter_expression, "key = 'k3'");
    DDS_TopicQuery *q = DDS_DataReader_create_topic_query(reader, &selection);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(reader, q), DDS_RETCODE_OK);
    DDS_TopicQuerySelection_finalize(&selection);
}

TEST_F(TopicQueryFixture, ParametersAndTheReaderContentFilter) {
    writeHistory();
    DDS_DataReader *reader = makeReader(subscriber_, readerSide_.topic);
    ASSERT_NE(reader, nullptr);
    DDS_TopicQuerySelection selection;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&selection));
    // %0 and %1 stand for the entries of filter_parameters by index. The entries carry their own
    // quotes, since they take the place of string literals in the expression.
    DDS_String_replace(&selection.filter_expression, "key = %0 OR key = %1");
    // The slots must exist before they are filled. They receive duplicates because finalizing the
    // selection frees them.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&selection.filter_parameters, 2, 2));
    *DDS_StringSeq_get_reference(&selection.filter_parameters, 0) = DDS_String_dup("'k1'");
    *DDS_StringSeq_get_reference(&selection.filter_parameters, 1) = DDS_String_dup("'k7'");
    DDS_TopicQuery *q = DDS_DataReader_create_topic_query(reader, &selection);
    ASSERT_NE(q, nullptr);
    // Two keys with 10 samples each make 20; the per-key counts rule out a wrong mix with the same
    // sum.
    Taken t = takeAll(reader, guidOf(q));
    EXPECT_EQ(t.total, 20);
    EXPECT_EQ(t.perKey.at("k1"), 10);
    EXPECT_EQ(t.perKey.at("k7"), 10);
    // The selection reads back as it was given.
    DDS_TopicQuerySelection back;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&back));
    // The result goes into an initialized selection of the caller's, which is finalized separately
    // from the one the query was created with.
    ASSERT_EQ(DDS_TopicQuery_get_selection(q, &back), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_TopicQuerySelection_equals(&back, &selection));
    DDS_TopicQuerySelection_finalize(&back);
    DDS_TopicQuerySelection_finalize(&selection);

    // A reader on a content-filtered topic asks with its own filter.
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic(
        readerSide_.participant, "OnlyK5", readerSide_.topic, "key = 'k5'", &none);
    ASSERT_NE(cft, nullptr);
    DDS_DataReader *filtered = makeReader(subscriber_, DDS_ContentFilteredTopic_as_topicdescription(cft));
    ASSERT_NE(filtered, nullptr);
    // The constant itself is passed, and the filter comes from the reader's topic: key = 'k5'
    // matches 10 of the 100 samples. The selection names no expression of its own.
    DDS_TopicQuery *fq =
        DDS_DataReader_create_topic_query(filtered, &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER);
    ASSERT_NE(fq, nullptr);
    Taken f = takeAll(filtered, guidOf(fq));
    EXPECT_EQ(f.total, 10);
    EXPECT_EQ(f.perKey.at("k5"), 10);
}

TEST_F(TopicQueryFixture, DisabledReaderSendsItsQueriesWhenEnabled) {
    writeHistory();
    // With autoenable off, the subscriber creates its readers disabled, so the query below is made
    // before the reader takes part in communication.
    DDS_SubscriberQos qos = ddstest::qosWithoutAutoenable<DDS_SubscriberQos>();
    DDS_Subscriber *manual = DDS_DomainParticipant_create_subscriber(readerSide_.participant, &qos, nullptr, 0);
    DDS_SubscriberQos_finalize(&qos);
    ASSERT_NE(manual, nullptr);
    DDS_DataReader *reader = makeReader(manual, readerSide_.topic);
    ASSERT_NE(reader, nullptr);
    DDS_TopicQuery *q = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    ASSERT_NE(q, nullptr);
    // Enabling must release the query that was waiting. All 100 samples then arrive flagged,
    // although the query is older than the reader's enabling.
    ASSERT_EQ(DDS_Entity_enable(DDS_DataReader_as_entity(reader)), DDS_RETCODE_OK);
    const Taken t = takeAll(reader, guidOf(q));
    EXPECT_EQ(t.total, 100);
    EXPECT_TRUE(t.allFlagged);
}

TEST_F(TopicQueryFixture, QueriesOfAReader) {
    DDS_DataReader *reader = makeReader(subscriber_, readerSide_.topic);
    DDS_DataReader *other = makeReader(subscriber_, readerSide_.topic);
    ASSERT_NE(reader, nullptr);
    // The selections are equal on purpose, so the GUIDs must get their difference from elsewhere,
    // as they do from the counter in compute_topic_query_guid.
    DDS_TopicQuery *a = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    DDS_TopicQuery *b = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal selections, different GUIDs, each found by its own.
    const DDS_GUID_t ga = guidOf(a);
    const DDS_GUID_t gb = guidOf(b);
    EXPECT_NE(std::memcmp(ga.value, gb.value, 16), 0);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader, &ga), a);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader, &gb), b);
    // Lookup searches only the queries of the reader it is given; a GUID that is valid on another
    // reader yields null.
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(other, &ga), nullptr);
    EXPECT_EQ(DDS_TopicQuery_get_datareader(a), reader);
    // Only the address counts here. The query hands back the same pointer it was given.
    int tag = 0;
    DDS_TopicQuery_set_user_object(a, &tag);
    EXPECT_EQ(DDS_TopicQuery_get_user_object(a), &tag);

    // Listing: an owned sequence grows; a loaned one too small keeps what fits.
    DDS_TopicQuerySeq owned = DDS_SEQUENCE_INITIALIZER;
    // An empty owned sequence can allocate, so both queries fit; they are listed in the order of
    // creation.
    ASSERT_EQ(DDS_DataReader_get_all_topic_queries(reader, &owned), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TopicQuerySeq_get_length(&owned), 2);
    EXPECT_EQ(DDS_TopicQuerySeq_get(&owned, 0), a);
    EXPECT_EQ(DDS_TopicQuerySeq_get(&owned, 1), b);
    // Releases the sequence's storage but not the queries it points to; a and b are used again
    // below.
    DDS_TopicQuerySeq_finalize(&owned);
    DDS_TopicQuery *buffer[1] = {nullptr};
    DDS_TopicQuerySeq loaned = DDS_SEQUENCE_INITIALIZER;
    // Loaned with length 0 and maximum 1. The sequence cannot grow beyond the caller's array, so
    // two queries do not fit.
    ASSERT_TRUE(DDS_TopicQuerySeq_loan_contiguous(&loaned, buffer, 0, 1));
    {
        LogCapture log;
        // The call reports the shortage but still fills the one slot, so a caller must not take
        // this error to mean that nothing was written.
        EXPECT_EQ(DDS_DataReader_get_all_topic_queries(reader, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
    }
    EXPECT_EQ(buffer[0], a);
    // The array belongs to the test, so the sequence has to give it back rather than free it.
    DDS_TopicQuerySeq_unloan(&loaned);

    // Another reader cannot delete them; their reader can.
    {
        LogCapture log;
        // The refusal leaves the query alive, which the successful delete by its own reader then
        // confirms.
        EXPECT_EQ(DDS_DataReader_delete_topic_query(other, a), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("DataReader is not owner of the specified TopicQuery"));
    }
    EXPECT_EQ(DDS_DataReader_delete_topic_query(reader, a), DDS_RETCODE_OK);
    // Looks up by the GUID copied earlier, because a may no longer be used once the query is
    // deleted.
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader, &ga), nullptr);
    // The reader's remaining query goes with the reader.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

TEST_F(TopicQueryFixture, RefusedSelectionsAndDisabledChannel) {
    DDS_DataReader *reader = makeReader(subscriber_, readerSide_.topic);
    ASSERT_NE(reader, nullptr);
    // One capture spans the whole test. The two checks look for different messages, so an earlier
    // one cannot satisfy the later check.
    LogCapture log;
    EXPECT_EQ(DDS_DataReader_create_topic_query(nullptr, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
    EXPECT_EQ(DDS_DataReader_create_topic_query(reader, nullptr), nullptr);
    // This is a copy at another address. It brings along the NULL expression of the constant and
    // is refused for it on this reader, unlike the constant itself, which the content-filter test
    // passes directly.
    DDS_TopicQuerySelection noExpression = DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER;
    EXPECT_EQ(DDS_DataReader_create_topic_query(reader, &noExpression), nullptr);
    EXPECT_TRUE(log.contains("filter_expression cannot be NULL"));

    // Everything else is as in the working sides; only the channel mask is 0. The select-all query
    // below would be valid, so its refusal comes from the closed channel.
    extra_ = makeSide(0);
    DDS_Subscriber *s =
        DDS_DomainParticipant_create_subscriber(extra_.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *closed = makeReader(s, extra_.topic);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(DDS_DataReader_create_topic_query(closed, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
    EXPECT_TRUE(log.contains("disabled by the discovery_config.enabled_builtin_channels"));
}

}  // namespace

namespace {

// Deleting a query withdraws its request: a reader of the requests sees it
// disposed and, once it took the samples, keeps nothing of it.
TEST_F(TopicQueryFixture, DeletedQueriesLeaveNoRequestInstanceBehind) {
    // Looks from the receiving end: this is the writer participant's built-in reader, while the
    // queries are made in the other participant.
    DDS_DataReader *requests = DDS_Subscriber_lookup_datareader(
        DDS_DomainParticipant_get_builtin_subscriber(writerSide_.participant), DDS_SERVICE_REQUEST_TOPIC_NAME);
    ASSERT_NE(requests, nullptr);
    DDS_DataReader *reader = makeReader(subscriber_, readerSide_.topic);
    ASSERT_NE(reader, nullptr);
    // Repeats the cycle so that an instance left behind in any round is caught, with the round
    // number given by SCOPED_TRACE.
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        DDS_TopicQuery *q = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, q), DDS_RETCODE_OK);
        // What the reader keeps of the request says it was withdrawn.
        EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_ServiceRequest, requests,
                                       [](DDS_ServiceRequestSeq &, DDS_SampleInfoSeq &infos) {
                                           const DDS_Long n = DDS_SampleInfoSeq_get_length(&infos);
                                           // Guards the index n - 1 below. A failed ASSERT here
                                           // leaves only the lambda, not the test.
                                           ASSERT_GE(n, 1);
                                           // The last sample counts, since a take may return the
                                           // request itself as well as its disposal.
                                           EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, n - 1)->instance_state,
                                                     DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
                                       }),
                  DDS_RETCODE_OK);
        // Checked on the internal reader after the samples were taken: a disposed instance must be
        // gone entirely, not just marked. If it stayed, the count would grow with each deleted
        // query.
        EXPECT_EQ(PRESPsReader_getInstanceCount(requests->_reader), 0);
    }
}

}  // namespace
