#include "net/RemoteDataRoles.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/pres/Participant.h"
#include "core/pres/PsRemote.h"
#include "dds_c/dds_c.h"
#include "src/domain/DomainParticipantImpl.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string dir;
    DDS_DomainId_t domain = 0;
    DDS_Long locatorKind = 0;
    bool reliable = false;
    bool durable = false;
    int count = 0;
    int leaseMs = 0;  // 0: infinite
    int bigBytes = 0;  // a last sample of key "big" with a value this long
    DDS_LivelinessQosPolicyKind liveliness = DDS_AUTOMATIC_LIVELINESS_QOS;
};

std::string bigValue(int length) {
    std::string v(static_cast<std::size_t>(length), 'a');
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return v;
}

// What one side tells the other: its endpoint's GUID and locators.
struct Peer {
    MIGRtpsGuid guid{};
    std::vector<OVXNetioLocator> locators;
};

void writeFileAtomically(const std::string &path, const std::string &text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp);
        out << text;
    }
    std::rename(tmp.c_str(), path.c_str());
}

bool waitForFile(const std::string &path, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (access(path.c_str(), F_OK) != 0) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void publishSelf(const Options &o, const char *name, DDS_DomainParticipant *participant,
                 const DDS_InstanceHandle_t &handle) {
    MIGRtpsGuid guid{};
    OVXOsapiGuid_fromOctets(handle.key_hash.value, &guid);
    PRESLocatorQosPolicy unicast{}, metaUnicast{}, metaMulticast{};
    PRESParticipant_getLocators(DDS_DomainParticipant_get_presentation_participantI(participant), &unicast,
                                &metaUnicast, &metaMulticast);
    std::ostringstream text;
    text << guid.hostId << ' ' << guid.appId << ' ' << guid.instanceId << ' ' << guid.objectId << '\n';
    for (DDS_Long i = 0; i < unicast.count; ++i) {
        const OVXNetioLocator &l = unicast.locators[i];
        if (l.kind != o.locatorKind) {
            continue;
        }
        text << l.kind << ' ' << l.port;
        for (DDS_Octet a : l.address) {
            text << ' ' << static_cast<unsigned>(a);
        }
        text << '\n';
    }
    writeFileAtomically(o.dir + "/" + name, text.str());
}

bool readPeer(const Options &o, const char *name, Peer *peer) {
    const std::string path = o.dir + "/" + name;
    if (!waitForFile(path, 20000)) {
        return false;
    }
    std::ifstream in(path);
    in >> peer->guid.hostId >> peer->guid.appId >> peer->guid.instanceId >> peer->guid.objectId;
    for (;;) {
        OVXNetioLocator l{};
        unsigned port = 0;
        if (!(in >> l.kind >> port)) {
            break;
        }
        l.port = port;
        for (DDS_Octet &a : l.address) {
            unsigned v = 0;
            in >> v;
            a = static_cast<DDS_Octet>(v);
        }
        peer->locators.push_back(l);
    }
    return !peer->locators.empty();
}

OVXNtpTime leaseOf(const Options &o) {
    return {o.leaseMs / 1000, static_cast<DDS_UnsignedLong>((static_cast<std::uint64_t>(o.leaseMs % 1000) << 32) / 1000)};
}

// The announcement of the peer endpoint: the defaults of its kind, with the
// reliability and durability of the test.
bool assertPeer(const Options &o, DDS_DomainParticipant *participant, const Peer &peer, bool peerIsWriter) {
    const OVXNtpTime infinite{0x7fffffff, 0xffffffffu};
    PRESPsRemoteEndpointRecord record;
    record.isWriter = peerIsWriter;
    record.guid = peer.guid;
    record.topicName = "RemoteFruit";
    record.typeName = DDS_KeyedStringTypeSupport_get_type_name();
    record.durability.kind = o.durable ? 1 : 0;
    record.deadline = infinite;
    record.liveliness.lease_duration = o.leaseMs > 0 ? leaseOf(o) : infinite;
    record.liveliness.kind = peerIsWriter ? o.liveliness : DDS_AUTOMATIC_LIVELINESS_QOS;
    record.reliability.kind = o.reliable ? PRES_RELIABLE_RELIABILITY_QOS : PRES_BEST_EFFORT_RELIABILITY_QOS;
    record.reliability.max_blocking_time = {0, 429496730u};
    std::uint32_t reason = 0;
    return PRESPsService_assertRemoteEndpoint(DDS_DomainParticipant_get_ps_serviceI(participant), &reason, &record,
                                              peer.locators.data(), static_cast<DDS_Long>(peer.locators.size()),
                                              nullptr);
}

struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
};

