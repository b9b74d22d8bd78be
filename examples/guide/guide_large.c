/* Samples of several megabytes between two processes: `guide_large read`
 * waits for three images, `guide_large write` sends them, each one after
 * the previous was acknowledged. Both take their QoS from large_data.xml;
 * run them from the directory that holds it. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "dds_c/dds_c.h"
#include "profile_file.h"

#define LARGE_LIBRARY "LargeDataLibrary"
#define LARGE_PROFILE "Images"
#define LARGE_TOPIC_NAME "Images"
#define LARGE_IMAGE_SIZE (4 * 1024 * 1024)
#define LARGE_IMAGE_COUNT 3

/* The byte at offset i of image n: every image differs from the others. */
static DDS_Octet image_byte(int n, DDS_Long i) { return (DDS_Octet)((i * 7 + n) & 0xff); }

/* Polls the writer's publication-matched status until a reader has
 * matched: at most 20 s. */
static int wait_for_reader(DDS_DataWriter *writer) {
    const struct timespec poll = {0, 10000000};
    DDS_PublicationMatchedStatus matched;
    int i;
    for (i = 0; i < 2000; ++i) {
        if (DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
            matched.current_count > 0) {
            return 1;
        }
        nanosleep(&poll, NULL);
    }
    return 0;
}

/* guide: large-write */
/* A large sample costs no more calls than a small one: the writer sends it
 * whole where the reader's transport takes it (shared memory with a ring
 * large enough), else in fragments. Waiting for the acknowledgment before
 * the next write keeps one image in flight, so a history of two never
 * replaces one the reader has not received. */
static int write_images(DDS_DataWriter *writer) {
    DDS_OctetsDataWriter *images = DDS_OctetsDataWriter_narrow(writer);
    DDS_Octets *image = DDS_OctetsTypeSupport_create_data_w_size(LARGE_IMAGE_SIZE);
    const DDS_Duration_t ack_timeout = {30, 0};
    int n;
    DDS_Long i;
    int ok = image != NULL;
    for (n = 0; ok && n < LARGE_IMAGE_COUNT; ++n) {
        for (i = 0; i < LARGE_IMAGE_SIZE; ++i) {
            image->value[i] = image_byte(n, i);
        }
        image->length = LARGE_IMAGE_SIZE;
        ok = DDS_OctetsDataWriter_write(images, image, &DDS_HANDLE_NIL) == DDS_RETCODE_OK &&
             DDS_DataWriter_wait_for_acknowledgments(writer, &ack_timeout) == DDS_RETCODE_OK;
    }
    if (image != NULL) {
        DDS_OctetsTypeSupport_delete_data(image);
    }
    return ok;
}
/* guide: end */

/* The index of the image the sample holds (-1: none of them). */
static int image_index(const DDS_Octets *image) {
    int n;
    DDS_Long i;
    if (image->length != LARGE_IMAGE_SIZE) {
        return -1;
    }
    for (n = 0; n < LARGE_IMAGE_COUNT; ++n) {
        for (i = 0; i < LARGE_IMAGE_SIZE && image->value[i] == image_byte(n, i); ++i) {
        }
        if (i == LARGE_IMAGE_SIZE) {
            return n;
        }
    }
    return -1;
}

/* Waits (20 s at most for each) until the reader has taken every image;
 * prints each one. */
static int read_images(DDS_DataReader *reader) {
    DDS_OctetsDataReader *images = DDS_OctetsDataReader_narrow(reader);
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {20, 0};
    int received = 0;
    int intact = 1;
    DDS_Long i;
    if (waitset == NULL) {
        return 0;
    }
    DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS);
    DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition);
    printf("guide_large: waiting for images\n");
    fflush(stdout);
    while (received < LARGE_IMAGE_COUNT && DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
        if (DDS_OctetsDataReader_take(images, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            continue;
        }
        for (i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
            const DDS_Octets *image = DDS_OctetsSeq_get_reference(&data, i);
            int n;
            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                continue;
            }
            n = image_index(image);
            intact = intact && n == received;
            printf("guide_large: image %d, %d bytes, %s\n", n + 1, (int)image->length,
                   n == received ? "intact" : "not the image expected");
            ++received;
        }
        DDS_OctetsDataReader_return_loan(images, &data, &infos);
        fflush(stdout);
    }
    DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition);
    DDS_ConditionSeq_finalize(&active);
    DDS_WaitSet_delete(waitset);
    return intact && received == LARGE_IMAGE_COUNT;
}

int main(int argc, char **argv) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int writing = argc == 2 && strcmp(argv[1], "write") == 0;
    DDS_DomainParticipant *participant = NULL;
    DDS_Topic *topic = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *reader = NULL;
    int ok = 0;

    if (argc != 2 || (!writing && strcmp(argv[1], "read") != 0)) {
        fprintf(stderr, "usage: guide_large read|write\n");
        return 2;
    }
    if (guide_add_profile_file(factory, "file://large_data.xml")) {
        participant = DDS_DomainParticipantFactory_create_participant_with_profile(
            factory, 0, LARGE_LIBRARY, LARGE_PROFILE, NULL, DDS_STATUS_MASK_NONE);
    }
    if (participant != NULL &&
        DDS_OctetsTypeSupport_register_type(participant, DDS_OctetsTypeSupport_get_type_name()) == DDS_RETCODE_OK) {
        topic = DDS_DomainParticipant_create_topic(participant, LARGE_TOPIC_NAME, DDS_OctetsTypeSupport_get_type_name(),
                                                   &DDS_TOPIC_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
    }
    if (topic != NULL && writing) {
        writer = DDS_DomainParticipant_create_datawriter_with_profile(participant, topic, LARGE_LIBRARY, LARGE_PROFILE,
                                                                      NULL, DDS_STATUS_MASK_NONE);
        ok = writer != NULL && wait_for_reader(writer) && write_images(writer);
        printf("guide_large: %s\n", ok ? "3 images written and acknowledged" : "the images were not acknowledged");
    } else if (topic != NULL) {
        reader = DDS_DomainParticipant_create_datareader_with_profile(participant, DDS_Topic_as_topicdescription(topic),
                                                                      LARGE_LIBRARY, LARGE_PROFILE, NULL,
                                                                      DDS_STATUS_MASK_NONE);
        ok = reader != NULL && read_images(reader);
    } else {
        fprintf(stderr, "guide_large: could not create the participant and its topic\n");
    }
    if (participant != NULL) {
        DDS_DomainParticipant_delete_contained_entities(participant);
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return ok ? 0 : 1;
}
