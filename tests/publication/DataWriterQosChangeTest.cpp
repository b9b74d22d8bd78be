// A writer's QoS changed after creation: what may change holds and reads
// back, what may not is refused with nothing changed, and the readers the
// writer is paired with see the change through matching and through the
// data they are given of the writer.
#include "subscription/KeyedReaderFixture.h"

#include <functional>

#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_qos_property.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// Adds the step the tests repeat: read the writer's QoS, edit it, set it back. Starting from what
// the writer holds keeps the edit the only difference, so a refusal can be put down to it alone.
class DataWriterQosChangeTest : public KeyedReaderFixture {
protected:
    // Changes the writer's QoS as read back, with edit.
    DDS_ReturnCode_t change(DDS_DataWriter *w, const std::function<void(DDS_DataWriterQos &)> &edit) {
        DDS_DataWriterQos q;
        // The QoS owns strings and sequences, so it has to be initialized before get_qos fills it
        // and finalized after set_qos, on refusal as well.
        DDS_DataWriterQos_initialize(&q);
        EXPECT_EQ(DDS_DataWriter_get_qos(w, &q), DDS_RETCODE_OK);
        edit(q);
        const DDS_ReturnCode_t result = DDS_DataWriter_set_qos(w, &q);
        DDS_DataWriterQos_finalize(&q);
        return result;
    }
};

// One row: edit is applied to a copy of the writer's current QoS, and expected is the code set_qos
// must return. OK also means the edited QoS must read back, anything else that the former one
// must.
struct Change {
    const char *name;
    std::function<void(DDS_DataWriterQos &)> edit;
    DDS_ReturnCode_t expected;
};

void addTransport(DDS_DataWriterQos &q) {
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&q.transport_selection.enabled_transports, 1, 1));
    // Copies the literal into the slot instead of storing a pointer to it, because finalizing the
    // QoS frees the strings of its sequences.
    DDS_String_replace(DDS_StringSeq_get_reference(&q.transport_selection.enabled_transports, 0), "udpv4");
}

