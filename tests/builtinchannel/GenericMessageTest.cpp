// Participant generic messages: the listener hands every message with data
// to the core under the kind its class id names, the writers' listener
// reports inactive secure volatile readers, and the forwarder converts the
// messages to and from the core's form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtinchannel/ChannelTestSupport.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/builtinchannel/ChannelForwarder.h"
#include "src/builtinchannel/GenericMessageListener.h"
#include "support/LogCapture.h"

namespace {

// Feeds generic messages to a reader as if a remote writer had sent them, and checks what the
// listeners and the forwarder make of them. The two vectors record the calls that reach the
// handlers, which are plain functions and so need globals. The fixture clears the vectors and
// installs the handlers before each of its tests, then removes the handlers afterwards. Messages
// travel from send() into the reader's queue, are taken by the listener and arrive at onMessage
// with their kind. The forwarder test needs no participant and converts messages in memory.
std::vector<DDS_Long> g_kinds;
std::vector<MIGRtpsGuid> g_inactive;

// Refuses the messages of kind 0 (no class id of the exchange).
bool onMessage(PRESParticipant *, DDS_Long kind, const void *, REDAWorker *) {
    // The kind is recorded before the verdict, so a refused message also shows up in g_kinds.
    g_kinds.push_back(kind);
    return kind != 0;
}
bool onInactive(PRESParticipant *, const MIGRtpsGuid *reader, REDAWorker *) {
    // Stores a copy of the GUID, so the test can read it after the callback has returned.
    g_inactive.push_back(*reader);
    return true;
}

using channeltest::guidFrom;

TEST(GenericMessageKinds, ClassIdsNameTheirKinds) {
    // The whole string has to match: "dds.sec.auth" is a prefix of "dds.sec.auth_request", yet
    // they give 1 and 6, and a trailing dot gives 0. Empty and null ids are also of kind 0.
    const struct {
        const char *classId;
        DDS_Long kind;
    } cases[] = {{"dds.sec.auth", 1},
                 {"dds.sec.auth_request", 6},
                 {"com.ovx.sec.auth.request", 2},
                 {"dds.sec.auth.", 0},
                 {"", 0},
                 {nullptr, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(DDS_ParticipantGenericMessage_kindOfI(c.classId), c.kind) << (c.classId ? c.classId : "NULL");
    }
}

class GenericMessageListenerTest : public channeltest::ParticipantWithGroups {
protected:
    void SetUp() override {
        g_kinds.clear();
        g_inactive.clear();
        // The handlers are set before the base SetUp and removed before the base TearDown, so the
        // teardown runs without them.
        const PRESGenericMessageHandlers handlers{&onMessage, &onInactive};
        PRESParticipant_setGenericMessageHandlers(&handlers);
        ParticipantWithGroups::SetUp();
        reader_ = keepAllReader("GenericMessages", DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME);
        ASSERT_NE(reader_, nullptr);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        // Gives the reader a queue for sender_, the GUID under which the tests later add samples
        // and the unregister.
        ASSERT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &sender_, &writerQos), DDS_RETCODE_OK);
        DDS_DataWriterQos_finalize(&writerQos);
    }
    void TearDown() override {
        PRESParticipant_setGenericMessageHandlers(nullptr);
        ParticipantWithGroups::TearDown();
    }

    // Queues one message with the given class id straight into the reader, with n as its sequence
    // number.
    void send(const char *classId, int n) {
        DDS_ParticipantGenericMessage m;
        ASSERT_TRUE(DDS_ParticipantGenericMessage_initialize(&m));
        m.message_identity.sequence_number = n;
        // The message owns its class id and finalize releases it. The initial string is therefore
        // freed first and replaced by a duplicate, because a literal stored here would be freed
        // later.
        DDS_String_free(const_cast<char *>(m.message_class_id));
        m.message_class_id = DDS_String_dup(classId);
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, &m, &sender_, &params),
                  DDS_RETCODE_OK);
        DDS_ParticipantGenericMessage_finalize(&m);
    }

    DDS_DataReader *reader_ = nullptr;
    const DDS_GUID_t sender_ = guidFrom(0x20);
};

TEST_F(GenericMessageListenerTest, EveryMessageWithDataIsDispatchedUnderItsKind) {
    const DDS_DataReaderListener &listener = DDS_PARTICIPANT_GENERIC_MESSAGE_SUBSCRIPTION_LISTENER_GLOBAL;
    // With the listener set before the first send, each message is dispatched while it is being
    // added. The test relies on this, as it reads g_kinds right afterwards without waiting.
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    send("dds.sec.auth", 1);
    send("dds.sec.auth_request", 2);
    send("com.ovx.sec.auth.request", 3);
    EXPECT_EQ(g_kinds, (std::vector<DDS_Long>{1, 6, 2}));
    // Taken, not kept for a later attempt.
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_ParticipantGenericMessage, reader_, [](auto &, auto &) {}), DDS_RETCODE_NO_DATA);
    // A message without data (its writer unregistered it) is not dispatched.
    g_kinds.clear();
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    EXPECT_EQ(DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(reader_, &sender_, &params),
              DDS_RETCODE_OK);
    EXPECT_TRUE(g_kinds.empty());
}

