// The builtin traffic between participants of two processes, as tshark
// reads it off the namespace's loopback: the participants' liveliness
// endpoints (participant-message DATA, HEARTBEAT and ACKNACK) are reached
// on the peer's metatraffic port, never on a port of its user endpoints,
// and a participant that announces itself again with the same content
// announces the same change (the same sequence number).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"
#include "support/HeadAccess.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

// The peer role "builtin-peer" (BuiltinTopicsNet.h) reads this topic.
constexpr const char *kTopic = "BuiltinNetShapes";

DDS_DomainParticipant *makeParticipant(DDS_DomainId_t domain) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_DomainParticipant *p = nullptr;
    if (DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',') ==
            DDS_RETCODE_OK &&
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0)) {
        p = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

// The lines of a tshark reading of file as RTPS (whatever the sender's
// ephemeral port): the frames filter selects, the fields given.
std::vector<std::string> frames(const std::string &file, const std::string &filter, const std::string &fields) {
    std::istringstream out(run(tsharkReading(file) + "-Y '" + filter + "' -T fields -E separator=/t" + fields));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string hexPrefix(const MIGRtpsGuid &guid) {
    char text[32];
    std::snprintf(text, sizeof text, "%08x%08x%08x", guid.hostId, guid.appId, guid.instanceId);
    return text;
}

TEST(BuiltinTrafficWire, LivelinessGoesToMetatrafficAndRepeatedAnnouncementsKeepTheirNumber) {
    if (!haveTshark()) {
        if (const char *ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") {
            FAIL() << "tshark is not installed";
        }
        GTEST_SKIP() << "tshark is not installed";
    }
    const DDS_DomainId_t domain = static_cast<DDS_DomainId_t>(1 + getpid() % 200);
    char directory[] = "/tmp/builtin-wire-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/wire.pcap";
    Capture capture(file, "udp");
    ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();

    DDS_DomainParticipant *a = makeParticipant(domain);
    ASSERT_NE(a, nullptr);
    const std::string ownPrefix = hexPrefix(ddstest::headOf(a)->guid);
    ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(a, DDS_KeyedStringTypeSupport_get_type_name()), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(a, kTopic, DDS_KeyedStringTypeSupport_get_type_name(),
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    DDS_DomainParticipant_get_default_datawriter_qos(a, &wq);
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // An idle writer with a lease: only the liveliness messages keep it alive.
    wq.liveliness.kind = DDS_AUTOMATIC_LIVELINESS_QOS;
    wq.liveliness.lease_duration = DDS_Duration_t{1, 0};
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(a, topic, &wq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriterQos_finalize(&wq);
    ASSERT_NE(writer, nullptr);

    Child peer = spawnChild("builtin-peer", {std::to_string(domain)});
    ASSERT_GT(peer.pid, 0);
    ASSERT_EQ(lineStarting(peer, "READY", 20000), "READY");
    ASSERT_TRUE(ddstest::waitFor(
        [&] {
            DDS_PublicationMatchedStatus status{};
            return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                   status.current_count > 0;
        },
        std::chrono::seconds(20)));
    // A few leases: liveliness messages go a few times per lease, and the
    // participants announce themselves again meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    for (const char *step : {"CHANGED", "WRITER_GONE", "GONE"}) {
        ASSERT_EQ(kill(peer.pid, SIGUSR1), 0);
        ASSERT_EQ(lineStarting(peer, step, 20000), step);
    }
    EXPECT_EQ(peer.wait(20000), 0);
    capture.stop();

    // Everything of the liveliness endpoints, both ways, went to a
    // participant's metatraffic unicast port (7410 + 250 domain + 2 index),
    // and the automatic messages were among it.
    std::set<unsigned> metatraffic;
    for (unsigned index = 0; index < 8; ++index) {
        metatraffic.insert(7410u + 250u * static_cast<unsigned>(domain) + 2u * index);
    }
    const std::string liveliness = "rtps.sm.wrEntityId == 0x000200c2 || rtps.sm.rdEntityId == 0x000200c7";
    const std::vector<std::string> ports = frames(file, liveliness, " -e udp.dstport");
    EXPECT_FALSE(ports.empty()) << run(tsharkReading(file));
    for (const std::string &port : ports) {
        EXPECT_EQ(metatraffic.count(static_cast<unsigned>(std::stoul(port))), 1u) << "to port " << port;
    }
    EXPECT_FALSE(frames(file, "rtps.sm.id == 0x15 && rtps.sm.wrEntityId == 0x000200c2", " -e frame.number").empty());

    // Our participant's announcements, repeated to the group of peers and
    // to the participant it discovered, all carry one sequence number (the
    // frame's first: an answer shares its datagram with other submessages).
    std::map<std::string, int> numbers;
    int announcements = 0;
    for (const std::string &line : frames(file, "rtps.sm.id == 0x15 && rtps.sm.wrEntityId == 0x000100c2",
                                          " -e rtps.guidPrefix.src -e rtps.sm.seqNumber -E occurrence=f")) {
        std::string prefix = line.substr(0, line.find('\t'));
        prefix.erase(std::remove(prefix.begin(), prefix.end(), ':'), prefix.end());
        if (prefix == ownPrefix) {
            ++numbers[line.substr(line.find('\t') + 1)];
            ++announcements;
        }
    }
    EXPECT_GE(announcements, 3);
    EXPECT_EQ(numbers.size(), 1u) << run(tsharkReading(file) + "-Y 'rtps.sm.wrEntityId == 0x000100c2'");

    DDS_DomainParticipant_delete_contained_entities(a);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), a),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    std::remove(file.c_str());
    rmdir(directory);
}

}  // namespace

}  // namespace nettest
