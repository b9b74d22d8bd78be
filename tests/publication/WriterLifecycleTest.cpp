// What a writer's data lifecycle, its publisher's group data and a reader's
// limits do for the endpoints of one process: instances disposed as they
// are unregistered, instances the writer forgets after its delays, group
// data changed on a live publisher, a reader's bound on its writers, and
// samples a full reliable reader refused, delivered once it has room.
#include "subscription/KeyedReaderFixture.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c_builtin_topic_data.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using WriterLifecycleTest = KeyedReaderFixture;

// The instance state of the last sample of key the reader holds, read
// (not taken); "none" without one.
std::string stateOf(DDS_DataReader *reader, const char *key) {
    // Reading instead of taking leaves the samples with the reader, so a test can ask for the
    // state of the same key again later.
    KeyedLoan loan(reader);
    if (loan.all(DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        // No data and a failed read end alike, so a failure shows in the caller's comparison as an
        // unexpected "none".
        return "none";
    }
    const DDS_KeyedString k{const_cast<char *>(key), const_cast<char *>("")};
    // For a key the reader does not know, the lookup gives the nil handle. No sample matches it
    // then, and the state stays "none".
    const DDS_InstanceHandle_t handle = DDS_DataReader_lookup_instance_untypedI(reader, &k);
    std::string state = "none";
    // The loop runs on after a match, so a later sample of the key overwrites what an earlier one
    // set.
    for (DDS_Long i = 0; i < loan.count; ++i) {
        if (DDS_InstanceHandle_equals(&loan.info(i).instance_handle, &handle)) {
            switch (loan.info(i).instance_state) {
                case DDS_ALIVE_INSTANCE_STATE:
                    state = "alive";
                    break;
                case DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE:
                    state = "disposed";
                    break;
                default:
                    state = "no_writers";
            }
        }
    }
    return state;
}

// Splits the milliseconds into whole seconds and the rest in nanoseconds: 300 gives {0,
// 300000000}, 1500 gives {1, 500000000}. The rest is at most 999, so the product fits 32 bits. A
// negative ms would wrap in the cast, so callers must sort out the -1 of Purge first.
DDS_Duration_t millis(int ms) { return {ms / 1000, static_cast<DDS_UnsignedLong>(ms % 1000) * 1000000u}; }

// How an instance's writer lets it go, and what its reader shows then.
struct LetGo {
    const char *name;
    bool autodispose;
    bool deleteWriter;  // else unregister
    // What stateOf must return; it is compared by content with a std::string.
    const char *state;
};

// Crosses both ways of letting an instance go with both settings of autodispose. The expected
// state follows autodispose alone: unregistering and deleting the writer must end the same way.
TEST_F(WriterLifecycleTest, AnUnregisteredInstanceEndsAsTheLifecycleSays) {
    const LetGo cases[] = {
        {"unregister, autodispose", true, false, "disposed"},
        {"writer deleted, autodispose", true, true, "disposed"},
        {"unregister", false, false, "no_writers"},
        {"writer deleted", false, true, "no_writers"},
    };
    // The endpoints are made and deleted within a case, so the state of "k" from one case cannot
    // show in the next.
    for (const LetGo &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReader *reader = makeReader();
        DDS_DataWriter *w = makeWriter(
            [&](DDS_DataWriterQos &q) { q.writer_data_lifecycle.autodispose_unregistered_instances = c.autodispose; });
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(w, nullptr);
        write("k", "1", w);
        if (c.deleteWriter) {
            // From here on w is gone, which is why the later steps on the writer are guarded by
            // deleteWriter.
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
        } else {
            unregister("k", w);
        }
        // There is no wait here: the reader must show the new state by the time the unregister or
        // delete call has returned.
        EXPECT_EQ(stateOf(reader, "k"), c.state);
        if (!c.deleteWriter) {
            // The state stays: unregistering again is refused.
            const DDS_KeyedString s = sample("k", "");
            EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &s, &DDS_HANDLE_NIL),
                      DDS_RETCODE_PRECONDITION_NOT_MET);
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
            // Deleting a writer that has already let the instance go must not change the state
            // again, for example from "disposed" to "no_writers".
            EXPECT_EQ(stateOf(reader, "k"), c.state);
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

// How the writer comes to hold an instance it may forget, and which delay
// forgets it.
struct Purge {
    const char *name;
    DDS_DurabilityQosPolicyKind durability;  // a volatile writer forgets what it unregisters at once
    bool dispose;                            // else unregister
    int unregisteredMs, disposedMs;          // -1: infinite
    // Whether the writer's own lookup of the key must come to fail. The reader's view plays no
    // part in this test.
    bool forgotten;
};

TEST_F(WriterLifecycleTest, TheWriterForgetsInstancesAfterItsDelays) {
    // The third case gives a delay to the unregistered state while the instance is disposed, so it
    // shows that the two delays are kept apart: 300 ms set for the wrong state must forget
    // nothing.
    const Purge cases[] = {
        {"disposed", DDS_VOLATILE_DURABILITY_QOS, true, -1, 300, true},
        {"unregistered", DDS_TRANSIENT_LOCAL_DURABILITY_QOS, false, 300, -1, true},
        {"disposed, no delay of its state", DDS_VOLATILE_DURABILITY_QOS, true, 300, -1, false},
        {"unregistered, infinite", DDS_TRANSIENT_LOCAL_DURABILITY_QOS, false, -1, -1, false},
    };
    for (const Purge &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataWriter *w = makeWriter([&](DDS_DataWriterQos &q) {
            q.durability.kind = c.durability;
            // A value of -1 leaves the delay as the qos came, which is what the table counts as
            // infinite. Passing -1 through millis would give a wrapped number of nanoseconds
            // instead.
            if (c.unregisteredMs >= 0) {
                q.writer_data_lifecycle.autopurge_unregistered_instances_delay = millis(c.unregisteredMs);
            }
            if (c.disposedMs >= 0) {
                q.writer_data_lifecycle.autopurge_disposed_instances_delay = millis(c.disposedMs);
            }
        });
        ASSERT_NE(w, nullptr);
        const DDS_KeyedString k = sample("k", "");
        write("k", "1", w);
        // A second instance that is neither disposed nor unregistered, to show at the end that a
        // purge takes just the instance it is due for.
        write("other", "1", w);
        c.dispose ? dispose("k", w) : unregister("k", w);
        // Asks the writer by key; a nil handle means it no longer holds the instance. A lookup
        // does not register the key, so polling with it cannot bring the instance back.
        const auto known = [&] {
            const DDS_InstanceHandle_t h = DDS_DataWriter_lookup_instance_untypedI(w, &k);
            return !DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL);
        };
        if (c.forgotten) {
            // The delay is 300 ms; the ten seconds are just a ceiling for a slow machine, since
            // the wait ends as soon as the instance is gone.
            EXPECT_TRUE(ddstest::waitFor([&] { return !known(); }, std::chrono::seconds(10)));
            // A new write of the key makes it anew.
            write("k", "2", w);
            EXPECT_TRUE(known());
        } else {
            // That nothing happens cannot be polled for, so the test sleeps for three times the
            // 300 ms delay of the third case. A purge wrongly started by that delay would have had
            // time to run.
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            EXPECT_TRUE(known());
        }
        const DDS_KeyedString other = sample("other", "");
        const DDS_InstanceHandle_t h = DDS_DataWriter_lookup_instance_untypedI(w, &other);
        EXPECT_FALSE(DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL));  // an alive instance stays
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    }
}

