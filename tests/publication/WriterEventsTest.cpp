// The writer events that come from its readers (reliable readers becoming
// active or leaving, readers acknowledging samples) and from its history
// (a sample written with a cookie leaving it), as the writer's, the
// publisher's or the participant's listener hears them.
#include "subscription/KeyedReaderFixture.h"

#include <cstring>
#include <vector>

#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_endpoint_status.h"

namespace {

struct Heard {
    std::vector<DDS_ReliableReaderActivityChangedStatus> activity;
    std::vector<DDS_AcknowledgmentInfo> acknowledgments;
    std::vector<std::vector<DDS_Octet>> removedCookies;
    // What the writer's set_listener answered from inside on_sample_removed.
    std::vector<DDS_ReturnCode_t> nestedCalls;
    std::vector<DDS_DataWriter *> writers;
};

void onActivity(void *data, DDS_DataWriter *w, const DDS_ReliableReaderActivityChangedStatus *s) {
    static_cast<Heard *>(data)->activity.push_back(*s);
    static_cast<Heard *>(data)->writers.push_back(w);
}

void onAcknowledgment(void *data, DDS_DataWriter *w, const DDS_AcknowledgmentInfo *info) {
    static_cast<Heard *>(data)->acknowledgments.push_back(*info);
    static_cast<Heard *>(data)->writers.push_back(w);
}

void onRemoved(void *data, DDS_DataWriter *w, const DDS_Cookie_t *cookie) {
    auto *heard = static_cast<Heard *>(data);
    const DDS_OctetSeq *value = &cookie->value;
    std::vector<DDS_Octet> octets;
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(value); ++i) {
        octets.push_back(DDS_OctetSeq_get(value, i));
    }
    heard->removedCookies.push_back(octets);
    heard->nestedCalls.push_back(DDS_DataWriter_set_listener(w, nullptr, 0));
    heard->writers.push_back(w);
}

constexpr DDS_StatusMask kMask = DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS |
                                 DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS |
                                 DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS;

class WriterEventsTest : public KeyedReaderFixture {
protected:
    static void explicitAck(DDS_ReliabilityQosPolicy &r) {
        r.acknowledgment_kind = DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE;
    }
    DDS_DataWriterListener listener() {
        DDS_DataWriterListener l{};
        l.listener_data = &heard_;
        l.on_reliable_reader_activity_changed = onActivity;
        l.on_application_acknowledgment = onAcknowledgment;
        l.on_sample_removed = onRemoved;
        return l;
    }
    // Writes value under key "a", with a cookie when octets are given.
    static void writeWithCookie(DDS_DataWriter *w, const char *value, std::vector<DDS_Octet> octets) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        if (!octets.empty()) {
            ASSERT_TRUE(
                DDS_OctetSeq_from_array(&params.cookie.value, octets.data(), static_cast<DDS_Long>(octets.size())));
        }
        const DDS_KeyedString s = sample("a", value);
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &s, &params), DDS_RETCODE_OK);
        DDS_WriteParams_t_finalize(&params);
    }
    Heard heard_;
};

// Whichever level listens, a reliable reader that joins makes the writer
// count one active reader (and none once it left), an acknowledgment names
// the reader and the last sample it covers, and a sample written with a
// cookie that the history lets go hands the cookie back, with no entity
// operation allowed from inside; a sample without a cookie goes silently.
TEST_F(WriterEventsTest, WriterEventsReachTheListenerThatAsks) {
    enum class Level { Writer, Publisher, Participant };
    for (const Level level : {Level::Writer, Level::Publisher, Level::Participant}) {
        heard_ = Heard{};
        DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) {
            explicitAck(q.reliability);
            q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            q.history.depth = 1;
        });
        ASSERT_NE(w, nullptr);
        const DDS_DataWriterListener l = listener();
        DDS_DomainParticipantListener pl{};
        switch (level) {
            case Level::Writer:
                ASSERT_EQ(DDS_DataWriter_set_listener(w, &l, kMask), DDS_RETCODE_OK);
                break;
            case Level::Publisher:
                ASSERT_EQ(
                    DDS_Publisher_set_listener(publisher_, reinterpret_cast<const DDS_PublisherListener *>(&l), kMask),
                    DDS_RETCODE_OK);
                break;
            case Level::Participant:
                pl.publisher = *reinterpret_cast<const DDS_PublisherListener *>(&l);
                ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &pl, kMask), DDS_RETCODE_OK);
                break;
        }
        DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &q) { explicitAck(q.reliability); });
        ASSERT_NE(reader, nullptr);
        const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
        ASSERT_EQ(heard_.activity.size(), 1u);
        EXPECT_EQ(heard_.activity[0].active_count, 1);
        EXPECT_EQ(heard_.activity[0].active_count_change, 1);
        EXPECT_EQ(std::memcmp(heard_.activity[0].last_instance_handle.key_hash.value, readerHandle.key_hash.value, 16),
                  0);
        DDS_ReliableReaderActivityChangedStatus status{};
        ASSERT_EQ(DDS_DataWriter_get_reliable_reader_activity_changed_status(w, &status), DDS_RETCODE_OK);
        EXPECT_EQ(status.active_count, 1);

        writeWithCookie(w, "1", {1, 2, 3});
        writeWithCookie(w, "2", {});
        ASSERT_EQ(heard_.removedCookies.size(), 1u);
        EXPECT_EQ(heard_.removedCookies[0], (std::vector<DDS_Octet>{1, 2, 3}));
        EXPECT_EQ(heard_.nestedCalls[0], DDS_RETCODE_ILLEGAL_OPERATION);
        ASSERT_EQ(DDS_DataReader_acknowledge_all(reader), DDS_RETCODE_OK);
        ASSERT_EQ(heard_.acknowledgments.size(), 1u);
        const DDS_AcknowledgmentInfo &ack = heard_.acknowledgments[0];
        EXPECT_EQ(std::memcmp(ack.handle.key_hash.value, readerHandle.key_hash.value, 16), 0);
        EXPECT_EQ(ack.sample_identity.sequence_number.high, 0);
        EXPECT_EQ(ack.sample_identity.sequence_number.low, 2u);
        const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
        EXPECT_EQ(std::memcmp(ack.sample_identity.writer_guid.value, writerHandle.key_hash.value, 16), 0);
        writeWithCookie(w, "3", {});
        EXPECT_EQ(heard_.removedCookies.size(), 1u);

        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        ASSERT_EQ(heard_.activity.size(), 2u);
        EXPECT_EQ(heard_.activity[1].active_count, 0);
        EXPECT_EQ(heard_.activity[1].active_count_change, -1);
        for (DDS_DataWriter *heardFrom : heard_.writers) {
            EXPECT_EQ(heardFrom, w);
        }
        ASSERT_EQ(DDS_Publisher_set_listener(publisher_, nullptr, 0), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    }
}

