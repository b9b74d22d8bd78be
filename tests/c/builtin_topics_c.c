/* The discovery builtin topics from C: a listener on the "DCPSParticipant"
 * reader hears each participant that joins, and a wait-set on the
 * "DCPSPublication" reader's status condition wakes for a new writer,
 * both read through the typed builtin readers. */
#include <stdatomic.h>
#include <string.h>
#include <time.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Participant A watches its domain while B and C join, C adds a writer and C leaves, and each
   event is read back through A's builtin readers. The steps in main depend on their order: the
   listener is installed before B and C exist, the wait-set is armed before C's writer is created,
   and A stays until C's departure has been seen. The listener only counts calls; main does the
   taking, so the atomic counter is the one piece of state they share. A failed check is counted
   and the run goes on, except where a missing object would make later calls meaningless. */
#define DOMAIN 97

/* Atomic because the middleware may call the listener on a thread of its own while main polls the
   value. */
static atomic_int dataAvailable;

/* Leaves the samples in the reader on purpose: a take here would empty it before takeParticipants
   counts them. */
static void on_data_available(void *listener_data, DDS_DataReader *reader) {
    (void)listener_data;
    (void)reader;
    atomic_fetch_add(&dataAvailable, 1);
}

static int two_available(void *unused) {
    (void)unused;
    /* At least two, not exactly two, so that an extra call ends the wait at once; main checks the
       exact count afterwards. */
    return atomic_load(&dataAvailable) >= 2;
}

/* Gives a participant with default QoS apart from its name, which is how takeParticipants tells B
   from C. The result may be NULL, and the caller checks it. */
static DDS_DomainParticipant *create(DDS_DomainParticipantFactory *factory, const char *name) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipant *p;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    /* The QoS owns its strings and finalize frees them, so the name has to be a heap copy, not the
       caller's literal. */
    qos.participant_name.name = DDS_String_dup(name);
    p = DDS_DomainParticipantFactory_create_participant(factory, DOMAIN, &qos, NULL, DDS_STATUS_MASK_NONE);
    /* The participant keeps its own copy of the QoS, so this one, with the duplicated name, can be
       released even when creation failed. */
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

/* Takes the participants the reader holds: how many alive samples, and
 * whether one of each name was among them. */
static int takeParticipants(DDS_ParticipantBuiltinTopicDataDataReader *reader, int *sawB, int *sawC) {
    /* Both sequences start without a buffer, which makes take lend the reader's own memory instead
       of copying; hence return_loan below. */
    struct DDS_ParticipantBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int alive = 0;
    DDS_Long i;
    if (DDS_ParticipantBuiltinTopicDataDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        /* No data and a real error both count as zero participants, and neither leaves a loan to
           give back. */
        return 0;
    }
    for (i = 0; i < DDS_ParticipantBuiltinTopicDataSeq_get_length(&data); ++i) {
        const DDS_ParticipantBuiltinTopicData *p = DDS_ParticipantBuiltinTopicDataSeq_get_reference(&data, i);
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        /* A dispose or unregister notice carries no data, so its name must not be read. */
        if (!info->valid_data) {
            continue;
        }
        /* Counts names other than B and C too, so a result of 2 with both flags set means that
           exactly these two were there. */
        ++alive;
        /* A participant may have no name, and strcmp on NULL is undefined. */
        if (p->participant_name.name != NULL && strcmp(p->participant_name.name, "B") == 0) {
            *sawB = 1;
        }
        if (p->participant_name.name != NULL && strcmp(p->participant_name.name, "C") == 0) {
            *sawC = 1;
        }
    }
    /* p and info point into the loan, so it goes back only after the last element has been read. */
    CHECK(DDS_ParticipantBuiltinTopicDataDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);
    return alive;
}

