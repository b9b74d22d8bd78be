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

/* The XML documents the factory reads after USER_QOS_PROFILES.xml. */
#ifndef GUIDE_PROFILE_FILES
#define GUIDE_PROFILE_FILES "file://sensor_types.xml"
#endif

/* guide: open */
/* A participant with the QoS of library::profile and the given name, the
 * type from the XML file registered under its own name, and the topic. NULL
 * (told on stderr) when the participant cannot be made, *topic NULL when
 * the type or the topic cannot; guide_close cleans up either way. */
static inline DDS_DomainParticipant *guide_open_with_profile(const char *who, const char *library, const char *profile,
                                                             DDS_DynamicDataTypeSupport **support, DDS_Topic **topic) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipant *participant = NULL;
    DDS_TypeCode *type;

    *support = NULL;
    *topic = NULL;
    if (!guide_add_profile_file(factory, GUIDE_PROFILE_FILES)) {
        fprintf(stderr, "%s: could not name the type file\n", who);
        return NULL;
    }
    DDS_DomainParticipantQos_initialize(&qos);
    if (DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory, &qos, library, profile) ==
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

/* The participant of the profile the guide's programs share. */
static inline DDS_DomainParticipant *guide_open(const char *who, DDS_DynamicDataTypeSupport **support,
                                                DDS_Topic **topic) {
    return guide_open_with_profile(who, GUIDE_LIBRARY, GUIDE_PROFILE, support, topic);
}

/* Sets the three members of a reading and writes it. */
static inline int guide_write_reading(DDS_DataWriter *writer, DDS_DynamicData *sample, int sensor, double value) {
    return DDS_DynamicData_set_long(sample, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, sensor) ==
               DDS_RETCODE_OK &&
           DDS_DynamicData_set_double(sample, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, value) ==
               DDS_RETCODE_OK &&
           DDS_DynamicData_set_string(sample, "unit", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "Celsius") ==
               DDS_RETCODE_OK &&
           DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(writer), sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
}

/* Takes what the reader holds (only what condition selects, when not NULL)
 * and prints the readings on one line after label; the number printed. */
static inline int guide_take_readings(DDS_DataReader *reader, DDS_ReadCondition *condition, const char *label) {
    DDS_DynamicDataReader *readings = DDS_DynamicDataReader_narrow(reader);
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Long sensor, i;
    DDS_Double value;
    int count = 0;
    DDS_ReturnCode_t rc =
        condition != NULL
            ? DDS_DynamicDataReader_take_w_condition(readings, &data, &infos, DDS_LENGTH_UNLIMITED, condition)
            : DDS_DynamicDataReader_take(readings, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    printf("%s:", label);
    for (i = 0; rc == DDS_RETCODE_OK && i < DDS_DynamicDataSeq_get_length(&data); ++i) {
        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data &&
            DDS_DynamicData_get_long(DDS_DynamicDataSeq_get_reference(&data, i), &sensor, "sensor_id",
                                     DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) == DDS_RETCODE_OK &&
            DDS_DynamicData_get_double(DDS_DynamicDataSeq_get_reference(&data, i), &value, "value",
                                       DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) == DDS_RETCODE_OK) {
            printf(" %d:%.1f", (int)sensor, value);
            ++count;
        }
    }
    printf("\n");
    if (rc == DDS_RETCODE_OK) {
        DDS_DynamicDataReader_return_loan(readings, &data, &infos);
    }
    return count;
}

/* guide: close */
static inline void guide_close(DDS_DomainParticipant *participant, DDS_DynamicDataTypeSupport *support) {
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
