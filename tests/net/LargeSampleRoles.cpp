/*
 * Child-process roles that send large octet samples from one writer to one or more readers and
 * print how many came and how many were intact. largeSampleRole passes the arguments on to
 * writerRole or readerRole, and both open their participant with openSide. Each side works out a
 * sample's size from its index and its own size list, so both must be given the same list. With a
 * pace directory, the reader leaves a file per sample taken and the writer waits for it before
 * sending the next.
 */
#include "net/LargeSampleRoles.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/OctetsSamples.h"

namespace nettest {

namespace {

constexpr const char *kTopic = "LargeSamples";

// "100,200" gives 100 and 200. Both roles refuse an empty result, because they later take an index
// modulo the number of sizes.
std::vector<std::size_t> sizesOf(const char *list) {
    std::vector<std::size_t> sizes;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        sizes.push_back(std::strtoul(item.c_str(), nullptr, 10));
    }
    return sizes;
}

// A participant on the given builtin transports, found through shared
// memory and loopback alone, with the octets topic; NULL when it cannot be
// made.
DDS_DomainParticipant *openSide(DDS_DomainId_t domain, DDS_UnsignedLong mask, DDS_Topic **topic) {
    std::string peers;
    if ((mask & DDS_TRANSPORTBUILTIN_SHMEM) != 0) {
        peers = "builtin.shmem://";
    }
    // The comma goes in only when shared memory was listed first.
    if ((mask & DDS_TRANSPORTBUILTIN_UDPv4) != 0) {
        peers += std::string(peers.empty() ? "" : ",") + "builtin.udpv4://127.0.0.1";
    }
    DDS_DomainParticipant *participant = openParticipant(domain, [&](DDS_DomainParticipantQos &qos) {
        qos.transport_builtin.mask = mask;
        return setStringList(&qos.discovery.initial_peers, peers.c_str()) &&
               setStringList(&qos.discovery.multicast_receive_addresses, "");
    });
    *topic = octetsTopic(participant, kTopic);
    return participant;
}

// Both sides build the name here and so agree on it: index 3 gives "taken-3" in the pace
// directory.
std::string takenFile(const char *paceDir, int index) {
    return std::string(paceDir) + "/taken-" + std::to_string(index);
}

// Returns 1 for too few arguments, 2 without a participant or sizes, and 3 without a writer or the
// expected number of matched readers.
int writerRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    const int readers = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    const std::vector<std::size_t> sizes = sizesOf(argv[4]);
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant =
        openSide(std::atoi(argv[1]), DDS_TRANSPORTBUILTIN_SHMEM | DDS_TRANSPORTBUILTIN_UDPv4, &topic);
    if (participant == nullptr || sizes.empty()) {
        closeParticipant(participant);
        return 2;
    }
    DDS_DataWriter *dw = nullptr;
    DDS_OctetsDataWriter *writer = octetsWriter(
        participant, topic, [](DDS_DataWriterQos &qos) { reliableKeepAll(qos, 30); }, &dw);
    if (writer == nullptr || !awaitMatched(dw, readers)) {
        closeParticipant(participant);
        return 3;
    }
    say("MATCHED");
    // Sizes repeat in turn: with two of them, samples 0, 2 and 4 get the first and 1, 3 and 5 the
    // second.
    const auto sizeOf = [&](std::uint32_t index) { return sizes[index % sizes.size()]; };
    if (argc < 7) {
        writeIndexedSamples(writer, 0, count, sizeOf);
    }
    // Runs only with a pace directory, when the burst above was skipped. A sample not reported as
    // taken delays the next by 5 s at most, while a failed write ends the loop.
    for (int i = 0; argc >= 7 && i < count && writeIndexedSamples(writer, i, 1, sizeOf); ++i) {
        awaitFile(takenFile(argv[6], i).c_str(), std::chrono::seconds(5));
    }
    const DDS_Duration_t wait{30, 0};
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    awaitFile(argv[5]);
    closeParticipant(participant);
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 7) {
        return 1;
    }
    const bool shmem = std::strcmp(argv[2], "shmem") == 0;
    const int count = std::atoi(argv[3]);
    const std::vector<std::size_t> sizes = sizesOf(argv[4]);
    const bool capture = std::strcmp(argv[5], "-") != 0;
    const char *paceDir = argc >= 8 ? argv[7] : nullptr;
    // Capture is enabled before the participant exists and started before the reader is made, so
    // that it is running when the first sample arrives.
    if (capture && !KLUV_Utility_enable_network_capture()) {
        return 2;
    }
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant =
        openSide(std::atoi(argv[1]), shmem ? DDS_TRANSPORTBUILTIN_SHMEM : DDS_TRANSPORTBUILTIN_UDPv4, &topic);
    if (participant == nullptr || sizes.empty() ||
        (capture && !KLUV_Utility_start_network_capture_for_participant(participant, argv[5]))) {
        closeParticipant(participant);
        return 2;
    }
    DDS_DataReader *dr = nullptr;
    DDS_OctetsDataReader *reader = octetsReader(
        participant, topic,
        [&](DDS_DataReaderQos &qos) {
            // A paced reader keeps the QoS as it was handed in, without the reliable keep-all
            // settings.
            if (paceDir == nullptr) {
                reliableKeepAll(qos);
            }
        },
        &dr);
    if (reader == nullptr || !awaitMatched(dr)) {
        closeParticipant(participant);
        return 3;
    }
    say("MATCHED");
    const IntactCount counted = takeIntact(
        reader, count, [&](std::uint32_t index) { return sizes[index % sizes.size()]; }, std::chrono::seconds(30),
        [&](std::uint32_t index) {
            if (paceDir != nullptr) {
                // The temporary stream closes at the end of the statement; the writer waits for
                // the file by name and does not need its content.
                std::ofstream(takenFile(paceDir, static_cast<int>(index))) << "taken\n";
            }
        });
    // Stopped before the GOT line, so nothing after the counted samples goes into the capture.
    if (capture) {
        KLUV_Utility_stop_network_capture_for_participant(participant);
    }
    say("GOT " + std::to_string(counted.got) + " INTACT " + std::to_string(counted.intact));
    // Stays until told: gone at once, its last acknowledgment could be
    // lost and the writer would wait for it.
    awaitFile(argv[6]);
    closeParticipant(participant);
    return 0;
}

}  // namespace

int largeSampleRole(const std::string &role, int argc, char **argv) {
    return runRole({{"big-writer", writerRole}, {"big-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest
