// A peer that deletes a writer or a reader may announce it with the
// endpoint's serialized key alone (PID_ENDPOINT_GUID in a parameter-list
// payload) and no key hash: the endpoint must go at once, not when the
// peer's participant lease runs out. The peer here is played by the test
// itself through a plain UDP socket; its lease is long, so only the
// deletion can unmatch the endpoint within the wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/disc/WireData.h"
#include "core/osapi/Guid.h"
#include "core/rtps/Protocol.h"
#include "dds_c/dds_c.h"
#include "net/ForgedPeer.h"
#include "net/NetTestSupport.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kOtherVendor = 0x0110;
constexpr int kLeaseSeconds = 100;

// The peer: a socket that swallows what is sent to it, announced as its
// locators, and the datagrams it sends to every metatraffic unicast port
// the participant under test may have taken on 127.0.0.1.
class FakePeer {
public:
    FakePeer(int domain, std::uint16_t port) : domain_(domain), port_(port), socket_(port) {
        prefix_ = {0x0f0e0d0cu, static_cast<std::uint32_t>(getpid()), 0x00de1e7eu};
    }
    bool bound() const { return socket_.bound(); }
    MIGRtpsGuid guid(MIGRtpsEntityId entity) const { return MIGRtpsGuid_make(prefix_, entity); }

    // Its participant announcement.
    bool announce() {
        const DISCParticipantParameter p = loopbackParticipant(domain_, port_, kOtherVendor, kLeaseSeconds);
        std::vector<std::uint8_t> payload;
        return DISCWireData_encodeParticipant(guid(MIG_RTPS_ENTITYID_PARTICIPANT), p, nullptr, true, &payload).ok &&
               send(data(MIG_RTPS_ENTITYID_SPDP_WRITER, 1, MIG_RTPS_DATA_FLAG_D, {}, payload), {});
    }

    // The announcement of the endpoint, change 1 of its builtin writer.
    bool announceEndpoint(const MIGRtpsGuid &endpoint, bool isWriter, const char *topic, const char *type) {
        DISCWireEndpointData data;
        DISCWireData_setEndpointDefaults(&data.record, isWriter);
        data.record.isWriter = isWriter;
        data.record.guid = endpoint;
        data.record.topicName = topic;
        data.record.typeName = type;
        std::vector<std::uint8_t> payload;
        const MIGRtpsEntityId writer = builtinWriter(isWriter);
        return DISCWireData_encodeEndpoint(data, true, &payload).ok &&
               send(this->data(writer, 1, MIG_RTPS_DATA_FLAG_D, {}, payload), heartbeat(writer, 1));
    }

    // The endpoint's deletion as change 2: status info "disposed and
    // unregistered", no key hash, the key alone as the payload (the octets
    // as the other vendor sends them), with flag K or D.
    bool deleteEndpoint(const MIGRtpsGuid &endpoint, bool isWriter, std::uint8_t flag) {
        const std::vector<std::uint8_t> statusInfo = {0x71, 0x00, 0x04, 0x00, 0x00, 0x00,
                                                      0x00, 0x03, 0x01, 0x00, 0x00, 0x00};
        std::vector<std::uint8_t> key = {0x00, 0x03, 0x00, 0x00, 0x5a, 0x00, 0x10, 0x00};
        std::uint8_t octets[16];
        OVXOsapiGuid_toOctets(&endpoint, octets);
        key.insert(key.end(), octets, octets + 16);
        key.insert(key.end(), {0x01, 0x00, 0x00, 0x00});
        const MIGRtpsEntityId writer = builtinWriter(isWriter);
        return send(data(writer, 2, flag, statusInfo, key), heartbeat(writer, 2));
    }

private:
    static MIGRtpsEntityId builtinWriter(bool isWriter) {
        return isWriter ? MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER : MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER;
    }

    struct Submessage {
        MIGRtpsSubmessage s{};
        std::vector<std::uint8_t> inlineQos;
        std::vector<std::uint8_t> payload;
    };

    static Submessage data(MIGRtpsEntityId writer, MIGRtpsSequenceNumber sn, std::uint8_t flag,
                           std::vector<std::uint8_t> inlineQos, std::vector<std::uint8_t> payload) {
        Submessage m;
        m.inlineQos = std::move(inlineQos);
        m.payload = std::move(payload);
        m.s = dataSubmessage(MIG_RTPS_ENTITYID_UNKNOWN, writer, sn,
                             static_cast<std::uint8_t>(flag | (m.inlineQos.empty() ? 0 : MIG_RTPS_DATA_FLAG_Q)),
                             m.payload);
        return m;
    }

