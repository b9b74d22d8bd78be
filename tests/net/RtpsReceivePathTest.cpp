// The receive path of an enabled participant: datagrams that arrive on its
// discovery ports reach its RTPS message receiver, which dispatches them to
// the endpoints registered with it and counts the rest.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "core/rtps/MessageReceiver.h"
#include "dds_c/dds_c_domain.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/Fixture.h"

namespace {

// Domain 9: discovery multicast port 9650, metatraffic unicast 9660 + 2 * index.
constexpr DDS_DomainId_t kDomain = 9;
constexpr std::uint16_t kMulticastPort = 9650;
constexpr std::uint16_t metatrafficUnicastPort(int index) { return static_cast<std::uint16_t>(9660 + 2 * index); }

// A prefix no participant of the test has.
constexpr MIGRtpsGuidPrefix kStranger{0x0a0b0c0d, 0x01020304, 0x05060708};
constexpr MIGRtpsEntityId kReader = 0x00001207u;  // user reader with key
constexpr MIGRtpsEntityId kWriter = 0x00001102u;  // user writer with key

MIGRtpsHeader headerFrom(const MIGRtpsGuidPrefix &prefix) {
    return MIGRtpsHeader{MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, 0x0101, prefix};
}

MIGRtpsSubmessage heartbeatFrag(MIGRtpsEntityId reader) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_HEARTBEAT_FRAG;
    s.flags = MIG_RTPS_FLAG_E;
    s.u.heartbeatFrag = MIGRtpsHeartbeatFrag{reader, kWriter, 3, 2, 1};
    return s;
}

// Sends one datagram over loopback (unicast, or the multicast group routed
// to the namespace's loopback).
void sendTo(const char *address, std::uint16_t port, const std::uint8_t *data, std::size_t length) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ASSERT_EQ(inet_pton(AF_INET, address, &to.sin_addr), 1);
    EXPECT_EQ(sendto(fd, data, length, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)), static_cast<ssize_t>(length));
    close(fd);
}

// Polls the receiver's counters until done says so, for up to 5 s.
bool waitForCounters(MIGRtpsMessageReceiver *receiver,
                     const std::function<bool(const MIGRtpsReceiverCounters &)> &done) {
    return ddstest::waitFor(
        [&] {
            MIGRtpsReceiverCounters counters{};
            MIGRtpsMessageReceiver_getCounters(receiver, &counters);
            return done(counters);
        },
        std::chrono::seconds(5));
}

struct Delivered {
    std::atomic<int> count{0};
    std::atomic<bool> fromStranger{true};
};
void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *) {
    auto *delivered = static_cast<Delivered *>(param);
    // Discovery traffic of the other participant may reach the same reader:
    // only the test's datagrams count.
    if (context->sourceGuidPrefix == kStranger && submessage->id == MIG_RTPS_HEARTBEAT_FRAG) {
        delivered->count.fetch_add(1);
    }
}
bool acceptsStranger(void *, const MIGRtpsGuid *writer) { return MIGRtpsGuid_prefix(*writer) == kStranger; }

class RtpsReceivePath : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            DDS_DomainParticipantQos qos;
            DDS_DomainParticipantQos_initialize(&qos);
            ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(
                          DDS_DomainParticipantFactory_get_instance(), &qos),
                      DDS_RETCODE_OK);
            qos.wire_protocol.participant_id = i;
            participants_[i] = DDS_DomainParticipantFactory_create_participant(
                DDS_DomainParticipantFactory_get_instance(), kDomain, &qos, nullptr, 0);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(participants_[i], nullptr);
        }
    }
    void TearDown() override {
        for (DDS_DomainParticipant *p : participants_) {
            if (p != nullptr) {
                EXPECT_EQ(
                    DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p),
                    DDS_RETCODE_OK);
            }
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    MIGRtpsMessageReceiver *receiver(int i) { return DDS_DomainParticipant_get_rtps_receiverI(participants_[i]); }
    MIGRtpsGuidPrefix prefix(int i) { return MIGRtpsGuid_prefix(participants_[i]->guid); }

    DDS_DomainParticipant *participants_[2] = {nullptr, nullptr};
};

