/* Hello world across processes, the subscribing side: it prints every
 * string the publisher (hello_publisher) writes, as a wait-set wakes it, and
 * ends once it has them all. */
#include <stdio.h>

#include "hello_qos.h"

/* Runs one straight pass: open the participant and topic, create a reader, attach its status
   condition to a wait-set, then alternate waiting and taking until enough valid strings have been
   counted. The exit code is 0 only if that count is met exactly. */
int main(void) {
    DDS_Topic *topic = NULL;
    DDS_DomainParticipant *participant = hello_open("hello_subscriber", &topic);
    DDS_DataReaderQos qos;
    DDS_DataReader *reader = NULL;
    DDS_StatusCondition *data_available;
    DDS_WaitSet *waitset;
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq messages = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    /* Seconds and nanoseconds. The limit applies to each wait, so a slow but steady publisher can
       keep the loop going well past 20 seconds. */
    const DDS_Duration_t timeout = {20, 0};
    int received = 0;
    DDS_Long i;

    if (participant == NULL) {
        hello_close(participant);
        return 1;
    }
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0);
    if (subscriber != NULL && DDS_Subscriber_get_default_datareader_qos(subscriber, &qos) == DDS_RETCODE_OK) {
        /* The loop counts samples, so none may be dropped: reliable delivery resends lost ones,
           and keep-all stops newer strings from replacing those not yet taken. */
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &qos, NULL, 0);
    }
    DDS_DataReaderQos_finalize(&qos);
    waitset = DDS_WaitSet_new();
    /* A failed subscriber or QoS lookup also ends here, since reader then keeps its initial NULL. */
    if (reader == NULL || waitset == NULL) {
        fprintf(stderr, "hello_subscriber: could not create the reader\n");
        hello_close(participant);
        return 1;
    }
    /* Wake up whenever the reader has data. */
    data_available = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    /* Narrowing the mask keeps other status changes, such as a publisher being matched, from
       waking the wait. */
    DDS_StatusCondition_set_enabled_statuses(data_available, DDS_DATA_AVAILABLE_STATUS);
    DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)data_available);
    while (received < HELLO_SAMPLE_COUNT) {
        if (DDS_WaitSet_wait(waitset, &active, &timeout) != DDS_RETCODE_OK) {
            fprintf(stderr, "hello_subscriber: nothing arrived within the timeout\n");
            break;
        }
        /* Take what arrived; the samples stay on loan until returned. */
        if (DDS_StringDataReader_take(DDS_StringDataReader_narrow(reader), &messages, &infos, DDS_LENGTH_UNLIMITED,
                                      DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                      DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (i = 0; i < DDS_StringSeq_get_length(&messages); ++i) {
                /* A sample without valid data only reports an instance state change, for example
                   when the writer goes away, and has no string to print or count. */
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    printf("hello_subscriber: received \"%s\"\n", DDS_StringSeq_get(&messages, i));
                    ++received;
                }
            }
            fflush(stdout);
            /* The strings belong to the loan, so they are printed first; both sequences must be
               handed back before the next take reuses them. */
            DDS_StringDataReader_return_loan(DDS_StringDataReader_narrow(reader), &messages, &infos);
        }
    }
    /* The condition belongs to the reader, so it is detached while the reader still exists, before
       hello_close. */
    DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)data_available);
    DDS_WaitSet_delete(waitset);
    DDS_ConditionSeq_finalize(&active);
    hello_close(participant);
    return received == HELLO_SAMPLE_COUNT ? 0 : 1;
}