TEST_F(DataWriterQosChangeTest, MutableChangesHoldAndRefusedOnesChangeNothing) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    // The rows share one writer and run in order, so accepted changes pile up: the deadline of 3 s
    // from the first row is part of before in the second and stays through the refused rows.
    const Change rows[] = {
        {"deadline",
         [](DDS_DataWriterQos &q) {
             q.deadline.period = {3, 0};
         },
         DDS_RETCODE_OK},
        {"latency budget",
         [](DDS_DataWriterQos &q) {
             q.latency_budget.duration = {0, 5000};
         },
         DDS_RETCODE_OK},
        {"transport priority", [](DDS_DataWriterQos &q) { q.transport_priority.value = 7; }, DDS_RETCODE_OK},
        {"the writer's own object id", [](DDS_DataWriterQos &) {}, DDS_RETCODE_OK},
        {"object id 0", [](DDS_DataWriterQos &q) { q.protocol.rtps_object_id = 0; }, DDS_RETCODE_OK},
        {"another object id", [](DDS_DataWriterQos &q) { q.protocol.rtps_object_id += 1; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"transport selection", addTransport, DDS_RETCODE_IMMUTABLE_POLICY},
        {"transfer mode",
         [](DDS_DataWriterQos &q) { q.transfer_mode.shmem_ref_settings.enable_data_consistency_check = 0; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"loaned sample initialization",
         [](DDS_DataWriterQos &q) { q.writer_resource_limits.initialize_writer_loaned_sample = 1; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"vendor specific entity", [](DDS_DataWriterQos &q) { q.protocol.vendor_specific_entity = 1; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"meta entity", [](DDS_DataWriterQos &q) { q.protocol.meta_entity = 1; }, DDS_RETCODE_IMMUTABLE_POLICY},
        // The core writer keeps its history as it was enabled with.
        {"history depth",
         [](DDS_DataWriterQos &q) {
             q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
             q.history.depth = 4;
         },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"durability", [](DDS_DataWriterQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"inconsistent",
         [](DDS_DataWriterQos &q) {
             // One instance would be allowed 2 samples where the whole writer may hold 1. The
             // contradiction is answered as INCONSISTENT rather than as an immutable change.
             q.resource_limits.max_samples = 1;
             q.resource_limits.max_samples_per_instance = 2;
         },
         DDS_RETCODE_INCONSISTENT_POLICY},
    };
    LogCapture log;
    for (const Change &row : rows) {
        SCOPED_TRACE(row.name);
        DDS_DataWriterQos before, asked, after;
        for (DDS_DataWriterQos *q : {&before, &asked, &after}) {
            DDS_DataWriterQos_initialize(q);
        }
        ASSERT_EQ(DDS_DataWriter_get_qos(w, &before), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataWriterQos_copy(&asked, &before), DDS_RETCODE_OK);
        row.edit(asked);
        EXPECT_EQ(DDS_DataWriter_set_qos(w, &asked), row.expected);
        ASSERT_EQ(DDS_DataWriter_get_qos(w, &after), DDS_RETCODE_OK);
        // get_qos always names the object id the writer has.
        asked.protocol.rtps_object_id = before.protocol.rtps_object_id;
        // Compares the whole QoS, so a change dropped in silence and a refusal applied in part
        // both fail. In the object id 0 row, asked holds 0 when set and the real id by the time it
        // is compared.
        EXPECT_TRUE(DDS_DataWriterQos_equals(&after, row.expected == DDS_RETCODE_OK ? &asked : &before));
        for (DDS_DataWriterQos *q : {&before, &asked, &after}) {
            DDS_DataWriterQos_finalize(q);
        }
    }
    EXPECT_TRUE(log.contains("Trying to change immutable policy protocol.meta_entity"));
    EXPECT_TRUE(log.contains("Trying to change immutable policy selection"));
    // What the enabled core writer refuses is named too.
    EXPECT_TRUE(log.contains("Trying to change immutable policy history")) << log.all();
    EXPECT_TRUE(log.contains("Trying to change immutable policy durability")) << log.all();
}

TEST_F(DataWriterQosChangeTest, WriterNotYetEnabledTakesEveryMutablePolicy) {
    // Autoenable is off in the publisher, so the writer below is created disabled and must be
    // enabled by hand.
    DDS_PublisherQos pq = ddstest::qosWithoutAutoenable<DDS_PublisherQos>();
    DDS_Publisher *p = DDS_DomainParticipant_create_publisher(participant_, &pq, nullptr, 0);
    DDS_PublisherQos_finalize(&pq);
    ASSERT_NE(p, nullptr);
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(p, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w)));
    // The enabled writer in the test above refuses a history change; before enabling, depth 9 is
    // accepted. Transport selection on the next line is refused even now.
    EXPECT_EQ(change(w, [](DDS_DataWriterQos &q) { q.history.depth = 9; }), DDS_RETCODE_OK);
    EXPECT_EQ(change(w, addTransport), DDS_RETCODE_IMMUTABLE_POLICY);
    ASSERT_EQ(DDS_DataWriter_enable(w), DDS_RETCODE_OK);
    DDS_DataWriterQos q;
    DDS_DataWriterQos_initialize(&q);
    ASSERT_EQ(DDS_DataWriter_get_qos(w, &q), DDS_RETCODE_OK);
    EXPECT_EQ(q.history.depth, 9);
    EXPECT_EQ(DDS_StringSeq_get_length(&q.transport_selection.enabled_transports), 0);
    DDS_DataWriterQos_finalize(&q);
}

TEST_F(DataWriterQosChangeTest, DeadlineChangeUnmatchesAndMatchesAgain) {
    DDS_DataWriter *w = writer();
    // The reader asks for 5 s, and a writer matches when the period it offers is no longer than
    // that. The test offers infinite, 2, 9 and 1 s in turn: no match, match, no match, match.
    DDS_DataReader *r = makeReader([](DDS_DataReaderQos &q) { q.deadline.period = {5, 0}; });
    ASSERT_NE(w, nullptr);
    ASSERT_NE(r, nullptr);
    auto matched = [&] {
        DDS_PublicationMatchedStatus s{};
        EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(w, &s), DDS_RETCODE_OK);
        return s.current_count;
    };
    // Offering an infinite deadline is no match for a reader asking 5 s.
    EXPECT_EQ(matched(), 0);
    ASSERT_EQ(change(w, [](DDS_DataWriterQos &q) { q.deadline.period = {2, 0}; }), DDS_RETCODE_OK);
    EXPECT_EQ(matched(), 1);
    write("k", "matched", w);
    EXPECT_EQ(takeCount(r), 1);

    // 9 s is longer than the 5 s asked for, so the existing match is dissolved and both sides
    // record the deadline policy as the reason.
    ASSERT_EQ(change(w, [](DDS_DataWriterQos &q) { q.deadline.period = {9, 0}; }), DDS_RETCODE_OK);
    EXPECT_EQ(matched(), 0);
    DDS_OfferedIncompatibleQosStatus offered{};
    ASSERT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(w, &offered), DDS_RETCODE_OK);
    EXPECT_EQ(offered.last_policy_id, DDS_DEADLINE_QOS_POLICY_ID);
    DDS_QosPolicyCountSeq_finalize(&offered.policies);
    DDS_RequestedIncompatibleQosStatus requested{};
    ASSERT_EQ(DDS_DataReader_get_requested_incompatible_qos_status(r, &requested), DDS_RETCODE_OK);
    EXPECT_EQ(requested.last_policy_id, DDS_DEADLINE_QOS_POLICY_ID);
    // A lower bound, as the pair was already incompatible when the reader was created and that may
    // have been counted too.
    EXPECT_GE(requested.total_count, 1);
    DDS_QosPolicyCountSeq_finalize(&requested.policies);
    write("k", "unmatched", w);
    EXPECT_EQ(takeText(r), "-");  // no data; the instance is told its writer left

    ASSERT_EQ(change(w, [](DDS_DataWriterQos &q) { q.deadline.period = {1, 0}; }), DDS_RETCODE_OK);
    EXPECT_EQ(matched(), 1);
    write("k", "again", w);
    // Exactly one: the sample written while unmatched is not delivered late.
    EXPECT_EQ(takeCount(r), 1);
}

