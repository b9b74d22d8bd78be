// Network capture of one participant: what its transports send and receive
// goes into a pcap file that tshark reads as RTPS, and nothing else does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "core/netio/Configurator.h"
#include "core/rtps/MessageReceiver.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_utility.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/ext/Utility.h"
#include "net/TsharkCapture.h"
#include "support/LogCapture.h"
#include "support/Fixture.h"

namespace {

constexpr DDS_DomainId_t kDomain = 17;
constexpr DDS_UnsignedLong metatrafficUnicastPort(int index) { return 7400 + 250 * kDomain + 10 + 2 * index; }

DDS_DomainParticipant *participant(int index) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory_get_instance(), &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    qos.wire_protocol.participant_id = index;
    // No peers and no multicast: the participants stay silent, so that the
    // capture holds the test's messages alone.
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
        DDS_DomainParticipantFactory_get_instance(), kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

// Sends one small RTPS message from one participant to another's
// metatraffic port.
bool sendRtps(DDS_DomainParticipant *from, int toIndex) {
    std::uint8_t bytes[64];
    MIGRtpsMessageBuilder message(bytes, sizeof(bytes));
    const MIGRtpsHeader header{MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, 0x0101,
                               MIGRtpsGuid_prefix(from->guid)};
    MIGRtpsSubmessage heartbeat{};
    heartbeat.id = MIG_RTPS_HEARTBEAT;
    heartbeat.flags = MIG_RTPS_FLAG_E;
    heartbeat.u.heartbeat.readerId = 0x00000000u;
    heartbeat.u.heartbeat.writerId = 0x000100c2u;
    heartbeat.u.heartbeat.firstSN = 1;
    heartbeat.u.heartbeat.lastSN = 1;
    heartbeat.u.heartbeat.count = 1;
    if (message.begin(header) != MIG_RTPS_BUILD_OK || message.add(heartbeat) != MIG_RTPS_BUILD_OK) {
        return false;
    }
    OVXNetioLocator to{};
    to.kind = 1;
    KLUV_Transport_Address_from_string(to.address, "127.0.0.1");
    to.port = metatrafficUnicastPort(toIndex);
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(message.length()), bytes};
    return OVXNetioConfigurator_send(from->transports.configurator.netio_configurator, &to, &buffer, 1, nullptr);
}

using nettest::haveTshark;
using nettest::run;
using nettest::tsharkReading;

bool inCi() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// How many frames of file tshark shows that pass filter (all for "").
int frames(const std::string &file, const std::string &filter) {
    // Read as RTPS first: a port of the domain's range may be another
    // protocol's registered port, which tshark would dissect it as.
    return std::stoi(run(tsharkReading(file) + (filter.empty() ? "" : "-Y '" + filter + "'") + " 2>/dev/null | wc -l"));
}

bool exists(const std::string &file) { return access(file.c_str(), R_OK) == 0; }

