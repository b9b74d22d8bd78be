/*
 * Runs the two sides of a reliable octet stream, one role per process, and reports progress as
 * printed lines and an exit code. Both sides open a UDP-only participant on the same topic, wait
 * for a match and say so. The writer then holds its samples until the go file exists, while the
 * reader already polls and tallies the indexes it takes. Each side closes its participant before
 * returning once it has one, and the reader lingers for the done file so that the writer can still
 * finish its acknowledgment wait.
 */
#include "net/RepairRoles.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/OctetsSamples.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

constexpr const char *kTopic = "RepairUnderLoss";
constexpr std::size_t kSampleSize = 64;

// A UDP-only participant with the octets type registered and its topic;
// NULL when it cannot be made.
DDS_DomainParticipant *openOctetsParticipant(DDS_DomainId_t domain, DDS_Topic **topic) {
    DDS_DomainParticipant *participant =
        openParticipant(domain, [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
    *topic = octetsTopic(participant, kTopic);
    return participant;
}

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const int count = std::atoi(argv[2]);
    const char *go = argv[3];
    const long periodMs = std::atol(argv[4]);
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant = openOctetsParticipant(std::atoi(argv[1]), &topic);
    if (participant == nullptr) {
        return 2;
    }
    DDS_DataWriter *dw = nullptr;
    const int depth = argc > 5 ? std::atoi(argv[5]) : 0;
    DDS_OctetsDataWriter *writer = octetsWriter(
        participant, topic,
        [&](DDS_DataWriterQos &qos) {
            reliableKeepAll(qos, 60);
            // Runs after reliableKeepAll so that it overrides the history set there; a depth of 0,
            // or none given, leaves that history as it is.
            if (depth > 0) {
                qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                qos.history.depth = depth;
            }
            // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 s and 500,000,000 ns.
            // All three periods get the same value, so no periodic heartbeat runs at a faster rate
            // of its own.
            const DDS_Duration_t period{static_cast<DDS_Long>(periodMs / 1000),
                                        static_cast<DDS_UnsignedLong>(periodMs % 1000 * 1000000)};
            qos.protocol.rtps_reliable_writer.heartbeat_period = period;
            qos.protocol.rtps_reliable_writer.fast_heartbeat_period = period;
            qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = period;
        },
        &dw);
    if (writer == nullptr || !awaitMatched(dw)) {
        closeParticipant(participant);
        return 3;
    }
    say("MATCHED");
    if (!awaitFile(go, std::chrono::seconds(30))) {
        closeParticipant(participant);
        return 4;
    }
    writeIndexedSamples(writer, 0, count, [](std::uint32_t) { return kSampleSize; });
    const DDS_Duration_t wait{90, 0};
    // Prints the return code, 0 being success. A timeout after 90 s still exits with 0, so only
    // this line tells the two apart.
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    closeParticipant(participant);
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const int count = std::atoi(argv[2]);
    const int patienceMs = std::atoi(argv[3]);
    const char *done = argv[4];
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant = openOctetsParticipant(std::atoi(argv[1]), &topic);
    if (participant == nullptr) {
        return 2;
    }
    DDS_DataReader *dr = nullptr;
    DDS_OctetsDataReader *reader = octetsReader(
        participant, topic, [](DDS_DataReaderQos &qos) { reliableKeepAll(qos); }, &dr);
    if (reader == nullptr || !awaitMatched(dr)) {
        closeParticipant(participant);
        return 3;
    }
    say("MATCHED");
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    int got = 0, ordered = 0, duplicates = 0;
    std::int64_t previous = -1;
    ddstest::waitFor(
        [&] {
            // Counts repeats too, so duplicates can bring got to count before every index has
            // come.
            got += takeIndexed(reader, [&](std::uint32_t index, const DDS_Octets &) {
                // Starting previous at -1 makes index 0 count as ordered. Indexes 0, 1, 3, 2 give
                // 2: neither 3 after 1 nor 2 after 3 follows directly. The 64-bit type holds both
                // -1 and every index.
                ordered += static_cast<std::int64_t>(index) == previous + 1 ? 1 : 0;
                previous = index;
                if (index < seen.size() && seen[index]) {
                    ++duplicates;
                } else if (index < seen.size()) {
                    seen[index] = true;
                }
            });
            return got >= count;
        },
        std::chrono::milliseconds(patienceMs));
    say("GOT " + std::to_string(got) + " ORDERED " + std::to_string(ordered) + " DUPLICATES " +
        std::to_string(duplicates));
    // Stays until told (the writer was acknowledged by then): gone at
    // once, its last answer and its leaving could both be lost to the drops
    // still in place, and the writer would wait for it until its lease ran
    // out.
    awaitFile(done);
    closeParticipant(participant);
    return 0;
}

}  // namespace

int repairRole(const std::string &role, int argc, char **argv) {
    return runRole({{"rep-writer", writerRole}, {"rep-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest
