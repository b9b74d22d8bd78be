// Two participants of one domain that give one topic name different type
// names both see the inconsistent-topic status: through the topic's
// listener, its status condition and the status itself.
#include <atomic>

#include "dds_c/dds_c_domain_listener.h"
#include "support/LogCapture.h"
#include "tests/topic/TopicSupport.h"

namespace {

using topictest::TopicFixture;

// Creates topics of one name in two or three participants and checks how a clash of type names is
// reported. The listener callback copies what it is told into a Seen handed over as listener data,
// so a test can compare counts once the second creation returns. The fixture adds a second
// participant beside the inherited one and registers two type names on it, so a name can meet the
// same type name or another. Its helpers create a topic with a listener and read the trigger of a
// topic's status condition. The counters are atomic, so a callback on another thread could write
// them while the test reads.
struct Seen {
    std::atomic<int> calls{0};
    std::atomic<DDS_Long> totalCount{0};
    std::atomic<DDS_Long> change{0};
};

// The calls add up while the totals keep only the last status heard, so a test for exactly one
// report has to check calls as well as the totals.
void onInconsistent(void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *status) {
    auto *seen = static_cast<Seen *>(data);
    ++seen->calls;
    seen->totalCount = status->total_count;
    seen->change = status->total_count_change;
}

class InconsistentTopic : public TopicFixture {
protected:
    void SetUp() override {
        TopicFixture::SetUp();
        other_ = make();
        ASSERT_NE(other_, nullptr);
        // Both names are registered with one plugin value, so on this participant the name alone
        // tells the two types apart.
        const PRESTypePlugin p = topictest::plugin(false);
        ASSERT_EQ(DDS_DomainParticipant_register_type(other_, "OtherType", &p, nullptr), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_register_type(other_, "TestType", &p, nullptr), DDS_RETCODE_OK);
    }
    // The listener struct is a local that ends with this call, so the tests rely on creation
    // taking over its contents. The Seen is passed by pointer and is written by later callbacks.
    DDS_Topic *withListener(DDS_DomainParticipant *p, const char *name, const char *type, Seen *seen) {
        const DDS_TopicListener listener = {seen, onInconsistent};
        return DDS_DomainParticipant_create_topic(p, name, type, &DDS_TOPIC_QOS_DEFAULT, &listener,
                                                  DDS_INCONSISTENT_TOPIC_STATUS);
    }
    static bool triggered(DDS_Topic *t) {
        DDS_StatusCondition *c = DDS_Entity_get_statuscondition(DDS_Topic_as_entity(t));
        return DDS_Condition_get_trigger_value(&c->_as_condition) == DDS_BOOLEAN_TRUE;
    }
    DDS_DomainParticipant *other_ = nullptr;
};

TEST_F(InconsistentTopic, BothListenersHearOfAnotherTypeName) {
    Seen first;
    Seen second;
    ASSERT_NE(withListener(participant_, "Shared", "TestType", &first), nullptr);
    // The clash exists only from this second creation on. The counts are read right after it with
    // no wait, so both callbacks must have run before the call returns.
    ASSERT_NE(withListener(other_, "Shared", "OtherType", &second), nullptr);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.totalCount, 1);
    EXPECT_EQ(first.change, 1);
    EXPECT_EQ(second.totalCount, 1);
}

TEST_F(InconsistentTopic, TheStatusConditionTriggersUntilTheStatusIsRead) {
    DDS_Topic *mine = topic("Shared");
    DDS_Topic *theirs = topic("Shared", "OtherType", other_);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    for (DDS_Topic *t : {mine, theirs}) {
        // The side that came first and the side that came second must both show the status.
        EXPECT_TRUE(triggered(t));
        EXPECT_EQ(DDS_Entity_get_status_changes(DDS_Topic_as_entity(t)) & DDS_INCONSISTENT_TOPIC_STATUS,
                  DDS_INCONSISTENT_TOPIC_STATUS);
        DDS_InconsistentTopicStatus status = DDS_InconsistentTopicStatus_INITIALIZER;
        ASSERT_EQ(DDS_Topic_get_inconsistent_topic_status(t, &status), DDS_RETCODE_OK);
        EXPECT_EQ(status.total_count, 1);
        EXPECT_EQ(status.total_count_change, 1);
        EXPECT_FALSE(triggered(t));
        // The first read took the change and reset the trigger. A second read therefore still
        // gives a total of 1 but a change of 0.
        ASSERT_EQ(DDS_Topic_get_inconsistent_topic_status(t, &status), DDS_RETCODE_OK);
        EXPECT_EQ(status.total_count, 1);
        EXPECT_EQ(status.total_count_change, 0);
    }
}

