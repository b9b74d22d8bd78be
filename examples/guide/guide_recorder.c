/* A recorder that knows no type in advance: it learns the type of the
 * first writer of a topic from that writer's announcement on the
 * DCPSPublication builtin topic, registers it, and prints what it reads
 * from the topic as JSON, until it has GUIDE_SAMPLE_COUNT samples. */
#include <stdio.h>
#include <string.h>

#include "sensor.h"

struct recording {
    DDS_TypeCode *type; /* the recorder's copies of the discovered type */
    char *type_name;    /* and of its name */
    DDS_DynamicDataTypeSupport *support;
    DDS_DataReader *reader;
};

/* guide: recorder-register */
/* Registers the type a writer announced under the writer's type name, and
 * creates a reader of its topic with the writer's reliability and
 * durability, so that the two match. 1 when the reader exists. */
static int start_recording(DDS_DomainParticipant *participant, const DDS_PublicationBuiltinTopicData *writer,
                           struct recording *rec) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_Subscriber *subscriber = NULL;
    DDS_Topic *topic = NULL;
    DDS_DataReaderQos qos;

    /* The sample is lent: keep a copy of the type beyond return_loan. */
    rec->type = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), writer->type_code, &ex);
    if (rec->type != NULL) {
        rec->support = DDS_DynamicDataTypeSupport_new(rec->type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    }
    if (rec->support != NULL && (rec->type_name = DDS_String_dup(writer->type_name)) != NULL &&
        DDS_DynamicDataTypeSupport_register_type(rec->support, participant, rec->type_name) == DDS_RETCODE_OK) {
        topic = DDS_DomainParticipant_create_topic(participant, writer->topic_name, writer->type_name,
                                                   &DDS_TOPIC_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL,
                                                             DDS_STATUS_MASK_NONE);
    }
    DDS_DataReaderQos_initialize(&qos);
    if (topic != NULL && subscriber != NULL &&
        DDS_Subscriber_get_default_datareader_qos(subscriber, &qos) == DDS_RETCODE_OK) {
        qos.reliability.kind = writer->reliability.kind;
        qos.durability.kind = writer->durability.kind;
        rec->reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &qos, NULL,
                                                       DDS_STATUS_MASK_NONE);
    }
    DDS_DataReaderQos_finalize(&qos);
    return rec->reader != NULL;
}
/* guide: end */

/* guide: recorder-discover */
/* Takes the writers discovery announced; starts recording the first one of
 * the topic wanted that carries its type. */
static void look_for_writer(DDS_DomainParticipant *participant, DDS_DataReader *publications, const char *wanted,
                            struct recording *rec) {
    DDS_PublicationBuiltinTopicDataDataReader *reader = DDS_PublicationBuiltinTopicDataDataReader_narrow(publications);
    DDS_PublicationBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Long i;
    if (DDS_PublicationBuiltinTopicDataDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return;
    }
    for (i = 0; i < DDS_PublicationBuiltinTopicDataSeq_get_length(&data) && rec->reader == NULL; ++i) {
        const DDS_PublicationBuiltinTopicData *w = DDS_PublicationBuiltinTopicDataSeq_get_reference(&data, i);
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data || strcmp(w->topic_name, wanted) != 0) {
            continue;
        }
        if (w->type_code == NULL) {
            printf("guide_recorder: the writer of '%s' announced no type\n", w->topic_name);
        } else if (start_recording(participant, w, rec)) {
            printf("guide_recorder: recording '%s' of type '%s'\n", w->topic_name, w->type_name);
        }
    }
    DDS_PublicationBuiltinTopicDataDataReader_return_loan(reader, &data, &infos);
}
/* guide: end */

/* Takes and prints what the recording reader holds, one JSON line per
 * sample; the number of samples printed. */
static int print_samples(DDS_DataReader *reader) {
    DDS_DynamicDataReader *samples = DDS_DynamicDataReader_narrow(reader);
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_PrintFormatProperty format = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    char json[1024];
    DDS_UnsignedLong size;
    DDS_Long i;
    int printed = 0;
    format.kind = DDS_JSON_PRINT_FORMAT;
    format.pretty_print = DDS_BOOLEAN_FALSE;
    if (DDS_DynamicDataReader_take(samples, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    for (i = 0; i < DDS_DynamicDataSeq_get_length(&data); ++i) {
        size = sizeof json;
        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data &&
            DDS_DynamicData_to_string(DDS_DynamicDataSeq_get_reference(&data, i), json, &size, &format) ==
                DDS_RETCODE_OK) {
            printf("guide_recorder: %s\n", json);
            ++printed;
        }
    }
    DDS_DynamicDataReader_return_loan(samples, &data, &infos);
    return printed;
}

int main(int argc, char **argv) {
    const char *wanted = argc > 1 ? argv[1] : GUIDE_TOPIC_NAME;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = NULL;
    DDS_DataReader *publications = NULL;
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_StatusCondition *condition = NULL;
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    struct recording rec = {NULL, NULL, NULL, NULL};
    const DDS_Duration_t timeout = {20, 0};
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    int recorded = 0;

    /* Only the profile's participant QoS: the recorder reads no type file. */
    participant = DDS_DomainParticipantFactory_create_participant_with_profile(
        factory, GUIDE_DOMAIN_ID, GUIDE_LIBRARY, GUIDE_PROFILE, NULL, DDS_STATUS_MASK_NONE);
    if (participant != NULL) {
        publications = DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(participant),
                                                        DDS_PUBLICATION_TOPIC_NAME);
    }
    if (publications != NULL && waitset != NULL) {
        condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(publications));
        DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS);
        DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition);
        printf("guide_recorder: waiting for a writer of '%s'\n", wanted);
        fflush(stdout);
        while (rec.reader == NULL && DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
            look_for_writer(participant, publications, wanted, &rec);
            fflush(stdout);
        }
        DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition);
    }
    if (rec.reader != NULL) {
        condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(rec.reader));
        DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS);
        DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition);
        while (recorded < GUIDE_SAMPLE_COUNT && DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
            recorded += print_samples(rec.reader);
            fflush(stdout);
        }
        DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition);
    }
    if (recorded < GUIDE_SAMPLE_COUNT) {
        fprintf(stderr, "guide_recorder: %d of %d samples recorded\n", recorded, GUIDE_SAMPLE_COUNT);
    }
    if (waitset != NULL) {
        DDS_WaitSet_delete(waitset);
    }
    DDS_ConditionSeq_finalize(&active);
    if (participant != NULL) {
        DDS_DomainParticipant_delete_contained_entities(participant);
        if (rec.support != NULL) {
            DDS_DynamicDataTypeSupport_unregister_type(rec.support, participant, rec.type_name);
        }
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
    }
    DDS_DynamicDataTypeSupport_delete(rec.support);
    DDS_String_free(rec.type_name);
    if (rec.type != NULL) {
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), rec.type, &ex);
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return recorded >= GUIDE_SAMPLE_COUNT ? 0 : 1;
}
