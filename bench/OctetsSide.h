// What our side of the benchmarks run as processes share: a clock, the
// lines they print, a participant of the builtin octets type, and a take
// on loan.
#pragma once

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dds_c/dds_c.h"

namespace benchside {

inline long long monoNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A line to the driver, at once.
inline void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// A participant of domain 0 (the default QoS; UDPv4 alone with udpv4) with
// the octets type registered; NULL when either fails.
inline DDS_DomainParticipant *openOctetsParticipant(bool udpv4) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos pq;
    DDS_DomainParticipantQos_initialize(&pq);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &pq);
    if (udpv4) {
        pq.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    }
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &pq, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&pq);
    if (participant != nullptr &&
        DDS_OctetsTypeSupport_register_type(participant, DDS_OctetsTypeSupport_get_type_name()) != DDS_RETCODE_OK) {
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
        return nullptr;
    }
    return participant;
}

// That participant, with a publisher and a subscriber.
struct OctetsParticipant {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;

    bool open(bool udpv4) {
        participant = openOctetsParticipant(udpv4);
        if (participant == nullptr) {
            return false;
        }
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        return publisher != nullptr && subscriber != nullptr;
    }

    DDS_Topic *topic(const std::string &name) {
        return DDS_DomainParticipant_create_topic(participant, name.c_str(), DDS_OctetsTypeSupport_get_type_name(),
                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }

    void close() {
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
            participant = nullptr;
        }
    }
};

// Takes what there is on loan; the valid samples taken.
inline int take(DDS_OctetsDataReader *r) {
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_OctetsDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                  DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    int valid = 0;
    for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
        valid += DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data ? 1 : 0;
    }
    DDS_OctetsDataReader_return_loan(r, &data, &infos);
    return valid;
}

}  // namespace benchside
