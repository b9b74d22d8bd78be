// Every allocation of a creation failing in turn: the creation answers NULL
// and leaves nothing behind (no topic of the name, nothing leaked), or it
// succeeds whole.
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"
#include "dds_c/dds_c_string.h"
#include "tests/topic/TopicSupport.h"

namespace {

using topictest::TopicFixture;

// Repeats topic creation, filtered topic creation and a filter change while allocations are made
// to fail, and checks that each run ends whole or without effect. The sweep takes three callables:
// one prepares a run, one performs the operation, and one judges its result, with a number for
// messages and a flag that tells whether a failure struck. The filter class is made of stubs:
// compile reports success with a null program, so the tests exercise the library's handling of
// filters and not a real filter.
DDS_ReturnCode_t compile(void *, void **out, const char *, const DDS_StringSeq *, const DDS_TypeCode *, const char *,
                         void *) {
    *out = nullptr;
    return DDS_RETCODE_OK;
}

// Accepts every sample. The tests look at creation and parameters, not at which samples pass.
DDS_Boolean evaluate(void *, void *, const void *, const struct DDS_FilterSampleInfo *) { return DDS_BOOLEAN_TRUE; }

TEST_F(TopicFixture, FailedTopicCreationLeavesNothingBehind) {
    LogCapture log;
    // No preparation is needed, because the check deletes each topic that was made and the next
    // run can use the name again.
    allocationSweep([] {}, [this] { return topic("Swept"); },
                    [this](DDS_Topic *t, long n, bool failed) {
                        if (t == nullptr) {
                            // A NULL result is right only when a failure really struck; without
                            // one, the creation itself is at fault.
                            EXPECT_TRUE(failed) << n;
                            EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Swept"), nullptr)
                                << n;
                            return;
                        }
                        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, t), DDS_RETCODE_OK) << n;
                    });
}

// The test filter class "Sweep" and a topic to filter.
DDS_Topic *registerSweep(DDS_DomainParticipant *participant) {
    DDS_ContentFilter filter{};
    filter.compile = compile;
    filter.evaluate = evaluate;
    // ASSERT macros need a function that returns void, so this helper uses EXPECT and its callers
    // assert that the returned topic is not null.
    EXPECT_EQ(DDS_DomainParticipant_register_contentfilter(participant, "Sweep", &filter), DDS_RETCODE_OK);
    DDS_Topic *related =
        DDS_DomainParticipant_create_topic(participant, "Related", "TestType", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    EXPECT_NE(related, nullptr);
    return related;
}

TEST_F(TopicFixture, FailedContentFilteredTopicCreationLeavesNothingBehind) {
    DDS_Topic *related = registerSweep(participant_);
    ASSERT_NE(related, nullptr);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    // The length is set first so that element 0 exists to be referenced. The duplicated string
    // then belongs to the sequence, which frees it in finalize.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("p");
    LogCapture log;
    allocationSweep(
        [] {},
        [&] {
            return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(participant_, "SweptCft", related, "x",
                                                                                 &parameters, "Sweep");
        },
        [&](DDS_ContentFilteredTopic *cft, long n, bool failed) {
            if (cft == nullptr) {
                EXPECT_TRUE(failed) << n;
                EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "SweptCft"), nullptr) << n;
                return;
            }
            // Just the filtered topic is deleted; the related topic stays, because the next run is
            // built on it.
            EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK) << n;
        });
    // Finalized after the sweep, as each run reads the sequence through a captured reference.
    DDS_StringSeq_finalize(&parameters);
}

TEST_F(TopicFixture, AFailedParameterChangeKeepsWhatIsInForce) {
    DDS_Topic *related = registerSweep(participant_);
    ASSERT_NE(related, nullptr);
    // The empty sequence goes with expression "x" and a sequence of one string with "y", so the
    // parameter count tells which state is in force.
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant_, "Cft", related, "x", &none, "Sweep");
    ASSERT_NE(cft, nullptr);
    DDS_StringSeq changed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&changed, 1, 1));
    *DDS_StringSeq_get_reference(&changed, 0) = DDS_String_dup("new");
    LogCapture log;
    // Each run starts from the first expression: the failure counted may
    // land in one of the participant's own threads, and the change then
    // succeeds in a run the sweep goes on from.
    allocationSweep([&] { ASSERT_EQ(DDS_ContentFilteredTopic_set_expression(cft, "x", &none), DDS_RETCODE_OK); },
                    [&] { return DDS_ContentFilteredTopic_set_expression(cft, "y", &changed); },
                    [&](DDS_ReturnCode_t result, long n, bool) {
                        DDS_StringSeq read = DDS_SEQUENCE_INITIALIZER;
                        ASSERT_EQ(DDS_ContentFilteredTopic_get_expression_parameters(cft, &read), DDS_RETCODE_OK);
                        // The result code decides what is expected, not the failure flag.
                        // Expression and parameters must change together: OK means "y" with one
                        // parameter, an error means "x" with none. A mix such as "y" with none
                        // would be a change half made.
                        if (result == DDS_RETCODE_OK) {
                            EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "y") << n;
                            EXPECT_EQ(DDS_StringSeq_get_length(&read), 1) << n;
                        } else {
                            EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "x") << n;
                            EXPECT_EQ(DDS_StringSeq_get_length(&read), 0) << n;
                        }
                        DDS_StringSeq_finalize(&read);
                    });
    DDS_StringSeq_finalize(&changed);
}

}  // namespace
