/* Hello world of dds_c: two participants of one domain, one publishing
 * DDS::String samples, the other waiting on a wait-set and printing what it
 * takes. It ends by itself after a few samples. */
#include <stdio.h>

#include "dds_c/dds_c.h"

/* Publisher and subscriber share one process and one thread, so the main loop alternates between
   them: write one sample, wait for data, take what is there. open_topic runs once per participant,
   and its NULL result carries a setup failure forward to a single check in main. The loop ends on
   the count of valid samples received, not on the count sent. Teardown then runs from the wait-set
   through the contained entities and participants to the factory. */
#define DOMAIN_ID 0
#define SAMPLE_COUNT 3

/* A participant with the builtin string type and a topic of it. */
static DDS_Topic *open_topic(DDS_DomainParticipant *participant) {
    /* The same name goes to the registration and to the topic, which finds its type by it. */
    const char *type_name = DDS_StringTypeSupport_get_type_name();
    /* Testing for NULL here lets main pass on a participant it has not checked. */
    if (participant == NULL || DDS_StringTypeSupport_register_type(participant, type_name) != DDS_RETCODE_OK) {
        return NULL;
    }
    return DDS_DomainParticipant_create_topic(participant, "HelloWorld", type_name, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
}

int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *pub_side =
        DDS_DomainParticipantFactory_create_participant(factory, DOMAIN_ID, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    DDS_DomainParticipant *sub_side =
        DDS_DomainParticipantFactory_create_participant(factory, DOMAIN_ID, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    DDS_Topic *pub_topic = open_topic(pub_side);
    DDS_Topic *sub_topic = open_topic(sub_side);
    DDS_StringDataWriter *writer = NULL;
    DDS_StringDataReader *reader = NULL;
    DDS_StatusCondition *data_available = NULL;
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq messages = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {5, 0};
    char text[64];
    int sent = 0, received = 0;
    DDS_Long i;

    /* Two topics imply two participants, so neither needs a test of its own. */
    if (pub_topic != NULL && sub_topic != NULL) {
        reader = DDS_StringDataReader_narrow(DDS_Subscriber_create_datareader(
            DDS_DomainParticipant_create_subscriber(sub_side, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0),
            DDS_Topic_as_topicdescription(sub_topic), &DDS_DATAREADER_QOS_DEFAULT, NULL, 0));
        writer = DDS_StringDataWriter_narrow(DDS_Publisher_create_datawriter(
            DDS_DomainParticipant_create_publisher(pub_side, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0), pub_topic,
            &DDS_DATAWRITER_QOS_DEFAULT, NULL, 0));
    }
    /* Any earlier failure ends up here, because the writer and reader stay NULL when a topic is
       missing. */
    if (writer == NULL || reader == NULL || waitset == NULL) {
        fprintf(stderr, "demo: could not set up the writer and the reader\n");
        return 1;
    }
    /* Wake up whenever the reader has data. */
    data_available = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    /* A status condition starts with all statuses enabled; without this narrowing, a change such
       as a new match would also end the wait. */
    DDS_StatusCondition_set_enabled_statuses(data_available, DDS_DATA_AVAILABLE_STATUS);
    DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)data_available);

    while (received < SAMPLE_COUNT) {
        /* After the third write the passes only wait and take. */
        if (sent < SAMPLE_COUNT) {
            /* The increment comes first, so the texts run from #1 to #3. */
            snprintf(text, sizeof text, "Hello, world #%d", ++sent);
            if (DDS_StringDataWriter_write(writer, text, &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
                fprintf(stderr, "demo: write failed\n");
                return 1;
            }
        }
        /* The five seconds apply to each wait anew, not to the whole run. */
        if (DDS_WaitSet_wait(waitset, &active, &timeout) != DDS_RETCODE_OK) {
            fprintf(stderr, "demo: no data within the timeout\n");
            return 1;
        }
        /* Take what arrived; the samples stay on loan until returned. */
        if (DDS_StringDataReader_take(reader, &messages, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (i = 0; i < DDS_StringSeq_get_length(&messages); ++i) {
                /* Entry i of infos describes entry i of messages; one without valid data reports
                   only an instance change and has no text to print or count. */
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    printf("received: %s\n", DDS_StringSeq_get(&messages, i));
                    ++received;
                }
            }
            /* The loan goes back after printing, since the strings belong to it, and before the
               next take reuses both sequences. */
            DDS_StringDataReader_return_loan(reader, &messages, &infos);
        }
    }

    /* The condition belongs to the reader, so it is detached before the reader is deleted. */
    DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)data_available);
    DDS_WaitSet_delete(waitset);
    DDS_ConditionSeq_finalize(&active);
    /* A participant that still contains entities cannot be deleted, so they go first. */
    DDS_DomainParticipant_delete_contained_entities(pub_side);
    DDS_DomainParticipant_delete_contained_entities(sub_side);
    DDS_DomainParticipantFactory_delete_participant(factory, pub_side);
    DDS_DomainParticipantFactory_delete_participant(factory, sub_side);
    DDS_DomainParticipantFactory_finalize_instance();
    return 0;
}