TEST(NetworkCapture, AParticipantsCaptureHoldsItsRtpsTrafficOnly) {
    if (!haveTshark()) {
        if (inCi()) {
            FAIL() << "tshark is not installed";
        }
        GTEST_SKIP() << "tshark is not installed";
    }
    DDS_DomainParticipant *before = participant(3);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(KLUV_Utility_enable_network_capture());
    {
        LogCapture log;
        EXPECT_FALSE(KLUV_Utility_enable_network_capture());
        EXPECT_TRUE(log.contains("network capture is already enabled"));
    }
    DDS_DomainParticipant *captured = participant(0);
    DDS_DomainParticipant *peer = participant(1);
    ASSERT_NE(captured, nullptr);
    ASSERT_NE(peer, nullptr);
    {
        LogCapture log;
        EXPECT_FALSE(KLUV_Utility_start_network_capture_for_participant(before, "/tmp/never.pcap"));
        EXPECT_TRUE(log.contains("Network capture must be enabled before creating the DomainParticipant"));
        EXPECT_FALSE(KLUV_Utility_pause_network_capture_for_participant(captured));
    }
    char directory[] = "/tmp/capture-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/participant.pcap";
    ASSERT_TRUE(KLUV_Utility_start_network_capture_for_participant(captured, file.c_str()));

    // Two messages in, one out; one more in while paused and one sent by
    // the other participants among themselves are not captured.
    MIGRtpsMessageReceiver *receiver = DDS_DomainParticipant_get_rtps_receiverI(captured);
    MIGRtpsReceiverCounters start{};
    MIGRtpsMessageReceiver_getCounters(receiver, &start);
    auto received = [&](std::uint64_t n) {
        return ddstest::waitFor(
            [&] {
                MIGRtpsReceiverCounters now{};
                MIGRtpsMessageReceiver_getCounters(receiver, &now);
                return now.datagrams >= start.datagrams + n;
            },
            std::chrono::seconds(5));
    };
    ASSERT_TRUE(sendRtps(peer, 0));
    ASSERT_TRUE(sendRtps(peer, 0));
    ASSERT_TRUE(received(2));
    ASSERT_TRUE(sendRtps(captured, 1));
    ASSERT_TRUE(sendRtps(peer, 3));
    ASSERT_TRUE(KLUV_Utility_pause_network_capture_for_participant(captured));
    ASSERT_TRUE(sendRtps(peer, 0));
    ASSERT_TRUE(received(3));
    ASSERT_TRUE(KLUV_Utility_resume_network_capture_for_participant(captured));
    ASSERT_TRUE(KLUV_Utility_stop_network_capture_for_participant(captured));

    // Every frame is RTPS (the participants' own traffic may add some);
    // the test's heartbeats are there exactly as sent and received.
    EXPECT_EQ(frames(file, ""), frames(file, "rtps")) << run(tsharkReading(file) + "2>&1");
    EXPECT_EQ(frames(file, "rtps.sm.wrEntityId == 0x000100c2"), 3) << run(tsharkReading(file) + "2>&1");
    EXPECT_EQ(frames(file, "_ws.malformed"), 0);

    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    for (DDS_DomainParticipant *p : {before, captured, peer}) {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(KLUV_Utility_disable_network_capture());
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    std::remove(file.c_str());
    rmdir(directory);
}

TEST(NetworkCapture, ParametersAreCopiedWhole) {
    KLUV_Utility_NetworkCaptureParams_t a;
    KLUV_Utility_NetworkCaptureParams_t_initialize(&a);
    EXPECT_EQ(a.traffic_mask, 3u);
    EXPECT_EQ(a.queue_size, 2097152);
    EXPECT_EQ(a.thread_settings.priority, DDS_THREAD_PRIORITY_DEFAULT);
    ASSERT_TRUE(DDS_StringSeq_addElement(&a.transports, "udpv4"));
    ASSERT_TRUE(DDS_StringSeq_addElement(&a.transports, "shmem"));
    a.content_mask = 7;
    KLUV_Utility_NetworkCaptureParams_t b;
    KLUV_Utility_NetworkCaptureParams_t_initialize(&b);
    ASSERT_EQ(KLUV_Utility_NetworkCaptureParams_t_copy(&b, &a), &b);
    KLUV_Utility_NetworkCaptureParams_t_finalize(&a);
    ASSERT_EQ(DDS_StringSeq_get_length(&b.transports), 2);
    EXPECT_STREQ(DDS_StringSeq_get(&b.transports, 1), "shmem");
    EXPECT_EQ(b.content_mask, 7u);
    EXPECT_EQ(KLUV_Utility_NetworkCaptureParams_t_copy(nullptr, &b), nullptr);
    KLUV_Utility_NetworkCaptureParams_t_finalize(&b);
}

// Capture of every participant: each writes its own file named after its
// GUID, a participant enabled while it runs starts at once, and the
// parameters given decide what is kept.
TEST(NetworkCapture, EveryParticipantCapturesIntoItsOwnFile) {
    if (!haveTshark()) {
        if (inCi()) {
            FAIL() << "tshark is not installed";
        }
        GTEST_SKIP() << "tshark is not installed";
    }
    {
        LogCapture log;
        EXPECT_FALSE(KLUV_Utility_start_network_capture("/tmp/never"));
        EXPECT_TRUE(log.contains("network capture must be enabled first"));
    }
    ASSERT_TRUE(KLUV_Utility_enable_network_capture());
    DDS_DomainParticipant *first = participant(0);
    DDS_DomainParticipant *second = participant(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(KLUV_Utility_stop_network_capture());  // never started: nothing to do

    KLUV_Utility_NetworkCaptureParams_t params;
    KLUV_Utility_NetworkCaptureParams_t_initialize(&params);
    {
        // Joined, the names do not fit the core's 126 characters.
        const std::string name(50, 't');
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(DDS_StringSeq_addElement(&params.transports, name.c_str()));
        }
        LogCapture log;
        EXPECT_FALSE(KLUV_Utility_set_default_network_capture_params(&params));
        EXPECT_TRUE(log.contains("from network capture parameters to property"));
        ASSERT_TRUE(DDS_StringSeq_set_length(&params.transports, 0));
    }
    params.traffic_mask = 2;  // inbound only
    char directory[] = "/tmp/capture-all-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string prefix = std::string(directory) + "/all";
    ASSERT_TRUE(KLUV_Utility_start_network_capture_w_params(prefix.c_str(), &params));
    KLUV_Utility_NetworkCaptureParams_t_finalize(&params);
    // A second start while it runs changes nothing.
    EXPECT_TRUE(KLUV_Utility_start_network_capture("/tmp/elsewhere"));

    const auto fileOf = [&](DDS_DomainParticipant *p) {
        return prefix + "_GUID-" + std::to_string(p->guid.instanceId);
    };
    char name[512];
    ASSERT_TRUE(KLUV_Utility_NetworkCapture_getFilename(name, sizeof(name), first));
    EXPECT_EQ(std::string(name), fileOf(first));
    EXPECT_TRUE(exists(fileOf(first)));
    EXPECT_TRUE(exists(fileOf(second)));
    // Enabled now, the third captures from its enable on.
    DDS_DomainParticipant *third = participant(2);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(exists(fileOf(third)));

    MIGRtpsMessageReceiver *receiver = DDS_DomainParticipant_get_rtps_receiverI(first);
    MIGRtpsReceiverCounters start{};
    MIGRtpsMessageReceiver_getCounters(receiver, &start);
    ASSERT_TRUE(sendRtps(second, 0));
    ASSERT_TRUE(sendRtps(third, 0));
    ddstest::waitFor(
        [&] {
            MIGRtpsReceiverCounters now{};
            MIGRtpsMessageReceiver_getCounters(receiver, &now);
            return now.datagrams >= start.datagrams + 2;
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(KLUV_Utility_pause_network_capture());
    EXPECT_TRUE(KLUV_Utility_resume_network_capture());
    EXPECT_TRUE(KLUV_Utility_stop_network_capture());

    // The receiver kept both heartbeats; the senders kept nothing they
    // sent, outbound traffic being left out.
    const std::string heartbeat = "rtps.sm.wrEntityId == 0x000100c2";
    EXPECT_EQ(frames(fileOf(first), heartbeat), 2) << run(tsharkReading(fileOf(first)) + "2>&1");
    EXPECT_EQ(frames(fileOf(second), heartbeat), 0);
    EXPECT_EQ(frames(fileOf(third), heartbeat), 0);
    for (DDS_DomainParticipant *p : {first, second, third}) {
        EXPECT_EQ(frames(fileOf(p), "_ws.malformed"), 0);
    }

    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    for (DDS_DomainParticipant *p : {first, second, third}) {
        std::remove(fileOf(p).c_str());
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(KLUV_Utility_disable_network_capture());
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    rmdir(directory);
}

}  // namespace
