// The participant's listener: the last resort for the events of its
// topics, writers and readers, chosen by its mask, set and read back with
// the factory's hooks, and called with no lock of the library held.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dds_c/dds_c_domain_listener.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "subscription/KeyedReaderFixture.h"
#include "support/LogCapture.h"

namespace {

// The callbacks below get a pointer to a Seen as their listener_data, count their calls and keep
// the last entity they were given. The tests read the fields straight after the call that raises
// an event, without waiting, so they rely on the callback having run before that call returns. The
// fields are not atomic; the test with a second thread uses its own atomic counter instead.
struct Seen {
    int publicationMatched = 0;
    int subscriptionMatched = 0;
    int dataAvailable = 0;
    int dataOnReaders = 0;
    int offeredIncompatible = 0;
    int requestedIncompatible = 0;
    DDS_QosPolicyId_t offeredPolicy = 0;
    DDS_QosPolicyId_t requestedPolicy = 0;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_Long currentMatches = 0;
    // Set by a callback that tries what the callback guard forbids.
    bool tryCreate = false;
    bool createdFromCallback = false;
};

// The cast is unchecked, so a listener part that uses one of these callbacks must carry a Seen as
// its listener_data.
Seen *seenOf(void *data) { return static_cast<Seen *>(data); }

// Serves the participant's listener and a publisher's own alike. Which of the two was called shows
// in whose Seen was changed, so tests that compare them give each listener a separate Seen.
void onPublicationMatched(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *status) {
    ++seenOf(data)->publicationMatched;
    seenOf(data)->writer = writer;
    seenOf(data)->currentMatches = status->current_count;
}
// The writer is ignored here; what matters is last_policy_id, which lets a test tell a reliability
// mismatch from a mismatch on another policy.
void onOfferedIncompatible(void *data, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *status) {
    ++seenOf(data)->offeredIncompatible;
    seenOf(data)->offeredPolicy = status->last_policy_id;
}
void onSubscriptionMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *) {
    ++seenOf(data)->subscriptionMatched;
    seenOf(data)->reader = reader;
}
void onRequestedIncompatible(void *data, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *status) {
    ++seenOf(data)->requestedIncompatible;
    seenOf(data)->requestedPolicy = status->last_policy_id;
}
// Does not take or read the sample: it counts the event and, when tryCreate is set, attempts a
// participant creation from inside the callback.
void onDataAvailable(void *data, DDS_DataReader *reader) {
    Seen *seen = seenOf(data);
    ++seen->dataAvailable;
    seen->reader = reader;
    if (seen->tryCreate) {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant(factory, 64, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        // The outcome is stored rather than asserted here, and the test checks it once write has
        // returned. A participant that does get created is deleted at once, so that it is not left
        // behind in the factory.
        seen->createdFromCallback = p != nullptr;
        if (p != nullptr) {
            DDS_DomainParticipantFactory_delete_participant(factory, p);
        }
    }
}
// Does not pass the event on to the readers. A dataAvailable count next to this one could
// therefore come only from the library calling both callbacks.
void onDataOnReaders(void *data, DDS_Subscriber *subscriber) {
    ++seenOf(data)->dataOnReaders;
    seenOf(data)->subscriber = subscriber;
}

// Builds a listener whose publisher and subscriber parts both report to the same Seen. The parts
// have separate listener_data fields, so the pointer is stored twice. The topic callback, the
// participant's own callback and the top-level listener_data stay as the initializer left them; a
// test whose mask names one of those callbacks has to fill it in first, or the mask check refuses
// the listener.
DDS_DomainParticipantListener listenerFor(Seen *seen) {
    DDS_DomainParticipantListener l = DDS_DomainParticipantListener_INITIALIZER;
    l.publisher.listener_data = seen;
    l.publisher.on_publication_matched = onPublicationMatched;
    l.publisher.on_offered_incompatible_qos = onOfferedIncompatible;
    l.subscriber.as_datareaderlistener.listener_data = seen;
    l.subscriber.as_datareaderlistener.on_subscription_matched = onSubscriptionMatched;
    l.subscriber.as_datareaderlistener.on_requested_incompatible_qos = onRequestedIncompatible;
    l.subscriber.as_datareaderlistener.on_data_available = onDataAvailable;
    l.subscriber.on_data_on_readers = onDataOnReaders;
    return l;
}

// Data-on-readers is left out on purpose: with that bit set it would be called in place of
// data-available, and the tests that use this mask count dataAvailable.
constexpr DDS_StatusMask kEndpointEvents = DDS_PUBLICATION_MATCHED_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS |
                                           DDS_DATA_AVAILABLE_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS |
                                           DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS;

class ParticipantListener : public KeyedReaderFixture {
protected:
    // May be called again within a test to change the mask. It does not reset seen_, so the counts
    // run on from one mask to the next. The assertion ends this helper alone on failure; the test
    // body goes on.
    void listen(DDS_StatusMask mask) {
        listener_ = listenerFor(&seen_);
        ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &listener_, mask), DDS_RETCODE_OK);
    }
    // A member rather than a local of the test, because the fixture's TearDown runs before its
    // members are destroyed. An event raised while the entities are being taken down still finds a
    // live Seen.
    Seen seen_;
    DDS_DomainParticipantListener listener_{};
};