int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *a = create(factory, "A");
    DDS_DomainParticipant *b = NULL;
    DDS_DomainParticipant *c = NULL;
    DDS_Subscriber *builtin;
    DDS_ParticipantBuiltinTopicDataDataReader *participants;
    DDS_PublicationBuiltinTopicDataDataReader *publications;
    struct DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_StatusCondition *condition;
    struct DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    /* Seconds and nanoseconds: 20 s, the same limit as the 20000 ms given to wait_until. */
    const DDS_Duration_t timeout = {20, 0};
    int sawB = 0;
    int sawC = 0;
    int tries;

    CHECK(a != NULL && waitset != NULL);
    /* CHECK reports but does not stop, so a separate test has to leave before NULL is used. */
    if (a == NULL || waitset == NULL) {
        return 1;
    }
    builtin = DDS_DomainParticipant_get_builtin_subscriber(a);
    CHECK(builtin != NULL);
    /* The lookup gives an untyped reader; narrow turns it into the typed one, or NULL if the type
       differs. */
    participants = DDS_ParticipantBuiltinTopicDataDataReader_narrow(
        DDS_Subscriber_lookup_datareader(builtin, DDS_PARTICIPANT_TOPIC_NAME));
    publications = DDS_PublicationBuiltinTopicDataDataReader_narrow(
        DDS_Subscriber_lookup_datareader(builtin, DDS_PUBLICATION_TOPIC_NAME));
    CHECK(participants != NULL && publications != NULL);
    /* A reader of another type is no participant reader. */
    CHECK(DDS_ParticipantBuiltinTopicDataDataReader_narrow(
              DDS_PublicationBuiltinTopicDataDataReader_as_datareader(publications)) == NULL);
    if (builtin == NULL || participants == NULL || publications == NULL) {
        return 1;
    }

    /* Set before B and C are created, so that neither arrival can come before the listener. */
    listener.on_data_available = on_data_available;
    CHECK(DDS_DataReader_set_listener(DDS_ParticipantBuiltinTopicDataDataReader_as_datareader(participants), &listener,
                                      DDS_DATA_AVAILABLE_STATUS) == DDS_RETCODE_OK);
    b = create(factory, "B");
    c = create(factory, "C");
    CHECK(b != NULL && c != NULL);
    CHECK(wait_until(two_available, NULL, 20000));
    sleep_ms(50); /* nothing more arrives */
    /* One call for each of B and C; A does not hear of itself. */
    CHECK(atomic_load(&dataAvailable) == 2);
    CHECK(takeParticipants(participants, &sawB, &sawC) == 2);
    CHECK(sawB && sawC);

    /* A wait-set on the publication reader wakes for C's new writer. */
    condition = DDS_Entity_get_statuscondition(
        DDS_DataReader_as_entity(DDS_PublicationBuiltinTopicDataDataReader_as_datareader(publications)));
    /* Leaves data arrival as the one status that can trigger the condition; a match or another
       status change would otherwise wake the wait too early. */
    CHECK(DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS) == DDS_RETCODE_OK);
    CHECK(DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition) == DDS_RETCODE_OK);
    {
        DDS_Topic *topic;
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(c, &DDS_PUBLISHER_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
        DDS_DataWriter *writer;
        struct DDS_PublicationBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
        struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        /* The type has to be registered with C under this name before a topic can refer to it. */
        CHECK(DDS_StringTypeSupport_register_type(c, DDS_StringTypeSupport_get_type_name()) == DDS_RETCODE_OK);
        topic = DDS_DomainParticipant_create_topic(c, "Greetings", DDS_StringTypeSupport_get_type_name(),
                                                   &DDS_TOPIC_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
        writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
        CHECK(writer != NULL);
        /* The condition stays triggered while its status is set, so an announcement that arrives
           before this call is not lost: the wait then returns at once. */
        CHECK(DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK);
        CHECK(DDS_ConditionSeq_get_length(&active) == 1);
        /* The wait only says that something is there; the data itself still has to be taken. */
        CHECK(DDS_PublicationBuiltinTopicDataDataReader_take(publications, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                             DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                             DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
        CHECK(DDS_PublicationBuiltinTopicDataSeq_get_length(&data) == 1);
        if (DDS_PublicationBuiltinTopicDataSeq_get_length(&data) == 1) {
            const DDS_PublicationBuiltinTopicData *d = DDS_PublicationBuiltinTopicDataSeq_get_reference(&data, 0);
            CHECK(strcmp(d->topic_name, "Greetings") == 0);
            CHECK(strcmp(d->type_name, DDS_StringTypeSupport_get_type_name()) == 0);
        }
        CHECK(DDS_PublicationBuiltinTopicDataDataReader_return_loan(publications, &data, &infos) == DDS_RETCODE_OK);
    }
    /* Topics: the "DCPSTopic" reader stays empty; C's topic is read
     * through C. */
    {
        DDS_TopicBuiltinTopicDataDataReader *topics =
            DDS_TopicBuiltinTopicDataDataReader_narrow(DDS_Subscriber_lookup_datareader(builtin, DDS_TOPIC_TOPIC_NAME));
        struct DDS_TopicBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
        struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        struct DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        DDS_TopicBuiltinTopicData topicData;
        CHECK(topics != NULL);
        /* With no data there is no loan, so these two sequences need no return. */
        CHECK(DDS_TopicBuiltinTopicDataDataReader_take(topics, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_NO_DATA);
        CHECK(DDS_DomainParticipant_get_discovered_topics(c, &handles) == DDS_RETCODE_OK);
        CHECK(DDS_InstanceHandleSeq_get_length(&handles) == 1);
        /* The struct lives on the stack and its strings are filled in by the call below, so it
           must be initialized first and finalized afterwards. */
        CHECK(DDS_TopicBuiltinTopicData_initialize(&topicData));
        if (DDS_InstanceHandleSeq_get_length(&handles) == 1) {
            CHECK(DDS_DomainParticipant_get_discovered_topic_data(
                      c, &topicData, DDS_InstanceHandleSeq_get_reference(&handles, 0)) == DDS_RETCODE_OK);
            CHECK(strcmp(topicData.name, "Greetings") == 0);
        }
        DDS_TopicBuiltinTopicData_finalize(&topicData);
        CHECK(DDS_InstanceHandleSeq_finalize(&handles));
    }
    /* The condition belongs to the publication reader and the wait-set to main, so they are
       separated before the wait-set is deleted. */
    CHECK(DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition) == DDS_RETCODE_OK);
    CHECK(DDS_ConditionSeq_finalize(&active));
    CHECK(DDS_WaitSet_delete(waitset) == DDS_RETCODE_OK);

    /* C leaves: its participant instance is disposed in A's reader. */
    CHECK(DDS_DomainParticipant_delete_contained_entities(c) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, c) == DDS_RETCODE_OK);
    {
        int disposed = 0;
        /* Up to 2000 tries with 10 ms between them, about 20 s, ending at the first disposed
           instance. */
        for (tries = 0; tries < 2000 && !disposed; ++tries) {
            struct DDS_ParticipantBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
            struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            if (DDS_ParticipantBuiltinTopicDataDataReader_take(
                    participants, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                    DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) == DDS_RETCODE_OK) {
                /* Read before the loan is returned, since that empties the sequence. */
                disposed = DDS_ParticipantBuiltinTopicDataSeq_get_length(&data) > 0;
                DDS_ParticipantBuiltinTopicDataDataReader_return_loan(participants, &data, &infos);
            } else {
                sleep_ms(10);
            }
        }
        CHECK(disposed);
    }

    CHECK(DDS_DomainParticipant_delete_contained_entities(b) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, b) == DDS_RETCODE_OK);
    /* A goes last because the loop above still reads through its builtin reader, which ends with
       it. */
    CHECK(DDS_DomainParticipant_delete_contained_entities(a) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, a) == DDS_RETCODE_OK);
    /* The factory can be finalized only once all its participants are deleted. */
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
