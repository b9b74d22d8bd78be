/* A sample processor driven from C: a reader of the builtin string type
 * attached with a handler, a written sample handed to it on a dispatch
 * thread, and the main thread waiting for it on a wait-set. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Sends one string from a writer to a reader in the same participant and has a sample processor
   hand it to a callback on another thread. main passes the address of its Received as handler
   data; the callback updates the counters and then triggers the guard condition that ends main's
   wait. Received and its condition must therefore outlive the processor, and the processor must be
   deleted before the reader it is attached to. */
struct Received {
    int count;
    int text_matches;
    /* Created and deleted by main; the handler only sets its trigger. */
    DDS_GuardCondition *done;
};

/* Counts each call, valid data or not, and counts matching text separately. One delivery of
   "hello" gives 1 and 1, while a call without valid data would raise count alone. */
static void on_new_sample(void *handler_data, const void *sample, const DDS_SampleInfo *info) {
    struct Received *received = (struct Received *)handler_data;
    /* A string sample is the string's pointer. */
    if (info->valid_data && strcmp(*(char *const *)sample, "hello") == 0) {
        /* Reached only with valid data: the && tests the flag first, so the sample is not
           dereferenced when there is none. */
        ++received->text_matches;
    }
    ++received->count;
    /* Set last, so both counters are updated before main can wake. The trigger stays true until it
       is reset, so a sample that arrives before main starts to wait is not missed. */
    DDS_GuardCondition_set_trigger_value(received->done, DDS_BOOLEAN_TRUE);
}

/* Does nothing; it gives the listener a callback for the status named when the status handler is
   made. */
static void on_data_available(void *listener_data, DDS_DataReader *reader) {
    (void)listener_data;
    (void)reader;
}

int main(void) {
    /* An upper limit and not a delay: the wait returns as soon as the condition triggers. */
    const DDS_Duration_t generous = {60, 0};
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, 86, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    struct PRESTypePlugin *plugin = DDS_StringPlugin_new();
    struct Received received = {0, 0, NULL};
    struct DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleHandler handler = DDS_SampleHandler_INITIALIZER;
    DDS_SampleHandler found = DDS_SampleHandler_INITIALIZER;
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT);
    DDS_Topic *topic = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *reader = NULL;
    char *text = "hello";
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    DDS_ConditionHandler *status_handler = NULL;

    received.done = DDS_GuardCondition_new();
    CHECK(p != NULL && plugin != NULL && waitset != NULL && processor != NULL && received.done != NULL);
    if (p == NULL || plugin == NULL || waitset == NULL || processor == NULL || received.done == NULL) {
        return 1;
    }
    CHECK(DDS_DomainParticipant_register_type(p, "DDS::String", plugin, NULL) == DDS_RETCODE_OK);
    topic = DDS_DomainParticipant_create_topic(p, "Greetings", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    CHECK(topic != NULL);
    writer = DDS_Publisher_create_datawriter(DDS_DomainParticipant_get_implicit_publisher(p), topic,
                                             &DDS_DATAWRITER_QOS_DEFAULT, NULL, 0);
    reader =
        DDS_Subscriber_create_datareader(DDS_DomainParticipant_get_implicit_subscriber(p),
                                         DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, NULL, 0);
    CHECK(writer != NULL && reader != NULL);

    handler.handler_data = &received;
    handler.on_new_sample = on_new_sample;
    CHECK(DDS_SampleProcessor_attach_reader(processor, reader, &handler) == DDS_RETCODE_OK);
    CHECK(DDS_SampleProcessor_lookup_sample_handler(processor, &found, reader) == DDS_RETCODE_OK);
    CHECK(found.handler_data == &received);
    CHECK(DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)received.done) == DDS_RETCODE_OK);
    /* Written only after the reader exists and is attached. With the default volatile durability,
       a reader created later would not receive this sample. */
    CHECK(DDS_DataWriter_write_untyped_generalI(writer, NULL, NULL, &text, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_WaitSet_wait(waitset, &active, &generous) == DDS_RETCODE_OK);

    /* A reader status-condition handler is made and freed from C. */
    listener.on_data_available = on_data_available;
    status_handler = DDS_DataReaderStatusConditionHandler_new(reader, &listener, DDS_DATA_AVAILABLE_STATUS);
    CHECK(status_handler != NULL);
    CHECK(DDS_DataReaderStatusConditionHandler_delete(status_handler) == DDS_RETCODE_OK);

    /* Deleting the processor detaches the reader: afterwards it can go. */
    CHECK(DDS_SampleProcessor_delete(processor) == DDS_RETCODE_OK);
    /* Checked after the processor is deleted and not straight after the wait, so handler calls
       made up to then are counted too. */
    CHECK(received.count == 1);
    CHECK(received.text_matches == 1);
    /* The condition leaves the wait-set before either of them is deleted. */
    CHECK(DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)received.done) == DDS_RETCODE_OK);
    CHECK(DDS_ConditionSeq_finalize(&active));
    CHECK(DDS_WaitSet_delete(waitset) == DDS_RETCODE_OK);
    CHECK(DDS_GuardCondition_delete(received.done) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_delete_contained_entities(p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK);
    DDS_StringPlugin_delete(plugin);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
    }
    return failures == 0 ? 0 : 1;
}