TEST_F(ParticipantListener, EndpointEventsWithoutEntityListenersReachIt) {
    // Installed before the reader and writer are asked for, since a match that was complete before
    // the listener arrived would not be counted.
    listen(kEndpointEvents);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer(), nullptr);
    // One reader and one writer give one match, reported once on each side: the writer's event
    // goes through the publisher part and the reader's through the subscriber part, and
    // current_count is 1.
    EXPECT_EQ(seen_.publicationMatched, 1);
    EXPECT_EQ(seen_.writer, writer());
    EXPECT_EQ(seen_.currentMatches, 1);
    EXPECT_EQ(seen_.subscriptionMatched, 1);
    EXPECT_EQ(seen_.reader, reader);

    write("a", "1");
    EXPECT_EQ(seen_.dataAvailable, 1);

    // A best-effort writer cannot serve the reliable reader.
    DDS_DataWriter *bestEffort =
        makeWriter([](DDS_DataWriterQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; });
    ASSERT_NE(bestEffort, nullptr);
    // The single mismatch is told to both sides, as offered on the writer and requested on the
    // reader, and each status names reliability as the policy at fault.
    EXPECT_EQ(seen_.offeredIncompatible, 1);
    EXPECT_EQ(seen_.offeredPolicy, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(seen_.requestedIncompatible, 1);
    EXPECT_EQ(seen_.requestedPolicy, DDS_RELIABILITY_QOS_POLICY_ID);
    // Still the one match from the first writer: the incompatible writer was created but not
    // matched.
    EXPECT_EQ(seen_.publicationMatched, 1);
}

TEST_F(ParticipantListener, ItsMaskAndTheEntitysOwnListenerDecide) {
    // Only data available: the matches pass it by.
    listen(DDS_DATA_AVAILABLE_STATUS);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer(), nullptr);
    // Neither count can go below zero, so a sum of zero shows that both events were held back by
    // the mask.
    EXPECT_EQ(seen_.publicationMatched + seen_.subscriptionMatched, 0);
    write("a", "1");
    EXPECT_EQ(seen_.dataAvailable, 1);

    // The reader's own listener for the status comes first.
    Seen own;
    DDS_DataReaderListener readerListener = DDS_DataReaderListener_INITIALIZER;
    readerListener.listener_data = &own;
    // The same callback as the participant's listener uses, with a different Seen behind it, so
    // the two counts below show which listener was chosen.
    readerListener.on_data_available = onDataAvailable;
    ASSERT_EQ(DDS_DataReader_set_listener(reader, &readerListener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    write("b", "2");
    EXPECT_EQ(own.dataAvailable, 1);
    EXPECT_EQ(seen_.dataAvailable, 1);
    // Needed for the steps that follow. With the reader's own listener still in place it would
    // take the next samples, and the participant's count would stay at 1 without its mask or its
    // removal having been tested. It also detaches own, which is a local.
    ASSERT_EQ(DDS_DataReader_set_listener(reader, nullptr, 0), DDS_RETCODE_OK);

    // A mask without the status, then no listener at all.
    listen(DDS_SUBSCRIPTION_MATCHED_STATUS);
    write("c", "3");
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_OK);
    write("d", "4");
    // Four samples were written and one counted: "a" reached this listener, "b" went to the
    // reader's own, "c" met a mask without the status and "d" found no listener.
    EXPECT_EQ(seen_.dataAvailable, 1);
}

