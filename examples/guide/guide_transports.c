/* The guide's exchange over one transport only:
 *
 *   guide_transports shmem read|write   shared memory only, set in code
 *   guide_transports udp read|write     UDP only, the UdpOnly profile of
 *                                       transports.xml
 *
 * The reading side prints the readings it takes and ends once it has
 * GUIDE_SAMPLE_COUNT; the writing side waits for a reader first. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <string.h>
#include <time.h>

/* Has to come before sensor.h, which falls back to sensor_types.xml alone when the macro is not
   yet defined. guide_add_profile_file splits the value at the comma into two documents. */
#define GUIDE_PROFILE_FILES "file://sensor_types.xml,file://transports.xml"
#include "sensor.h"

/* A participant of the Sensors profile that uses shared memory only. */
static DDS_DomainParticipant *open_shmem_only(DDS_DynamicDataTypeSupport **support, DDS_Topic **topic) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipant *participant = NULL;
    DDS_TypeCode *type = NULL;
    *support = NULL;
    *topic = NULL;
    /* Initialized ahead of the condition, so that the finalize below is valid even when adding the
       profile files fails and the QoS is never loaded. */
    DDS_DomainParticipantQos_initialize(&qos);
    /* guide: transport-mask */
    /* Only the builtin transports of the mask: DDS_TRANSPORTBUILTIN_UDPv4,
     * DDS_TRANSPORTBUILTIN_SHMEM (together the default), ..._UDPv6. */
    if (guide_add_profile_file(factory, GUIDE_PROFILE_FILES) &&
        DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory, &qos, GUIDE_LIBRARY, GUIDE_PROFILE) ==
            DDS_RETCODE_OK) {
        /* Replaces the mask loaded from the profile; it must be set before the participant is
           created from this QoS. */
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_SHMEM;
        participant =
            DDS_DomainParticipantFactory_create_participant(factory, GUIDE_DOMAIN_ID, &qos, NULL, DDS_STATUS_MASK_NONE);
    }
    /* guide: end */
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant != NULL) {
        /* Without a participant the type stays NULL, and so do *support and *topic: each later
           step runs only when the one before it succeeded. */
        type = DDS_DomainParticipantFactory_get_typecode_from_config(factory, GUIDE_TYPE_NAME);
    }
    if (type != NULL) {
        *support = DDS_DynamicDataTypeSupport_new(type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    }
    if (*support != NULL &&
        DDS_DynamicDataTypeSupport_register_type(*support, participant, GUIDE_TYPE_NAME) == DDS_RETCODE_OK) {
        *topic = DDS_DomainParticipant_create_topic(participant, GUIDE_TOPIC_NAME, GUIDE_TYPE_NAME,
                                                    &DDS_TOPIC_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
    }
    /* May be non-NULL while *topic is NULL. The caller tests the topic before using the
       participant, and hands participant and support to guide_close in either case. */
    return participant;
}

/* Takes readings as they arrive until GUIDE_SAMPLE_COUNT did (20 s at
 * most for each). */
static int read_all(DDS_DataReader *reader) {
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {20, 0};
    int received = 0;
    if (waitset == NULL) {
        return 0;
    }
    /* Limits the wake-ups to arriving data; other status changes of the reader would otherwise end
       the wait too. */
    DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS);
    DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition);
    printf("guide_transports: waiting for readings\n");
    fflush(stdout);
    /* The timeout starts anew with each wait. A wait that times out or fails ends the loop with
       received below the count. */
    while (received < GUIDE_SAMPLE_COUNT && DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
        /* One wake-up can bring several readings, or none when the samples carry no valid data; in
           that case the loop simply waits again. */
        received += guide_take_readings(reader, NULL, "guide_transports: took");
        fflush(stdout);
    }
    /* The condition belongs to the reader, which lives on until guide_close, so it is detached
       here and not deleted. */
    DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition);
    DDS_WaitSet_delete(waitset);
    DDS_ConditionSeq_finalize(&active);
    return received == GUIDE_SAMPLE_COUNT;
}

/* Writes GUIDE_SAMPLE_COUNT readings once a reader matched; waits for them
 * to be acknowledged. */
static int write_all(DDS_DataWriter *writer, DDS_DynamicData *sample) {
    /* 10,000,000 ns is 10 ms, so the 2000 rounds below wait for about 20 s at most. */
    const struct timespec poll = {0, 10000000};
    const DDS_Duration_t ack_timeout = {10, 0};
    DDS_PublicationMatchedStatus matched;
    int i;
    for (i = 0; i < 2000; ++i) {
        if (DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
            matched.current_count > 0) {
            break;
        }
        nanosleep(&poll, NULL);
    }
    /* The loop condition does the writing, hence the empty body. Sensors alternate 1, 2, 1, 2, 1
       with the values 20.5 to 24.5; a failed write stops the loop with i below the count. */
    for (i = 0; i < GUIDE_SAMPLE_COUNT && guide_write_reading(writer, sample, 1 + i % 2, 20.5 + i); ++i) {
    }
    /* After a failed write the wait for acknowledgments is skipped and 0 is returned. */
    return i == GUIDE_SAMPLE_COUNT && DDS_DataWriter_wait_for_acknowledgments(writer, &ack_timeout) == DDS_RETCODE_OK;
}

int main(int argc, char **argv) {
    /* Any first argument but "shmem", or none, selects UDP; likewise any second argument but
       "write" selects reading. */
    const int shmem = argc > 1 && strcmp(argv[1], "shmem") == 0;
    const int writing = argc > 2 && strcmp(argv[2], "write") == 0;
    DDS_DynamicDataTypeSupport *support = NULL;
    DDS_Topic *topic = NULL;
    /* Only the participant's QoS differs between the transports: the writer and the reader below
       take theirs from the Sensors profile both times. */
    DDS_DomainParticipant *participant =
        shmem ? open_shmem_only(&support, &topic)
              : guide_open_with_profile("guide_transports", "TransportGuide", "UdpOnly", &support, &topic);
    DDS_DynamicData *sample = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *reader = NULL;
    int ok = 0;

    /* A topic implies that the participant and the support exist too, so neither is tested again
       here. */
    if (topic != NULL && writing) {
        writer = DDS_DomainParticipant_create_datawriter_with_profile(participant, topic, GUIDE_LIBRARY, GUIDE_PROFILE,
                                                                      NULL, DDS_STATUS_MASK_NONE);
        sample = DDS_DynamicDataTypeSupport_create_data(support);
        ok = writer != NULL && sample != NULL && write_all(writer, sample);
        printf("guide_transports: %s\n", ok ? "written and acknowledged" : "not acknowledged");
    } else if (topic != NULL) {
        reader = DDS_DomainParticipant_create_datareader_with_profile(participant, DDS_Topic_as_topicdescription(topic),
                                                                      GUIDE_LIBRARY, GUIDE_PROFILE, NULL,
                                                                      DDS_STATUS_MASK_NONE);
        ok = reader != NULL && read_all(reader);
    }
    /* The sample came from the support, so it is given back before guide_close deletes the
       support. */
    if (sample != NULL) {
        DDS_DynamicDataTypeSupport_delete_data(support, sample);
    }
    /* Copes with a NULL participant or support, and deletes the reader or writer along with the
       participant's other entities. */
    guide_close(participant, support);
    return ok ? 0 : 1;
}