// A group's data changed while its endpoints live is what they announce
// from then on: the matched endpoint of the other side sees it.
TEST_F(WriterLifecycleTest, GroupDataChangedOnALiveGroupReachesTheOtherSide) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer(), nullptr);
    // Each side looks up its matched endpoint by the instance handle of the entity itself, so both
    // handles are fetched here for the two queries at the end.
    DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer()));
    DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));

    DDS_PublisherQos pq;
    DDS_PublisherQos_initialize(&pq);
    // Starting from the current qos makes group_data the one policy that differs. Setting a
    // freshly initialized qos could also alter policies that may not change on an enabled entity.
    ASSERT_EQ(DDS_Publisher_get_qos(publisher_, &pq), DDS_RETCODE_OK);
    const DDS_Octet pubData[] = {'p', '2'};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&pq.group_data.value, pubData, 2));
    ASSERT_EQ(DDS_Publisher_set_qos(publisher_, &pq), DDS_RETCODE_OK);
    // The qos owns the memory of its sequences, so it is finalized once set_qos is done with it.
    DDS_PublisherQos_finalize(&pq);

    DDS_SubscriberQos sq;
    DDS_SubscriberQos_initialize(&sq);
    ASSERT_EQ(DDS_Subscriber_get_qos(subscriber_, &sq), DDS_RETCODE_OK);
    // Another length and other octets than the publisher's, so data mixed up between the two
    // groups would fail the comparison.
    const DDS_Octet subData[] = {'s', '2', '!'};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&sq.group_data.value, subData, 3));
    ASSERT_EQ(DDS_Subscriber_set_qos(subscriber_, &sq), DDS_RETCODE_OK);
    DDS_SubscriberQos_finalize(&sq);

    // The octets carry no terminating zero, so the string is built from the length of the
    // sequence.
    const auto text = [](const DDS_OctetSeq &s) {
        std::string out;
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&s); ++i) {
            out += static_cast<char>(*DDS_OctetSeq_get_reference(&s, i));
        }
        return out;
    };
    DDS_PublicationBuiltinTopicData pub;
    DDS_PublicationBuiltinTopicData_initialize(&pub);
    // Asked right after set_qos without a wait: the change must already have reached the matched
    // side.
    ASSERT_EQ(DDS_DataReader_get_matched_publication_data(reader, &pub, &writerHandle), DDS_RETCODE_OK);
    EXPECT_EQ(text(pub.group_data.value), "p2");
    DDS_PublicationBuiltinTopicData_finalize(&pub);
    DDS_SubscriptionBuiltinTopicData sub;
    DDS_SubscriptionBuiltinTopicData_initialize(&sub);
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(writer(), &sub, &readerHandle), DDS_RETCODE_OK);
    EXPECT_EQ(text(sub.group_data.value), "s2!");
    DDS_SubscriptionBuiltinTopicData_finalize(&sub);
}

