/*
 * Provides the writing peer that a test starts and follows through its printed lines.
 * sampleStatusRole passes the role name to runRole, whose table leads to writerRole. That function
 * matches, writes, waits for acknowledgments and then for the readers to leave, strictly in this
 * order. Exit codes 1 to 4 tell which setup step failed.
 */
#include "net/SampleStatusRoles.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "dds_c/dds_c.h"
#include "net/FlowControlRoles.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const int readers = std::atoi(argv[3]);
    const int count = std::atoi(argv[4]);
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), "udpv4");
    if (participant == nullptr) {
        return 2;
    }
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(
        participant, argv[2], DDS_KeyedStringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *dw = newWriter(publisher, topic, [&](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        closeKeyedStringParticipant(participant);
        return 3;
    }
    // Writing waits for the expected number of readers, so that no sample precedes one of them.
    if (!awaitMatched(dw, readers)) {
        closeKeyedStringParticipant(participant);
        return 4;
    }
    for (int i = 0; i < count; ++i) {
        const std::string key = "k" + std::to_string(i % 3);
        DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), std::to_string(i).c_str(), &DDS_HANDLE_NIL);
    }
    // Printed before the wait, so a test can act while samples are still unacknowledged, as with a
    // full reader.
    say("WROTE");
    const DDS_Duration_t wait{30, 0};
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    // Closing earlier would take the writer away from readers still using it.
    awaitUnmatched(dw, std::chrono::seconds(30));
    closeKeyedStringParticipant(participant);
    return 0;
}

}  // namespace

int sampleStatusRole(const std::string &role, int argc, char **argv) {
    return runRole({{"ss-writer", writerRole}}, role, argc, argv);
}

}  // namespace nettest