// What a paired endpoint is told of the other follows its QoS changes.
TEST_F(DataWriterQosChangeTest, MatchedDataShowsTheNewQos) {
    DDS_DataWriter *w = writer();
    DDS_DataReader *r = makeReader();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(r, nullptr);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(w, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    const DDS_InstanceHandle_t readerHandle = *DDS_InstanceHandleSeq_get_reference(&handles, 0);
    ASSERT_EQ(DDS_DataReader_get_matched_publications(r, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    const DDS_InstanceHandle_t writerHandle = *DDS_InstanceHandleSeq_get_reference(&handles, 0);
    DDS_InstanceHandleSeq_finalize(&handles);

    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    ASSERT_EQ(DDS_DataReader_get_qos(r, &rq), DDS_RETCODE_OK);
    rq.deadline.period = {4, 0};
    // The writer goes first to keep the pair matched throughout: 3 s against an infinite request
    // fits, then 3 s against 4 s fits. Reader first would set 4 s against an infinite offer, and
    // the match would break.
    ASSERT_EQ(change(w, [](DDS_DataWriterQos &q) { q.deadline.period = {3, 0}; }), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_set_qos(r, &rq), DDS_RETCODE_OK);
    DDS_DataReaderQos_finalize(&rq);

    DDS_SubscriptionBuiltinTopicData subscription;
    DDS_SubscriptionBuiltinTopicData_initialize(&subscription);
    // The handles were fetched before the changes and still name the same endpoints, now with the
    // new deadlines: 4 s as seen by the writer, 3 s as seen by the reader.
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(w, &subscription, &readerHandle), DDS_RETCODE_OK);
    EXPECT_EQ(subscription.deadline.period.sec, 4);
    DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
    DDS_PublicationBuiltinTopicData publication;
    DDS_PublicationBuiltinTopicData_initialize(&publication);
    ASSERT_EQ(DDS_DataReader_get_matched_publication_data(r, &publication, &writerHandle), DDS_RETCODE_OK);
    EXPECT_EQ(publication.deadline.period.sec, 3);
    DDS_PublicationBuiltinTopicData_finalize(&publication);
}

// Shared between the test and the two hooks through listener_data: the test sets veto, the hooks
// fill in the rest.
struct HookCalls {
    // OK lets the change through, PRECONDITION_NOT_MET stops it.
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    int before = 0;
    int after = 0;
    DDS_ReturnCode_t afterResult = DDS_RETCODE_OK;
    // What the before hook returned, as handed to the after hook.
    void *cookie = nullptr;
};

TEST_F(DataWriterQosChangeTest, FactoryHooksSeeEveryOutcomeAndMayVeto) {
    // With a before hook the sentinel is the static default: a writer made
    // with it takes it again.
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    HookCalls calls;
    DDS_FactoryEntityListener *hooks = DDS_DomainParticipantFactory_get_entity_listener(factory_);
    // hooks points at the factory's own table, so the changes reach beyond this writer; the copy
    // is there to put it back, since listener_data refers to a local.
    const DDS_FactoryEntityListener saved = *hooks;
    hooks->listener_data = &calls;
    hooks->on_before_DataWriter_set_qos = [](DDS_Entity *, void *qos, DDS_ReturnCode_t *result, void *data) {
        auto *c = static_cast<HookCalls *>(data);
        ++c->before;
        // Made to the QoS before it is applied, so 11 takes effect although the caller asked for
        // the default.
        static_cast<DDS_DataWriterQos *>(qos)->transport_priority.value = 11;  // the hook's own change
        *result = c->veto;
        return static_cast<void *>(c);
    };
    hooks->on_after_DataWriter_set_qos = [](DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *data) {
        auto *c = static_cast<HookCalls *>(data);
        ++c->after;
        c->afterResult = result;
        c->cookie = cookie;
    };
    EXPECT_EQ(DDS_DataWriter_set_qos(w, &DDS_DATAWRITER_QOS_DEFAULT), DDS_RETCODE_OK);
    DDS_DataWriterQos q;
    DDS_DataWriterQos_initialize(&q);
    ASSERT_EQ(DDS_DataWriter_get_qos(w, &q), DDS_RETCODE_OK);
    EXPECT_EQ(q.transport_priority.value, 11);
    EXPECT_EQ(calls.cookie, &calls);

    calls.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    q.transport_priority.value = 3;
    EXPECT_EQ(DDS_DataWriter_set_qos(w, &q), DDS_RETCODE_PRECONDITION_NOT_MET);
    // set_property fails with the change it asked for.
    EXPECT_EQ(DDS_DataWriter_set_property(w, "my.name", "v", DDS_BOOLEAN_FALSE), DDS_RETCODE_ERROR);
    // Three calls: the default, the vetoed set_qos and set_property, which passes through the same
    // hooks. The after hook runs for the vetoed ones too.
    EXPECT_EQ(calls.before, 3);
    EXPECT_EQ(calls.after, 3);
    // The last call was set_property: the hook sees the veto code itself, while the caller got
    // ERROR.
    EXPECT_EQ(calls.afterResult, DDS_RETCODE_PRECONDITION_NOT_MET);
    ASSERT_EQ(DDS_DataWriter_get_qos(w, &q), DDS_RETCODE_OK);
    // Neither vetoed call left a trace: 11 is from the first call and the property is absent.
    EXPECT_EQ(q.transport_priority.value, 11);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(&q.property, "my.name"), nullptr);
    DDS_DataWriterQos_finalize(&q);
    *hooks = saved;
}

TEST_F(DataWriterQosChangeTest, DefaultQosAndPropertiesAndProfiles) {
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { q.deadline.period = {2, 0}; });
    ASSERT_NE(w, nullptr);
    // Without a before hook the sentinel is the publisher's default.
    DDS_DataWriterQos q;
    DDS_DataWriterQos_initialize(&q);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &q), DDS_RETCODE_OK);
    // A recognizable value, by which the publisher's default can be told from the static one.
    q.latency_budget.duration = {1, 0};
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher_, &q), DDS_RETCODE_OK);
    // The writer was made reliable KEEP_ALL, the default is not: refused.
    EXPECT_EQ(DDS_DataWriter_set_qos(w, &DDS_DATAWRITER_QOS_DEFAULT), DDS_RETCODE_IMMUTABLE_POLICY);
    DDS_DataWriter *plain =
        DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    // Moves the value off 1 s first, so the 1 read back below can only come from resolving the
    // sentinel.
    EXPECT_EQ(change(plain, [](DDS_DataWriterQos &x) { x.latency_budget.duration = {0, 0}; }), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_set_qos(plain, &DDS_DATAWRITER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_qos(plain, &q), DDS_RETCODE_OK);
    EXPECT_EQ(q.latency_budget.duration.sec, 1);

    EXPECT_EQ(DDS_DataWriter_set_property(w, "my.name", "one", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_set_property(w, "my.name", "two", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_qos(w, &q), DDS_RETCODE_OK);
    // Points into q, so it is used before q is finalized.
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&q.property, "my.name");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->value, "two");
    // Only the property changed; the deadline given at creation has also survived the refused
    // set_qos above.
    EXPECT_EQ(q.deadline.period.sec, 2);
    DDS_DataWriterQos_finalize(&q);

    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_set_qos_with_profile(w, "Lib", "Profile"), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Profile 'Lib::Profile' not found"));
    // Missing names are not a bad argument: the lookup runs, finds no profile and ends in ERROR,
    // like an unknown name.
    EXPECT_EQ(DDS_DataWriter_set_qos_with_profile(w, nullptr, nullptr), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("profile not found"));

    // Holds callables instead of results, so each call is made in the loop, under the trace that
    // names its row.
    const struct {
        const char *name;
        std::function<DDS_ReturnCode_t()> call;
    } bad[] = {
        {"set_qos self", [] { return DDS_DataWriter_set_qos(nullptr, &DDS_DATAWRITER_QOS_DEFAULT); }},
        {"set_qos qos", [&] { return DDS_DataWriter_set_qos(w, nullptr); }},
        {"set_property name", [&] { return DDS_DataWriter_set_property(w, nullptr, "v", 0); }},
        {"set_property value", [&] { return DDS_DataWriter_set_property(w, "n", nullptr, 0); }},
        {"with_profile self", [] { return DDS_DataWriter_set_qos_with_profile(nullptr, "L", "P"); }},
    };
    for (const auto &row : bad) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), DDS_RETCODE_BAD_PARAMETER);
    }
}

}  // namespace
