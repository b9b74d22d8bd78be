/* The publishing side of the guide's two processes: it waits until a
 * subscriber's reader matches its writer, writes a few readings of two
 * sensors, waits until they are acknowledged, and ends. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <time.h>

#include "sensor.h"

/* guide: wait-for-match */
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
/* guide: end */

int main(void) {
    DDS_DynamicDataTypeSupport *support = NULL;
    DDS_Topic *topic = NULL;
    DDS_DomainParticipant *participant = guide_open("guide_publisher", &support, &topic);
    DDS_Publisher *publisher = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DynamicData *sample = NULL;
    const DDS_Duration_t ack_timeout = {10, 0};
    int i, result = 1;

    if (topic != NULL) {
        publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
    }
    /* guide: write */
    if (publisher != NULL) {
        writer = DDS_Publisher_create_datawriter_with_profile(publisher, topic, GUIDE_LIBRARY, GUIDE_PROFILE, NULL,
                                                              DDS_STATUS_MASK_NONE);
    }
    if (writer != NULL) {
        sample = DDS_DynamicDataTypeSupport_create_data(support);
    }
    if (sample != NULL && wait_for_reader(writer)) {
        printf("guide_publisher: a subscriber matched\n");
        for (i = 0; i < GUIDE_SAMPLE_COUNT; ++i) {
            /* Two sensors, 1 and 2: two instances of the keyed type. */
            if (DDS_DynamicData_set_long(sample, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 1 + i % 2) !=
                    DDS_RETCODE_OK ||
                DDS_DynamicData_set_double(sample, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 20.5 + i) !=
                    DDS_RETCODE_OK ||
                DDS_DynamicData_set_string(sample, "unit", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "Celsius") !=
                    DDS_RETCODE_OK ||
                DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(writer), sample, &DDS_HANDLE_NIL) !=
                    DDS_RETCODE_OK) {
                fprintf(stderr, "guide_publisher: write failed\n");
                break;
            }
        }
        /* Reliable delivery: wait until the reader has every sample. */
        if (i == GUIDE_SAMPLE_COUNT &&
            DDS_DataWriter_wait_for_acknowledgments(writer, &ack_timeout) == DDS_RETCODE_OK) {
            printf("guide_publisher: %d readings written and acknowledged\n", GUIDE_SAMPLE_COUNT);
            result = 0;
        }
    }
    /* guide: end */
    if (result != 0) {
        fprintf(stderr, "guide_publisher: no subscriber matched, or the readings were not acknowledged\n");
    }
    fflush(stdout);
    if (sample != NULL) {
        DDS_DynamicDataTypeSupport_delete_data(support, sample);
    }
    guide_close(participant, support);
    return result;
}
