// A subscriber's listener: data on readers in place of data available,
// the readers' events it answers for, and the listener mask checks of
// readers and subscribers.
#include "subscription/KeyedReaderFixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dds_c/dds_c_status.h"
#include "support/LogCapture.h"

namespace {

using SubscriberListenerTest = KeyedReaderFixture;

// Checks which listener callbacks run, in what order and for which entity, when readers match a
// writer or receive data, and which pairs of listener and mask are refused. The callbacks get an
// Events through listener_data and append one string per call, so a test can compare whole lists
// of strings. A reader is labelled by its index in readers, and an entity that is not the expected
// one gets a "wrong entity" label. A test that compares labels must therefore fill in subscriber
// and readers before it causes the event, and clear calls between rounds.
struct Events {
    std::vector<std::string> calls;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_DataReader *> readers;
};

// Records its entry before it notifies, so the data entries that the notification causes from
// inside this callback land behind "readers" in calls.
void onDataOnReaders(void *data, DDS_Subscriber *subscriber) {
    auto *events = static_cast<Events *>(data);
    events->calls.push_back(subscriber == events->subscriber ? "readers" : "readers(wrong entity)");
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(subscriber), DDS_RETCODE_OK);
}

// Records the reader, then reads out whatever it holds, in any state and without a length limit.
// That emptying matters to the first test: a later notify finds nothing unread here and passes
// this reader by.
void onDataAvailable(void *data, DDS_DataReader *reader) {
    auto *events = static_cast<Events *>(data);
    const auto &rs = events->readers;
    const auto at = std::find(rs.begin(), rs.end(), reader);
    // The label is the distance from the start of the list: with readers {first, second}, a call
    // for second is recorded as "data1".
    events->calls.push_back(at == rs.end() ? "data(wrong entity)" : "data" + std::to_string(at - rs.begin()));
    KeyedLoan loan(reader);
    loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_TRUE);
    });
}

// Joins the reader's index and the current match count in one entry, so one matched writer on the
// first reader gives "matched0 1".
void onMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status) {
    auto *events = static_cast<Events *>(data);
    const auto &rs = events->readers;
    const auto at = std::find(rs.begin(), rs.end(), reader);
    events->calls.push_back(
        (at == rs.end() ? std::string("matched(wrong entity)") : "matched" + std::to_string(at - rs.begin())) + " " +
        std::to_string(status->current_count));
}