// One log line after a take whose last dispatched message was refused,
// none when only an earlier one was.
TEST_F(GenericMessageListenerTest, OnlyARefusedLastMessageIsReported) {
    // "refused" is no known class id, so it maps to kind 0 and onMessage returns false for it.
    const struct {
        const char *first;
        const char *second;
        std::size_t lines;
    } cases[] = {{"dds.sec.auth", "refused", 1}, {"refused", "dds.sec.auth", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // This test sets no listener, so both messages wait in the queue until the direct call
        // below takes them together. Dispatching them one at a time would make each the last of
        // its own take.
        send(c.first, 1);
        send(c.second, 2);
        // Capturing starts after the sends, so only lines logged by the listener call are counted.
        LogCapture log;
        DDS_ParticipantGenericMessageListener_onDataAvailable(nullptr, reader_);
        EXPECT_EQ(log.count("dispatch participant generic message"), c.lines);
    }
}

TEST_F(GenericMessageListenerTest, OnlyReadersGoneInactiveAreReported) {
    // The writer reuses the reader's topic, so it has the generic message type without registering
    // it again.
    DDS_Topic *topic = DDS_Topic_narrow(DDS_DataReader_get_topicdescription(reader_));
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
        publisher_, topic, &DDS_DATAWRITER_QOS_DEFAULT, &DDS_PARTICIPANT_GENERIC_MESSAGE_PUBLICATION_LISTENER_GLOBAL,
        DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS);
    ASSERT_NE(writer, nullptr);
    DDS_ReliableReaderActivityChangedStatus status{};
    // A reader that only became active must not be reported.
    status.active_count_change = 1;
    const DDS_GUID_t reader = guidFrom(1);
    // The last instance handle carries the reader's GUID as its 16 key hash octets, and this is
    // what onInactive should receive.
    std::memcpy(status.last_instance_handle.key_hash.value, reader.value, 16);
    DDS_ParticipantGenericMessageListener_onReliableReaderActivityChanged(nullptr, writer, &status);
    EXPECT_TRUE(g_inactive.empty());
    // The active change stays at 1, so the inactive change alone decides that the second call
    // reports.
    status.inactive_count_change = 1;
    DDS_ParticipantGenericMessageListener_onReliableReaderActivityChanged(nullptr, writer, &status);
    ASSERT_EQ(g_inactive.size(), 1u);
    // guidFrom(1) fills the octets with rising values from 01 to 10 hex. The first four, read most
    // significant first, give the host id and the last four the object id.
    EXPECT_EQ(g_inactive[0].hostId, 0x01020304u);
    EXPECT_EQ(g_inactive[0].objectId, 0x0D0E0F10u);
}

TEST(ChannelForwarder, GenericMessagesConvertToAndFromTheCoresForm) {
    const char *topic = DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME;
    DDS_ParticipantGenericMessage m;
    ASSERT_TRUE(DDS_ParticipantGenericMessage_initialize(&m));
    // The 64-bit sequence number is split into a signed high and an unsigned low half: 7 * 2^32 +
    // 9 becomes 7 and 9, and -1 becomes -1 and 0xFFFFFFFF.
    m.message_identity = {guidFrom(1), (7LL << 32) | 9};
    m.related_message_identity = {guidFrom(0x11), -1};
    // Each GUID starts at a different octet, so a field copied to the wrong place would show in
    // the checks below.
    m.source_endpoint_key = guidFrom(0x21);
    m.destination_participant_key = guidFrom(0x31);
    m.destination_endpoint_key = guidFrom(0x41);
    PRESGenericMessage core{};
    ASSERT_TRUE(DDS_BUILTIN_CHANNEL_FORWARDER.transform_sample_to_pres(topic, 1, nullptr, &core, &m));
    EXPECT_EQ(core.messageIdentity.source.hostId, 0x01020304u);
    EXPECT_EQ(core.messageIdentity.sn.high, 7);
    EXPECT_EQ(core.messageIdentity.sn.low, 9u);
    EXPECT_EQ(core.relatedMessageIdentity.sn.high, -1);
    EXPECT_EQ(core.relatedMessageIdentity.sn.low, 0xFFFFFFFFu);
    EXPECT_EQ(core.sourceEndpoint.hostId, 0x21222324u);
    EXPECT_EQ(core.destinationParticipant.hostId, 0x31323334u);
    EXPECT_EQ(core.destinationEndpoint.objectId, 0x4D4E4F50u);

    // Back: only the two identities are the core's to give.
    DDS_ParticipantGenericMessage back;
    ASSERT_TRUE(DDS_ParticipantGenericMessage_initialize(&back));
    // The destination comes before the source in both directions, so here back is filled from
    // core.
    ASSERT_TRUE(DDS_BUILTIN_CHANNEL_FORWARDER.transform_sample_from_pres(topic, 1, nullptr, &back, &core));
    EXPECT_EQ(std::memcmp(&back.message_identity, &m.message_identity, sizeof m.message_identity), 0);
    EXPECT_EQ(back.related_message_identity.sequence_number, -1);
    // The core form holds 0x21 as the first octet of this key, so a 0 here shows that the field
    // was left as initialized.
    EXPECT_EQ(back.source_endpoint_key.value[0], 0);
    // No loans to return on this channel, and no sample without its record.
    LogCapture log;
    EXPECT_FALSE(DDS_BUILTIN_CHANNEL_FORWARDER.return_sample_loan(topic, 1, nullptr, &back));
    EXPECT_FALSE(DDS_BUILTIN_CHANNEL_FORWARDER.return_pres_sample_loan(topic, 1, nullptr, &core));
    // One line for each of the two loan calls above. The count is taken before create_sample,
    // whose logging is not checked.
    EXPECT_EQ(log.count("Unexpected channel topic name ([ParticipantGenericMessage])."), 2u);
    EXPECT_EQ(DDS_BUILTIN_CHANNEL_FORWARDER.create_sample(topic, 1, nullptr, nullptr), nullptr);
    DDS_ParticipantGenericMessage_finalize(&back);
    DDS_ParticipantGenericMessage_finalize(&m);
}

}  // namespace
