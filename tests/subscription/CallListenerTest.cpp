// Listeners run on demand: for the statuses of the mask that have changed
// and not been read, through the listener an event would reach.
#include "subscription/KeyedReaderFixture.h"

#include "support/LogCapture.h"

namespace {

using CallListenerTest = KeyedReaderFixture;

// Each callback casts its data pointer back to Calls, so listener_data must point to a live Calls
// for as long as a listener is set.
struct Calls {
    int matched = 0;
    int dataAvailable = 0;
    int dataOnReaders = 0;
};

void onMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {
    ++static_cast<Calls *>(data)->matched;
}
void onDataAvailable(void *data, DDS_DataReader *) { ++static_cast<Calls *>(data)->dataAvailable; }
void onDataOnReaders(void *data, DDS_Subscriber *) { ++static_cast<Calls *>(data)->dataOnReaders; }

TEST_F(CallListenerTest, WriterListenerRunsForUnreadChangedStatuses) {
    Calls calls;
    // Value-initialization leaves the callbacks that are not assigned null, so matching is the one
    // event this listener can hear.
    DDS_DataWriterListener listener{};
    listener.listener_data = &calls;
    listener.on_publication_matched = onMatched;
    // Matched before the listener is set: the change stays unread.
    ASSERT_NE(writer(), nullptr);
    ASSERT_NE(makeReader(), nullptr);
    ASSERT_EQ(DDS_DataWriter_set_listener(writer(), &listener, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    // Setting the listener does not deliver the pending match by itself; the count moves only when
    // the listener is called on demand below.
    EXPECT_EQ(calls.matched, 0);

    // A status outside the mask, or one read, does not run it.
    EXPECT_EQ(DDS_DataWriter_call_listenerT(writer(), DDS_OFFERED_DEADLINE_MISSED_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(calls.matched, 0);
    EXPECT_EQ(DDS_DataWriter_call_listenerT(writer(), DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(calls.matched, 1);
    DDS_PublicationMatchedStatus status;
    // Getting the status marks it as read, so the next call finds nothing to report even with
    // every status in the mask, and the count stays at 1.
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer(), &status), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_call_listenerT(writer(), DDS_STATUS_MASK_ALL), DDS_RETCODE_OK);
    EXPECT_EQ(calls.matched, 1);
    // The listener points to a Calls on this stack frame, so it is removed before the frame ends.
    ASSERT_EQ(DDS_DataWriter_set_listener(writer(), nullptr, 0), DDS_RETCODE_OK);

    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_call_listenerT(nullptr, DDS_STATUS_MASK_ALL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_call_listenerT(nullptr, DDS_STATUS_MASK_ALL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_call_listenerT(nullptr, DDS_STATUS_MASK_ALL), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(CallListenerTest, ReaderAndSubscriberListenersRunWhileDataIsUnread) {
    Calls calls;
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderListener readerListener{};
    readerListener.listener_data = &calls;
    readerListener.on_data_available = onDataAvailable;
    ASSERT_EQ(DDS_DataReader_set_listener(reader, &readerListener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    write("k", "1");
    // The write itself runs the listener once, before it returns. The sample stays untaken, so the
    // call on demand below runs it again and the count goes from 1 to 2.
    EXPECT_EQ(calls.dataAvailable, 1);
    EXPECT_EQ(DDS_DataReader_call_listenerT(reader, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(calls.dataAvailable, 2);

    // Set only after the write: a subscriber listener for data on readers takes precedence over a
    // reader's data available listener, and would have taken the event counted above.
    DDS_SubscriberListener subscriberListener{};
    subscriberListener.as_datareaderlistener.listener_data = &calls;
    subscriberListener.on_data_on_readers = onDataOnReaders;
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &subscriberListener, DDS_DATA_ON_READERS_STATUS),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_call_listenerT(subscriber_, DDS_DATA_ON_READERS_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(calls.dataOnReaders, 1);

    // Taking the only sample leaves nothing unread, so both calls below succeed without running a
    // callback and the counts stay at 1 and 2.
    EXPECT_EQ(takeCount(reader), 1);
    EXPECT_EQ(DDS_Subscriber_call_listenerT(subscriber_, DDS_DATA_ON_READERS_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_call_listenerT(reader, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(calls.dataOnReaders, 1);
    EXPECT_EQ(calls.dataAvailable, 2);
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, nullptr, 0), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_set_listener(reader, nullptr, 0), DDS_RETCODE_OK);
}

}  // namespace