// A reader matches at most max_remote_writers writers.
TEST_F(WriterLifecycleTest, AReaderMatchesWritersUpToItsLimit) {
    // Three writers against a limit of 1 and then of 2, so at least one writer is left over both
    // times.
    for (const DDS_Long limit : {1, 2}) {
        SCOPED_TRACE(limit);
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &q) {
            q.reader_resource_limits.max_remote_writers = limit;
            // These two stay at 1 so that they do not exceed max_remote_writers, even when limit
            // is 1.
            q.reader_resource_limits.initial_remote_writers = 1;
            q.reader_resource_limits.max_remote_writers_per_sample = 1;
        });
        ASSERT_NE(reader, nullptr);
        std::vector<DDS_DataWriter *> writers;
        for (int i = 0; i < 3; ++i) {
            writers.push_back(makeWriter([](DDS_DataWriterQos &) {}));
            // A writer beyond the reader's limit must still be created; it merely stays unmatched.
            ASSERT_NE(writers.back(), nullptr);
        }
        DDS_SubscriptionMatchedStatus st;
        ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &st), DDS_RETCODE_OK);
        EXPECT_EQ(st.current_count, limit);
        // The writers' own counts must add up to what the reader reports. With a limit of 2 that
        // is two ones and a zero; the sum does not depend on which writer was left out.
        int matchedWriters = 0;
        for (DDS_DataWriter *w : writers) {
            DDS_PublicationMatchedStatus ps;
            ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(w, &ps), DDS_RETCODE_OK);
            matchedWriters += ps.current_count;
            write("k", "v", w);
        }
        EXPECT_EQ(matchedWriters, limit);
        // Each of the three writers wrote one sample, so the number taken shows that an unmatched
        // writer's sample does not arrive.
        EXPECT_EQ(takeCount(reader), limit);
        for (DDS_DataWriter *w : writers) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