// A best-effort reader is no reliable reader: the writer counts none.
TEST_F(WriterEventsTest, ABestEffortReaderIsNotAnActiveReliableReader) {
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &) {});
    ASSERT_NE(w, nullptr);
    ASSERT_NE(makeReader([](DDS_DataReaderQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; }), nullptr);
    DDS_ReliableReaderActivityChangedStatus status{};
    ASSERT_EQ(DDS_DataWriter_get_reliable_reader_activity_changed_status(w, &status), DDS_RETCODE_OK);
    EXPECT_EQ(status.active_count, 0);
    EXPECT_EQ(status.active_count_change, 0);
}

}  // namespace

namespace {

std::vector<DDS_InstanceHandle_t> g_replaced;

void onReplaced(void *, DDS_DataWriter *, const DDS_InstanceHandle_t *handle) { g_replaced.push_back(*handle); }

class InstanceReplacementTest : public KeyedReaderFixture {};

// With max_instances reached, a new instance takes the place of one the
// writer's instance_replacement allows (the least recently written of the
// first kind in its order that has one), and the listener hears which.
TEST_F(InstanceReplacementTest, ANewInstanceReplacesTheOneTheKindAllows) {
    struct Case {
        DDS_DataWriterResourceLimitsInstanceReplacementKind kind;
        const char *replaced;  // nullptr: the write is refused
    };
    // "a" is alive and written first, "b" disposed after it.
    const Case cases[] = {
        {DDS_UNREGISTERED_INSTANCE_REPLACEMENT, nullptr},
        {DDS_ALIVE_INSTANCE_REPLACEMENT, "a"},
        {DDS_DISPOSED_INSTANCE_REPLACEMENT, "b"},
        {DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT, "a"},
        {DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT, "b"},
        {DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT, "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        g_replaced.clear();
        DDS_DataWriter *w = makeWriter([&](DDS_DataWriterQos &q) {
            q.resource_limits.max_instances = 2;
            q.resource_limits.initial_instances = 2;
            q.writer_resource_limits.instance_replacement = c.kind;
        });
        ASSERT_NE(w, nullptr);
        DDS_DataWriterListener l{};
        l.on_instance_replaced = onReplaced;
        ASSERT_EQ(DDS_DataWriter_set_listener(w, &l, DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS), DDS_RETCODE_OK);
        write("a", "1", w);
        write("b", "1", w);
        dispose("b", w);
        const DDS_KeyedString a = sample("a", ""), b = sample("b", ""), n = sample("c", "1");
        const DDS_InstanceHandle_t handleA = DDS_DataWriter_lookup_instance_untypedI(w, &a);
        const DDS_InstanceHandle_t handleB = DDS_DataWriter_lookup_instance_untypedI(w, &b);
        const DDS_ReturnCode_t rc = DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &n, &DDS_HANDLE_NIL);
        if (c.replaced == nullptr) {
            EXPECT_EQ(rc, DDS_RETCODE_OUT_OF_RESOURCES);
            EXPECT_TRUE(g_replaced.empty());
        } else {
            EXPECT_EQ(rc, DDS_RETCODE_OK);
            ASSERT_EQ(g_replaced.size(), 1u);
            const DDS_InstanceHandle_t &expected = *c.replaced == 'a' ? handleA : handleB;
            EXPECT_EQ(std::memcmp(g_replaced[0].key_hash.value, expected.key_hash.value, 16), 0);
            // The replaced instance is gone; the other stays.
            const DDS_InstanceHandle_t gone = DDS_DataWriter_lookup_instance_untypedI(w, *c.replaced == 'a' ? &a : &b);
            EXPECT_TRUE(DDS_InstanceHandle_equals(&gone, &DDS_HANDLE_NIL));
        }
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    }
}

}  // namespace
