// Network capture of one participant: what its transports send and receive
// goes into a pcap file that tshark reads as RTPS, and nothing else does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/netio/Configurator.h"
#include "core/rtps/MessageReceiver.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_utility.h"
#include "src/domain/DomainParticipantImpl.h"
#include "support/LogCapture.h"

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
    const MIGRtpsHeader header{MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, 0x0101, MIGRtpsGuid_prefix(from->guid)};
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
    return OVXNetioConfigurator_send(from->configurator.netio_configurator, &to, &buffer, 1, nullptr);
}

std::string run(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), pipe) != nullptr) {
            out += line;
        }
        pclose(pipe);
    }
    return out;
}

TEST(NetworkCapture, AParticipantsCaptureHoldsItsRtpsTrafficOnly) {
    if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
        if (const char *ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") {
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
        for (int i = 0; i < 500; ++i) {
            MIGRtpsReceiverCounters now{};
            MIGRtpsMessageReceiver_getCounters(receiver, &now);
            if (now.datagrams >= start.datagrams + n) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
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
    const auto count = [&](const std::string &filter) {
        return std::stoi(run("tshark -r " + file + (filter.empty() ? "" : " -Y '" + filter + "'") + " 2>/dev/null | wc -l"));
    };
    EXPECT_EQ(count(""), count("rtps")) << run("tshark -r " + file + " 2>&1");
    EXPECT_EQ(count("rtps.sm.wrEntityId == 0x000100c2"), 3) << run("tshark -r " + file + " 2>&1");
    EXPECT_EQ(count("_ws.malformed"), 0);

    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    for (DDS_DomainParticipant *p : {before, captured, peer}) {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(KLUV_Utility_disable_network_capture());
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    std::remove(file.c_str());
    rmdir(directory);
}

}  // namespace
