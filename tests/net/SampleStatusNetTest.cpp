// A reader's sample-lost and sample-rejected statuses tell the truth about
// a writer of another process: a heartbeat forged with the writer's
// identity and an absurd history shows no loss that could not have
// happened (never a negative or wrapped count), and a full reliable
// KEEP_ALL reader reports each sample it turns away while its writer keeps
// them for later.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/rtps/Message.h"
#include "dds_c/dds_c.h"
#include "net/FlowControlRoles.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

struct Taken {
    std::string key;
    std::string value;
};

std::vector<Taken> takeAll(DDS_DataReader *dr) {
    std::vector<Taken> out;
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
                out.push_back({s->key, s->value});
            }
        }
        DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
    }
    return out;
}

// Samples held, without taking them.
DDS_Long heldCount(DDS_DataReader *dr) {
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    DDS_Long n = 0;
    if (DDS_KeyedStringDataReader_read(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        n = DDS_KeyedStringSeq_get_length(&data);
        DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
    }
    return n;
}

DDS_SampleLostStatus lostOf(DDS_DataReader *dr) {
    DDS_SampleLostStatus s;
    DDS_SampleLostStatus_initialize(&s);
    EXPECT_EQ(DDS_DataReader_get_sample_lost_status(dr, &s), DDS_RETCODE_OK);
    return s;
}

DDS_SampleRejectedStatus rejectedOf(DDS_DataReader *dr) {
    DDS_SampleRejectedStatus s;
    DDS_SampleRejectedStatus_initialize(&s);
    EXPECT_EQ(DDS_DataReader_get_sample_rejected_status(dr, &s), DDS_RETCODE_OK);
    return s;
}

// An endpoint's GUID as the wire carries it: its handle's octets.
struct WireGuid {
    MIGRtpsGuidPrefix prefix;
    MIGRtpsEntityId entity;
};

WireGuid guidOf(const DDS_InstanceHandle_t &handle) {
    const auto word = [&](int at) {
        const DDS_Octet *b = handle.key_hash.value + at;
        return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
               static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    };
    return {{word(0), word(4), word(8)}, word(12)};
}

// The CDR of a keyed string sample, encapsulation header first.
std::vector<std::uint8_t> keyedString(const std::string &key, const std::string &value) {
    std::vector<std::uint8_t> out = {0x00, 0x01, 0x00, 0x00};  // CDR little endian
    for (const std::string *s : {&key, &value}) {
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
        const std::uint32_t n = static_cast<std::uint32_t>(s->size() + 1);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        }
        out.insert(out.end(), s->begin(), s->end());
        out.push_back(0);
    }
    return out;
}

class SampleStatusNet : public testing::Test {
protected:
    void SetUp() override {
        participant_ = openKeyedStringParticipant(domain_, "udpv4");
        ASSERT_NE(participant_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
    }
    void TearDown() override {
        if (participant_ != nullptr) {
            closeKeyedStringParticipant(participant_);
        }
    }

    // A reliable KEEP_ALL reader of topic (made here), holding at most
    // maxSamples (unlimited when negative).
    DDS_DataReader *reader(DDS_Topic *topic, DDS_Long maxSamples = DDS_LENGTH_UNLIMITED) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.resource_limits.max_samples = maxSamples;
        qos.resource_limits.max_samples_per_instance = maxSamples;
        DDS_DataReader *dr =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return dr;
    }

    DDS_Topic *topic(const std::string &name) {
        return DDS_DomainParticipant_create_topic(
            participant_, name.c_str(), DDS_KeyedStringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }

    Child writer(const std::string &topicName, int readers, int count) {
        return spawnChild("ss-writer",
                          {std::to_string(domain_), topicName, std::to_string(readers), std::to_string(count)});
    }

    // The port where the participant's readers receive user traffic.
    std::uint16_t userUnicastPort() {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_qos(participant_, &qos), DDS_RETCODE_OK);
        const DDS_RtpsWellKnownPorts_t &p = qos.wire_protocol.rtps_well_known_ports;
        const DDS_Long port = p.port_base + p.domain_id_gain * domain_ + p.user_unicast_port_offset +
                              p.participant_id_gain * qos.wire_protocol.participant_id;
        DDS_DomainParticipantQos_finalize(&qos);
        return static_cast<std::uint16_t>(port);
    }

