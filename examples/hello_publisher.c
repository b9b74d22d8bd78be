/* Hello world across processes, the publishing side: it waits for a
 * subscriber (hello_subscriber) to be discovered, writes a few strings
 * reliably, waits until they are acknowledged, and ends. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <time.h>

#include "hello_qos.h"

int main(void) {
    DDS_Topic *topic = NULL;
    /* A participant is returned only if its topic was created as well, so the NULL check below
       covers both. */
    DDS_DomainParticipant *participant = hello_open("hello_publisher", &topic);
    DDS_DataWriterQos qos;
    DDS_DataWriter *writer = NULL;
    DDS_PublicationMatchedStatus matched;
    const struct timespec poll = {0, 10000000};
    const DDS_Duration_t ack_timeout = {10, 0};
    char text[64];
    /* Stays 1 on every path except the one where all samples were written and acknowledged. */
    int i, result = 1;

    if (participant == NULL) {
        /* Even without a participant this finalizes the factory instance. */
        hello_close(participant);
        return 1;
    }
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0);
    /* Starts from the publisher's defaults, so only reliability and history differ from them. */
    if (publisher != NULL && DDS_Publisher_get_default_datawriter_qos(publisher, &qos) == DDS_RETCODE_OK) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        /* Keeps each sample until it is acknowledged; with a short keep-last history, a quick
           burst could replace samples not yet delivered. */
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, NULL, 0);
    }
    DDS_DataWriterQos_finalize(&qos);
    if (writer == NULL) {
        fprintf(stderr, "hello_publisher: could not create the writer\n");
        hello_close(participant);
        return 1;
    }
    /* Discovery finds the subscriber's reader; 20 s at most. */
    for (i = 0; i < 2000; ++i) {
        /* Polled every 10 ms; the last status read also decides below whether a subscriber was
           found. */
        DDS_DataWriter_get_publication_matched_status(writer, &matched);
        if (matched.current_count > 0) {
            break;
        }
        nanosleep(&poll, NULL);
    }
    if (matched.current_count == 0) {
        fprintf(stderr, "hello_publisher: no subscriber was discovered\n");
    } else {
        printf("hello_publisher: subscriber discovered\n");
        /* A complete run leaves i at 6, one past the count of 5, while a failed write breaks out
           with i at 5 or less. The tests after the loop use this to tell the two apart. */
        for (i = 1; i <= HELLO_SAMPLE_COUNT; ++i) {
            snprintf(text, sizeof text, "Hello, world #%d", i);
            if (DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), text, &DDS_HANDLE_NIL) !=
                DDS_RETCODE_OK) {
                fprintf(stderr, "hello_publisher: write failed\n");
                break;
            }
            printf("hello_publisher: wrote \"%s\"\n", text);
        }
        fflush(stdout);
        /* Waits before hello_close deletes the writer, since samples still unacknowledged would be
           lost with it. */
        if (i > HELLO_SAMPLE_COUNT && DDS_DataWriter_wait_for_acknowledgments(writer, &ack_timeout) == DDS_RETCODE_OK) {
            result = 0;
        } else if (i > HELLO_SAMPLE_COUNT) {
            fprintf(stderr, "hello_publisher: the subscriber did not acknowledge in time\n");
        }
    }
    hello_close(participant);
    return result;
}
