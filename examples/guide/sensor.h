/* What the guide's publisher, subscriber and builtin-topic reader share:
 * a participant made from the profile in USER_QOS_PROFILES.xml, and the
 * SensorReading type, read from sensor_types.xml and registered through
 * dynamic data, with its topic. Every program runs from the directory that
 * holds the two XML files. */
#ifndef GUIDE_SENSOR_H
#define GUIDE_SENSOR_H

#include <stdio.h>

#include "dds_c/dds_c.h"
#include "profile_file.h"

#define GUIDE_DOMAIN_ID 0
#define GUIDE_LIBRARY "GuideLibrary"
#define GUIDE_PROFILE "Sensors"
#define GUIDE_TYPE_NAME "SensorReading"
#define GUIDE_TOPIC_NAME "SensorReadings"
#define GUIDE_SAMPLE_COUNT 5

/* guide: open */
/* A participant with the profile's QoS and the given name, the type from
 * the XML file registered under its own name, and the topic. NULL (told on
 * stderr) when the participant cannot be made, *topic NULL when the type
 * or the topic cannot; guide_close cleans up either way. */
static DDS_DomainParticipant *guide_open(const char *who, DDS_DynamicDataTypeSupport **support, DDS_Topic **topic) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipant *participant = NULL;
    DDS_TypeCode *type;

    *support = NULL;
    *topic = NULL;
    if (!guide_add_profile_file(factory, "file://sensor_types.xml")) {
        fprintf(stderr, "%s: could not name the type file\n", who);
        return NULL;
    }
    DDS_DomainParticipantQos_initialize(&qos);
    if (DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory, &qos, GUIDE_LIBRARY, GUIDE_PROFILE) ==
            DDS_RETCODE_OK &&
        DDS_String_replace(&qos.participant_name.name, who) != NULL) {
        participant =
            DDS_DomainParticipantFactory_create_participant(factory, GUIDE_DOMAIN_ID, &qos, NULL, DDS_STATUS_MASK_NONE);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == NULL) {
        fprintf(stderr, "%s: could not create the participant\n", who);
        return NULL;
    }
    /* The type code belongs to the factory's documents: not deleted here. */
    type = DDS_DomainParticipantFactory_get_typecode_from_config(factory, GUIDE_TYPE_NAME);
    if (type != NULL) {
        *support = DDS_DynamicDataTypeSupport_new(type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    }
    if (*support == NULL ||
        DDS_DynamicDataTypeSupport_register_type(*support, participant, GUIDE_TYPE_NAME) != DDS_RETCODE_OK ||
        (*topic = DDS_DomainParticipant_create_topic(participant, GUIDE_TOPIC_NAME, GUIDE_TYPE_NAME,
                                                     &DDS_TOPIC_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE)) == NULL) {
        fprintf(stderr, "%s: could not register the type and create the topic\n", who);
    }
    return participant;
}
/* guide: end */

/* guide: close */
static void guide_close(DDS_DomainParticipant *participant, DDS_DynamicDataTypeSupport *support) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (participant != NULL) {
        DDS_DomainParticipant_delete_contained_entities(participant);
        if (support != NULL) {
            DDS_DynamicDataTypeSupport_unregister_type(support, participant, GUIDE_TYPE_NAME);
        }
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
    }
    if (support != NULL) {
        DDS_DynamicDataTypeSupport_delete(support);
    }
    DDS_DomainParticipantFactory_finalize_instance();
}
/* guide: end */

#endif
