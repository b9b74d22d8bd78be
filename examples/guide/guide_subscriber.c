/* The subscribing side of the guide's two processes: a wait-set wakes it
 * when its reader has data; it prints every reading it takes and ends once
 * it has them all. */
#include <stdio.h>

#include "sensor.h"

/* guide: print */
/* Prints one reading; the string the reader gives is the caller's to free. */
static void print_reading(const DDS_DynamicData *reading) {
    DDS_Long sensor = 0;
    DDS_Double value = 0;
    char *unit = NULL;
    DDS_DynamicData_get_long(reading, &sensor, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
    DDS_DynamicData_get_double(reading, &value, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
    DDS_DynamicData_get_string(reading, &unit, NULL, "unit", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
    printf("guide_subscriber: sensor %d: %.1f %s\n", (int)sensor, value, unit != NULL ? unit : "?");
    DDS_String_free(unit);
}
/* guide: end */

int main(void) {
    DDS_DynamicDataTypeSupport *support = NULL;
    DDS_Topic *topic = NULL;
    DDS_DomainParticipant *participant = guide_open("guide_subscriber", &support, &topic);
    DDS_Subscriber *subscriber = NULL;
    DDS_DataReader *reader = NULL;
    DDS_WaitSet *waitset = NULL;
    DDS_StatusCondition *condition = NULL;
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_DynamicDataSeq readings = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {20, 0};
    int received = 0;
    DDS_Long i;

    if (topic != NULL) {
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL,
                                                             DDS_STATUS_MASK_NONE);
    }
    if (subscriber != NULL) {
        reader = DDS_Subscriber_create_datareader_with_profile(
            subscriber, DDS_Topic_as_topicdescription(topic), GUIDE_LIBRARY, GUIDE_PROFILE, NULL, DDS_STATUS_MASK_NONE);
    }
    if (reader == NULL || (waitset = DDS_WaitSet_new()) == NULL) {
        fprintf(stderr, "guide_subscriber: could not create the reader\n");
        guide_close(participant, support);
        return 1;
    }
    /* guide: wait-and-take */
    /* The reader's status condition, enabled for DATA_AVAILABLE, wakes the
     * wait-set whenever samples arrive. */
    condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS);
    DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition);
    printf("guide_subscriber: waiting for readings\n");
    fflush(stdout);
    while (received < GUIDE_SAMPLE_COUNT) {
        if (DDS_WaitSet_wait(waitset, &active, &timeout) != DDS_RETCODE_OK) {
            fprintf(stderr, "guide_subscriber: nothing arrived within the timeout\n");
            break;
        }
        /* take lends the samples: they are given back with return_loan. */
        while (DDS_DynamicDataReader_take(DDS_DynamicDataReader_narrow(reader), &readings, &infos, DDS_LENGTH_UNLIMITED,
                                          DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                          DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (i = 0; i < DDS_DynamicDataSeq_get_length(&readings); ++i) {
                /* A sample without valid data only tells of its instance's
                 * state (disposed, or no writer left). */
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    print_reading(DDS_DynamicDataSeq_get_reference(&readings, i));
                    ++received;
                }
            }
            DDS_DynamicDataReader_return_loan(DDS_DynamicDataReader_narrow(reader), &readings, &infos);
        }
        fflush(stdout);
    }
    /* guide: end */
    DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition);
    DDS_WaitSet_delete(waitset);
    DDS_ConditionSeq_finalize(&active);
    guide_close(participant, support);
    return received == GUIDE_SAMPLE_COUNT ? 0 : 1;
}