TEST_F(InconsistentTopic, OneTypeNameOrAnotherDomainIsNoInconsistency) {
    Seen first;
    Seen second;
    ASSERT_NE(withListener(participant_, "Agreed", "TestType", &first), nullptr);
    ASSERT_NE(withListener(other_, "Agreed", "TestType", &second), nullptr);
    DDS_DomainParticipant *elsewhere = make(topictest::kDomain + 1);
    ASSERT_NE(elsewhere, nullptr);
    const PRESTypePlugin p = topictest::plugin(false);
    ASSERT_EQ(DDS_DomainParticipant_register_type(elsewhere, "OtherType", &p, nullptr), DDS_RETCODE_OK);
    // The second Seen serves this topic as well, so its count of 0 covers both the agreeing topic
    // and the one in the next domain.
    ASSERT_NE(withListener(elsewhere, "Agreed", "OtherType", &second), nullptr);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 0);
}

TEST_F(InconsistentTopic, ATopicOfADisabledParticipantIsAnnouncedWhenItIsEnabled) {
    DDS_DomainParticipant *late = DDS_DomainParticipantFactory_create_participant_disabled(
        factory_, topictest::kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(late, nullptr);
    made_.push_back(late);
    const PRESTypePlugin p = topictest::plugin(false);
    ASSERT_EQ(DDS_DomainParticipant_register_type(late, "OtherType", &p, nullptr), DDS_RETCODE_OK);
    Seen seen;
    ASSERT_NE(withListener(participant_, "Shared", "TestType", &seen), nullptr);
    DDS_Topic *waiting = topic("Shared", "OtherType", late);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(waiting)));
    // The clashing topic already exists in the disabled participant, yet nothing has been reported
    // to the enabled one.
    EXPECT_EQ(seen.calls, 0);
    {
        // Nothing is found in a participant that is not enabled.
        LogCapture log;
        const DDS_Duration_t zero = {0, 0};
        EXPECT_EQ(DDS_DomainParticipant_find_topic(late, "Shared", &zero), nullptr);
        EXPECT_TRUE(log.contains("not enabled"));
    }
    // Enabling the participant also enables the topic made in it earlier, and only then does the
    // other side hear of the clash.
    ASSERT_EQ(DDS_DomainParticipant_enable(late), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(waiting)));
    EXPECT_EQ(seen.calls, 1);
}

struct Deleter {
    DDS_DomainParticipant *participant;
    // Starts as OK while the test expects ILLEGAL_OPERATION, so a callback that never ran makes
    // the test fail.
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
};

TEST_F(InconsistentTopic, ATopicIsNotDeletedFromItsOwnListener) {
    Deleter deleter{participant_};
    const DDS_TopicListener listener = {&deleter,
                                        [](void *data, DDS_Topic *topic, const DDS_InconsistentTopicStatus *) {
                                            auto *d = static_cast<Deleter *>(data);
                                            d->result = DDS_DomainParticipant_delete_topic(d->participant, topic);
                                        }};
    DDS_Topic *mine = DDS_DomainParticipant_create_topic(participant_, "Shared", "TestType", &DDS_TOPIC_QOS_DEFAULT,
                                                         &listener, DDS_INCONSISTENT_TOPIC_STATUS);
    ASSERT_NE(mine, nullptr);
    LogCapture log;
    // Creating the clashing topic is what runs the callback, and with it the attempt to delete the
    // first topic.
    ASSERT_NE(topic("Shared", "OtherType", other_), nullptr);
    EXPECT_EQ(deleter.result, DDS_RETCODE_ILLEGAL_OPERATION);
    // The refused deletion must leave the topic in place, so its name still leads to the same
    // object.
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Shared"),
              DDS_Topic_as_topicdescription(mine));
}

TEST_F(InconsistentTopic, TheParticipantListenerHearsWhenTheTopicHasNone) {
    Seen seen;
    DDS_DomainParticipantListener listener{};
    // The participant's listener holds the topic callbacks in a nested part. The other callbacks
    // stay null, and the mask names just the one status.
    listener.topic.listener_data = &seen;
    listener.topic.on_inconsistent_topic = onInconsistent;
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &listener, DDS_INCONSISTENT_TOPIC_STATUS),
              DDS_RETCODE_OK);
    ASSERT_NE(topic("Shared"), nullptr);
    ASSERT_NE(topic("Shared", "OtherType", other_), nullptr);
    EXPECT_EQ(seen.calls, 1);
    // The listener is taken off before the test body ends, because its data points to the local
    // Seen.
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_OK);
}

}  // namespace
