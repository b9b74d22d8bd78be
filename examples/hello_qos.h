/* The participant both hello programs use: discovery and data over the
 * loopback interface and shared memory only, so that the demo never sends
 * to a real network interface. The two processes find each other through
 * their initial peers (no multicast). */
#ifndef HELLO_QOS_H
#define HELLO_QOS_H

#include <stdio.h>

#include "dds_c/dds_c.h"

#define HELLO_DOMAIN_ID 0
#define HELLO_SAMPLE_COUNT 5
#define HELLO_TOPIC_NAME "HelloWorld"

/* A participant confined to loopback, with the builtin string type and the
 * hello topic; NULL (told on stderr) when that cannot be made. */
static DDS_DomainParticipant *hello_open(const char *who, DDS_Topic **topic) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipant *participant = NULL;
    const char *type_name = DDS_StringTypeSupport_get_type_name();

    DDS_DomainParticipantQos_initialize(&qos);
    if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK &&
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "127.0.0.1", DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
        DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1,builtin.shmem://",
                                            ',') == DDS_RETCODE_OK &&
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0)) {
        participant = DDS_DomainParticipantFactory_create_participant(factory, HELLO_DOMAIN_ID, &qos, NULL, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == NULL || DDS_StringTypeSupport_register_type(participant, type_name) != DDS_RETCODE_OK ||
        (*topic = DDS_DomainParticipant_create_topic(participant, HELLO_TOPIC_NAME, type_name, &DDS_TOPIC_QOS_DEFAULT,
                                                     NULL, 0)) == NULL) {
        fprintf(stderr, "%s: could not create the participant and its topic\n", who);
        return NULL;
    }
    return participant;
}

static void hello_close(DDS_DomainParticipant *participant) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (participant != NULL) {
        DDS_DomainParticipant_delete_contained_entities(participant);
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
    }
    DDS_DomainParticipantFactory_finalize_instance();
}

#endif
