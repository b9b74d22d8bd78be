// A peer that speaks the protocol to do harm: a participant played by the
// test through a plain UDP socket matches a reader of ours with writers of
// its own, then sends what no well-behaved writer sends. What the reader
// holds must follow what arrived, and every sequence number at the edge of
// its range must be refused rather than overflow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/rtps/ReaderProtocol.h"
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

}  // namespace
