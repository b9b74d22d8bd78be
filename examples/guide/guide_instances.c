/* The life of two instances in one process: sensor 1 is registered,
 * written and disposed, sensor 2 registered, written and unregistered. The
 * reader prints the instance states it sees; both sides print the counts
 * of their cache status. */
#include <stdio.h>

#include "sensor.h"

/* guide: instance-states */
/* Takes what the reader holds and prints, per sample, its instance (the
 * key, which even a sample without data carries) and its instance state. */
static void take_states(DDS_DataReader *reader, DDS_DynamicData *key_holder) {
    DDS_DynamicDataReader *sensors = DDS_DynamicDataReader_narrow(reader);
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Long i, sensor = 0;
    if (DDS_DynamicDataReader_take(sensors, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return;
    }
    for (i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        DDS_DynamicDataReader_get_key_value(sensors, key_holder, &info->instance_handle);
        DDS_DynamicData_get_long(key_holder, &sensor, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
        printf("guide_instances: sensor %d %s, %s\n", (int)sensor,
               info->instance_state == DDS_ALIVE_INSTANCE_STATE                ? "alive"
               : info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? "disposed"
                                                                               : "no writers",
               info->valid_data ? "with data" : "without data");
    }
    DDS_DynamicDataReader_return_loan(sensors, &data, &infos);
}
/* guide: end */

/* guide: cache-status */
static void print_counts(DDS_DataWriter *writer, DDS_DataReader *reader) {
    DDS_DataWriterCacheStatus w;
    DDS_DataReaderCacheStatus r;
    if (DDS_DataWriter_get_datawriter_cache_status(writer, &w) == DDS_RETCODE_OK &&
        DDS_DataReader_get_datareader_cache_status(reader, &r) == DDS_RETCODE_OK) {
        printf("guide_instances: writer: %lld samples, instances %lld alive %lld disposed %lld unregistered\n",
               (long long)w.cache_status_1, (long long)w.cache_status_3, (long long)w.cache_status_4,
               (long long)w.cache_status_5);
        printf("guide_instances: reader: %lld samples, instances %lld alive %lld disposed %lld without writers\n",
               (long long)r.cache_status_1, (long long)r.cache_status_3, (long long)r.cache_status_4,
               (long long)r.cache_status_5);
    }
}
/* guide: end */

int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DynamicDataTypeSupport *support = NULL;
    DDS_Topic *topic = NULL;
    DDS_DomainParticipant *participant = guide_open("guide_instances", &support, &topic);
    DDS_Publisher *publisher = NULL;
    DDS_Subscriber *subscriber = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *reader = NULL;
    DDS_DynamicData *one = NULL;
    DDS_DynamicData *two = NULL;
    DDS_DynamicData *key = NULL;
    DDS_DynamicDataWriter *sensors;
    DDS_DataWriterQos qos;
    DDS_InstanceHandle_t h1, h2;
    const DDS_Duration_t ack_timeout = {5, 0};
    int ok = 0;

    DDS_DataWriterQos_initialize(&qos);
    if (topic != NULL) {
        publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL,
                                                             DDS_STATUS_MASK_NONE);
    }
    if (publisher != NULL && subscriber != NULL &&
        DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(factory, &qos, GUIDE_LIBRARY, GUIDE_PROFILE) ==
            DDS_RETCODE_OK) {
        /* By default unregistering also disposes; here it only says that
         * this writer is done with the instance. */
        qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
        writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, NULL, DDS_STATUS_MASK_NONE);
        reader = DDS_Subscriber_create_datareader_with_profile(
            subscriber, DDS_Topic_as_topicdescription(topic), GUIDE_LIBRARY, GUIDE_PROFILE, NULL, DDS_STATUS_MASK_NONE);
    }
    if (writer != NULL && reader != NULL) {
        one = DDS_DynamicDataTypeSupport_create_data(support);
        two = DDS_DynamicDataTypeSupport_create_data(support);
        key = DDS_DynamicDataTypeSupport_create_data(support);
    }
    if (one != NULL && two != NULL && key != NULL) {
        sensors = DDS_DynamicDataWriter_narrow(writer);
        /* guide: lifecycle */
        /* Registering tells the writer an instance ahead of its first
         * write and returns its handle (writing registers it too). */
        DDS_DynamicData_set_long(one, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 1);
        DDS_DynamicData_set_long(two, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 2);
        h1 = DDS_DynamicDataWriter_register_instance(sensors, one);
        h2 = DDS_DynamicDataWriter_register_instance(sensors, two);
        ok = guide_write_reading(writer, one, 1, 20.5) && guide_write_reading(writer, two, 2, 21.5) &&
             DDS_DataWriter_wait_for_acknowledgments(writer, &ack_timeout) == DDS_RETCODE_OK;
        print_counts(writer, reader);
        take_states(reader, key);
        /* Disposing says the instance is gone for everyone; unregistering
         * that this writer no longer writes it. */
        ok = ok && DDS_DynamicDataWriter_dispose(sensors, one, &h1) == DDS_RETCODE_OK &&
             DDS_DynamicDataWriter_unregister_instance(sensors, two, &h2) == DDS_RETCODE_OK &&
             DDS_DataWriter_wait_for_acknowledgments(writer, &ack_timeout) == DDS_RETCODE_OK;
        print_counts(writer, reader);
        take_states(reader, key);
        /* guide: end */
    }
    printf("guide_instances: %s\n", ok ? "done" : "failed");
    DDS_DataWriterQos_finalize(&qos);
    if (one != NULL) {
        DDS_DynamicDataTypeSupport_delete_data(support, one);
    }
    if (two != NULL) {
        DDS_DynamicDataTypeSupport_delete_data(support, two);
    }
    if (key != NULL) {
        DDS_DynamicDataTypeSupport_delete_data(support, key);
    }
    guide_close(participant, support);
    return ok ? 0 : 1;
}