// A reliable KEEP_ALL reader with room for three: the samples it refused
// come once it took the first ones, in order, with no other write.
TEST_F(WriterLifecycleTest, SamplesAFullReaderRefusedComeOnceItHasRoom) {
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &q) {
        q.resource_limits.max_samples = 3;
        q.resource_limits.initial_samples = 3;
    });
    // A write that finds no room gives up after 20 ms, so the writes past the third do not hold up
    // the test for long.
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { q.reliability.max_blocking_time = millis(20); });
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(w, nullptr);
    for (const char *v : {"1", "2", "3", "4", "5", "6"}) {
        const DDS_KeyedString s = sample("k", v);
        const DDS_ReturnCode_t rc = DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &s, &DDS_HANDLE_NIL);
        // Both results are accepted because the reader has room for three samples and nothing is
        // taken during the loop. Whatever a write returned, its value must arrive in the end.
        EXPECT_TRUE(rc == DDS_RETCODE_OK || rc == DDS_RETCODE_TIMEOUT) << rc;
    }
    // This take does two things: it checks that exactly the first three were held, and it makes
    // the room the refused samples wait for.
    std::string got = takeText(reader);
    EXPECT_EQ(got, "k=1 k=2 k=3");
    EXPECT_TRUE(ddstest::waitFor(
        [&] {
            // Each poll takes what has arrived and so frees room again. The pieces are joined with
            // one space, and an empty take adds nothing, so got reads as if taken in one go.
            const std::string more = takeText(reader);
            got += more.empty() ? "" : " " + more;
            // Stops on length, 23 characters for six samples, and not on equality. A wrong order
            // or a duplicate thus ends the wait early and shows up in the comparison below.
            return got.size() >= std::string("k=1 k=2 k=3 k=4 k=5 k=6").size();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(got, "k=1 k=2 k=3 k=4 k=5 k=6");
}

// TRANSIENT and PERSISTENT are served as TRANSIENT_LOCAL, and an endpoint
// made with either says so once.
TEST_F(WriterLifecycleTest, TransientAndPersistentEndpointsSayTheyAreServedAsTransientLocal) {
    for (const DDS_DurabilityQosPolicyKind kind : {DDS_TRANSIENT_DURABILITY_QOS, DDS_PERSISTENT_DURABILITY_QOS}) {
        // Made before the endpoints so that it sees what their creation logs, and anew for each
        // kind so that the counts start from zero.
        LogCapture log;
        DDS_DataWriter *w = makeWriter([&](DDS_DataWriterQos &q) { q.durability.kind = kind; });
        DDS_DataReader *r = makeReader([&](DDS_DataReaderQos &q) { q.durability.kind = kind; });
        ASSERT_NE(w, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(log.count("DataWriter with durability"), 1u) << log.all();
        EXPECT_EQ(log.count("DataReader with durability"), 1u) << log.all();
        EXPECT_TRUE(log.contains("served as TRANSIENT_LOCAL")) << log.all();
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, r), DDS_RETCODE_OK);
    }
    // The counter-check: plain TRANSIENT_LOCAL is served as asked, so the message must not appear.
    LogCapture log;
    ASSERT_NE(makeWriter([](DDS_DataWriterQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }),
              nullptr);
    EXPECT_FALSE(log.contains("served as TRANSIENT_LOCAL"));
}

}  // namespace