// One datagram to the unicast port, one to the multicast group: both reach
// the receiving participant's reader, by its id and by ENTITYID_UNKNOWN; a
// submessage for nobody is counted as dropped.
TEST_F(RtpsReceivePath, DatagramsOnBothDiscoveryPortsReachTheReceiver) {
    MIGRtpsMessageReceiver *r = receiver(1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(receiver(0), nullptr);
    Delivered delivered;
    const MIGRtpsEndpointListener listener{onSubmessage, acceptsStranger, &delivered};
    const MIGRtpsGuid readerGuid = MIGRtpsGuid_make(prefix(1), kReader);
    ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(r, &readerGuid, &listener), PRES_RETCODE_OK);
    MIGRtpsReceiverCounters before{};
    MIGRtpsMessageReceiver_getCounters(r, &before);

    std::uint8_t buffer[256];
    MIGRtpsMessageBuilder unicast(buffer, sizeof(buffer));
    ASSERT_EQ(unicast.begin(headerFrom(kStranger)), MIG_RTPS_BUILD_OK);
    MIGRtpsSubmessage dst{};
    dst.id = MIG_RTPS_INFO_DST;
    dst.u.infoDestination.guidPrefix = prefix(1);
    ASSERT_EQ(unicast.add(dst), MIG_RTPS_BUILD_OK);
    ASSERT_EQ(unicast.add(heartbeatFrag(kReader)), MIG_RTPS_BUILD_OK);
    ASSERT_EQ(unicast.add(heartbeatFrag(0x00004407u)), MIG_RTPS_BUILD_OK);  // no such reader
    sendTo("127.0.0.1", metatrafficUnicastPort(1), buffer, unicast.length());
    auto hf = [](const MIGRtpsReceiverCounters &c) { return c.submessages[MIG_RTPS_COUNTER_HEARTBEAT_FRAG]; };
    EXPECT_TRUE(waitForCounters(r, [&](const MIGRtpsReceiverCounters &c) {
        return hf(c).accepted >= hf(before).accepted + 1 && hf(c).dropped >= hf(before).dropped + 1;
    }));
    EXPECT_EQ(delivered.count.load(), 1);

    MIGRtpsMessageBuilder multicast(buffer, sizeof(buffer));
    ASSERT_EQ(multicast.begin(headerFrom(kStranger)), MIG_RTPS_BUILD_OK);
    ASSERT_EQ(multicast.add(heartbeatFrag(MIG_RTPS_ENTITYID_UNKNOWN)), MIG_RTPS_BUILD_OK);
    sendTo("239.255.0.1", kMulticastPort, buffer, multicast.length());
    // Both participants listen on the group; participant 0 has no reader.
    EXPECT_TRUE(waitForCounters(
        r, [&](const MIGRtpsReceiverCounters &c) { return hf(c).accepted >= hf(before).accepted + 2; }));
    EXPECT_TRUE(waitForCounters(receiver(0), [&](const MIGRtpsReceiverCounters &c) { return hf(c).dropped >= 1; }));
    EXPECT_EQ(delivered.count.load(), 2);
    EXPECT_EQ(MIGRtpsMessageReceiver_removeEndpoint(r, &readerGuid), PRES_RETCODE_OK);
}

// A datagram whose header carries the receiving participant's own prefix is
// its own: counted as such, and nothing in it is handled.
TEST_F(RtpsReceivePath, ItsOwnPrefixIsIgnored) {
    MIGRtpsMessageReceiver *r = receiver(1);
    ASSERT_NE(r, nullptr);
    MIGRtpsReceiverCounters before{};
    MIGRtpsMessageReceiver_getCounters(r, &before);
    std::uint8_t buffer[128];
    MIGRtpsMessageBuilder own(buffer, sizeof(buffer));
    ASSERT_EQ(own.begin(headerFrom(prefix(1))), MIG_RTPS_BUILD_OK);
    ASSERT_EQ(own.add(heartbeatFrag(kReader)), MIG_RTPS_BUILD_OK);
    sendTo("127.0.0.1", metatrafficUnicastPort(1), buffer, own.length());
    EXPECT_TRUE(waitForCounters(
        r, [&](const MIGRtpsReceiverCounters &c) { return c.ownDatagrams >= before.ownDatagrams + 1; }));
    MIGRtpsReceiverCounters after{};
    MIGRtpsMessageReceiver_getCounters(r, &after);
    const MIGRtpsSubmessageCounters &a = after.submessages[MIG_RTPS_COUNTER_HEARTBEAT_FRAG];
    const MIGRtpsSubmessageCounters &b = before.submessages[MIG_RTPS_COUNTER_HEARTBEAT_FRAG];
    EXPECT_EQ(a.accepted + a.dropped + a.malformed, b.accepted + b.dropped + b.malformed);
}

}  // namespace