// Runs the same two readers through four rounds: both statuses in the subscriber's mask, a writer
// leaving, data available alone, and no subscriber listener.
TEST_F(SubscriberListenerTest, DataOnReadersComesFirstAndNotifyReachesTheReadersWithData) {
    Events events;
    events.subscriber = subscriber_;
    DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
    listener.as_datareaderlistener.listener_data = &events;
    listener.as_datareaderlistener.on_data_available = onDataAvailable;
    listener.on_data_on_readers = onDataOnReaders;
    ASSERT_EQ(
        DDS_Subscriber_set_listener(subscriber_, &listener, DDS_DATA_ON_READERS_STATUS | DDS_DATA_AVAILABLE_STATUS),
        DDS_RETCODE_OK);
    const DDS_SubscriberListener back = DDS_Subscriber_get_listener(subscriber_);
    EXPECT_EQ(back.on_data_on_readers, &onDataOnReaders);
    EXPECT_EQ(back.as_datareaderlistener.listener_data, &events);

    // The second reader's own listener takes its data available.
    DDS_DataReader *first = makeReader();
    DDS_DataReader *second = makeReader();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Has to be set before the first write, because onDataAvailable searches this list while the
    // write is being delivered.
    events.readers = {first, second};
    // Shares the callback and the Events with the subscriber's listener, so the labels alone do
    // not tell which of the two ran. The last round does: with the subscriber's listener gone,
    // only this one can still record.
    DDS_DataReaderListener own = DDS_DataReaderListener_INITIALIZER;
    own.listener_data = &events;
    own.on_data_available = onDataAvailable;
    ASSERT_EQ(DDS_DataReader_set_listener(second, &own, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);

    // Each write reaches both readers: data on readers for each, and each
    // notify tells only the readers holding samples not yet read.
    write("a", "1");
    // Stops the test here when nothing was recorded, since front() on an empty vector is
    // undefined.
    ASSERT_FALSE(events.calls.empty());
    EXPECT_EQ(events.calls.front(), "readers");
    // The order among the readers is left open, so the list is sorted once the first entry has
    // been checked. Two deliveries give two "readers", but each data entry comes once, because a
    // reader emptied by its callback has nothing for the other notify.
    std::sort(events.calls.begin(), events.calls.end());
    EXPECT_EQ(events.calls, (std::vector<std::string>{"data0", "data1", "readers", "readers"}));

    // Instances that lose their last writer are data as well: told the
    // same way, data on readers first.
    DDS_DataWriter *leaving = makeWriter([](DDS_DataWriterQos &) {});
    ASSERT_NE(leaving, nullptr);
    // This instance is written through leaving alone, so deleting that writer takes away its last
    // one.
    write("gone", "1", leaving);
    // Drops the entries of the write above, so that what follows comes from the deletion alone.
    events.calls.clear();
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, leaving), DDS_RETCODE_OK);
    ASSERT_FALSE(events.calls.empty());
    EXPECT_EQ(events.calls.front(), "readers");
    std::sort(events.calls.begin(), events.calls.end());
    // How often each callback runs is not fixed here, only that each runs. std::unique removes
    // adjacent repeats only, so it depends on the sort before it.
    events.calls.erase(std::unique(events.calls.begin(), events.calls.end()), events.calls.end());
    EXPECT_EQ(events.calls, (std::vector<std::string>{"data0", "data1", "readers"}));

    // Without data on readers in the mask, data available goes to the
    // reader's own listener, else to the subscriber's.
    events.calls.clear();
    // The listener still carries on_data_on_readers; it is the mask alone that switches the
    // callback off. The result is compared unsorted, so the first reader must also be told before
    // the second.
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    write("b", "2");
    EXPECT_EQ(events.calls, (std::vector<std::string>{"data0", "data1"}));

    // No listener: nothing is called, and the subscriber holds all zero.
    events.calls.clear();
    // A null listener is accepted although the mask names every status, while a listener object
    // lacking a named callback is refused.
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, nullptr, DDS_STATUS_MASK_ALL), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_get_listener(subscriber_).on_data_on_readers, nullptr);
    write("c", "3");
    // The first reader relied on the subscriber's listener and now has none; the second still has
    // its own.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"data1"}));
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

// The callback lives on the subscriber's listener but must be handed the reader that matched.
TEST_F(SubscriberListenerTest, TheSubscriberAnswersForItsReadersWithTheReaderAsEntity) {
    Events events;
    DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
    listener.as_datareaderlistener.listener_data = &events;
    listener.as_datareaderlistener.on_subscription_matched = onMatched;
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &listener, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // Filled between creating the reader and asking for the writer, because the match calls back
    // at that point and needs the list for its label.
    events.readers = {reader};
    ASSERT_NE(writer(), nullptr);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"matched0 1"}));
}

// One listener and mask to try on a reader. The flags choose which callbacks the listener gets,
// and message is looked for in the log whenever it is not null, which includes the accepted row
// with an empty mask.
struct MaskCase {
    const char *name;
    DDS_StatusMask mask;
    bool withDataAvailable;
    bool withMatched;
    DDS_ReturnCode_t expected;
    const char *message;  // logged when refused
};