    void sendToParticipant(const std::vector<std::uint8_t> &datagram) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(userUnicastPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(datagram.size()));
        close(fd);
    }

    const DDS_Long domain_ = 1 + getpid() % 200;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

// Two readers of one writer of another process that got all its 200
// samples. One datagram in the writer's name carries a heartbeat to the
// first reader, announcing a history far beyond anything written, then a
// sample to the second: once the second has that sample, the first has
// read the heartbeat. Nothing the writer wrote went missing, so the first
// counts no loss; on the jump the count neither wraps nor goes negative.
TEST_F(SampleStatusNet, AForgedHeartbeatJumpShowsNoLossThatCouldNotHaveHappened) {
    constexpr int kWritten = 200;
    constexpr MIGRtpsSequenceNumber P31 = INT64_C(1) << 31;
    constexpr MIGRtpsSequenceNumber P32 = INT64_C(1) << 32;
    constexpr MIGRtpsSequenceNumber P62 = INT64_C(1) << 62;
    struct Case {
        const char *name;
        MIGRtpsSequenceNumber first;
        MIGRtpsSequenceNumber last;
    };
    const Case cases[] = {
        {"first and last 2^62", P62, P62},
        {"first and last 2^31 + 5", P31 + 5, P31 + 5},
        {"first and last 2^32 + 5", P32 + 5, P32 + 5},
        {"an empty history at 2^32 + 5", P32 + 5, P32 + 4},
        {"first 2^31 + 5, last 2^62", P31 + 5, P62},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Forged" + std::to_string(index++);
        DDS_Topic *t = topic(name);
        ASSERT_NE(t, nullptr);
        DDS_DataReader *jumped = reader(t);
        DDS_DataReader *marked = reader(t);
        ASSERT_NE(jumped, nullptr);
        ASSERT_NE(marked, nullptr);
        Child w = writer(name, 2, kWritten);
        ASSERT_EQ(lineStarting(w, "WROTE", 30000), "WROTE");
        std::size_t got[2] = {0, 0};
        ASSERT_TRUE(ddstest::waitFor(
            [&] {
                got[0] += takeAll(jumped).size();
                got[1] += takeAll(marked).size();
                return got[0] == kWritten && got[1] == kWritten;
            },
            std::chrono::seconds(20)))
            << got[0] << " and " << got[1] << " samples";
        EXPECT_EQ(lineStarting(w, "ACKED", 30000), "ACKED 0");

        DDS_InstanceHandleSeq writers = DDS_SEQUENCE_INITIALIZER;
        ASSERT_EQ(DDS_DataReader_get_matched_publications(jumped, &writers), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&writers), 1);
        const WireGuid writerGuid = guidOf(*DDS_InstanceHandleSeq_get_reference(&writers, 0));
        DDS_InstanceHandleSeq_finalize(&writers);

        std::vector<std::uint8_t> datagram(1024);
        MIGRtpsMessageBuilder builder(datagram.data(), datagram.size());
        ASSERT_EQ(builder.begin({MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, 0x01fe, writerGuid.prefix}),
                  MIG_RTPS_BUILD_OK);
        MIGRtpsSubmessage hb{};
        hb.id = MIG_RTPS_HEARTBEAT;
        hb.flags = MIG_RTPS_FLAG_E;
        hb.u.heartbeat = {guidOf(DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(jumped))).entity,
                          writerGuid.entity, c.first, c.last, 0x40000000u};
        ASSERT_EQ(builder.add(hb), MIG_RTPS_BUILD_OK);
        const std::vector<std::uint8_t> payload = keyedString("k0", "marker");
        MIGRtpsSubmessage data{};
        data.id = MIG_RTPS_DATA;
        data.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        data.u.data.readerId = guidOf(DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(marked))).entity;
        data.u.data.writerId = writerGuid.entity;
        data.u.data.writerSN = kWritten + 1;
        data.u.data.payload = payload.data();
        data.u.data.payloadLength = payload.size();
        ASSERT_EQ(builder.add(data), MIG_RTPS_BUILD_OK);
        datagram.resize(builder.length());
        sendToParticipant(datagram);

        std::vector<Taken> marker;
        ASSERT_TRUE(ddstest::waitFor(
            [&] {
                marker = takeAll(marked);
                return !marker.empty();
            },
            std::chrono::seconds(10)));
        EXPECT_EQ(marker[0].value, "marker");
        const DDS_SampleLostStatus lost = lostOf(jumped);
        EXPECT_EQ(lost.total_count, 0);
        EXPECT_EQ(lost.total_count_change, 0);
        EXPECT_EQ(lostOf(marked).total_count, 0);

        DDS_Subscriber_delete_datareader(subscriber_, jumped);
        DDS_Subscriber_delete_datareader(subscriber_, marked);
        EXPECT_EQ(w.wait(30000), 0);
        DDS_DomainParticipant_delete_topic(participant_, t);
    }
}

