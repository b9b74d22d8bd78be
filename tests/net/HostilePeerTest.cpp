// A peer that speaks the protocol to do harm: a participant played by the
// test through a plain UDP socket matches a reader of ours with writers of
// its own, then sends what no well-behaved writer sends. What the reader
// holds must follow what arrived, and every sequence number at the edge of
// its range must be refused rather than overflow. A third party that
// announces someone else's participant moves nothing of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/rtps/ParameterList.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"
#include "dds_c/dds_c.h"
#include "net/ForgedPeer.h"
#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

constexpr const char *kTopic = "HostilePeer";

// A user writer's entity id (kind: with key), the i-th of the peer's.
MIGRtpsEntityId writerId(int i) { return (static_cast<std::uint32_t>(0x100 + i) << 8) | 0x02u; }

// Our participant with a reliable reader of kTopic, limits as tweak sets
// them, and the peer with writers of kTopic matched to it.
class HostilePeer : public ::testing::Test {
protected:
    void SetUp() override {
        participant_ =
            openParticipant(domain_, [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
        ASSERT_NE(participant_, nullptr);
        topic_ = keyedStringTopic(participant_, kTopic);
        ASSERT_NE(topic_, nullptr);
    }
    void TearDown() override { closeParticipant(participant_); }

    void makeReader(const std::function<void(DDS_DataReaderQos &)> &tweak) {
        reader_ =
            newReader(DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
                      topic_, [&](DDS_DataReaderQos &qos) {
                          qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                          tweak(qos);
                      });
        ASSERT_NE(reader_, nullptr);
    }

    // The peer's writers 0 to count - 1, announced as changes 1 to count.
    bool matchWriters(int count) {
        return repeatUntil(
            [&] {
                bool sent = peer_.announce();
                for (int i = 0; i < count; ++i) {
                    sent = sent && peer_.announceEndpoint(peer_.guid(writerId(i)), true, kTopic,
                                                          DDS_KeyedStringTypeSupport_get_type_name(), i + 1);
                }
                return sent;
            },
            [&] { return matchedCount(reader_) == count; }, std::chrono::seconds(20));
    }

    int domain_ = 1 + getpid() % 200;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
    ForgedParticipant peer_{domain_, static_cast<std::uint16_t>(freePort())};
};

std::vector<std::uint8_t> g_fragment(1024, 0x5a);

MIGRtpsSubmessage dataFrag(MIGRtpsEntityId writer, MIGRtpsSequenceNumber sn, std::uint32_t sampleSize) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA_FRAG;
    s.flags = MIG_RTPS_FLAG_E;
    s.u.data.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
    s.u.data.writerId = writer;
    s.u.data.writerSN = sn;
    s.u.data.fragmentStartingNum = 1;
    s.u.data.fragmentsInSubmessage = 1;
    s.u.data.fragmentSize = static_cast<std::uint16_t>(g_fragment.size());
    s.u.data.sampleSize = sampleSize;
    s.u.data.payload = g_fragment.data();
    s.u.data.payloadLength = g_fragment.size();
    return s;
}

std::uint64_t reassemblyOctets() { return MIGRtpsReaderProtocol_getReassemblyOctetsInProcess(); }

// Polls until done answers true, for up to within.
bool waitFor(const std::function<bool()> &done, std::chrono::seconds within) {
    return repeatUntil([] { return true; }, done, within);
}

// Writers that send the first fragment of changes that claim 16 MiB each:
// the reader holds about a fragment's worth for each, for no more changes
// than its limits allow (per writer, and for the reader), and nothing once
// the writers are gone.
TEST_F(HostilePeer, ReassemblyHoldsWhatArrivedWithinTheLimitsAndGoesWithTheWriters) {
    constexpr int kWriters = 8;
    constexpr int kChanges = 4;
    constexpr int kReaderLimit = 16;  // below the 32 changes claimed
    constexpr std::uint32_t kClaimed = 16u << 20;
    makeReader([](DDS_DataReaderQos &qos) {
        qos.reader_resource_limits.max_fragmented_samples = kReaderLimit;
        qos.reader_resource_limits.max_fragmented_samples_per_remote_writer = kChanges;
    });
    ASSERT_TRUE(matchWriters(kWriters));
    const std::uint64_t octetsBefore = reassemblyOctets();
    const long long inUseBefore = allocatorInUseBytes();

    for (int i = 0; i < kWriters; ++i) {
        for (MIGRtpsSequenceNumber sn = 1; sn <= kChanges; ++sn) {
            ASSERT_TRUE(peer_.send({heartbeatSubmessage(writerId(i), 1, kChanges, static_cast<std::uint32_t>(sn)),
                                    dataFrag(writerId(i), sn, kClaimed)}));
        }
    }
    // A piece of a fragmented change holds 64 KiB of its fragments at most,
    // besides the records of its pieces (where each is, when it was asked
    // for).
    constexpr std::uint64_t kPerChange = 80u << 10;
    EXPECT_TRUE(waitFor([&] { return reassemblyOctets() - octetsBefore >= kReaderLimit * (64u << 10); },
                        std::chrono::seconds(5)));
    const std::uint64_t held = reassemblyOctets() - octetsBefore;
    const long long grown = allocatorInUseBytes() - inUseBefore;
    std::printf("reassembly holds %llu octets, the process grew %lld, for %d changes claiming %u octets each\n",
                static_cast<unsigned long long>(held), grown, kWriters * kChanges, kClaimed);
    EXPECT_LE(held, kReaderLimit * kPerChange);
    EXPECT_LT(grown, 64ll << 20) << "not what the changes claim";

    for (int i = 0; i < kWriters; ++i) {
        EXPECT_TRUE(peer_.deleteEndpoint(peer_.guid(writerId(i)), true, MIG_RTPS_DATA_FLAG_K, kWriters + 1 + i));
    }
    EXPECT_TRUE(waitFor([&] { return matchedCount(reader_) == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(reassemblyOctets(), octetsBefore);
}

constexpr MIGRtpsSequenceNumber kLargest = INT64_MAX;

// Submessages of writer 0 with sequence numbers at the top of their range,
// each case from a writer of its own: refused, and the reader takes that
// writer's first change afterwards as usual.
TEST_F(HostilePeer, SequenceNumbersAtTheirLargestAreRefused) {
    struct Case {
        const char *name;
        std::vector<MIGRtpsSubmessage> (*make)(MIGRtpsEntityId writer);
    };
    const Case cases[] = {
        {"fragment of the largest, heartbeat and heartbeat-frag of it",
         [](MIGRtpsEntityId w) {
             MIGRtpsSubmessage frag{};
             frag.id = MIG_RTPS_HEARTBEAT_FRAG;
             frag.flags = MIG_RTPS_FLAG_E;
             frag.u.heartbeatFrag = {MIG_RTPS_ENTITYID_UNKNOWN, w, kLargest, 2, 7};
             return std::vector<MIGRtpsSubmessage>{dataFrag(w, kLargest, 2048),
                                                   heartbeatSubmessage(w, kLargest, kLargest, 5), frag};
         }},
        {"heartbeat ending at the largest",
         [](MIGRtpsEntityId w) { return std::vector<MIGRtpsSubmessage>{heartbeatSubmessage(w, 1, kLargest, 5)}; }},
        {"gap ending at the largest",
         [](MIGRtpsEntityId w) {
             MIGRtpsSubmessage gap{};
             gap.id = MIG_RTPS_GAP;
             gap.flags = MIG_RTPS_FLAG_E;
             gap.u.gap.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
             gap.u.gap.writerId = w;
             gap.u.gap.gapStart = 1;
             gap.u.gap.gapList.bitmapBase = kLargest;
             gap.u.gap.gapList.numBits = 1;
             gap.u.gap.gapList.bitmap[0] = 0x80000000u;
             return std::vector<MIGRtpsSubmessage>{heartbeatSubmessage(w, 1, 1, 5), gap};
         }},
    };
    const int count = static_cast<int>(std::size(cases));
    makeReader([](DDS_DataReaderQos &) {});
    ASSERT_TRUE(matchWriters(count));
    auto *typed = DDS_KeyedStringDataReader_narrow(reader_);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(peer_.send(cases[i].make(writerId(i))));
        // Its first change, as the writer sends it.
        const std::string key = "key" + std::to_string(i);
        std::vector<std::uint8_t> payload = {0x00, 0x01, 0x00, 0x00};
        const std::uint32_t length = static_cast<std::uint32_t>(key.size() + 1);
        for (int b = 0; b < 4; ++b) {
            payload.push_back(static_cast<std::uint8_t>(length >> (8 * b)));
        }
        payload.insert(payload.end(), key.begin(), key.end());
        payload.push_back(0);
        while (payload.size() % 4 != 0) {
            payload.push_back(0);
        }
        payload.insert(payload.end(), {2, 0, 0, 0, 'v', 0, 0, 0});
        int taken = 0;
        std::uint32_t heartbeats = 100;
        EXPECT_TRUE(repeatUntil(
            [&] {
                return peer_.send(
                    {dataSubmessage(MIG_RTPS_ENTITYID_UNKNOWN, writerId(i), 1, MIG_RTPS_DATA_FLAG_D, payload),
                     heartbeatSubmessage(writerId(i), 1, 1, ++heartbeats)});
            },
            [&] {
                taken += takeKeyedStrings(typed, [&](const DDS_KeyedString &s, const DDS_SampleInfo &) {
                    EXPECT_EQ(std::string(s.key), key);
                });
                return taken > 0;
            },
            std::chrono::seconds(10)));
    }
}

// The locators a participant of ours knows a discovered participant by,
// in the order it keeps them.
std::vector<std::string> locatorsOf(DDS_DomainParticipant *participant, const DDS_InstanceHandle_t &peer) {
    std::vector<std::string> out;
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    if (DDS_DomainParticipant_get_discovered_participant_data(participant, &data, &peer) == DDS_RETCODE_OK) {
        for (const DDS_LocatorSeq *list : {&data.metatraffic_unicast_locators, &data.default_unicast_locators}) {
            for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(list); ++i) {
                const DDS_Locator_t *l = DDS_LocatorSeq_get_reference(list, i);
                char address[2 * sizeof l->address + 1];
                for (std::size_t b = 0; b < sizeof l->address; ++b) {
                    std::snprintf(address + 2 * b, 3, "%02x", l->address[b]);
                }
                out.push_back(std::to_string(l->kind) + ":" + address + ":" + std::to_string(l->port));
            }
        }
    }
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    return out;
}

// The one participant discovered and its GUID; false when there is not
// exactly one.
bool onlyDiscovered(DDS_DomainParticipant *participant, DDS_InstanceHandle_t *handle, MIGRtpsGuid *guid) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    const bool one = DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK &&
                     DDS_InstanceHandleSeq_get_length(&handles) == 1;
    if (one) {
        *handle = *DDS_InstanceHandleSeq_get_reference(&handles, 0);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    const bool read =
        one && DDS_DomainParticipant_get_discovered_participant_data(participant, &data, handle) == DDS_RETCODE_OK;
    *guid = {data.key.value[0], data.key.value[1], data.key.value[2], data.key.value[3]};
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    return read;
}

// count participant announcements of real, as a third party forges them:
// each in a message of a random GUID prefix, the announcement naming
// real and 127.0.0.1:7399 (where nothing listens) as its locators, with a
// lease of 100 s; or (dispose) saying that real goes, naming it by its
// key hash.
std::vector<std::vector<std::uint8_t>> forgedAnnouncementsOf(const MIGRtpsGuid &real, int domain, bool dispose,
                                                             int count) {
    std::vector<std::uint8_t> payload;
    if (!dispose && !DISCWireData_encodeParticipant(real, loopbackParticipant(domain, 7399, MIG_RTPS_VENDOR_ID, 100),
                                                    nullptr, true, &payload)
                         .ok) {
        return {};
    }
    std::uint8_t inlineQos[64];
    MIGRtpsParameterListWriter qos(inlineQos, sizeof inlineQos, MIGRtpsProtocol_hostIsLittleEndian());
    std::uint8_t keyHash[16];
    DISCWireData_keyHash(real, keyHash);
    qos.add(MIG_RTPS_PID_KEY_HASH, keyHash, sizeof keyHash);
    const std::uint8_t status[4] = {0, 0, 0, MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED};
    qos.add(MIG_RTPS_PID_STATUS_INFO, status, sizeof status);
    qos.finish();
    MIGRtpsSubmessage data = dataSubmessage(MIG_RTPS_ENTITYID_SPDP_READER, MIG_RTPS_ENTITYID_SPDP_WRITER, 1,
                                            dispose ? MIG_RTPS_DATA_FLAG_Q : MIG_RTPS_DATA_FLAG_D, payload);
    if (dispose) {
        data.u.data.inlineQos = inlineQos;
        data.u.data.inlineQosLength = qos.length();
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::uint32_t> word;
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(rtpsMessage({word(random), word(random), word(random)}, MIG_RTPS_VENDOR_ID, {data}));
        if (out.back().empty()) {
            return {};
        }
    }
    return out;
}

// A reliable writer of another process writes to a reader of ours while a
// third party sends, to the discovery group, announcements that name the
// writer's participant in messages of its own. They are not that
// participant's: its locators stay as it announced them, the pair stays
// matched, and every sample arrives once, in order.
TEST(ForgedAnnouncement, AnAnnouncementInAnotherParticipantsMessageChangesNothingOfIt) {
    constexpr int kSamples = 200;
    for (const bool dispose : {false, true}) {
        SCOPED_TRACE(dispose ? "forged dispose" : "forged locators");
        const int domain = 1 + getpid() % 200;
        DDS_DomainParticipant *participant = openParticipant(domain);
        ASSERT_NE(participant, nullptr);
        const Closing closing{participant};
        auto *reader = DDS_KeyedStringDataReader_narrow(
            newReader(DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
                      keyedStringTopic(participant, "ChangingNetwork"), [](DDS_DataReaderQos &qos) {
                          qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                          qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                          qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                      }));
        ASSERT_NE(reader, nullptr);
        DDS_DataReader *dr = DDS_KeyedStringDataReader_as_datareader(reader);
        Child writer = spawnChild("nc-writer", {std::to_string(domain), "-", std::to_string(kSamples), "20"});
        ASSERT_EQ(lineStarting(writer, "MATCHED", 30000), "MATCHED");
        ASSERT_TRUE(awaitMatched(dr));
        DDS_InstanceHandle_t peer = DDS_HANDLE_NIL;
        MIGRtpsGuid real{};
        ASSERT_TRUE(onlyDiscovered(participant, &peer, &real));
        const std::vector<std::string> locators = locatorsOf(participant, peer);
        ASSERT_FALSE(locators.empty());

        const auto forged = forgedAnnouncementsOf(real, domain, dispose, 400);
        ASSERT_EQ(forged.size(), 400u);
        EXPECT_EQ(sendToGroup(forged, domain, 2000), 400);
        EXPECT_EQ(locatorsOf(participant, peer), locators);

        int got = 0;
        int firstBad = -1;
        EXPECT_TRUE(repeatUntil(
            [&] {
                takeKeyedStrings(reader, [&](const DDS_KeyedString &s, const DDS_SampleInfo &) {
                    if (firstBad < 0 && std::atoi(s.value) != got) {
                        firstBad = got;
                    }
                    ++got;
                });
                return true;
            },
            [&] { return got >= kSamples; }, std::chrono::seconds(60)));
        EXPECT_EQ(got, kSamples);
        EXPECT_EQ(firstBad, -1);
        EXPECT_EQ(lineStarting(writer, "ACKED", 60000), "ACKED 0");
        DDS_SubscriptionMatchedStatus matched;
        DDS_DataReader_get_subscription_matched_status(dr, &matched);
        EXPECT_EQ(matched.total_count, 1);
        EXPECT_EQ(matched.current_count, 1);
        DDS_SampleLostStatus lost;
        DDS_DataReader_get_sample_lost_status(dr, &lost);
        EXPECT_EQ(lost.total_count, 0);
        EXPECT_EQ(locatorsOf(participant, peer), locators);
        release(writer);
    }
}

}  // namespace
