// The participant the participant_datagram and reader_datagram targets
// feed: a fixed GUID (so that captured datagrams addressed to it still are),
// discovery, a keyed string or keyed octets topic, a reliable writer holding
// a few samples (one of them larger than a datagram) and a reliable reader.
// Made through the public interface as an application would; only the
// transport differs between the fuzz run (a sink that sends nowhere) and the
// capture of its seeds (UDP).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/netio/TransportPlugin.h"
#include "core/osapi/Guid.h"
#include "dds_c/dds_c.h"
#include "fuzz/FuzzSupport.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/runtime/DomainParticipantGlobals.h"

namespace fuzzparticipant {

constexpr DDS_UnsignedLong kHostId = 0x0a0b0c0du;
constexpr DDS_UnsignedLong kAppId = 0x01020304u;
constexpr DDS_UnsignedLong kInstanceId = 0x11223344u;
constexpr const char *kTopic = "FuzzedFruit";

// The topic's type; the keyed string is participant_datagram's.
enum class TopicType { KEYED_STRING, KEYED_OCTETS };

struct Participant {
    TopicType type = TopicType::KEYED_STRING;
    DDS_DomainParticipant *participant = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
};

// A transport of the UDPv4 class that takes every datagram and sends it
// nowhere: whatever a hostile announcement names as its locators, nothing
// leaves the process. It receives nothing either; the target hands the
// datagrams to the participant's receiver itself.
struct SinkTransport {
    OVXNetioTransportPlugin base;

    static const char *name(OVXNetioTransportPlugin *) { return "sink"; }
    static bool addresses(OVXNetioTransportPlugin *, DDS_Octet (*out)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long max,
                          DDS_Long *count, REDAWorker *) {
        if (max > 0) {
            std::memset(out[0], 0, KLUV_TRANSPORT_ADDRESS_LENGTH);
            out[0][12] = 127;
            out[0][15] = 1;
        }
        *count = 1;
        return true;
    }
    static bool listener(OVXNetioTransportPlugin *, const OVXNetioTransportListener *, REDAWorker *) { return true; }
    static void destroy(OVXNetioTransportPlugin *self, REDAWorker *) { delete reinterpret_cast<SinkTransport *>(self); }
    static bool send(OVXNetioTransportPlugin *, const OVXNetioLocator *, const OVXNetioBuffer *, DDS_Long,
                     REDAWorker *) {
        return true;
    }

    static OVXNetioTransportPlugin *make() {
        auto *sink = new SinkTransport{};
        sink->base.property = {1, 32};  // the UDPv4 class
        sink->base.messageSizeMax = 1400;
        sink->base.flags = OVX_NETIO_TRANSPORT_MULTICAST;
        sink->base.getClassName = name;
        sink->base.getReceiveAddresses = addresses;
        sink->base.registerListener = listener;
        sink->base.deletePlugin = destroy;
        sink->base.send = send;
        return &sink->base;
    }
};

inline bool registerSink(DDS_DomainParticipant *participant) {
    DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_ensure_length(&aliases, 1, 1);
    *DDS_StringSeq_get_reference(&aliases, 0) = DDS_String_dup("sink");
    const DDS_Octet network[KLUV_TRANSPORT_ADDRESS_LENGTH] = {};
    const KLUV_Transport_Handle handle =
        KLUV_Transport_Support_register_transport(participant, SinkTransport::make(), &aliases, network);
    DDS_StringSeq_finalize(&aliases);
    return !KLUV_Transport_Handle_is_nil(&handle);
}

// sink: the sink transport alone; otherwise UDPv4 alone (the capture runs
// in a private network namespace). A peer (instance != kInstanceId) gets the
// same endpoints under another GUID. beforeEnable, when given, sees the
// participant before it is enabled.
inline bool open(Participant *out, bool sink, DDS_UnsignedLong instance = kInstanceId,
                 void (*beforeEnable)(DDS_DomainParticipant *) = nullptr,
                 TopicType topicType = TopicType::KEYED_STRING) {
    out->type = topicType;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantFactoryQos factoryQos;
    DDS_DomainParticipantFactoryQos_initialize(&factoryQos);
    DDS_DomainParticipantFactory_get_qos(factory, &factoryQos);
    factoryQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipantFactory_set_qos(factory, &factoryQos);
    DDS_DomainParticipantFactoryQos_finalize(&factoryQos);

    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.wire_protocol.rtps_host_id = kHostId;
    qos.wire_protocol.rtps_app_id = kAppId;
    qos.wire_protocol.rtps_instance_id = instance;
    qos.transport_builtin.mask = sink ? DDS_TRANSPORTBUILTIN_MASK_NONE : DDS_TRANSPORTBUILTIN_UDPv4;
    // The sink's datagram size, so that the large sample goes in fragments.
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.message_size_max",
                                             "1400", DDS_BOOLEAN_FALSE);
    DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1);
    char **peer = DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0);
    DDS_String_free(*peer);
    *peer = DDS_String_dup("127.0.0.1");
    out->participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    if (out->participant == nullptr || (sink && !registerSink(out->participant))) {
        return false;
    }
    const bool octets = topicType == TopicType::KEYED_OCTETS;
    const char *type = octets ? DDS_KeyedOctetsTypeSupport_get_type_name() : DDS_KeyedStringTypeSupport_get_type_name();
    if ((octets ? DDS_KeyedOctetsTypeSupport_register_type(out->participant, type)
                : DDS_KeyedStringTypeSupport_register_type(out->participant, type)) != DDS_RETCODE_OK) {
        return false;
    }
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(out->participant, kTopic, type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(out->participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(out->participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    if (topic == nullptr || publisher == nullptr || subscriber == nullptr) {
        return false;
    }
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &wqos);
    wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wqos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    wqos.history.depth = 4;
    out->writer = DDS_Publisher_create_datawriter(publisher, topic, &wqos, nullptr, 0);
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos rqos;
    DDS_DataReaderQos_initialize(&rqos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &rqos);
    rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rqos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    rqos.history.depth = 4;
    out->reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &rqos, nullptr, 0);
    DDS_DataReaderQos_finalize(&rqos);
    if (beforeEnable != nullptr) {
        beforeEnable(out->participant);
    }
    if (out->writer == nullptr || out->reader == nullptr ||
        DDS_Entity_enable(DDS_DomainParticipant_as_entity(out->participant)) != DDS_RETCODE_OK) {
        return false;
    }
    const std::string large(4000, 'x');
    for (const char *value : {"apple", "pear", large.c_str()}) {
        const DDS_ReturnCode_t rc =
            octets ? DDS_KeyedOctetsDataWriter_write_octets_w_key(
                         DDS_KeyedOctetsDataWriter_narrow(out->writer), "k", reinterpret_cast<const DDS_Octet *>(value),
                         static_cast<DDS_Long>(std::strlen(value)), &DDS_HANDLE_NIL)
                   : DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(out->writer), "k",
                                                                  value, &DDS_HANDLE_NIL);
        if (rc != DDS_RETCODE_OK) {
            return false;
        }
    }
    return true;
}

