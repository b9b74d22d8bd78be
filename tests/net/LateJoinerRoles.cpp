/*
 * Runs either side of the late-joiner exchange as a process that reports its progress in printed
 * lines. Both sides open a participant on one transport and apply the same QoS through one helper.
 * The writer fills its history before it looks for a reader, then holds its second round back
 * until the go file appears. The reader takes in two phases that share one running count, last
 * index and output text. Each failed setup step closes the participant and returns a nonzero code
 * of its own role.
 */
#include "net/LateJoinerRoles.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/OctetsSamples.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

constexpr const char *kTopic = "LateJoinedOctets";
// Samples per round: the first round has indices 0 to 19, the second 20 to 39. The test's expected
// indices rest on this value.
constexpr int kRound = 20;

// A participant on one transport with the octets type and the topic;
// NULL when it cannot be made.
DDS_DomainParticipant *openSide(const char *domain, const char *kind, DDS_Topic **topic) {
    DDS_DomainParticipant *participant = openParticipant(std::atoi(domain), [kind](DDS_DomainParticipantQos &qos) {
        return discoverOnlyOver(&qos, kindFromName(kind));
    });
    *topic = octetsTopic(participant, kTopic);
    return participant;
}

// Takes the three policies one by one because writer and reader QoS are different types that both
// contain them.
void durable(DDS_ReliabilityQosPolicy &reliability, DDS_DurabilityQosPolicy &durability, DDS_HistoryQosPolicy &history,
             int depth) {
    reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    reliability.max_blocking_time = {30, 0};
    durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    history.depth = depth;
}

int writerRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    const int depth = std::atoi(argv[3]);
    // At least 4 octets, so that the 32-bit index fits even when the argument is smaller or not a
    // number.
    const std::size_t size = std::max<std::size_t>(std::strtoul(argv[4], nullptr, 10), 4);
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant = openSide(argv[1], argv[2], &topic);
    DDS_DataWriter *dw = nullptr;
    DDS_OctetsDataWriter *writer = octetsWriter(
        participant, topic,
        [depth](DDS_DataWriterQos &qos) { durable(qos.reliability, qos.durability, qos.history, depth); }, &dw);
    if (writer == nullptr) {
        closeParticipant(participant);
        return 2;
    }
    const auto writeRound = [&](int first) {
        return writeIndexedSamples(writer, first, kRound, [size](std::uint32_t) { return size; });
    };
    const DDS_Duration_t wait{60, 0};
    // Written before any wait for a match, so the reader can get these samples only from the
    // writer's history, which keeps the last depth of them.
    if (!writeRound(0)) {
        closeParticipant(participant);
        return 3;
    }
    say("WRITTEN");
    if (!awaitMatched(dw)) {
        closeParticipant(participant);
        return 4;
    }
    say("MATCHED");
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    // Writing on earlier could replace stored samples in the KEEP_LAST history before the reader
    // took them.
    awaitFile((std::string(argv[5]) + "/go").c_str());
    if (!writeRound(kRound)) {
        closeParticipant(participant);
        return 5;
    }
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    awaitFile((std::string(argv[5]) + "/done").c_str());
    closeParticipant(participant);
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    const int depth = std::atoi(argv[3]);
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant = openSide(argv[1], argv[2], &topic);
    DDS_DataReader *dr = nullptr;
    DDS_OctetsDataReader *reader = octetsReader(
        participant, topic,
        [depth](DDS_DataReaderQos &qos) { durable(qos.reliability, qos.durability, qos.history, depth); }, &dr);
    // The null check comes first, so no match is awaited on a reader that was not made.
    if (reader == nullptr || !awaitMatched(dr)) {
        closeParticipant(participant);
        return 2;
    }
    say("MATCHED");
    std::string got;
    std::uint32_t last = 0;
    int count = 0;
    // Takes whatever is there, then asks whether it is enough, until it is or 30 s pass. A timeout
    // is not reported here: the printed line just shows fewer indices, which the test then
    // compares.
    const auto takeUntil = [&](const std::function<bool()> &enough) {
        ddstest::waitFor(
            [&] {
                count += takeIndexed(reader, [&](std::uint32_t index, const DDS_Octets &) {
                    last = index;
                    got += " " + std::to_string(last);
                });
                return enough();
            },
            std::chrono::seconds(30));
    };
    takeUntil([&] { return count >= depth; });
    // The exchange empties the text, so LIVE lists only what was taken after this point.
    say("STORED" + std::exchange(got, ""));
    // Waits for index 39 rather than a count, since KEEP_LAST may replace live samples before they
    // are taken.
    takeUntil([&] { return last == 2 * kRound - 1; });
    say("LIVE" + got);
    awaitFile((std::string(argv[5]) + "/done").c_str());
    closeParticipant(participant);
    return 0;
}

}  // namespace

int lateJoinerRole(const std::string &role, int argc, char **argv) {
    return runRole({{"lj-writer", writerRole}, {"lj-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest
