// What readers see of a writer's liveliness: a writer that stops asserting
// it becomes not alive for its readers (counts, instance states, listeners
// and conditions), and alive again once it is asserted.
#include "subscription/KeyedReaderFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dds_c/dds_c_qos_property.h"
#include "support/Fixture.h"

namespace {

using LivelinessTest = KeyedReaderFixture;

const DDS_Duration_t kWriterLease = {0, 200000000};
const DDS_Duration_t kReaderLease = {0, 300000000};

DDS_LivelinessChangedStatus livelinessOf(DDS_DataReader *r) {
    DDS_LivelinessChangedStatus s{};
    EXPECT_EQ(DDS_DataReader_get_liveliness_changed_status_ex(r, &s, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    return s;
}

// The instance state of the reader's newest sample, read (not taken).
DDS_InstanceStateKind newestInstanceState(DDS_DataReader *r) {
    KeyedLoan loan(r);
    const DDS_ReturnCode_t rc = loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(r, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_FALSE);
    });
    return rc == DDS_RETCODE_OK && loan.count > 0 ? loan.info(loan.count - 1).instance_state : DDS_InstanceStateKind(0);
}

// What the reader's liveliness listener was given, every call kept: a
// writer asserted once lapses again one lease later, and a slow machine
// may look only after that.
struct Heard {
    std::mutex mutex;
    int calls = 0;
    DDS_LivelinessChangedStatus last{};
    std::vector<DDS_LivelinessChangedStatus> all;

    static void onLiveliness(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *s) {
        auto *self = static_cast<Heard *>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->calls;
        self->last = *s;
        self->all.push_back(*s);
    }
    DDS_LivelinessChangedStatus snapshot(int *calls) {
        std::lock_guard<std::mutex> lock(mutex);
        *calls = this->calls;
        return last;
    }
    bool wasEverTold(const std::function<bool(const DDS_LivelinessChangedStatus &)> &match) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::any_of(all.begin(), all.end(), match);
    }
};

// A participant of the fixture's domain whose automatic liveliness is never
// asserted, as a peer that went away would be seen; with a topic of the
// fixture's type and a publisher.
struct SilentParticipant {
    DDS_DomainParticipantFactory *factory;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;

    explicit SilentParticipant(DDS_DomainParticipantFactory *f) : factory(f) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(f, &qos), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(
                      &qos.property, "dds.domain_participant.auto_enable_liveliness", "false", DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        participant = KeyedReaderFixture::keyedParticipant(f, &qos, &topic);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant == nullptr) {
            return;
        }
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    }
    ~SilentParticipant() {
        if (participant != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
    }
};

TEST_F(LivelinessTest, AWriterThatStopsAssertingIsNotAliveForItsReadersUntilAssertedAgain) {
    struct Row {
        const char *name;
        DDS_LivelinessQosPolicyKind kind;
        bool silentParticipant;  // the writer's participant asserts nothing
        std::function<DDS_ReturnCode_t(DDS_DataWriter *, DDS_DomainParticipant *)> assertAgain;
    };
    const Row rows[] = {
        {"manual by topic", DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, false,
         [](DDS_DataWriter *w, DDS_DomainParticipant *) { return DDS_DataWriter_assert_liveliness(w); }},
        {"manual by participant", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, false,
         [](DDS_DataWriter *, DDS_DomainParticipant *p) { return DDS_DomainParticipant_assert_liveliness(p); }},
        {"automatic, participant not asserting", DDS_AUTOMATIC_LIVELINESS_QOS, true,
         [](DDS_DataWriter *w, DDS_DomainParticipant *) { return DDS_DataWriter_assert_liveliness(w); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Heard heard;
        DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
        listener.listener_data = &heard;
        listener.on_liveliness_changed = &Heard::onLiveliness;
        auto readerQos = [](DDS_DataReaderQos &q) { q.liveliness.lease_duration = kReaderLease; };
        DDS_DataReader *listened = makeReader(readerQos);
        ASSERT_NE(listened, nullptr);
        ASSERT_EQ(DDS_DataReader_set_listener(listened, &listener, DDS_LIVELINESS_CHANGED_STATUS), DDS_RETCODE_OK);
        DDS_DataReader *polled = makeReader(readerQos);
        ASSERT_NE(polled, nullptr);

        SilentParticipant silent(factory_);
        DDS_DomainParticipant *owner = participant_;
        DDS_Publisher *publisher = publisher_;
        DDS_Topic *topic = topic_;
        if (row.silentParticipant) {
            ASSERT_NE(silent.publisher, nullptr);
            owner = silent.participant;
            publisher = silent.publisher;
            topic = silent.topic;
        }
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wq), DDS_RETCODE_OK);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.liveliness.kind = row.kind;
        wq.liveliness.lease_duration = kWriterLease;
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        ASSERT_NE(w, nullptr);
        write("K", "v", w);
        EXPECT_EQ(livelinessOf(polled).alive_count, 1);

        // Silence: both readers see the writer not alive, and its instance
        // without writers.
        ASSERT_TRUE(ddstest::waitFor([&] { return livelinessOf(polled).not_alive_count == 1; }));
        for (DDS_DataReader *r : {listened, polled}) {
            const DDS_LivelinessChangedStatus s = livelinessOf(r);
            EXPECT_EQ(s.alive_count, 0);
            EXPECT_EQ(s.not_alive_count, 1);
            EXPECT_EQ(newestInstanceState(r), DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        }
        ASSERT_TRUE(ddstest::waitFor([&] {
            int calls = 0;
            return heard.snapshot(&calls).not_alive_count == 1 && calls >= 1;
        }));
        int calls = 0;
        const DDS_LivelinessChangedStatus told = heard.snapshot(&calls);
        EXPECT_EQ(told.alive_count, 0);
        EXPECT_EQ(told.not_alive_count_change, 1);
        EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(polled)) & DDS_LIVELINESS_CHANGED_STATUS, 0u);
        DDS_LivelinessLostStatus lost{};
        ASSERT_EQ(DDS_DataWriter_get_liveliness_lost_status(w, &lost), DDS_RETCODE_OK);
        EXPECT_GE(lost.total_count, 1);

        // Asserted again: alive for both, and a write brings the instance
        // back. Asserted on every look, as a live writer would be, so that
        // a look later than one lease still finds it alive.
        ASSERT_TRUE(ddstest::waitFor([&] {
            EXPECT_EQ(row.assertAgain(w, owner), DDS_RETCODE_OK);
            const DDS_LivelinessChangedStatus s = livelinessOf(polled);
            return s.alive_count == 1 && s.not_alive_count == 0;
        }));
        ASSERT_TRUE(ddstest::waitFor([&] {
            return heard.wasEverTold([](const DDS_LivelinessChangedStatus &s) {
                return s.alive_count == 1 && s.not_alive_count == 0 && s.not_alive_count_change == -1;
            });
        }));
        write("K", "w", w);
        const DDS_LivelinessChangedStatus s = livelinessOf(polled);
        EXPECT_EQ(s.alive_count, 1);
        EXPECT_EQ(s.not_alive_count, 0);
        EXPECT_EQ(newestInstanceState(polled), DDS_ALIVE_INSTANCE_STATE);

        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataReader_set_listener(listened, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, listened), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, polled), DDS_RETCODE_OK);
    }
}

// Writers kept alive by their participant or by their writes stay alive
// for their readers past many leases.
TEST_F(LivelinessTest, AWriterAssertedWithinItsLeaseStaysAlive) {
    // Leases long beside the writes' spacing, so that a slow machine does
    // not lose them.
    const DDS_Duration_t writerLease = {1, 0};
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &q) { q.liveliness.lease_duration = {2, 0}; });
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *automatic = makeWriter([&](DDS_DataWriterQos &q) {
        q.liveliness.kind = DDS_AUTOMATIC_LIVELINESS_QOS;
        q.liveliness.lease_duration = writerLease;
    });
    ASSERT_NE(automatic, nullptr);
    DDS_DataWriter *manual = makeWriter([&](DDS_DataWriterQos &q) {
        q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
        q.liveliness.lease_duration = writerLease;
    });
    ASSERT_NE(manual, nullptr);
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        write("K", "v", manual);
    }
    // A third writer with a short lease, silent after one write: its loss is
    // due long after a loss of the other two would have been (had their
    // refreshes not counted), so once the reader sees it, theirs would show.
    const auto matched = [&] {
        std::vector<DDS_InstanceHandle_t> out;
        DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_DataReader_get_matched_publications(reader, &seq), DDS_RETCODE_OK);
        for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&seq); ++i) {
            out.push_back(*DDS_InstanceHandleSeq_get_reference(&seq, i));
        }
        DDS_InstanceHandleSeq_finalize(&seq);
        return out;
    };
    const std::vector<DDS_InstanceHandle_t> first = matched();
    ASSERT_EQ(first.size(), 2u);
    const auto silentIsLost = [&] {
        for (const DDS_InstanceHandle_t &h : matched()) {
            const bool known = std::any_of(first.begin(), first.end(), [&](const DDS_InstanceHandle_t &f) {
                return DDS_InstanceHandle_equals(&f, &h);
            });
            DDS_Boolean alive = DDS_BOOLEAN_TRUE;
            if (!known && DDS_DataReader_is_matched_publication_alive(reader, &alive, &h) == DDS_RETCODE_OK) {
                return !alive;
            }
        }
        return false;
    };
    EXPECT_TRUE(ddstest::absentBefore(
        [&] {
            DDS_DataWriter *silent = makeWriter([](DDS_DataWriterQos &q) {
                q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
                q.liveliness.lease_duration = {0, 100000000};
            });
            ASSERT_NE(silent, nullptr);
            write("Q", "v", silent);
        },
        silentIsLost,
        [&] {
            const DDS_LivelinessChangedStatus s = livelinessOf(reader);
            return s.alive_count == 2 && s.not_alive_count == 1;
        }));
    for (DDS_DataWriter *w : {automatic, manual}) {
        DDS_LivelinessLostStatus lost{};
        ASSERT_EQ(DDS_DataWriter_get_liveliness_lost_status(w, &lost), DDS_RETCODE_OK);
        EXPECT_EQ(lost.total_count, 0);
    }
}

}  // namespace
