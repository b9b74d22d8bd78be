#include "net/ListenerRoles.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/FlowControlRoles.h"
#include "net/NetTestSupport.h"

namespace nettest {

namespace {

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const int leaseMs = std::atoi(argv[4]);
    DDS_DomainParticipant *participant =
        openParticipant(std::atoi(argv[1]), [leaseMs](DDS_DomainParticipantQos &qos) {
            if (leaseMs > 0) {
                setParticipantLease(&qos, leaseMs);
            }
            return discoverOnlyOver(&qos, Kind::UDPV4);
        });
    DDS_Topic *topic = participant != nullptr ? keyedStringTopic(participant, argv[2]) : nullptr;
    DDS_Publisher *publisher =
        topic != nullptr ? DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataWriter *dw = newWriter(publisher, topic, [](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        closeParticipant(participant);
        return 2;
    }
    say("READY");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const std::string key = "k" + std::to_string(i % 3);
        DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), std::to_string(i).c_str(), &DDS_HANDLE_NIL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    say("DONE");
    closeParticipant(participant);
    return 0;
}

}  // namespace

int listenerRole(const std::string &role, int argc, char **argv) {
    return runRole({{"ls-writer", writerRole}}, role, argc, argv);
}

}  // namespace nettest