bool openSide(const Options &o, Side *side) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // No peers and no multicast: the two sides meet only through the hook,
    // never by discovery on the wire.
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    side->participant = DDS_DomainParticipantFactory_create_participant(factory, o.domain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    if (side->participant == nullptr ||
        DDS_KeyedStringTypeSupport_register_type(side->participant, DDS_KeyedStringTypeSupport_get_type_name()) !=
            DDS_RETCODE_OK) {
        return false;
    }
    side->topic = DDS_DomainParticipant_create_topic(side->participant, "RemoteFruit",
                                                     DDS_KeyedStringTypeSupport_get_type_name(),
                                                     &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    return side->topic != nullptr;
}

void closeSide(Side *side) {
    if (side->participant != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(side->participant);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                        side->participant);
    }
    DDS_DomainParticipantFactory_finalize_instance();
}

void writeAll(const Options &o, DDS_KeyedStringDataWriter *writer) {
    int perKey[3] = {0, 0, 0};
    for (int i = 0; i < o.count; ++i) {
        const int k = i % 3;
        const std::string key = "k" + std::to_string(k);
        const std::string value = std::to_string(perKey[k]++);
        DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), value.c_str(), &DDS_HANDLE_NIL);
        // Paced, so that without reliability no receive queue overflows
        // (a shared-memory queue holds 64 messages).
        std::this_thread::sleep_for(std::chrono::microseconds(o.reliable ? 0 : 1000));
    }
    if (o.bigBytes > 0) {
        DDS_KeyedStringDataWriter_write_string_w_key(writer, "big", bigValue(o.bigBytes).c_str(), &DDS_HANDLE_NIL);
    }
    // An instance the reader never saw a sample of: only the serialized key
    // the dispose carries names it.
    DDS_KeyedStringDataWriter_register_instance_w_key(writer, "k9");
    DDS_KeyedStringDataWriter_dispose_w_key(writer, "k9", &DDS_HANDLE_NIL);
    DDS_KeyedStringDataWriter_dispose_w_key(writer, "k0", &DDS_HANDLE_NIL);
    DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "k1", &DDS_HANDLE_NIL);
}

int writerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        closeSide(&side);
        return 2;
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = o.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.durability.kind = o.durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    qos.protocol.serialize_key_with_dispose = DDS_BOOLEAN_TRUE;
    if (o.leaseMs > 0) {
        qos.liveliness.lease_duration = {o.leaseMs / 1000, static_cast<DDS_UnsignedLong>(o.leaseMs % 1000) * 1000000u};
        qos.liveliness.kind = o.liveliness;
    }
    DDS_DataWriter *dw = DDS_Publisher_create_datawriter(publisher, side.topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        closeSide(&side);
        return 3;
    }
    publishSelf(o, "writer", side.participant, DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(dw)));
    if (o.durable) {
        writeAll(o, writer);  // before any reader exists
    }
    Peer reader;
    if (!readPeer(o, "reader", &reader) || !assertPeer(o, side.participant, reader, false)) {
        closeSide(&side);
        return 4;
    }
    DDS_PublicationMatchedStatus matched;
    DDS_DataWriter_get_publication_matched_status(dw, &matched);
    std::printf("MATCHED %d\n", static_cast<int>(matched.current_count));
    std::fflush(stdout);
    if (!o.durable) {
        writeAll(o, writer);
    }
    if (o.leaseMs > 0 && o.liveliness != DDS_AUTOMATIC_LIVELINESS_QOS) {
        for (int i = 0; i < 12; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(o.leaseMs / 4));
            if (o.liveliness == DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS) {
                DDS_DomainParticipant_assert_liveliness(side.participant);
            } else {
                DDS_DataWriter_assert_liveliness(dw);
            }
        }
    }
    std::printf("STOPPED\n");
    std::fflush(stdout);
    waitForFile(o.dir + "/reader.done", 30000);
    closeSide(&side);
    return 0;
}

int readerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        closeSide(&side);
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = o.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.durability.kind = o.durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    DDS_DataReader *dr = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(side.topic),
                                                          &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    Peer writer;
    if (reader == nullptr || !readPeer(o, "writer", &writer) || !assertPeer(o, side.participant, writer, true)) {
        closeSide(&side);
        return 3;
    }
    DDS_SubscriptionMatchedStatus matched;
    DDS_DataReader_get_subscription_matched_status(dr, &matched);
    std::printf("MATCHED %d\n", static_cast<int>(matched.current_count));
    std::fflush(stdout);
    publishSelf(o, "reader", side.participant, DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(dr)));
    bool disposed = false;
    bool unregistered = false;
    // Ends with the dispose and the unregister, or (when those were lost)
    // once nothing more came for a while.
    const auto until = Clock::now() + std::chrono::seconds(20);
    auto lastArrival = Clock::time_point{};
    while (!(disposed && unregistered) && Clock::now() < until &&
           (lastArrival == Clock::time_point{} || Clock::now() - lastArrival < std::chrono::seconds(2))) {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        lastArrival = Clock::now();
        for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            const DDS_KeyedString *sample = DDS_KeyedStringSeq_get_reference(&data, i);
            if (info->valid_data && std::strcmp(sample->key, "big") == 0) {
                std::printf("BIG %d\n", sample->value == bigValue(o.bigBytes) ? 1 : 0);
                continue;
            }
            if (info->valid_data) {
                std::printf("GOT %s %s\n", sample->key, sample->value);
                continue;
            }
            char *key = DDS_String_alloc(16);
            DDS_KeyedStringDataReader_get_key_value_w_key(reader, key, &info->instance_handle);
            if (info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                disposed = disposed || std::strcmp(key, "k0") == 0;
                std::printf("DISPOSED %s\n", key);
            } else if (info->instance_state == DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
                unregistered = true;
                std::printf("UNREGISTERED %s\n", key);
            }
            DDS_String_free(key);
        }
        DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
        std::fflush(stdout);
    }
    if (o.leaseMs > 0) {
        // Then the writer's liveliness: alive until its lease runs out.
        DDS_LivelinessChangedStatus liveliness;
        DDS_DataReader_get_liveliness_changed_status(dr, &liveliness);
        std::printf("ALIVE %d\n", static_cast<int>(liveliness.alive_count));
        std::fflush(stdout);
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        while (liveliness.alive_count > 0 && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DDS_DataReader_get_liveliness_changed_status(dr, &liveliness);
        }
        std::printf("NOT_ALIVE %d %d\n", static_cast<int>(liveliness.alive_count),
                    static_cast<int>(liveliness.not_alive_count));
    }
    DDS_SampleLostStatus lost;
    DDS_DataReader_get_sample_lost_status(dr, &lost);
    std::printf("LOST %d\nEND\n", static_cast<int>(lost.total_count));
    std::fflush(stdout);
    writeFileAtomically(o.dir + "/reader.done", "done\n");
    closeSide(&side);
    return 0;
}

}  // namespace

int remoteDataRole(const std::string &role, int argc, char **argv) {
    if (role != "dds-writer" && role != "dds-reader") {
        return -1;
    }
    if (argc < 7) {
        return 2;
    }
    Options o;
    o.dir = argv[1];
    o.domain = std::atoi(argv[2]);
    o.locatorKind = std::strcmp(argv[3], "shmem") == 0 ? DDS_LOCATOR_KIND_SHMEM : DDS_LOCATOR_KIND_UDPv4;
    o.reliable = std::atoi(argv[4]) != 0;
    o.durable = std::atoi(argv[5]) != 0;
    o.count = std::atoi(argv[6]);
    o.leaseMs = argc > 7 ? std::atoi(argv[7]) : 0;
    o.bigBytes = argc > 8 ? std::atoi(argv[8]) : 0;
    const std::string liveliness = argc > 9 ? argv[9] : "automatic";
    o.liveliness = liveliness == "participant" ? DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS
                   : liveliness == "topic"     ? DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS
                                               : DDS_AUTOMATIC_LIVELINESS_QOS;
    return role == "dds-writer" ? writerRole(o) : readerRole(o);
}

}  // namespace nettest