TEST_F(ParticipantListener, DataOnReadersTakesThePlaceOfDataAvailable) {
    // Both bits are set and both callbacks are present, so the zero for dataAvailable below comes
    // from the order of precedence and not from a status that was masked out.
    listen(DDS_DATA_ON_READERS_STATUS | DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(makeReader(), nullptr);
    write("a", "1");
    EXPECT_EQ(seen_.dataOnReaders, 1);
    EXPECT_EQ(seen_.subscriber, subscriber_);
    EXPECT_EQ(seen_.dataAvailable, 0);
}

// A publisher made with a listener hears its writers' events before the
// participant does.
TEST_F(ParticipantListener, APublisherCreatedWithAListenerComesFirst) {
    listen(DDS_PUBLICATION_MATCHED_STATUS);
    // A second Seen next to the fixture's, so that a call to the wrong level would show up as a
    // count in seen_.
    Seen own;
    DDS_PublisherListener listener{};
    listener.listener_data = &own;
    listener.on_publication_matched = onPublicationMatched;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                      &listener, DDS_PUBLICATION_MATCHED_STATUS);
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(DDS_Publisher_get_listener(publisher).listener_data, &own);
    ASSERT_NE(makeReader(), nullptr);
    // Created without a listener of its own, so the event passes the writer and the publisher is
    // the next to be asked.
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(own.publicationMatched, 1);
    EXPECT_EQ(own.writer, w);
    EXPECT_EQ(seen_.publicationMatched, 0);
    // own is a local of this test, while the publisher lives on until the fixture takes its
    // entities down. Removing the listener here keeps a later event from writing to a Seen that no
    // longer exists.
    ASSERT_EQ(DDS_Publisher_set_listener(publisher, nullptr, 0), DDS_RETCODE_OK);
}

// A subscriber made with a listener hears its readers' data first.
TEST_F(ParticipantListener, ASubscriberCreatedWithAListenerComesFirst) {
    listen(DDS_DATA_ON_READERS_STATUS);
    Seen own;
    DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
    listener.as_datareaderlistener.listener_data = &own;
    listener.on_data_on_readers = onDataOnReaders;
    {
        // The capture has its own scope, so it covers the refused creation alone and has ended
        // before the valid subscriber is made.
        LogCapture log;
        DDS_SubscriberListener lacking = DDS_SubscriberListener_INITIALIZER;
        // The mask asks for data-on-readers while the callback is NULL. The check is made at
        // creation, and no subscriber comes back.
        EXPECT_EQ(DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, &lacking,
                                                          DDS_DATA_ON_READERS_STATUS),
                  nullptr);
        EXPECT_TRUE(log.contains("listener (mask mismatch)"));
    }
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                         &listener, DDS_DATA_ON_READERS_STATUS);
    ASSERT_NE(subscriber, nullptr);
    // The reader has no listener, so its data event goes up to the subscriber. The subscriber's
    // mask takes it there, before the participant's listener is considered.
    ASSERT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_),
                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
              nullptr);
    write("a", "1");
    EXPECT_EQ(own.dataOnReaders, 1);
    EXPECT_EQ(own.subscriber, subscriber);
    EXPECT_EQ(seen_.dataOnReaders, 0);
    // Detaches own before it goes out of scope, because the subscriber is not deleted by this
    // test.
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber, nullptr, 0), DDS_RETCODE_OK);
}

