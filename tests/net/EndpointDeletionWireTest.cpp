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

#include "dds_c/dds_c.h"
#include "net/ForgedPeer.h"
#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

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

        ForgedParticipant peer(domain, static_cast<std::uint16_t>(freePort()));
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