TEST_F(SubscriberListenerTest, MasksNamingAMissingCallbackAreRefusedAndChangeNothing) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    Events events;
    // A working listener stays installed while others are tried, so a refusal that replaced it
    // anyway would show.
    DDS_DataReaderListener good = DDS_DataReaderListener_INITIALIZER;
    good.listener_data = &events;
    good.on_data_available = onDataAvailable;
    ASSERT_EQ(DDS_DataReader_set_listener(reader, &good, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);

    // In the second row neither status has a callback, and the message must name the requested
    // deadline, which is checked before sample lost. The fourth row sets a writer status, for
    // which a reader listener has no callback.
    const MaskCase cases[] = {
        {"data available without its callback", DDS_DATA_AVAILABLE_STATUS, false, true, DDS_RETCODE_BAD_PARAMETER,
         "DDS_DATA_AVAILABLE_STATUS is set in status mask, but on_data_available in listener is NULL"},
        {"the first uncovered bit in the checking order", DDS_SAMPLE_LOST_STATUS | DDS_REQUESTED_DEADLINE_MISSED_STATUS,
         true, true, DDS_RETCODE_BAD_PARAMETER,
         "DDS_REQUESTED_DEADLINE_MISSED_STATUS is set in status mask, but on_requested_deadline_missed"},
        {"incompatible QoS before sample rejected", DDS_SAMPLE_REJECTED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
         true, true, DDS_RETCODE_BAD_PARAMETER, "DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS is set"},
        {"bits of other statuses are ignored", DDS_DATA_AVAILABLE_STATUS | DDS_PUBLICATION_MATCHED_STATUS, true, false,
         DDS_RETCODE_OK, nullptr},
        {"an empty mask is accepted with a warning", 0, false, false, DDS_RETCODE_OK, "empty status mask"},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReaderListener l = DDS_DataReaderListener_INITIALIZER;
        l.listener_data = &events;
        l.on_data_available = c.withDataAvailable ? onDataAvailable : nullptr;
        l.on_subscription_matched = c.withMatched ? onMatched : nullptr;
        LogCapture log;
        EXPECT_EQ(DDS_DataReader_set_listener(reader, &l, c.mask), c.expected);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        // In the first row the refused listener has a null on_data_available, so finding
        // onDataAvailable here shows that the old listener stayed.
        if (c.expected != DDS_RETCODE_OK) {
            EXPECT_EQ(DDS_DataReader_get_listener(reader).on_data_available, &onDataAvailable);
        }
        // Accepted rows do replace the listener, so it is put back to start each row from the same
        // state.
        ASSERT_EQ(DDS_DataReader_set_listener(reader, &good, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    }
    // The refused listener never ran: the good one still takes the data.
    write("a", "1");
    events.readers = {reader};
    // One write gives one data entry, and no matched entry from the listeners tried above.
    EXPECT_EQ(events.calls.size(), 1u);

    // Creation runs the same check.
    DDS_DataReaderListener partial = DDS_DataReaderListener_INITIALIZER;
    // Only one callback is set while the mask below asks for all of them, so creation must return
    // null and name the first one missing.
    partial.on_data_available = onDataAvailable;
    {
        LogCapture log;
        EXPECT_EQ(DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                   &DDS_DATAREADER_QOS_DEFAULT, &partial, DDS_STATUS_MASK_ALL),
                  nullptr);
        EXPECT_TRUE(log.contains("on_requested_deadline_missed in listener is NULL"));
    }

    // The subscriber tests data on readers before any reader callback.
    DDS_SubscriberListener s = DDS_SubscriberListener_INITIALIZER;
    {
        LogCapture log;
        EXPECT_EQ(DDS_Subscriber_set_listener(subscriber_, &s, DDS_DATA_ON_READERS_STATUS | DDS_DATA_AVAILABLE_STATUS),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("DDS_DATA_ON_READERS_STATUS is set in status mask"));
        // Neither callback is set, yet only the first is reported: the check stops at the first
        // one missing.
        EXPECT_FALSE(log.contains("DDS_DATA_AVAILABLE_STATUS"));
    }
    // Now the first check passes, but on_data_available is still null, so the call must still be
    // refused and nothing stored.
    s.on_data_on_readers = onDataOnReaders;
    EXPECT_EQ(DDS_Subscriber_set_listener(subscriber_, &s, DDS_DATA_ON_READERS_STATUS | DDS_DATA_AVAILABLE_STATUS),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_get_listener(subscriber_).on_data_on_readers, nullptr);
    EXPECT_EQ(DDS_Subscriber_set_listener(nullptr, &s, 0), DDS_RETCODE_BAD_PARAMETER);
    DDS_SubscriberListener out;
    // This variant reports through a return code and fills the caller's struct, so it can refuse a
    // null output.
    EXPECT_EQ(DDS_Subscriber_get_listenerX(subscriber_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_get_listenerX(subscriber_, &out), DDS_RETCODE_OK);
}

}  // namespace