// The guard knows a callback runs: what no callback may do is refused.
TEST_F(ParticipantListener, ItsCallbacksRunUnderTheCallbackGuard) {
    // Makes onDataAvailable try to create a participant in domain 64, which is not allowed from
    // within a callback.
    seen_.tryCreate = true;
    listen(DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(makeReader(), nullptr);
    LogCapture log;
    write("a", "1");
    // Shows that the callback really ran. createdFromCallback starts out false, so the check after
    // this one would prove nothing without it.
    EXPECT_EQ(seen_.dataAvailable, 1);
    EXPECT_FALSE(seen_.createdFromCallback);
}

// Another thread's events while the listener is replaced and removed: each
// event sees one whole listener (a torn one would call a NULL callback).
TEST_F(ParticipantListener, ReplacingItWhileEventsArriveIsSafe) {
    // Atomic because the callbacks can run on the writing thread while the counter belongs to this
    // one.
    std::atomic<int> calls{0};
    DDS_DomainParticipantListener counting = DDS_DomainParticipantListener_INITIALIZER;
    counting.subscriber.as_datareaderlistener.listener_data = &calls;
    // The lambda captures nothing, so it converts to the plain function pointer the listener
    // holds. It reaches the counter through listener_data.
    counting.subscriber.as_datareaderlistener.on_data_available = [](void *data, DDS_DataReader *) {
        static_cast<std::atomic<int> *>(data)->fetch_add(1);
    };
    // Both endpoints exist before the thread starts, so the listener changes below compete with
    // the delivery of samples and not with the creation of entities.
    ASSERT_NE(makeReader(), nullptr);
    ASSERT_NE(writer(), nullptr);
    std::atomic<bool> done{false};
    std::thread writing([&] {
        for (int i = 0; i < 200; ++i) {
            write("k", "v");
        }
        // Set after the last write, which keeps the other thread swapping the listener for as long
        // as samples are being sent.
        done = true;
    });
    // Goes back and forth between a complete listener and none. How many rounds fit in depends on
    // scheduling and may be zero if the writes finish first, so nothing here counts them.
    while (!done) {
        EXPECT_EQ(DDS_DomainParticipant_set_listener(participant_, &counting, DDS_DATA_AVAILABLE_STATUS),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_OK);
    }
    // After the join no more writes can raise events, so the count read next is final, and calls
    // and done are no longer used by the thread when they go out of scope.
    writing.join();
    // An upper bound only: a sample that arrives while no listener is set is not counted, so any
    // number from 0 to 200 is right. More than 200 would mean that a sample was reported twice.
    EXPECT_LE(calls.load(), 200);
}

// A participant created with a listener hears from its first endpoints.
TEST(ParticipantListenerAtCreation, IsInstalledBeforeAnyEndpointExists) {
    // Does without the fixture, because the listener has to be handed to the call that creates the
    // participant. The test therefore registers the type, creates the entities and cleans up by
    // itself.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    Seen seen;
    const DDS_DomainParticipantListener listener = listenerFor(&seen);
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
        factory, 65, &DDS_PARTICIPANT_QOS_DEFAULT, &listener,
        DDS_PUBLICATION_MATCHED_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(p, nullptr);
    PRESTypePlugin *plugin = DDS_KeyedStringPlugin_new();
    ASSERT_EQ(DDS_DomainParticipant_register_type(p, DDS_KeyedStringTYPENAME, plugin, nullptr), DDS_RETCODE_OK);
    // The plugin may be deleted as soon as the type is registered; the topic is created from the
    // registered name afterwards.
    DDS_KeyedStringPlugin_delete(plugin);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(p, "Keyed", DDS_KeyedStringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    // The publisher, subscriber, reader and writer are all created without listeners, so nothing
    // below the participant can take the match events.
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
              nullptr);
    ASSERT_NE(DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0), nullptr);
    EXPECT_EQ(seen.publicationMatched, 1);
    EXPECT_EQ(seen.subscriptionMatched, 1);
    // Mismatched masks are refused at creation as they are later.
    DDS_DomainParticipantListener lacking = listener;
    // The copy differs from the accepted listener in this one callback, and the mask used below
    // names just that status, so the refusal can have no other cause.
    lacking.publisher.on_publication_matched = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory, 65, &DDS_PARTICIPANT_QOS_DEFAULT, &lacking,
                                                                  DDS_PUBLICATION_MATCHED_STATUS),
                  nullptr);
        EXPECT_TRUE(log.contains("listener (mask mismatch)"));
    }
    // The order matters. The listener goes first so that deleting the endpoints cannot call back
    // into the test, then the contained entities, since a participant that still has some cannot
    // be deleted, and the factory last, once it has no participants.
    EXPECT_EQ(DDS_DomainParticipant_set_listener(p, nullptr, 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

// ---- Setting and reading it -------------------------------------------------------------------

struct HookLog {
    // veto and forceMask are set by the test and steer the before hook; the remaining fields are
    // what the hooks record for the test to read.
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    DDS_StatusMask forceMask = 0;
    int before = 0;
    int after = 0;
    // Starts at a value other than DDS_RETCODE_OK, so an after hook that was not called cannot be
    // mistaken for one that was told of success.
    DDS_ReturnCode_t afterResult = -1;
    void *afterCookie = nullptr;
};

// Runs before the listener is installed and can change the outcome in two ways: through result,
// where a code other than OK stops the change, and by writing to the mask and the record in place.
// With forceMask at 0 it leaves both of those as the caller gave them.
void *beforeSetListener(DDS_Entity *, void *listener, DDS_StatusMask *mask, DDS_ReturnCode_t *result, void *data) {
    auto *log = static_cast<HookLog *>(data);
    ++log->before;
    *result = log->veto;
    if (log->forceMask != 0) {
        *mask = log->forceMask;
        // Changes the top-level listener_data only. The publisher and subscriber parts keep their
        // own pointers, so their callbacks still reach the test's Seen. The write is also made
        // when the caller passed NULL, so the hook counts on getting a record in that case too.
        static_cast<DDS_DomainParticipantListener *>(listener)->listener_data = log;
    }
    // The returned pointer is the cookie, which is handed to the after hook of the same call.
    return log;
}

// Is called after a veto as well, with the veto's code as result, so every before call in these
// tests has its after call.
void afterSetListener(DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *data) {
    auto *log = static_cast<HookLog *>(data);
    ++log->after;
    log->afterResult = result;
    log->afterCookie = cookie;
}

class ParticipantListenerSetting : public KeyedReaderFixture {
protected:
    void TearDown() override {
        // The hooks belong to the factory and point to a HookLog that was a local of the test
        // body, already gone by now. They are cleared before the base class takes the participant
        // down, so nothing done there can call them.
        const DDS_FactoryEntityListener none{};
        DDS_DomainParticipantFactory_set_entity_listener(factory_, &none);
        KeyedReaderFixture::TearDown();
    }
    // The log is stored by pointer and has to outlive the installed hooks or the test body,
    // whichever ends first. Hooks not named here stay NULL.
    void hook(HookLog *log) {
        DDS_FactoryEntityListener hooks{};
        hooks.on_before_participant_set_listener = beforeSetListener;
        hooks.on_after_participant_set_listener = afterSetListener;
        hooks.listener_data = log;
        ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks), DDS_RETCODE_OK);
    }
};

TEST_F(ParticipantListenerSetting, TheMaskIsCheckedAgainstEveryPart) {
    Seen seen;
    DDS_DomainParticipantListener full = listenerFor(&seen);
    // listenerFor leaves this callback and the participant's own unset. Both are filled in so that
    // full satisfies all five masks below; what they do is of no matter, as only their presence is
    // checked.
    full.topic.on_inconsistent_topic = [](void *, DDS_Topic *, const DDS_InconsistentTopicStatus *) {};
    full.on_invalid_local_status_advance_notice =
        DDS_DomainParticipantListener_on_invalid_local_status_advance_notice_noop;
    struct Case {
        const char *name;
        DDS_StatusMask mask;
        // Removes the one callback that the mask of the same row calls for.
        void (*clear)(DDS_DomainParticipantListener &);
    };
    const Case cases[] = {
        {"topic", DDS_INCONSISTENT_TOPIC_STATUS,
         [](DDS_DomainParticipantListener &l) { l.topic.on_inconsistent_topic = nullptr; }},
        {"writer", DDS_PUBLICATION_MATCHED_STATUS,
         [](DDS_DomainParticipantListener &l) { l.publisher.on_publication_matched = nullptr; }},
        {"reader", DDS_DATA_AVAILABLE_STATUS,
         [](DDS_DomainParticipantListener &l) { l.subscriber.as_datareaderlistener.on_data_available = nullptr; }},
        {"subscriber", DDS_DATA_ON_READERS_STATUS,
         [](DDS_DomainParticipantListener &l) { l.subscriber.on_data_on_readers = nullptr; }},
        {"participant", DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS,
         [](DDS_DomainParticipantListener &l) { l.on_invalid_local_status_advance_notice = nullptr; }},
    };
    for (const Case &c : cases) {
        // The complete listener has to pass first; otherwise the refusal below could be due to the
        // mask rather than to the missing callback.
        EXPECT_TRUE(DDS_DomainParticipant_check_listener_maskI(&full, c.mask, DDS_BOOLEAN_FALSE, nullptr)) << c.name;
        // A fresh copy for each row, so that callbacks cleared for earlier rows are present again.
        DDS_DomainParticipantListener missing = full;
        c.clear(missing);
        // A new capture for each row, so that a message logged for an earlier row cannot satisfy
        // this one.
        LogCapture log;
        EXPECT_FALSE(DDS_DomainParticipant_check_listener_maskI(&missing, c.mask, DDS_BOOLEAN_FALSE, nullptr))
            << c.name;
        EXPECT_EQ(DDS_DomainParticipant_set_listener(participant_, &missing, c.mask), DDS_RETCODE_BAD_PARAMETER)
            << c.name;
        EXPECT_TRUE(log.contains("listener (mask mismatch)")) << c.name;
        // The same record with an empty mask is taken, with a warning.
        EXPECT_TRUE(DDS_DomainParticipant_check_listener_maskI(&missing, 0, DDS_BOOLEAN_FALSE, nullptr)) << c.name;
    }
    LogCapture log;
    // An empty mask is legal but selects no event, hence the warning. The record is stored all the
    // same, as the read that follows shows.
    EXPECT_EQ(DDS_DomainParticipant_set_listener(participant_, &full, 0), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("empty status mask"));
    // A refused listener left the stored one as it was.
    EXPECT_EQ(DDS_DomainParticipant_get_listener(participant_).subscriber.as_datareaderlistener.listener_data, &seen);
    // NULL removes it: all zero again.
    EXPECT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, DDS_STATUS_MASK_ALL), DDS_RETCODE_OK);
    const DDS_DomainParticipantListener none{};
    const DDS_DomainParticipantListener back = DDS_DomainParticipant_get_listener(participant_);
    // Compares the whole record byte by byte, so a callback or data pointer left behind in any
    // part would be noticed. The removal was made with a full mask, which shows that the mask is
    // not held against a NULL listener.
    EXPECT_EQ(std::memcmp(&back, &none, sizeof none), 0);
    EXPECT_EQ(DDS_DomainParticipant_get_listenerX(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(ParticipantListenerSetting, TheFactoryHooksMayChangeOrVetoIt) {
    HookLog hookLog;
    hook(&hookLog);
    Seen seen;
    DDS_DomainParticipantListener listener = listenerFor(&seen);

    // The hook's mask and record are the ones installed.
    hookLog.forceMask = DDS_DATA_AVAILABLE_STATUS;
    // The caller asks for publication-matched, but the hook has replaced the mask with
    // data-available by the time the listener is installed. That is why the match below goes
    // uncounted and the sample is counted.
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &listener, DDS_PUBLICATION_MATCHED_STATUS),
              DDS_RETCODE_OK);
    EXPECT_EQ(hookLog.before, 1);
    EXPECT_EQ(hookLog.after, 1);
    EXPECT_EQ(hookLog.afterResult, DDS_RETCODE_OK);
    EXPECT_EQ(hookLog.afterCookie, &hookLog);
    // The hook wrote this pointer into the record it was given, and reading it back shows that the
    // changed record is the one stored.
    EXPECT_EQ(DDS_DomainParticipant_get_listener(participant_).listener_data, &hookLog);
    ASSERT_NE(makeReader(), nullptr);
    ASSERT_NE(writer(), nullptr);
    EXPECT_EQ(seen.publicationMatched, 0);
    write("a", "1");
    EXPECT_EQ(seen.dataAvailable, 1);

    // A veto keeps the installed listener and answers the hook's code.
    hookLog.forceMask = 0;
    hookLog.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    // Without the veto this call would remove the listener. The next sample still raises the
    // count, from 1 to 2, so the old listener and its mask stayed in force.
    EXPECT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(hookLog.afterResult, DDS_RETCODE_PRECONDITION_NOT_MET);
    write("b", "2");
    EXPECT_EQ(seen.dataAvailable, 2);

    // With the hook, NULL installs the hook's record of no callbacks for
    // its mask: each event is reported as not called.
    hookLog.veto = DDS_RETCODE_OK;
    hookLog.forceMask = DDS_DATA_AVAILABLE_STATUS;
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_OK);
    LogCapture log;
    write("c", "3");
    EXPECT_EQ(seen.dataAvailable, 2);
    // One sample, one message: the mask selects the event, but the record has no callback for it.
    // An exact count would also catch the event being reported at more than one level.
    EXPECT_EQ(log.count("user callback not called."), 1u);
}