// Where the datagrams of an input start: at offset 0 and at every later
// "RTPS".
inline std::vector<std::size_t> datagramStarts(const std::uint8_t *data, std::size_t size) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, "RTPS", 4) == 0) {
            starts.push_back(i);
        }
    }
    return starts;
}

// Hands each datagram of the input to the participant's receiver, as its
// receive threads would, from 127.0.0.1:7412; afterEach runs after each.
template <class AfterEach>
void feed(const Participant &p, const std::uint8_t *data, std::size_t size, AfterEach afterEach) {
    MIGRtpsMessageReceiver *receiver = DDS_DomainParticipant_get_rtps_receiverI(p.participant);
    OVXNetioLocator source{};
    source.kind = 1;
    source.address[12] = 127;
    source.address[15] = 1;
    source.port = 7412;
    const std::vector<std::size_t> starts = datagramStarts(data, size);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : size;
        // A copy of its own, so that reading past a datagram's end shows.
        const std::vector<std::uint8_t> datagram(data + starts[i], data + end);
        if (!datagram.empty()) {
            MIGRtpsMessageReceiver_receive(receiver, datagram.data(), datagram.size(), &source);
            afterEach();
        }
    }
}

// Drops every remote participant an input made known, as a lease expiry
// would, so that each input starts from the same state.
inline void forgetRemoteParticipants(DDS_DomainParticipant *participant) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
        REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(participant->globals);
        DISCPluginManager *manager = DDS_DomainParticipant_get_discovery_plugin_managerI(participant);
        for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
            MIGRtpsGuid guid{};
            OVXOsapiGuid_fromOctets(DDS_InstanceHandleSeq_get_reference(&handles, i)->key_hash.value, &guid);
            DISCPluginManager_removeWireParticipant(manager, &guid, worker);
        }
    }
    DDS_InstanceHandleSeq_finalize(&handles);
}

inline void close(Participant *p) {
    if (p->participant != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(p->participant);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p->participant);
        *p = Participant{};
    }
    DDS_DomainParticipantFactory_finalize_instance();
}

// The participant of a fuzz run on the sink, made at the first input and
// deleted at exit: whatever the inputs left, it must still go cleanly.
inline const Participant &local(TopicType type) {
    static Participant made;
    static const bool opened = [type] {
        fuzzsupport::quiet();
        if (!open(&made, true, kInstanceId, nullptr, type)) {
            std::abort();  // the fixture itself is broken
        }
        // On a thread of its own: at exit this thread's own thread-local
        // state is gone already.
        std::atexit([] { std::thread([] { close(&made); }).join(); });
        return true;
    }();
    (void)opened;
    return made;
}

// Takes what the reader holds, so that its cache does not fill.
inline void drain(const Participant &p) {
    DDS_KeyedStringDataReader *reader = DDS_KeyedStringDataReader_narrow(p.reader);
    for (int round = 0; round < 16; ++round) {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            return;
        }
        DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
    }
}

}  // namespace fuzzparticipant
