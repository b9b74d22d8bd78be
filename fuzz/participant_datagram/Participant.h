// The participant the participant_datagram target feeds: a fixed GUID (so
// that captured datagrams addressed to it still are), discovery, a keyed
// string topic, a reliable writer holding a few samples (one of them larger
// than a datagram) and a reliable reader. Made through the public interface
// as an application would; only the transport differs between the fuzz run
// (a sink that sends nowhere) and the capture of its seeds (UDP).
#pragma once

#include <cstring>
#include <string>

#include "core/netio/TransportPlugin.h"
#include "dds_c/dds_c.h"

namespace fuzzparticipant {

constexpr DDS_UnsignedLong kHostId = 0x0a0b0c0du;
constexpr DDS_UnsignedLong kAppId = 0x01020304u;
constexpr DDS_UnsignedLong kInstanceId = 0x11223344u;
constexpr const char *kTopic = "FuzzedFruit";

struct Participant {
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
                 void (*beforeEnable)(DDS_DomainParticipant *) = nullptr) {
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
    const char *type = DDS_KeyedStringTypeSupport_get_type_name();
    if (DDS_KeyedStringTypeSupport_register_type(out->participant, type) != DDS_RETCODE_OK) {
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
    DDS_KeyedStringDataWriter *writer = DDS_KeyedStringDataWriter_narrow(out->writer);
    const std::string large(4000, 'x');
    for (const char *value : {"apple", "pear", large.c_str()}) {
        if (DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", value, &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            return false;
        }
    }
    return true;
}

inline void close(Participant *p) {
    if (p->participant != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(p->participant);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p->participant);
        *p = Participant{};
    }
    DDS_DomainParticipantFactory_finalize_instance();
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
