/* Filtering readings in one process: a reader of a content-filtered topic
 * whose threshold changes at run time, and a query condition that picks
 * samples out of what a second reader already holds. */
#include <stdio.h>

#include "sensor.h"

/* Writes one reading of each sensor, 1 to 3, with the given values. */
static int write_round(DDS_DataWriter *writer, DDS_DynamicData *sample, double base) {
    const DDS_Duration_t ack_timeout = {5, 0};
    return guide_write_reading(writer, sample, 1, base) && guide_write_reading(writer, sample, 2, base + 2.0) &&
           guide_write_reading(writer, sample, 3, base + 4.0) &&
           DDS_DataWriter_wait_for_acknowledgments(writer, &ack_timeout) == DDS_RETCODE_OK;
}

int main(void) {
    DDS_DynamicDataTypeSupport *support = NULL;
    DDS_Topic *topic = NULL;
    DDS_DomainParticipant *participant = guide_open("guide_filter", &support, &topic);
    DDS_Publisher *publisher = NULL;
    DDS_Subscriber *subscriber = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *hot_reader = NULL;
    DDS_DataReader *all_reader = NULL;
    DDS_ContentFilteredTopic *hot = NULL;
    DDS_QueryCondition *query = NULL;
    DDS_DynamicData *sample = NULL;
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    const char *first[] = {"21.0", "'C%'"};
    const char *second[] = {"23.0", "'C%'"};
    const char *sensor_two = "2";
    const char *sensor_one = "1";
    int ok = 0;

    if (topic != NULL) {
        publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL,
                                                             DDS_STATUS_MASK_NONE);
    }
    if (publisher != NULL && subscriber != NULL) {
        writer = DDS_Publisher_create_datawriter_with_profile(publisher, topic, GUIDE_LIBRARY, GUIDE_PROFILE, NULL,
                                                              DDS_STATUS_MASK_NONE);
        /* guide: filter-create */
        /* Readings above %0 in a unit that matches %1. The parameters are
         * text: numbers as written, strings in single quotes. */
        if (DDS_StringSeq_from_string_array(&parameters, first, 2)) {
            hot = DDS_DomainParticipant_create_contentfilteredtopic(participant, "HotReadings", topic,
                                                                    "value > %0 AND unit LIKE %1", &parameters);
        }
        if (hot != NULL) {
            hot_reader = DDS_Subscriber_create_datareader_with_profile(
                subscriber, DDS_ContentFilteredTopic_as_topicdescription(hot), GUIDE_LIBRARY, GUIDE_PROFILE, NULL,
                DDS_STATUS_MASK_NONE);
        }
        /* guide: end */
        all_reader = DDS_Subscriber_create_datareader_with_profile(
            subscriber, DDS_Topic_as_topicdescription(topic), GUIDE_LIBRARY, GUIDE_PROFILE, NULL, DDS_STATUS_MASK_NONE);
    }
    if (writer != NULL && hot_reader != NULL && all_reader != NULL) {
        sample = DDS_DynamicDataTypeSupport_create_data(support);
    }
    if (sample != NULL && write_round(writer, sample, 20.0)) {
        /* Values 20, 22 and 24: the filter passes 22 and 24. */
        ok = guide_take_readings(hot_reader, NULL, "guide_filter: above 21") == 2;
        /* guide: filter-change */
        /* A new threshold applies to the samples that arrive from now on. */
        ok = ok && DDS_StringSeq_from_string_array(&parameters, second, 2) &&
             DDS_ContentFilteredTopic_set_expression_parameters(hot, &parameters) == DDS_RETCODE_OK;
        /* guide: end */
        ok = ok && write_round(writer, sample, 20.0) &&
             guide_take_readings(hot_reader, NULL, "guide_filter: above 23") == 1;
    }
    if (ok) {
        /* guide: query */
        /* The unfiltered reader holds all six readings. A query condition
         * selects among them; new parameters select again, at once. */
        if (DDS_StringSeq_from_string_array(&parameters, &sensor_two, 1)) {
            query = DDS_DataReader_create_querycondition(all_reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                         DDS_ANY_INSTANCE_STATE, "sensor_id = %0 OR value >= 24",
                                                         &parameters);
        }
        ok = query != NULL &&
             guide_take_readings(all_reader, (DDS_ReadCondition *)query, "guide_filter: sensor 2 or hot") == 4 &&
             DDS_StringSeq_from_string_array(&parameters, &sensor_one, 1) &&
             DDS_QueryCondition_set_query_parameters(query, &parameters) == DDS_RETCODE_OK &&
             guide_take_readings(all_reader, (DDS_ReadCondition *)query, "guide_filter: sensor 1 or hot") == 2 &&
             guide_take_readings(all_reader, NULL, "guide_filter: the rest") == 0;
        /* guide: end */
    }
    printf("guide_filter: %s\n", ok ? "filters applied" : "failed");
    DDS_StringSeq_finalize(&parameters);
    if (sample != NULL) {
        DDS_DynamicDataTypeSupport_delete_data(support, sample);
    }
    guide_close(participant, support);
    return ok ? 0 : 1;
}