// ---- The participant's own notice ------------------------------------------------------------

struct Notice {
    int calls = 0;
    DDS_InvalidLocalAdvanceNoticeStatus status{};
    DDS_DomainParticipant *participant = nullptr;
};

// Copies the whole status instead of keeping the pointer, because the test looks at the values
// after the callback has returned.
void onNotice(void *data, DDS_DomainParticipant *participant, const DDS_InvalidLocalAdvanceNoticeStatus *status) {
    auto *notice = static_cast<Notice *>(data);
    ++notice->calls;
    notice->status = *status;
    notice->participant = participant;
}

TEST_F(ParticipantListenerSetting, TheExpiryNoticeCarriesTheCoresValues) {
    Notice notice;
    DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
    listener.listener_data = &notice;
    listener.on_invalid_local_status_advance_notice = onNotice;
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &listener, DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS),
              DDS_RETCODE_OK);
    PRESInvalidLocalAdvanceNoticeStatus core{};
    core.expirationTime.sec = 86400;  // one day after the epoch
    core.noticeValue = 7;
    // Too large for 32 bits, whose unsigned limit is 4294967295, so a conversion that cut the
    // value short would be caught.
    core.noticeData = 1234567890123LL;
    LogCapture log;
    // Calls the entry in the listener table directly, in the role of the core, so the test need
    // not wait for anything to expire. What it checks is the conversion of the core status, the
    // choice of the participant passed on, and the logged text.
    DDS_DomainParticipant_g_presentationParticipantListener.onInvalidLocalStatusAdvanceNotice(
        participant_->transports.presentation.participant, &core,
        DDS_DomainParticipantGlobals_get_worker_per_threadI(participant_->globals));
    EXPECT_EQ(notice.calls, 1);
    EXPECT_EQ(notice.participant, participant_);
    EXPECT_EQ(notice.status.expiration_time.sec, 86400);
    EXPECT_EQ(notice.status.notice_value, 7);
    EXPECT_EQ(notice.status.notice_data, 1234567890123LL);
    // 86400 seconds are 24 times 3600, exactly one day, so the time is printed as midnight on the
    // second day of 1970.
    EXPECT_TRUE(log.contains("Artifact is about to expire on 1970-01-02 00:00:00")) << log.all();
}

}  // namespace
