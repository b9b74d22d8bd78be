#include "net/LargeSampleRoles.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

constexpr const char *kTopic = "LargeSamples";

std::vector<std::size_t> sizesOf(const char *list) {
    std::vector<std::size_t> sizes;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        sizes.push_back(std::strtoul(item.c_str(), nullptr, 10));
    }
    return sizes;
}

// Sample index: its index, then octets of a pattern of its own.
std::vector<DDS_Octet> sampleOf(std::uint32_t index, std::size_t size) {
    std::vector<DDS_Octet> bytes(size);
    for (std::size_t k = 0; k < size; ++k) {
        bytes[k] = static_cast<DDS_Octet>((k * 7 + index * 13) & 0xff);
    }
    std::memcpy(bytes.data(), &index, sizeof index);
    return bytes;
}

// A participant on the given builtin transports, found through shared
// memory and loopback alone, with the octets type and the topic; NULL when
// it cannot be made.
DDS_DomainParticipant *openParticipant(DDS_DomainId_t domain, DDS_UnsignedLong mask, DDS_Topic **topic) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = mask;
    std::string peers;
    if ((mask & DDS_TRANSPORTBUILTIN_SHMEM) != 0) {
        peers = "builtin.shmem://";
    }
    if ((mask & DDS_TRANSPORTBUILTIN_UDPv4) != 0) {
        peers += std::string(peers.empty() ? "" : ",") + "builtin.udpv4://127.0.0.1";
    }
    const bool ok =
        DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, peers.c_str(), ',') == DDS_RETCODE_OK &&
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0) != DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant =
        ok ? DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0) : nullptr;
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == nullptr) {
        return nullptr;
    }
    *topic = DDS_OctetsTypeSupport_register_type(participant, DDS_OctetsTypeSupport_get_type_name()) == DDS_RETCODE_OK
                 ? DDS_DomainParticipant_create_topic(participant, kTopic, DDS_OctetsTypeSupport_get_type_name(),
                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)
                 : nullptr;
    return participant;
}

void closeParticipant(DDS_DomainParticipant *participant) {
    if (participant != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(participant);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
    }
    DDS_DomainParticipantFactory_finalize_instance();
}

void awaitFile(const char *path) {
    struct stat info {};
    ddstest::waitFor([&] { return stat(path, &info) == 0; }, std::chrono::seconds(60));
}

int writerRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    const int readers = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    const std::vector<std::size_t> sizes = sizesOf(argv[4]);
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant =
        openParticipant(std::atoi(argv[1]), DDS_TRANSPORTBUILTIN_SHMEM | DDS_TRANSPORTBUILTIN_UDPv4, &topic);
    if (participant == nullptr || sizes.empty()) {
        closeParticipant(participant);
        return 2;
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *dw = newWriter(publisher, topic, [](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {30, 0};
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(dw);
    if (writer == nullptr || !awaitMatched(dw, readers)) {
        closeParticipant(participant);
        return 3;
    }
    say("MATCHED");
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        std::vector<DDS_Octet> payload = sampleOf(index, sizes[index % sizes.size()]);
        DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
        if (DDS_OctetsDataWriter_write(writer, &sample, &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            say("WRITE FAILED " + std::to_string(i));
            break;
        }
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
    if (!KLUV_Utility_enable_network_capture()) {
        return 2;
    }
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant = openParticipant(
        std::atoi(argv[1]), shmem ? DDS_TRANSPORTBUILTIN_SHMEM : DDS_TRANSPORTBUILTIN_UDPv4, &topic);
    if (participant == nullptr || sizes.empty() ||
        !KLUV_Utility_start_network_capture_for_participant(participant, argv[5])) {
        closeParticipant(participant);
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *dr = newReader(subscriber, topic, [](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(dr);
    if (reader == nullptr || !awaitMatched(dr)) {
        closeParticipant(participant);
        return 3;
    }
    say("MATCHED");
    int got = 0;
    int intact = 0;
    ddstest::waitFor([&] {
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
                const DDS_Octets *s = DDS_OctetsSeq_get_reference(&data, i);
                if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data || s->length < 4) {
                    continue;
                }
                ++got;
                std::uint32_t index = 0;
                std::memcpy(&index, s->value, sizeof index);
                const std::vector<DDS_Octet> expected = sampleOf(index, sizes[index % sizes.size()]);
                intact += static_cast<std::size_t>(s->length) == expected.size() &&
                                  std::memcmp(s->value, expected.data(), expected.size()) == 0
                              ? 1
                              : 0;
            }
            DDS_OctetsDataReader_return_loan(reader, &data, &infos);
        }
        return got >= count;
    }, std::chrono::seconds(30));
    KLUV_Utility_stop_network_capture_for_participant(participant);
    say("GOT " + std::to_string(got) + " INTACT " + std::to_string(intact));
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