// A reliable KEEP_ALL reader of 100 samples that does not take, and a
// writer of 150: the reader holds 100 and reports the sample it turned
// away (samples limit, its instance), once however often the writer offers
// it again; the writer keeps the rest, and once the reader takes, all 150
// arrive in order with nothing lost.
TEST_F(SampleStatusNet, AFullReliableReaderReportsTheSampleItTurnsAwayAndGetsItLater) {
    constexpr int kLimit = 100;
    constexpr int kWritten = 150;
    DDS_Topic *t = topic("Full");
    ASSERT_NE(t, nullptr);
    DDS_DataReader *dr = reader(t, kLimit);
    ASSERT_NE(dr, nullptr);
    Child w = writer("Full", 1, kWritten);
    ASSERT_EQ(lineStarting(w, "WROTE", 30000), "WROTE");
    ASSERT_TRUE(ddstest::waitFor([&] { return rejectedOf(dr).total_count > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(heldCount(dr), kLimit);
    const DDS_SampleRejectedStatus first = rejectedOf(dr);
    EXPECT_EQ(first.last_reason, DDS_REJECTED_BY_SAMPLES_LIMIT);
    // Sample 100 (key k1) is the first that found no room.
    const DDS_InstanceHandle_t k1 =
        DDS_KeyedStringDataReader_lookup_instance_w_key(DDS_KeyedStringDataReader_narrow(dr), "k1");
    EXPECT_TRUE(DDS_InstanceHandle_equals(&first.last_instance_handle, &k1));
    // The writer offers it again at every heartbeat, and the reader's
    // protocol retries it at every tick: still one sample turned away.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const DDS_SampleRejectedStatus later = rejectedOf(dr);
    EXPECT_EQ(later.total_count, first.total_count);
    EXPECT_LE(later.total_count, kWritten - kLimit);
    EXPECT_EQ(heldCount(dr), kLimit);

    std::map<std::string, int> next;
    int taken = 0;
    bool inOrder = true;
    ASSERT_TRUE(ddstest::waitFor(
        [&] {
            for (const Taken &s : takeAll(dr)) {
                const int value = std::stoi(s.value);
                inOrder = inOrder && value == next[s.key] * 3 + (s.key[1] - '0');
                ++next[s.key];
                ++taken;
            }
            return taken == kWritten;
        },
        std::chrono::seconds(20)))
        << taken << " samples";
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(lineStarting(w, "ACKED", 30000), "ACKED 0");
    EXPECT_EQ(lostOf(dr).total_count, 0);
    DDS_Subscriber_delete_datareader(subscriber_, dr);
    EXPECT_EQ(w.wait(30000), 0);
}

}  // namespace