    static Submessage heartbeat(MIGRtpsEntityId writer, MIGRtpsSequenceNumber last) {
        static std::uint32_t count = 0;
        Submessage m;
        m.s.id = MIG_RTPS_HEARTBEAT;
        m.s.flags = MIG_RTPS_FLAG_E;
        m.s.u.heartbeat.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
        m.s.u.heartbeat.writerId = writer;
        m.s.u.heartbeat.firstSN = 1;
        m.s.u.heartbeat.lastSN = last;
        m.s.u.heartbeat.count = ++count;
        return m;
    }

    bool send(Submessage first, Submessage second) {
        std::vector<MIGRtpsSubmessage> submessages;
        for (Submessage *m : {&first, &second}) {
            if (m->s.id == 0) {
                continue;
            }
            if (m->s.id == MIG_RTPS_DATA) {
                m->s.u.data.inlineQos = m->inlineQos.empty() ? nullptr : m->inlineQos.data();
                m->s.u.data.inlineQosLength = m->inlineQos.size();
                m->s.u.data.payload = m->payload.data();
                m->s.u.data.payloadLength = m->payload.size();
            }
            submessages.push_back(m->s);
        }
        const std::vector<std::uint8_t> datagram = rtpsMessage(prefix_, kOtherVendor, submessages);
        return !datagram.empty() && sendToParticipantsOf(socket_, domain_, datagram);
    }

    int domain_;
    std::uint16_t port_;
    LoopbackSocket socket_;
    MIGRtpsGuidPrefix prefix_{};
};

// Repeats step every 100 ms until done answers true or within has passed.
bool repeatUntil(const std::function<bool()> &step, const std::function<bool()> &done, std::chrono::seconds within) {
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        if (!step()) {
            return false;
        }
        for (int i = 0; i < 10; ++i) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return done();
}

struct DeletionCase {
    const char *name;
    bool peerIsWriter;  // the peer's endpoint: a writer (ours is a reader) or a reader
    std::uint8_t flag;  // the deletion's payload flag
};

// Our reader loses a deleted peer writer, and our writer a deleted peer
// reader, at once, whether the key comes as a serialized key or as data.
TEST(EndpointDeletionWire, AnEndpointDeletedWithItsSerializedKeyAloneGoesAtOnce) {
    const DeletionCase cases[] = {
        {"writer, key payload", true, MIG_RTPS_DATA_FLAG_K},
        {"reader, data payload", false, MIG_RTPS_DATA_FLAG_D},
    };
    const int domain = 1 + getpid() % 200;
    for (const DeletionCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DomainParticipant *participant =
            openParticipant(domain, [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
        ASSERT_NE(participant, nullptr);
        DDS_Topic *topic = keyedStringTopic(participant, "EndpointDeletion");
        ASSERT_NE(topic, nullptr);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        if (c.peerIsWriter) {
            reader =
                newReader(DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
                          topic, [](DDS_DataReaderQos &) {});
            ASSERT_NE(reader, nullptr);
        } else {
            writer =
                newWriter(DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0),
                          topic, [](DDS_DataWriterQos &) {});
            ASSERT_NE(writer, nullptr);
        }
        auto matched = [&] { return (writer != nullptr ? matchedCount(writer) : matchedCount(reader)) == 1; };

        FakePeer peer(domain, static_cast<std::uint16_t>(freePort()));
        ASSERT_TRUE(peer.bound());
        const MIGRtpsGuid endpoint = peer.guid(c.peerIsWriter ? 0x00000102u : 0x00000107u);
        const char *type = DDS_KeyedStringTypeSupport_get_type_name();
        EXPECT_TRUE(repeatUntil(
            [&] {
                return peer.announce() && peer.announceEndpoint(endpoint, c.peerIsWriter, "EndpointDeletion", type);
            },
            matched, std::chrono::seconds(20)));
        // Far within the peer's lease.
        EXPECT_TRUE(repeatUntil([&] { return peer.deleteEndpoint(endpoint, c.peerIsWriter, c.flag); },
                                [&] { return !matched(); }, std::chrono::seconds(10)));
        closeParticipant(participant);
    }
}

}  // namespace
